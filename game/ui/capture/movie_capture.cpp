/*
 * Records the game's picture, and optionally its sound, into an AVI movie or numbered bitmaps.
 * ReadWindow copies the back buffer into window_, and Step decides how often that picture is
 * repeated and passes it to Grab. Grab either scales and writes it at once or queues a copy in
 * pool_ for the worker thread, which runs the same CopyToDib and WriteFrames. Sound goes to a WAVE
 * file of its own and is merged into the movie by the destructor. The functions at the end keep
 * the game's single capture in State(), started and stopped by ToggleMovieCapture.
 */
#include "game/ui/capture/movie_capture.h"

#include <cstring>

#include "framework/app/frame_timer.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/render_scope.h"
#include "framework/gfx/screen_quad.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/texture_cache.h"
#include "framework/io/file_stream.h"
#include "game/app/game_state.h"
#include "game/ui/capture/capture_size.h"
#include "platform/testing/test_facilities.h"
#include "platform/win32/files.h"

namespace thv {

namespace {

constexpr int kFirstPoolSize = 20;
constexpr std::size_t kLargestPool = 50;
constexpr int kMaxCaptures = 100;
constexpr UINT kLogoWidth = 256;
constexpr UINT kLogoHeight = 128;

std::string WithSeparator(const std::string& path)
{
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        return path + "\\";
    return path;
}

// Source spans of a scaled axis: destination i reads [first[i], first[i] + count[i]).
struct Spans {
    std::vector<UINT> first;
    std::vector<UINT> count;
};

// With box, neighbouring spans meet without gaps: 5 source pixels on 2 targets give [0, 2) and [2,
// 5). Otherwise each target reads one pixel, here 0 and 2. When enlarging, b can equal a, and the
// count of 1 keeps CopyToDib from dividing by zero.
Spans MakeSpans(UINT source, UINT target, bool box)
{
    Spans s;
    s.first.resize(target);
    s.count.resize(target);
    for (UINT i = 0; i < target; ++i) {
        const UINT a = UINT(std::uint64_t(i) * source / target);
        const UINT b = UINT(std::uint64_t(i + 1) * source / target);
        s.first[i] = a < source ? a : source - 1;
        s.count[i] = box && b > a ? b - a : 1;
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- sound

CSoundRecorder::CSoundRecorder(const WAVEFORMATEX& format, const std::string& fileName)
    : CDSoundCapture8(&format, nullptr)
{
    // On a throw open_ stays false, and CMovieCapture then drops the recorder and goes on without
    // sound.
    try {
        GetStatus(); // an inert capture (no device) throws here
    } catch (...) {
        bren::LogCaughtException();
        return;
    }
    open_ = SUCCEEDED(wave_.Open(fileName.c_str(), &format, CRiffWave::kWrite));
}

CSoundRecorder::~CSoundRecorder() { Finish(); }

bool CSoundRecorder::StartRecording()
{
    // Exceptions end here as a false result, so a recorder that fails to start does not stop the
    // picture.
    try {
        if (!IsCapturing())
            Start();
        return true;
    } catch (...) {
        bren::LogCaughtException();
        return false;
    }
}

void CSoundRecorder::Finish()
{
    // The capture is stopped and released before the wave closes, because OnCaptureBuffer writes
    // into that wave. The destructor calls this again after an explicit Finish; open_ is false by
    // then, so the wave is not closed twice.
    try {
        if (open_ && IsCapturing())
            Stop();
    } catch (...) {
        bren::LogCaughtException();
    }
    Release();
    if (open_)
        wave_.Close();
    open_ = false;
}

std::int32_t CSoundRecorder::OnCaptureBuffer(const std::uint8_t* data, DWORD size)
{
    if (!open_)
        return 0;
    DWORD written = 0;
    const HRESULT hr = wave_.Write(size, data, &written);
    // Atomic because MovieHasRoom reads the count, possibly on the worker thread, while sound is
    // still arriving.
    written_.fetch_add(written);
    return hr;
}

// ---------------------------------------------------------------- the capture

class CMovieCapture::CWorker : public bren::CRunnable {
public:
    explicit CWorker(CMovieCapture* owner) : owner_(owner) {}
    void Run() override { owner_->WorkerMain(); }

private:
    CMovieCapture* owner_; // joins this thread before it goes
};

CMovieCapture::CMovieCapture(const MovieCaptureParams& params)
    : params_(params), backWidth_(params.backWidth), backHeight_(params.backHeight), skip_(params.skip),
      thread_(params.thread), logo_(params.logo), timeLimit_(DWORD(params.timeLimit) * 1000u),
      frameInterval_(1000.0f / float(params.frameRate)), window_(params.backWidth, params.backHeight)
{
    if (!bren::DirectoryExists(params.path))
        return;
    // One folder a day, named from year, month and day, holds that day's numbered captures.
    const std::string day = WithSeparator(params.path) + bren::DateTimeText(false, "%04ld%02ld%02ld") + "\\";
    if (!bren::DirectoryExists(day) && !bren::MakeDirectory(day, FILE_ATTRIBUTE_NORMAL))
        return;

    // A size no picture can have is as if none were set: the back buffer's.
    const bool ownSize = IsCaptureSize(params.width, params.height);
    const std::int64_t width = ownSize ? params.width : std::int64_t(backWidth_);
    const std::int64_t height = ownSize ? params.height : std::int64_t(backHeight_);
    // DIB rows are padded to a multiple of 4 bytes: a width of 321 needs 963 and takes 964. The
    // arithmetic is 64-bit so that the limit check below sees the true size.
    const std::int64_t rowSize = (3 * width + 3) & ~std::int64_t(3);
    const std::int64_t imageSize = rowSize * height;
    if (width <= 0 || height <= 0 || imageSize > std::int64_t(0x7FFFFFFF) - 54) {
        bren::WriteLog(bren::FormatString("Failed Capture Size:%lldx%lld", static_cast<long long>(width),
                                          static_cast<long long>(height)));
        return;
    }
    info_ = BitmapInfoHeader{40, std::int32_t(width), std::int32_t(height), 1, 24, 0, DWORD(imageSize), 0, 0, 0, 0};
    const DWORD fileSize = 54 + info_.sizeImage;
    // The pixels follow the 14-byte file header and the 40-byte info header.
    const DWORD bitsOffset = 54;
    std::memcpy(fileHeader_, "BM", 2);
    std::memcpy(fileHeader_ + 2, &fileSize, 4);
    std::memcpy(fileHeader_ + 10, &bitsOffset, 4);
    bitmaps_ = bren::CompareNoCase(params.format.c_str(), "bmp") == 0;

    if (!OpenOutput(day))
        return;
    // Sound runs in real time, and only skip mode repeats frames to keep the picture level with
    // it, so there is no recorder without skip_.
    if (IsReady() && params.soundFormat && skip_) {
        recorder_ = std::make_unique<CSoundRecorder>(*params.soundFormat, soundName_);
        if (!recorder_->IsOpen())
            recorder_.reset();
    }
    if (!IsReady())
        return;
    // Zero-filled once; CopyToDib writes only the pixels, so the row padding stays 0.
    dib_.assign(info_.sizeImage, 0);
    if (thread_) {
        for (int i = 0; i < kFirstPoolSize; ++i) {
            pool_.push_back(std::make_unique<CFrameBuffer>(backWidth_, backHeight_));
            useCounts_.push_back(0);
        }
        // The worker starts last because it uses the pool, the output, the recorder and dib_
        // prepared above.
        if (!worker_.Start(bren::ref_object<bren::CRunnable>(new CWorker(this))))
            thread_ = false; // frames are then written at once
    }
}

bool CMovieCapture::OpenOutput(const std::string& day)
{
    // Takes the first free number from 000 to 099. A folder that cannot be made is passed over
    // like a taken one, but a movie that fails to open ends the search.
    for (int i = 0; i < kMaxCaptures; ++i) {
        const std::string base = day + bren::FormatString("%03d", i);
        if (bitmaps_) {
            const std::string folder = base + "\\";
            if (bren::DirectoryExists(folder) || !bren::MakeDirectory(folder, FILE_ATTRIBUTE_NORMAL))
                continue;
            // Kept as a pattern: WriteFrames puts the running frame number into it.
            outputName_ = folder + "%04d.bmp";
            soundName_ = folder + "000.wav";
            frameCount_ = 0;
            return true;
        }
        if (bren::FileExists(base + ".avi"))
            continue;
        soundName_ = base + ".wav";
        return OpenMovie(base + ".avi");
    }
    return true; // every name taken: not ready
}

bool CMovieCapture::OpenMovie(const std::string& name)
{
    avi_ = std::make_unique<CAviWriter>();
    if (!avi_->Open(name)) {
        bren::WriteLog("Failed Open:" + name);
        return false;
    }
    AviStreamHeader header{};
    header.type = FourCc("vids");
    header.handler = FourCc("DIB ");
    // Rate over scale is the frame rate, so a scale of 1 makes the rate plain frames per second.
    header.scale = 1;
    header.rate = DWORD(params_.frameRate);
    header.suggestedBufferSize = info_.sizeImage * 2;
    header.quality = 0xFFFFFFFFu;
    header.frame[2] = std::int16_t(info_.width);
    header.frame[3] = std::int16_t(info_.height);
    if (!avi_->CreateVideoStream(header)) {
        bren::WriteLog("Failed CreateStream:" + name);
        return false;
    }
    if (!avi_->SetVideoFormat(info_)) {
        bren::WriteLog("Failed SetFormat:" + name);
        return false;
    }
    // Set only after every step has worked, so a movie that failed to open leaves no output name.
    outputName_ = name;
    frameCount_ = 0;
    return true;
}

CMovieCapture::~CMovieCapture()
{
    try {
        // The order matters. The recorder finishes first so that its WAVE file is complete, but
        // the object stays until the end, because the worker may still ask it for Written() while
        // it empties the queue. Only after the join does this thread have the movie to itself and
        // can add the sound and close it.
        if (recorder_)
            recorder_->Finish();
        // The worker writes every frame still queued before it ends.
        stop_.Set();
        worker_.Join(INFINITE);
        pool_.clear();
        if (avi_) {
            if (recorder_) {
                // A recording without data is not merged. The probe is closed before
                // AddSoundFromWave opens the same file.
                CRiffWave probe;
                if (SUCCEEDED(probe.Open(soundName_.c_str(), nullptr, CRiffWave::kRead)) && probe.GetDataSize() > 0) {
                    probe.Close();
                    avi_->AddSoundFromWave(soundName_);
                }
                probe.Close();
                // The WAVE file is only a go-between for a movie; beside numbered bitmaps it is
                // kept, since avi_ is null there.
                DeleteFileA(soundName_.c_str());
            }
            avi_->Close();
        }
        recorder_.reset();
    } catch (...) {
        bren::LogCaughtException();
    }
}

void CMovieCapture::ReadWindow(IDirect3DDevice8* device)
{
    if (device == nullptr || !IsReady())
        return;
    IDirect3DSurface8* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, &back)) || back == nullptr)
        return;
    D3DSURFACE_DESC desc{};
    const HRESULT hr = back->GetDesc(&desc);
    back->Release();
    // After a failure or a changed back buffer size window_ keeps its last picture, and Step goes
    // on recording that.
    if (FAILED(hr) || desc.Width != window_.width || desc.Height != window_.height)
        return;
    if (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8) {
        device->ReadBackBuffer(window_.pixels.data(), INT(window_.width * 4));
        return;
    }
    if (desc.Format != D3DFMT_R5G6B5 && desc.Format != D3DFMT_X1R5G5B5)
        return;
    // 16-bit back buffers widen to BGRA.
    std::vector<std::uint16_t> packed(std::size_t(desc.Width) * desc.Height);
    if (FAILED(device->ReadBackBuffer(packed.data(), INT(desc.Width * 2))))
        return;
    const bool r565 = desc.Format == D3DFMT_R5G6B5;
    std::uint8_t* out = window_.pixels.data();
    for (std::uint16_t p : packed) {
        // Each channel is stretched so that its largest value becomes 255: a 6-bit green of 32
        // gives 32 * 255 / 63 = 129.
        const unsigned b = p & 31, g = r565 ? (p >> 5) & 63 : (p >> 5) & 31, r = r565 ? p >> 11 : (p >> 10) & 31;
        out[0] = std::uint8_t(b * 255 / 31);
        out[1] = std::uint8_t(g * 255 / (r565 ? 63 : 31));
        out[2] = std::uint8_t(r * 255 / 31);
        out[3] = 255;
        out += 4;
    }
}

bool CMovieCapture::Step()
{
    // True keeps an unready capture in place, doing nothing, until the key is pressed again.
    if (!IsReady())
        return true;
    const DWORD now = clock_.Now();
    if (!started_) {
        // Time counts from the first step, not from construction, so opening the files does not
        // use up the limit.
        started_ = true;
        start_ = now;
        // A recorder that cannot start stays (the worker may be asking it for its size); its
        // empty file is dropped at the end.
        if (recorder_)
            recorder_->StartRecording();
    }
    int repeat = 1;
    if (skip_) {
        // Frames due by now, less those already counted and the one about to be grabbed. With a 50
        // ms interval, 500 ms elapsed and 5 frames counted, 10 - 5 - 1 = 4 are owed and the
        // picture is written 4 / 2 + 2 = 4 times. With nothing owed it is still written once.
        const int owed = int(float(now - start_) / frameInterval_) - frameCount_ - 1;
        if (owed > 0)
            repeat = owed / 2 + 2;
    }
    Grab(repeat);
    // With a worker the flag is set on the other thread, so the stop may come some steps after the
    // movie filled up.
    if (full_.load()) {
        bren::WriteLog("Movie capture stopped before 1 GiB:" + outputName_);
        return false;
    }
    return DWORD(now - start_) <= timeLimit_;
}

void CMovieCapture::Grab(int repeat)
{
    if (!IsReady())
        return;
    if (!thread_) {
        CopyToDib(window_);
        if (WriteFrames(repeat))
            frameCount_ += repeat;
        return;
    }
    // Waits before taking poolLock_: the worker needs that lock to free a buffer, so waiting while
    // holding it would block both threads for good.
    if (bufferFree_.Lock(INFINITE) == WAIT_FAILED)
        return;
    bren::CLockGuard guard(&poolLock_);
    std::size_t index = 0;
    // A use count of 0 marks a free buffer.
    while (index < pool_.size() && useCounts_[index] >= 1)
        ++index;
    if (index == pool_.size())
        return; // no buffer free: the frame is given up
    ++useCounts_[index];
    jobs_.push_back({int(index), repeat});
    // The event is set before the pixels are copied, but DoJob cannot take the job until this
    // method releases poolLock_, and by then the copy is complete.
    work_.Set();
    std::memcpy(pool_[index]->pixels.data(), window_.pixels.data(), window_.pixels.size());
    bool allQueued = true;
    for (int count : useCounts_)
        allQueued = allQueued && count >= 1;
    // A spare buffer is added as soon as the last free one is taken, from 20 up to 50. At 50 the
    // event is reset instead, so the game waits rather than using more memory; at 1024 x 768 that
    // is already about 157 MB.
    if (allQueued) {
        if (pool_.size() >= kLargestPool) {
            bufferFree_.Reset(); // the next grab waits for the worker
        } else {
            pool_.push_back(std::make_unique<CFrameBuffer>(backWidth_, backHeight_));
            useCounts_.push_back(0);
        }
    }
    // Counted when queued, not when written, so Step does not ask again for frames the worker
    // still has to write.
    frameCount_ += repeat;
}

std::size_t CMovieCapture::PoolSize()
{
    bren::CLockGuard guard(&poolLock_);
    return pool_.size();
}

// Includes the job being written, since DoJob removes it only afterwards.
std::size_t CMovieCapture::QueuedJobs()
{
    bren::CLockGuard guard(&poolLock_);
    return jobs_.size();
}

// Fills dib_ with the picture at the output size, dropping the fourth byte of each pixel. dib_ has
// no lock of its own: it is written either by the worker or, without one, by the thread that calls
// Step.
void CMovieCapture::CopyToDib(const CFrameBuffer& source)
{
    const UINT width = UINT(info_.width), height = UINT(info_.height);
    if (width == 0 || height == 0 || dib_.empty())
        return;
    const std::size_t rowSize = info_.sizeImage / height;
    const std::uint8_t* src = source.pixels.data();
    // DIB rows run bottom-up.
    if (width == source.width && height == source.height) {
        for (UINT y = 0; y < height; ++y) {
            const std::uint8_t* in = src + std::size_t(y) * width * 4;
            std::uint8_t* out = dib_.data() + std::size_t(height - 1 - y) * rowSize;
            for (UINT x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
        return;
    }
    // Scaled: nearest pixels, or the average of the source pixels each covers (high quality).
    const bool box = params_.highQuality;
    // The spans are worked out once per axis, so the pixel loops below only look them up.
    const Spans xs = MakeSpans(source.width, width, box), ys = MakeSpans(source.height, height, box);
    for (UINT y = 0; y < height; ++y) {
        std::uint8_t* out = dib_.data() + std::size_t(height - 1 - y) * rowSize;
        for (UINT x = 0; x < width; ++x, out += 3) {
            unsigned sum[3] = {0, 0, 0};
            for (UINT sy = ys.first[y]; sy < ys.first[y] + ys.count[y]; ++sy) {
                const std::uint8_t* in = src + (std::size_t(sy) * source.width + xs.first[x]) * 4;
                for (UINT sx = 0; sx < xs.count[x]; ++sx, in += 4) {
                    sum[0] += in[0];
                    sum[1] += in[1];
                    sum[2] += in[2];
                }
            }
            const unsigned n = xs.count[x] * ys.count[y];
            out[0] = std::uint8_t(sum[0] / n);
            out[1] = std::uint8_t(sum[1] / n);
            out[2] = std::uint8_t(sum[2] / n);
        }
    }
}

bool CMovieCapture::MovieHasRoom()
{
    // Asks whether the file would stay within the limit with one more frame, its index entry and
    // all the sound so far. At 22050 Hz, 16-bit stereo, the reserve on top of the recorded bytes
    // is 88200 + 8 + 16 = 88224.
    std::uint64_t size = avi_->SizeWith(info_.sizeImage);
    if (recorder_) {
        // The sound goes in at the end; keep a second of it spare for what arrives until the stop.
        const WAVEFORMATEX& f = *params_.soundFormat;
        size += recorder_->Written() + std::uint64_t(f.nAvgBytesPerSec) + 8 + sizeof(AviIndexEntry);
    }
    return size <= params_.sizeLimit;
}

bool CMovieCapture::WriteBitmap(const std::string& name)
{
    bren::CFileStream file;
    // The first failing step ends the chain, so the result is true only for a complete file.
    return file.Create(false, GENERIC_WRITE, bren::SHARE_AS_ACCESSED, name) && file.Write(fileHeader_, 14) &&
           file.Write(&info_, sizeof info_) && file.Write(dib_.data(), DWORD(dib_.size()));
}

bool CMovieCapture::WriteFrames(int repeat)
{
    // Repeats write the same dib_ again. written_ grows only after a success, so it numbers the
    // bitmaps without gaps.
    for (int i = 0; i < repeat; ++i) {
        if (bitmaps_) {
            if (!WriteBitmap(bren::FormatString(outputName_.c_str(), written_)))
                return false;
        } else {
            if (full_.load())
                return false;
            if (!MovieHasRoom()) {
                // Once set, the flag makes the jobs still queued pass through without writing,
                // which lets the worker empty the queue quickly.
                full_.store(true);
                return false;
            }
            if (!avi_->WriteFrame(dib_.data(), DWORD(dib_.size())))
                return false;
        }
        ++written_;
    }
    return true;
}

void CMovieCapture::WorkerMain()
{
    const HANDLE handles[2] = {stop_.GetHandle(), work_.GetHandle()};
    for (;;) {
        // The stop comes first when both are set.
        const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        // Anything but the work event, a failed wait included, empties the queue and ends the
        // thread.
        if (result != WAIT_OBJECT_0 + 1) {
            while (DoJob()) {
            }
            return;
        }
        DoJob();
    }
}

bool CMovieCapture::DoJob()
{
    Job job{};
    CFrameBuffer* buffer = nullptr;
    {
        bren::CLockGuard guard(&poolLock_);
        if (jobs_.empty()) {
            // The work event stays set until the queue is found empty, so one signal covers
            // several jobs. Grab queues and signals under the same lock, so this reset cannot wipe
            // out the signal for a new job.
            work_.Reset();
            return false;
        }
        job = jobs_.front();
        // The pointer stays valid after the lock is released: pool_ owns its buffers through
        // unique_ptr, so growing the vector does not move them.
        buffer = pool_[std::size_t(job.index)].get();
    }
    if (params_.workerHook)
        params_.workerHook();
    // Scaling and writing run without the lock, so Grab can queue further frames meanwhile. The
    // use count stays above 0 until afterwards, which keeps Grab from overwriting this buffer.
    CopyToDib(*buffer);
    WriteFrames(job.repeat);
    bren::CLockGuard guard(&poolLock_);
    --useCounts_[std::size_t(job.index)];
    // Still the same job: Grab adds only at the back, and only the worker removes.
    jobs_.pop_front();
    bufferFree_.Set();
    return true;
}

// ---------------------------------------------------------------- the game's capture

namespace {

struct CaptureState {
    std::unique_ptr<CMovieCapture> capture;
    bren::CTextureHandle logo;
    // Set by the first attempt to load, successful or not.
    bool logoLoaded = false;
};

CaptureState& State()
{
    static CaptureState state;
    return state;
}

std::atomic<bool> g_skipAllowed{true};

void UpdateSkip()
{
    CMovieCapture* c = State().capture.get();
    // Without a capture skipping is allowed; with one its own setting decides. The copy in an
    // atomic spares IsFrameSkipAllowed from touching State().
    g_skipAllowed.store(c == nullptr || c->IsSkipOn());
}

void StopCapture()
{
    // Destroying the capture writes the queued frames, merges the sound and closes the movie, so
    // this call can take a while.
    State().capture.reset();
    UpdateSkip();
}

} // namespace

void ToggleMovieCapture(HWND window)
{
    CGameState& game = CGameState::GetInstance();
    if (game.captureSettings.empty() || !game.captureSettings->capture)
        return;
    CaptureState& state = State();
    // The same call starts and stops: a running capture, ready or not, is ended and no new one
    // begins.
    if (state.capture) {
        StopCapture();
        return;
    }
    const CCaptureSettings& s = *game.captureSettings;
    if (!state.logoLoaded) {
        // Set before the attempt, so a logo that fails to load is not tried again until
        // ShutdownMovieCapture clears the flag.
        state.logoLoaded = true;
        try {
            state.logo = bren::LoadTexture("cplogo.tml", bren::TEXTURE_FLAG_PLAIN, D3DPOOL_MANAGED, 1, 0);
        } catch (...) {
            bren::LogCaughtException();
        }
    }
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    MovieCaptureParams p;
    p.window = window;
    p.skip = s.skip;
    p.thread = s.thread;
    p.logo = s.logo;
    p.timeLimit = s.timeLimit;
    p.format = s.format;
    p.path = s.path;
    p.highQuality = s.highQuality;
    // Without sound the optional format stays unset, and the constructor then makes no recorder.
    if (s.sound)
        p.soundFormat = s.soundFormat;
    p.backWidth = d3d.GetBackBufferWidth();
    p.backHeight = d3d.GetBackBufferHeight();
    p.width = s.width;
    p.height = s.height;
    state.capture = std::make_unique<CMovieCapture>(p);
    UpdateSkip();
}

bool IsMovieCapturing() { return State().capture != nullptr; }

// A scripted run never skips: its input and dumped frames are counted in presented frames.
bool IsFrameSkipAllowed() { return g_skipAllowed.load() && !platform::IsScriptedRun(); }

void InstallFrameSkipQuery() { bren::SetCaptureSkipQuery(&IsFrameSkipAllowed); }

CMovieCapture* GetMovieCapture() { return State().capture.get(); }

void DrawCaptureLogo()
{
    CaptureState& state = State();
    if (!state.capture || !state.capture->HasLogo())
        return;
    bren::CSceneScope scene;
    if (!scene.Succeeded())
        return;
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    bren::CScreenQuad quad;
    // The bottom right corner: on a 1024 x 768 back buffer the logo starts at 768, 640.
    quad.SetRect(float(d3d.GetBackBufferWidth()) - float(kLogoWidth), float(d3d.GetBackBufferHeight()) - float(kLogoHeight),
                 float(kLogoWidth), float(kLogoHeight));
    if (FAILED(bren::CVertexStateBlock().Apply()) || FAILED(bren::CPixelStateBlock().Apply()) ||
        FAILED(bren::CRenderStateBlock().Apply()) || FAILED(bren::SetRenderMode(1)) ||
        FAILED(d3d.GetDevice()->SetTexture(0, state.logo.GetTexture())))
        return;
    quad.Draw();
}

// Has to run before StepMovieCapture in the same frame, or the step records the previous picture.
// The logo is part of the movie only if it was drawn before this read.
void ReadCaptureWindow()
{
    CaptureState& state = State();
    bren::CD3D8& d3d = bren::CD3D8::GetInstance();
    if (state.capture && state.capture->IsReady() && !d3d.device.empty())
        state.capture->ReadWindow(d3d.GetDevice());
}

void StepMovieCapture()
{
    CaptureState& state = State();
    // False from Step means that the time limit has passed or the movie is full.
    if (state.capture && !state.capture->Step())
        StopCapture();
}

void ShutdownMovieCapture()
{
    CaptureState& state = State();
    // The capture goes first, then the texture. Clearing logoLoaded lets a later capture load the
    // logo again.
    StopCapture();
    state.logo = bren::CTextureHandle();
    state.logoLoaded = false;
}

} // namespace thv
