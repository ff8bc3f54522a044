#pragma once
// Reward lotteries: a text of weighted item ids ("id,weight,..." where an id may be "first:count"
// for count ids upwards), drawn reproducibly from a seed, and the two-column reward list in which
// rewards the player has not obtained stay hidden.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/weight_table.h"

namespace thv {

class CItem;

class CLotteryTable {
public:
    // One weighted entry: ids first, first + 1, ..., first + count - 1; the nothing entry holds
    // two ids that are both 0. The ids are kept as a range, so a large count costs no memory.
    struct Entry {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool nothing = false;

        std::uint32_t Size() const { return nothing ? 2u : count; }
        std::uint32_t IdAt(std::uint32_t i) const { return nothing ? 0u : first + i; }
    };

    // Never fails: pairs that do not read are skipped, and weights short of 100 win nothing.
    explicit CLotteryTable(const std::string& text);

    // One item from a generator of its own seeded with the seed; empty when the draw wins
    // nothing. A rate in 0..1 is the item's rate; any other makes the item from the next draw.
    bren::ref_object<CItem> Draw(std::uint32_t seed, float rate) const;
    // The reward list of the first id of every entry (0 for an entry without ids).
    std::string FormatList(const std::vector<std::uint32_t>& obtained) const;

    const std::vector<Entry>& GetEntries() const { return entries_; }
    const bren::CWeightTable& GetWeights() const { return weights_; }

private:
    std::vector<Entry> entries_;
    bren::CWeightTable weights_;
};

// Cells of 18 characters, two to a line: the name of an obtained (or revealed) id, "?" for one
// not yet obtained, nothing for id 0.
std::string FormatRewardList(const std::vector<std::uint32_t>& listed, const std::vector<std::uint32_t>& obtained);
// Obtaining `obtained` reveals `listed`: the same id, one of the four reward families, or a
// graded id of 4000..5000 revealing itself and the five below it.
bool IsSameRewardFamily(std::uint32_t obtained, std::uint32_t listed);

// The lottery text cut into its tokens (quotes group, empty tokens dropped).
std::vector<std::string> TokenizeLottery(const std::string& text);
// An id token read whole: "first:count" or one unsigned number (decimal, "0x" hexadecimal).
// False for anything else; count is 1 for the single form.
bool ParseLotteryId(const std::string& token, std::int32_t& first, std::int32_t& count, bool& ranged);

} // namespace thv
