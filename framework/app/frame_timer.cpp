/*
 * Paces a frame loop from one stopwatch: each Tick logs a timestamp, then sleeps while the frame
 * has time left, or else carries the lateness on and decides whether to flag a skip. The measured
 * rate and the idle share are worked out from the ring buffers that Tick fills.
 */
#include "framework/app/frame_timer.h"

#include <atomic>

#include "platform/win32/clock.h"

namespace bren {

namespace {
bool AlwaysAllowed() { return true; }
std::atomic<CaptureSkipQuery> g_captureSkipQuery{&AlwaysAllowed};
} // namespace

// A null query puts the default back, so the slot always holds something callable.
void SetCaptureSkipQuery(CaptureSkipQuery query) { g_captureSkipQuery.store(query ? query : &AlwaysAllowed); }

bool QueryCaptureSkipAllowed() { return g_captureSkipQuery.load()(); }

CFrameTimer::CFrameTimer(DWORD fps) { SetFps(fps); }

void CFrameTimer::SetFps(DWORD fps)
{
    Reset();
    ClearBusyTotal();
    frameCount_ = 0;
    sampleIndex_ = 0;
    fps_ = fps;
    if (fps != 0) {
        accumulator_ = 0;
        interval_ = 65536000u / fps;
    }
}

void CFrameTimer::Reset()
{
    nextFrameStart_ = stopwatch_.Elapsed();
    skip_ = 0;
    skipsLastSecond_ = 0;
    skipCounter_ = 0;
}

void CFrameTimer::Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

void CFrameTimer::Tick()
{
    const DWORD now = stopwatch_.Elapsed();
    if (fps_ != 0 && frameCount_ % fps_ == 0) {
        skipsLastSecond_ = skipCounter_;
        skipCounter_ = 0;
    }
    timestamps_[sampleIndex_ % kSamples] = now;
    // Wrapping from 64 to 32 instead of 0 keeps an index of 32 or more meaning that the ring is
    // full.
    if (++sampleIndex_ == 64)
        sampleIndex_ = 32;
    ++frameCount_;
    DWORD& busy = busyTimes_[sampleIndex_ % kSamples];
    if (fps_ == 0) {
        busy = 0;
        return;
    }
    // The fraction of a millisecond is carried over: at 60 fps the lengths run 16, 17, 16, so the
    // truncation does not pile up.
    accumulator_ = interval_ + (accumulator_ % 65536u);
    const DWORD length = accumulator_ / 65536u;
    const DWORD elapsed = now - nextFrameStart_;
    if (elapsed < length) {
        busyTotal_ += elapsed;
        busy = elapsed;
        skip_ = 0;
        Sleep(length - elapsed);
        nextFrameStart_ += length;
        return;
    }
    DWORD lateness = elapsed - length;
    if (lateness >= kDropLateness)
        lateness = 0;
    skip_ = lateness >= 3u * length ? 1 : 0;
    if (skip_)
        ++skipCounter_;
    nextFrameStart_ = now - lateness;
    busy = 0;
}

DWORD CFrameTimer::GetMeasuredFps()
{
    const DWORD i = sampleIndex_;
    if (i < 16)
        return 0;
    if (i < 32) {
        const DWORD d = timestamps_[i - 1] - timestamps_[i - 16];
        return d == 0 ? 0 : (d / 2 + 15000u) / d;
    }
    // Slot i % kSamples holds the oldest sample, 31 intervals before the newest; d / 2 rounds, so
    // 1033 ms gives 30.
    const DWORD d = timestamps_[(i - 1) % kSamples] - timestamps_[i % kSamples];
    return d == 0 ? 0 : (d / 2 + 31000u) / d;
}

DWORD CFrameTimer::GetIdlePercent()
{
    if (sampleIndex_ < 16)
        return 0;
    DWORD sum = 0;
    for (int k = 0; k < 16; ++k)
        sum += busyTimes_[k];
    return 100u - (sum * fps_) / 160u;
}

} // namespace bren
