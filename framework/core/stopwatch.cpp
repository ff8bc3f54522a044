/*
 * Measures elapsed time as the clock minus a start tick, which Resume moves forward by the paused
 * span so that pauses drop out.
 */
#include "framework/core/stopwatch.h"

namespace bren {

CStopwatch::CStopwatch() { Restart(); }

DWORD CStopwatch::Restart()
{
    start_ = service_.Now();
    depth_ = 0;
    return start_;
}

DWORD CStopwatch::Elapsed()
{
    if (depth_ > 0)
        return pauseTick_ - start_;
    return service_.Now() - start_;
}

DWORD CStopwatch::SetElapsed(DWORD milliseconds)
{
    // Shifting the start back gives the reading: at tick 5000 with 1200 wanted, start becomes
    // 3800.
    start_ = (depth_ > 0 ? pauseTick_ : service_.Now()) - milliseconds;
    return start_;
}

DWORD CStopwatch::Pause()
{
    if (depth_++ == 0) {
        pauseTick_ = service_.Now();
        return pauseTick_;
    }
    return static_cast<DWORD>(depth_ - 1);
}

DWORD CStopwatch::Resume()
{
    if (depth_-- == 1) {
        const DWORD span = service_.Now() - pauseTick_;
        start_ += span;
        return span;
    }
    return static_cast<DWORD>(depth_);
}

} // namespace bren
