#pragma once
// The millisecond clock behind timeGetTime, GetTickCount, Sleep and the frame timer. Tests and
// the headless harness swap in a fake clock that only moves when told to (or when slept on).
#include <atomic>

#include "platform/win32/win_types.h"

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds on a 32-bit counter that wraps like timeGetTime.
    virtual DWORD NowMs() = 0;
    virtual void SleepMs(DWORD ms) = 0;
};

// CLOCK_MONOTONIC in milliseconds, truncated to 32 bits; nanosleep.
class RealClock final : public IClock {
public:
    DWORD NowMs() override;
    void SleepMs(DWORD ms) override;
};

// Stands still until Advance; sleeping on it advances it at once by the time slept.
class FakeClock final : public IClock {
public:
    explicit FakeClock(DWORD start = 0) : now_(start) {}
    DWORD NowMs() override { return now_.load(std::memory_order_acquire); }
    void SleepMs(DWORD ms) override { Advance(ms); }
    void Advance(DWORD ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }
    void Set(DWORD ms) { now_.store(ms, std::memory_order_release); }

private:
    std::atomic<DWORD> now_;
};

// The clock in use (the real one unless replaced).
IClock& CurrentClock();
// Replaces the clock; null restores the real one. Returns the previous one (null for the real
// one). The caller keeps ownership and keeps the clock alive while it is current.
IClock* SetClock(IClock* clock);

// Installs a clock for one scope and restores the previous one at its end.
class ScopedClock {
public:
    explicit ScopedClock(IClock* clock) : previous_(SetClock(clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    IClock* previous_;
};

} // namespace platform

// Multimedia timer results and capabilities.
using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

DWORD timeGetTime();
DWORD GetTickCount();
void Sleep(DWORD ms);
// The finest period the clock offers: 1 ms, as the monotonic clock is finer than that.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
// Resolution changes have no effect here; they succeed for any period the caps allow.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
