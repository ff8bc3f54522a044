#pragma once
// Movie capture: play recorded as an uncompressed AVI movie or as a folder of numbered 24-bit
// bitmaps, with the sound recorded into a WAVE file beside them. The capture key starts and
// stops it; it stops by itself at its time limit, and before its movie would pass 1 GiB (an
// uncompressed AVI past that is not readable). Each presented frame is read back from the back
// buffer, scaled to the movie size and written, either at once or by a worker thread fed
// through a pool of 20 to 50 frame buffers.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/event.h"
#include "framework/core/lock.h"
#include "framework/core/thread.h"
#include "framework/core/timer.h"
#include "framework/sound/dsound_capture8.h"
#include "game/ui/capture/avi_file.h"
#include "game/ui/capture/riff_wave.h"
#include "platform/d3d8/d3d8.h"

namespace thv {

// An uncompressed AVI stays below this size.
constexpr std::uint64_t kMovieSizeLimit = std::uint64_t(1) << 30;

struct MovieCaptureParams {
    HWND window = nullptr;
    int frameRate = 30;
    bool skip = true;
    bool thread = false;
    bool logo = true;
    std::int32_t timeLimit = 30; // seconds
    std::string format = "avi";
    std::string path;
    bool highQuality = false;
    std::optional<WAVEFORMATEX> soundFormat; // none: no sound
    UINT backWidth = 0;
    UINT backHeight = 0;
    std::int32_t width = 320; // below 0: the back buffer's
    std::int32_t height = 240;
    std::uint64_t sizeLimit = kMovieSizeLimit;
    // Tests: run by the worker before each job it takes.
    std::function<void()> workerHook;
};

// One picture of the back buffer: BGRA rows, top row first.
struct CFrameBuffer {
    CFrameBuffer(UINT w, UINT h) : width(w), height(h), pixels(std::size_t(w) * h * 4, 0) {}
    UINT width;
    UINT height;
    std::vector<std::uint8_t> pixels;
};

// Records the default recording device into a WAVE file (written on the capture thread).
class CSoundRecorder : public bren::CDSoundCapture8 {
public:
    CSoundRecorder(const WAVEFORMATEX& format, const std::string& fileName);
    ~CSoundRecorder() override;
    // The device opened and the file was created.
    bool IsOpen() const { return open_; }
    // Sound bytes written so far (any thread).
    DWORD Written() const { return written_.load(); }
    // Starts capturing; false (logged) when the device refuses.
    bool StartRecording();
    // Stops, stops the capture thread and completes the file.
    void Finish();

protected:
    std::int32_t OnCaptureBuffer(const std::uint8_t* data, DWORD size) override;

private:
    CRiffWave wave_;
    bool open_ = false;
    std::atomic<DWORD> written_{0};
};

class CMovieCapture {
public:
    explicit CMovieCapture(const MovieCaptureParams& params);
    // Finishes the output: the sound stopped and completed, the frames still queued written,
    // the sound merged into the movie.
    ~CMovieCapture();
    CMovieCapture(const CMovieCapture&) = delete;
    CMovieCapture& operator=(const CMovieCapture&) = delete;

    // The output was opened: frames are written.
    bool IsReady() const { return frameCount_ >= 0; }
    bool IsSkipOn() const { return skip_; }
    bool HasLogo() const { return logo_; }
    // Reads the frame about to be presented (the picture the next step grabs).
    void ReadWindow(IDirect3DDevice8* device);
    // One presented frame; false when the capture is to stop (its time limit passed, or its
    // movie is full).
    bool Step();
    // Grabs the picture read last, `repeat` movie frames of it.
    void Grab(int repeat);

    // The movie frames accounted for; -1 when not ready.
    int FrameCount() const { return frameCount_; }
    // The movie file, or the bitmaps' name pattern.
    const std::string& OutputName() const { return outputName_; }
    const std::string& SoundName() const { return soundName_; }
    bool HasSound() const { return recorder_ != nullptr; }
    std::size_t PoolSize();
    std::size_t QueuedJobs();
    // The next grab waits for the worker to free a buffer.
    bool IsThrottled() { return !bufferFree_.IsSet(); }
    bool IsStopRequested() { return stop_.IsSet(); }

private:
    struct Job {
        int index;
        int repeat;
    };
    class CWorker;

    bool OpenOutput(const std::string& day);
    bool OpenMovie(const std::string& name);
    void CopyToDib(const CFrameBuffer& source);
    bool WriteFrames(int repeat);
    bool WriteBitmap(const std::string& name);
    bool MovieHasRoom();
    void WorkerMain();
    bool DoJob();

    const MovieCaptureParams params_;
    BitmapInfoHeader info_{};
    std::uint8_t fileHeader_[14] = {};
    std::vector<std::uint8_t> dib_;
    UINT backWidth_;
    UINT backHeight_;
    bool skip_;
    bool thread_;
    bool logo_;
    bool bitmaps_ = false;
    DWORD timeLimit_;
    float frameInterval_;
    bren::CTimerServiceUser clock_;
    DWORD start_ = 0;
    bool started_ = false;
    int frameCount_ = -1;
    std::string outputName_;
    std::unique_ptr<CAviWriter> avi_;
    std::string soundName_;
    std::unique_ptr<CSoundRecorder> recorder_;
    CFrameBuffer window_;
    std::atomic<bool> full_{false};

    bren::CThread worker_{INFINITE};
    bren::CEvent stop_{true, false};
    bren::CEvent work_{true, false};
    bren::CEvent bufferFree_{true, true};
    bren::CCriticalSection poolLock_;
    std::vector<std::unique_ptr<CFrameBuffer>> pool_;
    std::vector<int> useCounts_;
    std::deque<Job> jobs_;
    int written_ = 0; // the next AVI sample or bitmap number
};

// The process-wide capture, as the game drives it.
// Starts a capture or stops the running one (when capture is on in the settings).
void ToggleMovieCapture(HWND window);
bool IsMovieCapturing();
// Whether the frame timer may skip frames: no capture runs, or it keeps real time.
bool IsFrameSkipAllowed();
// Makes the framework's frame timers ask IsFrameSkipAllowed.
void InstallFrameSkipQuery();
// The present step: the logo, then the read-back of the frame, before the present; the step
// after a successful present.
void DrawCaptureLogo();
void ReadCaptureWindow();
void StepMovieCapture();
// Ends a running capture and lets go of the logo.
void ShutdownMovieCapture();
// The running capture, or null.
CMovieCapture* GetMovieCapture();

} // namespace thv
