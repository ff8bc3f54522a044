#pragma once
// Elapsed milliseconds on the shared timer service's clock, with nested pauses: only the
// outermost pause freezes the reading, and time spent paused never counts.
#include <cstdint>

#include "framework/core/timer.h"

namespace bren {

class CStopwatchBase {
public:
    virtual ~CStopwatchBase() = default;
    virtual DWORD Restart() = 0;
    virtual DWORD Elapsed() = 0;
    virtual DWORD SetElapsed(DWORD milliseconds) = 0;
    virtual DWORD Pause() = 0;
    virtual DWORD Resume() = 0;
};

class CStopwatch : public CStopwatchBase {
public:
    CStopwatch();
    ~CStopwatch() override = default;

    // Elapsed 0 from now on, running. Returns now.
    DWORD Restart() override;
    DWORD Elapsed() override;
    // Elapsed reads `milliseconds` from now on. Returns the new start tick.
    DWORD SetElapsed(DWORD milliseconds) override;
    // The outermost pause returns now; a nested one the depth before it.
    DWORD Pause() override;
    // The outermost resume returns the paused span; a nested one the depth after it.
    DWORD Resume() override;

    std::int32_t GetPauseDepth() const { return depth_; }

private:
    CTimerServiceUser service_;
    DWORD start_ = 0;
    DWORD pauseTick_ = 0;
    std::int32_t depth_ = 0;
};

} // namespace bren
