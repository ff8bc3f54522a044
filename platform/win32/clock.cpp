/*
 * Routes the Windows timing calls through one replaceable clock. The current pointer is looked up
 * on every call, so a swap takes effect from the next call on; null stands for the real clock.
 */
#include "platform/win32/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

DWORD RealClock::NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const unsigned long long ms =
        static_cast<unsigned long long>(ts.tv_sec) * 1000ull + static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull;
    // Keeping the low 32 bits makes the count wrap after about 49.7 days; unsigned differences
    // stay right across the wrap.
    return static_cast<DWORD>(ms);
}

void RealClock::SleepMs(DWORD ms)
{
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec rem{};
    // A signal ends nanosleep early, so it sleeps again for the time left.
    while (nanosleep(&req, &rem) != 0 && errno == EINTR)
        req = rem;
}

std::int64_t IClock::CalendarSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void FrameClock::SleepMs(DWORD ms)
{
    // On the owner's thread a sleep of 16 returns at once with the clock 16 ms further on.
    if (std::this_thread::get_id() == owner_)
        now_.fetch_add(ms, std::memory_order_acq_rel);
    else
        RealClock().SleepMs(ms);
}

namespace {
RealClock g_realClock;
std::atomic<IClock*> g_clock{nullptr};
} // namespace

IClock& CurrentClock()
{
    IClock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_realClock;
}

IClock* SetClock(IClock* clock)
{
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}

std::int64_t CalendarSeconds() { return CurrentClock().CalendarSeconds(); }

} // namespace platform

DWORD timeGetTime() { return platform::CurrentClock().NowMs(); }
DWORD GetTickCount() { return platform::CurrentClock().NowMs(); }
void Sleep(DWORD ms) { platform::CurrentClock().SleepMs(ms); }

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
