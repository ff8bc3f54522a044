/*
 * Parses equipment modifier rules, sorts copies of them into three groups, and tests an item's
 * stat profiles against a rule. MakeStatProfile puts the largest value first, and Matches depends
 * on that order because it compares only leading positions with the one behind them. The groups
 * and the face emotion table are static objects created on first use and filled by their load
 * functions.
 */
#include "game/data/equip_mod_tables.h"

#include <algorithm>
#include <cstdlib>

#include "game/data/record_fields.h"
#include "game/resource/media.h"

namespace thv {

namespace {

// 1 << b for b above 0; past the 32 flag bits there is no stat either.
std::uint32_t StatFlagOfBit(std::int8_t bit) { return bit > 0 && bit < 32 ? 1u << bit : 0u; }

// Everything outside the two ranges falls into category 2, including 0 for no stat. Bit 8 gives
// flag 256 and so category 1.
std::uint8_t CategoryOf(std::uint32_t flag)
{
    if (flag >= 4 && flag <= 128)
        return 0;
    if (flag >= 256 && flag <= 8192)
        return 1;
    return 2;
}

// Compares without regard to order by sorting copies; n must not exceed 3, the size of the local
// arrays.
bool SameSet(const std::uint32_t* a, const std::uint32_t* b, std::size_t n)
{
    std::uint32_t x[3];
    std::uint32_t y[3];
    std::copy(a, a + n, x);
    std::copy(b, b + n, y);
    std::sort(x, x + n);
    std::sort(y, y + n);
    return std::equal(x, x + n, y);
}

} // namespace

CStatProfile MakeStatProfile(std::uint8_t category, const std::array<std::int32_t, 6>& values)
{
    CStatProfile profile;
    // Six flags per category: category 1 starts at 4 << 6 = 0x100 (fire), category 2 at 4 << 12 =
    // 0x4000 (mob1).
    for (std::size_t i = 0; i < 6; ++i)
        profile.stats[i] = {4u << (6 * category + i), values[i]};
    // Highest first, equal values in flag order: an insertion sort is stable and, unlike
    // std::stable_sort, takes no buffer from the heap (every equipment read sorts three).
    for (std::size_t i = 1; i < profile.stats.size(); ++i)
        for (std::size_t j = i; j > 0 && profile.stats[j].second > profile.stats[j - 1].second; --j)
            std::swap(profile.stats[j], profile.stats[j - 1]);
    return profile;
}

bool CEquipModRecord::Parse(bren::CStream& stream)
{
    using namespace fields;
    std::int8_t t = 0;
    std::int8_t bits[3] = {};
    if (!(ReadText(stream, name) && Read(stream, t) && Read(stream, bits[0]) && Read(stream, bits[1]) &&
          Read(stream, bits[2])))
        return false;
    margin = t;
    stat1 = StatFlagOfBit(bits[0]);
    stat2 = StatFlagOfBit(bits[1]);
    stat3 = StatFlagOfBit(bits[2]);
    // Only the first stat picks the category, so a rule whose second or third stat belongs to
    // another category finds no match.
    category = CategoryOf(stat1);
    bonuses.assign(18, 0);
    for (std::int32_t& bonus : bonuses) {
        std::int8_t b = 0;
        if (!Read(stream, b))
            return false;
        bonus = b;
    }
    return true;
}

bool CEquipModRecord::Matches(const std::array<CStatProfile, 3>& profiles) const
{
    const auto& p = profiles[category < 3 ? category : 2].stats;
    const std::int32_t t = margin;
    std::uint32_t f[6];
    std::int64_t v[6]; // differences of two 32-bit values need the room
    for (std::size_t i = 0; i < 6; ++i) {
        f[i] = p[i].first;
        v[i] = p[i].second;
    }
    // With margin 5, leading values 12 and 6 match, while 12 and 7 do not, since a lead must
    // exceed the margin.
    if (stat2 == 0)
        return f[0] == stat1 && v[0] > t && v[0] - v[1] > t;
    if (stat3 == 0) {
        const std::uint32_t want[2] = {stat1, stat2};
        // The two leaders may come in either order but must lie within the margin of each other:
        // with margin 5, values 20, 16, 10 match.
        return SameSet(f, want, 2) && std::llabs(v[0] - v[1]) <= t && v[0] > t && v[1] > t && v[0] - v[2] > t &&
               v[1] - v[2] > t;
    }
    const std::uint32_t want[3] = {stat1, stat2, stat3};
    // Unlike the pair, three leaders need not be close to one another.
    return SameSet(f, want, 3) && v[0] > t && v[1] > t && v[2] > t && v[0] - v[3] > t && v[1] - v[3] > t &&
           v[2] - v[3] > t;
}

std::array<std::vector<CEquipModRecord>, 3>& GetEquipModGroups()
{
    static std::array<std::vector<CEquipModRecord>, 3> groups;
    return groups;
}

void LoadEquipModTable()
{
    auto& groups = GetEquipModGroups();
    // Emptied first so that a repeated load does not double the rules; pointers to earlier records
    // become invalid here.
    for (auto& group : groups)
        group.clear();
    CEquipModTable table;
    ReadTableResource("eqmd.tbl", table);
    // The walk stops at a record that does not parse; it and those after it join no group.
    for (std::int32_t i = 0; i < table.Count() && table.IsLoaded(i); ++i) {
        const CEquipModRecord& record = table.Records()[static_cast<std::size_t>(i)];
        auto first = std::find_if(record.bonuses.begin(), record.bonuses.end(), [](std::int32_t b) { return b > 0; });
        // The position of the first positive bonus decides, not the rule's category: index 7 goes
        // to group 7 / 6 = 1.
        if (first != record.bonuses.end())
            groups[static_cast<std::size_t>(first - record.bonuses.begin()) / 6].push_back(record);
    }
}

bool CFaceEmotionRecord::Parse(bren::CStream& stream)
{
    return fields::ReadText(stream, text1) && fields::ReadText(stream, text2);
}

CFaceEmotionTable& GetFaceEmotionTable()
{
    static CFaceEmotionTable table;
    return table;
}

void LoadFaceEmotionTable() { OpenTableResource("fcem.tbl", GetFaceEmotionTable()); }

} // namespace thv
