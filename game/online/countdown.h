#pragma once
// A count of frames down to zero, ticked once a frame.
#include <cstdint>

namespace thv {

class CCountdown {
public:
    bool IsIdle() const { return total_ < 0; }
    // Callers start with at least one frame; a countdown of 0 frames never ends by itself.
    void Start(std::int32_t frames)
    {
        total_ = frames;
        remaining_ = frames;
    }
    // True on the frame the countdown runs out (it is idle afterwards).
    bool Tick();
    // False when idle; otherwise ends the countdown without it running out.
    bool Stop();
    // The elapsed fraction: 1 when idle, and for a countdown of 0 frames.
    float Progress() const;
    // Cuts the given fraction of the total off what is left, leaving at least one frame.
    void Shorten(float fraction);

    std::int32_t GetTotal() const { return total_; }
    std::int32_t GetRemaining() const { return remaining_; }

private:
    std::int32_t total_ = -1;
    std::int32_t remaining_ = 0;
};

} // namespace thv
