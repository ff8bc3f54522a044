/*
 * Counts remaining ticks down to zero; Tick answers true only on the tick that ends the count.
 */
#include "game/online/countdown.h"

namespace thv {

bool CCountdown::Tick()
{
    if (remaining_ <= 0)
        return false;
    if (--remaining_ > 0)
        return false;
    total_ = -1;
    return true;
}

bool CCountdown::Stop()
{
    if (IsIdle())
        return false;
    remaining_ = 0;
    total_ = -1;
    return true;
}

float CCountdown::Progress() const
{
    if (IsIdle() || total_ == 0)
        return 1.0f;
    return 1.0f - static_cast<float>(remaining_) / static_cast<float>(total_);
}

void CCountdown::Shorten(float fraction)
{
    if (IsIdle())
        return;
    const auto cut = static_cast<std::int32_t>(static_cast<float>(total_) * fraction);
    // At least one tick is left, so the end still comes through Tick: a cut of 30 from 20
    // remaining gives 1.
    remaining_ = remaining_ > cut ? remaining_ - cut : 1;
}

} // namespace thv
