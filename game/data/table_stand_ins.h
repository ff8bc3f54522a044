#pragma once
// The least bodies of what the hero, enemy and quest records use but later issues build: each is
// marked with the issue that replaces it. Tests reach their public members as test doubles.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"

namespace thv {

class CItem;


// Stand-in: the reward lottery of the mission subsystem (issue 88) replaces this. It reads the
// "%d:%d" entries (item id, weight) and draws one with a generator of its own seeded by the seed.
class CLotteryTable {
public:
    explicit CLotteryTable(const std::string& text);
    // Item id 0 (or no entry) draws nothing and leaves out empty. A value in 0..1 is the item's
    // rate, any other value lets the draw pick one.
    bren::ref_object<CItem>& Draw(bren::ref_object<CItem>& out, std::uint32_t seed, float value) const;
    // "id:weight" entries joined by ","; the argument is the real lottery's.
    std::string& Describe(std::string& out, std::int32_t argument) const;

    const std::vector<std::pair<std::int32_t, std::int32_t>>& GetEntries() const { return entries_; }

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> entries_;
};

} // namespace thv
