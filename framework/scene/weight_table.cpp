/*
 * Stores running totals rather than weights, so a pick is one modulo and a scan for the share
 * holding the remainder.
 */
#include "framework/scene/weight_table.h"

#include <limits>

namespace bren {

bool CWeightTable::Add(std::uint32_t weight)
{
    if (weight == 0)
        return false;
    std::uint32_t total = Total();
    if (weight > std::numeric_limits<std::uint32_t>::max() - total)
        return false;
    totals_.push_back(total + weight);
    return true;
}

int CWeightTable::Pick(std::uint32_t value) const
{
    if (totals_.empty())
        return -1;
    std::uint32_t r = value % totals_.back();
    std::uint32_t lower = 0;
    for (std::size_t i = 0; i < totals_.size(); ++i) {
        // Weights 2 and 3 give totals 2 and 5; value 7 leaves 2, so index 1.
        if (lower <= r && r < totals_[i])
            return static_cast<int>(i);
        lower = totals_[i];
    }
    return -1;
}

} // namespace bren
