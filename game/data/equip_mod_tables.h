#pragma once
// Two small start-up tables: the equipment modifiers "eqmd.tbl" (rules that give equipment extra
// bonuses by the shape of its own stats, copied into three groups) and the face emotions
// "fcem.tbl" (an emotion name to the talk portrait's two texts, read on demand).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/data/record_table.h"

namespace thv {

// The six stats of one category with the item's bonus for each, largest first (equal values
// keep the stat order): category 0 "str" to "men", 1 "fire" to "dark", 2 "mob1" to "mob6".
struct CStatProfile {
    std::array<std::pair<std::uint32_t, std::int32_t>, 6> stats{};
};
// Builds the profile of a category from the six bonuses in stat order.
CStatProfile MakeStatProfile(std::uint8_t category, const std::array<std::int32_t, 6>& values);

struct CEquipModRecord {
    std::uint32_t id = 0;
    std::string name;
    std::int32_t margin = 0;
    std::uint32_t stat1 = 0; // stat flags; 0 = no stat
    std::uint32_t stat2 = 0;
    std::uint32_t stat3 = 0;
    std::uint8_t category = 0; // of stat 1
    std::vector<std::int32_t> bonuses; // 18: "str" ... "dark", "mob1" ... "mob6"

    bool Parse(bren::CStream& stream);
    // Whether the profile of the rule's category has the rule's one, two or three stats leading
    // the others by more than the margin.
    bool Matches(const std::array<CStatProfile, 3>& profiles) const;
};

class CEquipModTable : public CRecordTable<CEquipModRecord, &CEquipModRecord::id> {};

// Group g holds, in id order, the rules whose first positive bonus is among stats 6g..6g+5;
// a rule without positive bonus is in none.
std::array<std::vector<CEquipModRecord>, 3>& GetEquipModGroups();
void LoadEquipModTable();

struct CFaceEmotionRecord {
    std::string name; // the emotion (key)
    std::string text1;
    std::string text2;

    bool Parse(bren::CStream& stream);
};

// Owned by the talk portrait; records are read when first looked up.
class CFaceEmotionTable : public CRecordTable<CFaceEmotionRecord, &CFaceEmotionRecord::name> {};

CFaceEmotionTable& GetFaceEmotionTable();
void LoadFaceEmotionTable();

} // namespace thv
