#pragma once
// Paces one task's frames: Tick sleeps away the rest of the frame, carries a lateness under
// 250 ms into the next frame, drops a larger one, and flags a frame to be skipped when the task
// has fallen three frames behind. It also measures the achieved rate and the idle share.
#include <cstdint>

#include "framework/core/stopwatch.h"
#include "platform/win32/win_types.h"

namespace bren {

class CFrameTimer {
public:
    static constexpr int kSamples = 32;
    static constexpr DWORD kDropLateness = 250;

    explicit CFrameTimer(DWORD fps);
    virtual ~CFrameTimer() = default;

    virtual void SetFps(DWORD fps);
    virtual DWORD GetFps() { return fps_; }
    virtual DWORD GetMeasuredFps();
    virtual DWORD GetIdlePercent();
    virtual DWORD GetSkipsLastSecond() { return skipsLastSecond_; }
    virtual void Reset();
    virtual void Tick();
    virtual bool IsSkipFrame() { return skip_ != 0; }
    virtual void ClearBusyTotal() { busyTotal_ = 0; }
    virtual DWORD GetBusyTotal() { return busyTotal_; }
    virtual void ResetFrameCount() { frameCount_ = 0; }
    virtual DWORD GetFrameCount() { return frameCount_; }
    virtual void Sleep(DWORD milliseconds);

    // Frame length in milliseconds with 16 fractional bits.
    DWORD GetInterval() const { return interval_; }
    DWORD GetNextFrameStart() const { return nextFrameStart_; }

protected:
    DWORD fps_ = 0;
    DWORD interval_ = 0;
    DWORD nextFrameStart_ = 0;
    DWORD accumulator_ = 0;
    DWORD busyTotal_ = 0;
    DWORD timestamps_[kSamples] = {};
    DWORD busyTimes_[kSamples] = {};
    DWORD sampleIndex_ = 0;
    DWORD frameCount_ = 0;
    std::uint8_t skip_ = 0;
    DWORD skipsLastSecond_ = 0;
    DWORD skipCounter_ = 0;
    CStopwatch stopwatch_;
};

// Whether the running movie capture (if any) lets frames be skipped. The frame timer cannot
// call the game, so the game installs its answer here; until then skipping is allowed.
using CaptureSkipQuery = bool (*)();
void SetCaptureSkipQuery(CaptureSkipQuery query);
bool QueryCaptureSkipAllowed();

// The game's timer: never skips while a capture that needs every frame runs.
class CGameFrameTimer : public CFrameTimer {
public:
    explicit CGameFrameTimer(DWORD fps = 30) : CFrameTimer(fps) {}
    bool IsSkipFrame() override { return skip_ != 0 && QueryCaptureSkipAllowed(); }
};

} // namespace bren
