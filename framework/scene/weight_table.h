#pragma once
// Picks one of several choices with probabilities proportional to their weights; the caller
// supplies the random number.
#include <cstdint>
#include <vector>

namespace bren {

class CWeightTable {
public:
    // Appends a choice. A weight of 0, or one that would carry the total past 32 bits, is
    // refused (false, table unchanged).
    bool Add(std::uint32_t weight);
    // The choice whose share of the total holds value modulo the total; -1 for an empty table.
    int Pick(std::uint32_t value) const;

    std::size_t Count() const { return totals_.size(); }
    std::uint32_t Total() const { return totals_.empty() ? 0 : totals_.back(); }

private:
    std::vector<std::uint32_t> totals_; // running totals, strictly increasing
};

} // namespace bren
