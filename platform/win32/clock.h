#pragma once
// The millisecond clock behind timeGetTime, GetTickCount, Sleep and the frame timer. Tests and
// the headless harness swap in a fake clock that only moves when told to (or when slept on).
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/win32/win_types.h"

namespace platform {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds on a 32-bit counter that wraps like timeGetTime.
    virtual DWORD NowMs() = 0;
    virtual void SleepMs(DWORD ms) = 0;
    // Seconds since 1970 for time stamps (saves, logs, records).
    virtual std::int64_t CalendarSeconds();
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

// The clock of repeatable runs (THV_FIXED_CLOCK): it moves only when the thread that made it
// sleeps, so the frame pacing sleeps out each frame's length and every frame lasts exactly that;
// other threads really sleep and leave it alone. Its calendar starts at a fixed date.
class FrameClock final : public IClock {
public:
    static constexpr std::int64_t kStartDate = 1767225600; // 2026-01-01 00:00:00 UTC
    explicit FrameClock(DWORD start = 0x10000) : now_(start), start_(start), owner_(std::this_thread::get_id()) {}
    DWORD NowMs() override { return now_.load(std::memory_order_acquire); }
    void SleepMs(DWORD ms) override;
    std::int64_t CalendarSeconds() override { return kStartDate + (NowMs() - start_) / 1000; }

private:
    std::atomic<DWORD> now_;
    const DWORD start_;
    const std::thread::id owner_;
};

// The time stamp of the clock in use (see IClock::CalendarSeconds).
std::int64_t CalendarSeconds();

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
