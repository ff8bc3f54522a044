/*
 * Creates equipment items, derives their stats and prices from their slots, and writes and reads
 * them as XML. A list of potential values, each picking a point in one of the record's ranges,
 * drives creation: the values come from a seed, a rate or saved text. BuildEquipmentItem turns
 * them into the texts the constructor parses; the generators then fill the slots, ResetSlots shuts
 * those the shape does not have, and Recompute folds the tunes into the stats. Changing a slot
 * does not update the derived values, so Recompute has to follow a change of tunes.
 */
#include "game/item/equipment_item.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "framework/core/saturate.h"
#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/data/enumerations.h"
#include "game/data/equip_mod_tables.h"
#include "game/data/refining_table.h"
#include "game/data/region_tables.h"
#include "game/item/skill_item.h"
#include "game/item/tune_item.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

constexpr std::uint32_t kFirstElementTune = 1021;
constexpr std::uint32_t kLastElementTune = 1026;

std::uint32_t ElementFlagOfTune(const CItem& tune)
{
    // Each id in the range owns one bit, counted up from 0x100: 1021 gives 0x100, 1023 gives 0x400
    // and 1026 gives 0x2000. Other tunes give 0, which adds nothing when Recompute combines the
    // flags.
    const std::uint32_t id = tune.GetBaseId();
    return id >= kFirstElementTune && id <= kLastElementTune ? 0x100u << (id - kFirstElementTune) : 0u;
}

std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return v < low ? low : (v > high ? high : v); }

std::string FormatPotential(const std::vector<std::int16_t>& values) { return JoinShorts(values, ":"); }

// The potential's first values, as the tokenizer would split the text on ':' (empty fields
// skipped) and strtol read each field; false when the text has fewer (values then unusable). Text without quotes or
// double-byte characters (what the writer makes) is read in place, field by field: strtol stops
// at the ':' that ends a field, so it reads each field as it would read a copy of it.
template <std::size_t N>
bool ReadPotential(std::string_view text, std::array<std::int16_t, N>& values)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\'' && c != '"';
    });
    if (!plain) {
        std::vector<std::string> pieces;
        bren::TokenizeString(std::string(text), pieces, {":"}, {"'", "\""}, false);
        // Checked before the first value is written, so a short list changes nothing here.
        if (pieces.size() < values.size())
            return false;
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int16_t>(std::strtol(pieces[i].c_str(), nullptr, 10));
        return true;
    }
    // A field of plain decimal digits converts without strtol's locale work; any other field
    // (a space or '+' first, a value past the long range) goes through strtol, on a copy that
    // ends where the field does.
    std::size_t count = 0;
    // Stops once the array is full, so surplus fields are ignored. With room for two values,
    // "5::7" gives 5 and 7, since the empty field does not advance count.
    for (std::size_t at = 0; at < text.size() && count < values.size();) {
        const std::size_t end = std::min(text.find(':', at), text.size());
        if (end != at) {
            const char* field = text.data() + at;
            long value = 0;
            if (std::from_chars(field, text.data() + end, value).ec != std::errc())
                value = std::strtol(std::string(field, end - at).c_str(), nullptr, 10);
            values[count++] = static_cast<std::int16_t>(value);
        }
        // After the last field end equals the text's size, so this step moves past it and ends the
        // loop.
        at = end + 1;
    }
    return count == values.size();
}

} // namespace

CEquipmentItem::CEquipmentItem(const CEquipRecord& record, std::int32_t capacity, std::uint8_t boostLevel,
                               std::string_view durability, std::string_view status, std::string_view attribute,
                               std::string_view mob, std::string_view potential)
    : CStatItem(&record, status, attribute, mob), potential_(kPotentialCount, 0)
{
    // A fixed record ignores the potential text and uses one constant throughout, which is why
    // WriteXml can leave the attribute out.
    if (record.IsFixed()) {
        FillShorts(potential_, kPotentialCount, kFixedPotential);
    } else {
        // Read into a separate array, because ReadPotential may fail after filling part of it. In
        // that case potential_ keeps its zeros.
        std::array<std::int16_t, kPotentialCount> read{};
        if (ReadPotential(potential, read))
            for (std::size_t i = 0; i < kPotentialCount; ++i)
                potential_[i] = read[i] > 9999 ? std::int16_t{9999} : read[i];
    }
    // The item's own capacity is bound by capacityMax. The wider question of capacity plus tune
    // bonus is answered against capacityLimit in GetEffectiveCapacity.
    capacity_ = Clamp(capacity, record.capacityMin, record.capacityMax);
    totalCapacity_ = capacity_ + capacityBonus_;
    std::uint16_t current = 0;
    std::uint16_t maximum = 0;
    ParseDurability(durability, current, maximum);
    // Must come after the potential is settled, as entry 19 is the quality that picks the maximum.
    // The text supplies just the current: with "50/80", a range of 100..200 and quality 5000, the
    // counter becomes 50/150.
    InitDurability(durability_, current, maximum, record, potential_[19]);
    AddBoostLevel(boostLevel);
    ResetSlots(true);
}

// Decides which slots an item may use, which potential values count in its price and which stat
// groups can earn a set bonus.
CEquipmentItem::Shape CEquipmentItem::GetShape() const
{
    const CEquipRecord& record = GetEquipRecord();
    return record.IsWeapon() ? Shape::Weapon : record.IsRing() ? Shape::Ring : Shape::Other;
}

// Hands back the item that was in the slot, so the caller can keep it. State 1 stands for an empty
// slot and 2 for a filled one; ResetSlots writes 0 into slots it shuts. The index must be below 5.
ItemRef CEquipmentItem::SetSkillSlot(std::size_t i, const ItemRef& item)
{
    ItemRef old = skills_[i];
    skills_[i] = item;
    skillStates_[i] = item.empty() ? 1 : 2;
    return old;
}

ItemRef CEquipmentItem::SetTuneSlot(std::size_t i, const ItemRef& item)
{
    ItemRef old = tunes_[i];
    tunes_[i] = item;
    tuneStates_[i] = item.empty() ? 1 : 2;
    return old;
}

ItemRef CEquipmentItem::SetSlot(std::size_t index, const ItemRef& item)
{
    // Skills and tunes share one numbering: 0..4 are skill slots and 5..9 tune slots, so 7 means
    // tune slot 2. SlotAt and GetSlotState follow the same scheme.
    return index < 5 ? SetSkillSlot(index, item) : SetTuneSlot(index % 5, item);
}

const ItemRef& CEquipmentItem::SlotAt(std::size_t index) const
{
    return index < 5 ? skills_[index] : tunes_[index % 5];
}

std::uint8_t CEquipmentItem::GetSlotState(std::size_t index) const
{
    return index < 5 ? skillStates_[index] : tuneStates_[index % 5];
}

void CEquipmentItem::ResetSlots(bool init)
{
    // Weapons and rings have the full set of slots, so after construction there is nothing to
    // shut.
    if (GetShape() != Shape::Other) {
        if (init) {
            skillStates_.fill(1);
            tuneStates_.fill(1);
        }
        return;
    }
    if (init) {
        skillStates_.fill(0);
        tuneStates_.fill(0);
        // Other shapes get a single usable slot, the first tune slot.
        tuneStates_[0] = 1;
        return;
    }
    // Generators and setters mark a slot 1 or 2 whatever the shape. This pass empties the skill
    // slots and tune slots 1..4 again and leaves tune slot 0 with its item and state.
    for (std::size_t i = 0; i < 5; ++i) {
        skills_[i].release();
        skillStates_[i] = 0;
        if (i != 0) {
            tunes_[i].release();
            tuneStates_[i] = 0;
        }
    }
}

std::uint8_t CEquipmentItem::GetLevel() const
{
    return static_cast<std::uint8_t>(GetEquipRecord().baseLevel + boostLevel_);
}

std::uint8_t CEquipmentItem::GetRequiredLevel() const
{
    // Boosting raises the level needed to wear the item by the same amount as the item's own
    // level.
    return static_cast<std::uint8_t>(GetEquipRecord().requiredLevel + boostLevel_);
}

void CEquipmentItem::AddBoostLevel(std::uint8_t n)
{
    const CEquipRecord& record = GetEquipRecord();
    // Compared in 32 bits so the sum of bytes cannot wrap. With base level 10, maximum 15 and
    // boost 3, adding 4 would reach 17, so the boost becomes 5.
    if (std::int32_t(record.maxLevel) < std::int32_t(record.baseLevel) + n + boostLevel_)
        boostLevel_ = static_cast<std::uint8_t>(record.maxLevel - record.baseLevel);
    else
        boostLevel_ = static_cast<std::uint8_t>(boostLevel_ + n);
}

void CEquipmentItem::AddAbp(std::int32_t n, bool toSkills)
{
    // Summed in 64 bits, so a large n ends at kMaxAbp instead of overflowing, and a negative n
    // stops at 0.
    abp_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(abp_) + n, 0, kMaxAbp));
    if (!toSkills)
        return;
    // Each slotted skill receives the full n; it is not divided among them. Slots that are empty
    // or hold another class are passed over.
    for (const ItemRef& slot : skills_)
        if (!slot.empty())
            if (auto* skill = dynamic_cast<CSkillItem*>(const_cast<CItem*>(slot.get())))
                skill->AddAbp(n);
}

// Spending more than is left is not refused: taking 50 from 30 leaves 0. A caller that needs the
// full amount has to check first.
void CEquipmentItem::SpendAbp(std::int32_t n) { abp_ = abp_ < n ? 0 : abp_ - n; }

std::int32_t CEquipmentItem::GetBasePrice() const
{
    // The level part, one and a half times the cube price, is cut to a whole number before the
    // potential scales it.
    const float b = static_cast<float>(static_cast<std::int32_t>(static_cast<float>(PriceCube(GetLevel())) * 1.5f));
    const Shape shape = GetShape();
    float s = 0.0f;
    for (std::size_t i = 0; i < kPotentialCount; ++i) {
        bool counted = false;
        switch (shape) {
        case Shape::Weapon: counted = i <= 6 || i >= 13; break;
        case Shape::Ring: counted = i <= 12 || i == 19; break;
        case Shape::Other: counted = i <= 12; break;
        }
        // Values the shape leaves out count as an average 0.5, so the sum can be divided by 20 for
        // each shape.
        s += counted ? static_cast<float>(potential_[i]) * kQualityScale : 0.5f;
    }
    // The potential adds up to about half the level part. With b at 1000 and a sum of 10, the
    // factor is 10 / 20 * 0.5 + 1 = 1.25 and the price 1250.
    const std::int32_t price = SaturateToInt(b * (s / 20.0f * 0.5f + 1.0f));
    return price > 0 ? price : 1;
}

std::int32_t CEquipmentItem::GetPrice() const
{
    // The slotted items add their own prices. The 64-bit sum is cut to the 32-bit maximum, and the
    // result is at least 1.
    std::int64_t sum = GetBasePrice();
    for (std::size_t i = 0; i < 5; ++i) {
        if (!tunes_[i].empty())
            sum += tunes_[i]->GetPrice();
        if (!skills_[i].empty())
            sum += skills_[i]->GetPrice();
    }
    return sum > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX)) : 1;
}

std::uint32_t CEquipmentItem::GetSellPrice() const
{
    const CEquipRecord& record = GetEquipRecord();
    // A fixed item of base level 1 sells for nothing, whatever its slots hold.
    if (record.baseLevel == 1 && record.IsFixed())
        return 0;
    // A quarter of the price, rounded down: 1003 sells for 250, and a price below 4 for 0.
    return static_cast<std::uint32_t>(GetPrice()) >> 2;
}

std::int32_t CEquipmentItem::GetRepairCost() const
{
    const std::int32_t missing = std::int32_t(durability_.GetMaximum()) - durability_.GetCurrent();
    if (missing < 1)
        return 0;
    const float price = static_cast<float>(static_cast<std::uint32_t>(GetPrice()));
    // Each missing point costs a ten-thousandth of the full price, slotted items included: 30
    // points on a price of 20000 cost about 60. While anything is missing the cost is at least 1.
    const std::int32_t cost = SaturateToInt(price * 0.0001f * static_cast<float>(missing));
    return cost > 0 ? cost : 1;
}

std::int32_t CEquipmentItem::GetEffectiveCapacity() const
{
    const CEquipRecord& record = GetEquipRecord();
    return Clamp(bren::SaturateToInt32(std::int64_t{capacity_} + capacityBonus_), record.capacityMin, record.capacityLimit);
}

std::int32_t CEquipmentItem::ComputePower(std::int32_t capacity, std::uint8_t level) const
{
    const CEquipRecord& record = GetEquipRecord();
    // A level above the item's own brings no more power.
    const std::uint8_t l = std::min(level, GetLevel());
    const std::int32_t c = Clamp(capacity, record.capacityMin, record.capacityLimit);
    const float x = static_cast<float>(l + 10);
    // With x as level plus 10, this is x + x * x * capacity / 1000. Level 20 and capacity 500 give
    // 30 + 900 * 0.5 = 480; armor keeps half of that, 240, and gloves and shoes a quarter, 120.
    const std::int32_t p = SaturateToInt(x + x * (x * (static_cast<float>(c) * 0.001f)));
    if (record.IsArmor())
        return p / 2;
    if (record.IsGlove() || record.IsShoes())
        return p / 4;
    return p;
}

bool CEquipmentItem::IsPowerRaisedByBonus(std::uint8_t level) const
{
    // Compares resulting power, not capacity, so a small bonus may not show: an armor's 480 and
    // 481 both halve to 240.
    return ComputePower(capacity_, level) < ComputePower(capacity_ + capacityBonus_, level);
}

bool CEquipmentItem::IsPowerAtLimit(std::uint8_t level) const
{
    // ComputePower clamps its capacity, so a capacity beyond the limit also counts as being at the
    // limit.
    return ComputePower(GetEquipRecord().capacityLimit, level) == ComputePower(capacity_ + capacityBonus_, level);
}

bool CEquipmentItem::CanEquip(std::uint8_t job, std::uint8_t jobLevel, std::uint8_t heroBits) const
{
    const CEquipRecord& record = GetEquipRecord();
    // A mask of 0 admits every hero; otherwise one shared bit is enough, as with mask 6 and bits
    // 2.
    if (record.heroMask != 0 && (record.heroMask & heroBits) == 0)
        return false;
    if (!record.AllowsJob(job))
        return false;
    return jobLevel >= GetRequiredLevel();
}

std::vector<const CRefiningRecord*> CEquipmentItem::GetRefiningRecipes(bool checkTunes, bool checkTarget) const
{
    std::vector<const CRefiningRecord*> out;
    // The qualifier picks the table function of the namespace; without it the name would mean this
    // method. The returned pointers refer to entries of that table, so they must not outlive them.
    const auto& all = thv::GetRefiningRecipes();
    const auto found = all.find(GetBaseId());
    if (found == all.end())
        return out;
    for (const CRefiningRecord& recipe : found->second) {
        if (checkTarget && GetEquipTable().Find(recipe.resultItem) == nullptr)
            continue;
        if (checkTunes) {
            // Marks the tunes already matched, so one tune cannot stand for two materials: a
            // recipe that names the same tune twice needs two of it slotted. Slot order does not
            // matter, extra tunes do no harm, and a material of 0 is skipped.
            std::array<bool, 5> used{};
            bool matched = true;
            for (std::uint32_t need : recipe.materials) {
                if (need == 0)
                    continue;
                bool found = false;
                for (std::size_t s = 0; s < 5 && !found; ++s)
                    if (!used[s] && !tunes_[s].empty() && tunes_[s]->AsTuneItem() != nullptr &&
                        tunes_[s]->GetBaseId() == need)
                        used[s] = found = true;
                matched = matched && found;
            }
            if (!matched)
                continue;
        }
        out.push_back(&recipe);
    }
    return out;
}

ItemRef CEquipmentItem::Refine(std::uint32_t targetId, float rate)
{
    const CEquipRecord* target = GetEquipTable().Find(targetId);
    if (target == nullptr)
        return {};
    // The new item starts from this item's potential, applied to the target's ranges, with freshly
    // generated slots. The builder throws rather than return an empty reference, so the
    // dereference below has an object.
    ItemRef made = BuildGeneratedEquipmentItem(*target, potential_);
    auto& item = static_cast<CEquipmentItem&>(const_cast<CItem&>(*made));
    // Takes the set bonus out of this item's totals first, so SumStats does not pass it on. The
    // Recompute(true) near the end puts it back.
    Recompute(false);
    if (rate > 0.0f) {
        const std::array<std::int32_t, 19> v = SumStats(true);
        // The share is added to the new item's own capacity: a sum of 300 at rate 0.5 on top of
        // 200 gives 350, then held within the target's range.
        item.capacity_ = Clamp(SaturateToInt(static_cast<float>(v[0]) * rate + static_cast<float>(item.capacity_)),
                               target->capacityMin, target->capacityMax);
        item.totalCapacity_ = item.capacity_ + item.capacityBonus_;
        for (std::size_t i = 0; i < 18; ++i) {
            CItemStatEntry& e = item.GetStats().entries[2 + i];
            e.base = Clamp(SaturateToInt(rate * static_cast<float>(v[1 + i]) + static_cast<float>(e.base)), -50, 50);
            e.total = e.base + e.bonus;
        }
    } else {
        // Without a rate the capacity and stats carry over as they are.
        item.capacity_ = capacity_;
        item.capacityBonus_ = capacityBonus_;
        item.totalCapacity_ = totalCapacity_;
        // A copy: two items never share one stat block.
        item.GetStats() = GetStats();
    }
    Recompute(true);
    // Derives the new item's bonuses from its own tunes, replacing the bonus and total values set
    // above. What lasts of the transfer is the base values and the capacity.
    item.Recompute(true);
    return made;
}

void CEquipmentItem::Recompute(bool withSetBonus)
{
    if (GetShape() == Shape::Weapon) {
        // Cleared first, so removing the element tunes also removes the flags. They are set again
        // only when ElementIndex gives something other than 10 for the combination.
        elementFlags_ = 0;
        std::uint32_t combined = 0;
        for (const ItemRef& tune : tunes_)
            if (!tune.empty() && tune->AsTuneItem() != nullptr)
                combined |= ElementFlagOfTune(*tune);
        if (ElementIndex(combined) != 10)
            elementFlags_ = combined;
    }
    // Saved values may be anything: summed and bounded in 64 bits.
    std::array<std::int64_t, 18> sums{};
    std::int64_t d = 0;
    for (const ItemRef& slot : tunes_) {
        const auto* tune = slot.empty() ? nullptr : dynamic_cast<const CTuneItem*>(slot.get());
        if (tune == nullptr)
            continue;
        // A tune's quality goes to the capacity, while its stat totals go to the stats.
        d += tune->GetQuality();
        for (std::size_t i = 0; i < 18; ++i)
            sums[i] += tune->GetStats().entries[2 + i].total;
    }
    CItemStatBlock& stats = GetStats();
    capacityBonus_ = bren::SaturateToInt32(d);
    totalCapacity_ = bren::SaturateToInt32(capacity_ + d);
    for (std::size_t i = 0; i < 18; ++i) {
        CItemStatEntry& e = stats.entries[2 + i];
        const std::int64_t base = e.base;
        // Bounds base plus bonus, not the bonus alone: with base 40 and tunes worth 30, the bonus
        // is 10 and the total 50.
        sums[i] = std::clamp(sums[i], -50 - base, 50 - base);
        e.bonus = bren::SaturateToInt32(sums[i]);
        e.total = bren::SaturateToInt32(base + sums[i]);
    }
    // Dropped before the early return, so a call without set bonus leaves no earlier one behind.
    setBonus_ = nullptr;
    if (!withSetBonus)
        return;

    // The eighteen stats form three groups of six; group 1, for example, is entries 8 to 13. The
    // profiles are taken from totals that include tunes but no set bonus, so a bonus cannot help
    // to earn itself.
    std::array<CStatProfile, 3> profiles;
    for (std::uint8_t g = 0; g < 3; ++g) {
        std::array<std::int32_t, 6> totals{};
        for (std::size_t i = 0; i < 6; ++i)
            totals[i] = stats.entries[2 + 6 * g + i].total;
        profiles[g] = MakeStatProfile(g, totals);
    }
    std::array<std::uint8_t, 3> candidates{};
    std::size_t candidateCount = 0;
    const Shape shape = GetShape();
    // Group 0 is open to each shape, group 1 to all but weapons, and group 2 to weapons and rings.
    candidates[candidateCount++] = 0;
    if (shape != Shape::Weapon)
        candidates[candidateCount++] = 1;
    if (shape != Shape::Other)
        candidates[candidateCount++] = 2;
    // Highest top value first, ties in group order (a stable sort without a heap buffer).
    const auto top = [&profiles](std::uint8_t g) { return profiles[g].stats[0].second; };
    // The strict comparison keeps ties in place. For a ring with top values 12, 30 and 30, the
    // groups are tried in the order 1, 2, 0.
    for (std::size_t i = 1; i < candidateCount; ++i)
        for (std::size_t j = i; j > 0 && top(candidates[j]) > top(candidates[j - 1]); --j)
            std::swap(candidates[j], candidates[j - 1]);
    const auto& groups = GetEquipModGroups();
    for (std::size_t c = 0; c < candidateCount; ++c) {
        const std::uint8_t g = candidates[c];
        // The first matching pattern wins and ends the search, so the order of the table's records
        // matters. A later group is tried only if the earlier ones had no match.
        for (const CEquipModRecord& pattern : groups[g])
            if (pattern.Matches(profiles)) {
                setBonus_ = &pattern;
                break;
            }
        if (setBonus_ != nullptr)
            break;
    }
    if (setBonus_ == nullptr)
        return;
    // Added after the bound of 50, so a set bonus can lift a stat past it: a total of 50 with a
    // bonus of 5 becomes 55. The capacity gets no share of it.
    for (std::size_t i = 0; i < 18 && i < setBonus_->bonuses.size(); ++i)
        sums[i] += setBonus_->bonuses[i];
    capacityBonus_ = bren::SaturateToInt32(d);
    totalCapacity_ = bren::SaturateToInt32(capacity_ + d);
    for (std::size_t i = 0; i < 18; ++i) {
        CItemStatEntry& e = stats.entries[2 + i];
        e.bonus = bren::SaturateToInt32(sums[i]);
        e.total = bren::SaturateToInt32(e.base + sums[i]);
    }
}

std::int32_t CEquipmentItem::GetSetBonusValue(std::uint32_t flag) const
{
    if (setBonus_ == nullptr)
        return 0;
    // Bits 20 to 25 are a second way to name entries 6 to 11: 0x100000 shifts to 0x100, which is 4
    // << 6. A value with several bits set matches no entry and gives 0.
    if (flag > 0xFFFFF && flag <= 0x2000000)
        flag >>= 12;
    for (std::size_t i = 0; i < 18; ++i)
        if (flag == (4u << i))
            return i < setBonus_->bonuses.size() ? setBonus_->bonuses[i] : 0;
    return 0;
}

std::array<std::int32_t, 19> CEquipmentItem::SumStats(bool includeTunes) const
{
    std::array<std::int32_t, 19> v{};
    // Index 0 is the capacity, and 1 to 18 follow stat entries 2 to 19. Only the stats are bounded
    // at the end. The totals read here are those of the last Recompute.
    v[0] = capacity_ + capacityBonus_;
    for (std::size_t i = 0; i < 18; ++i)
        v[1 + i] = GetStats().entries[2 + i].total;
    if (includeTunes)
        for (const ItemRef& slot : tunes_) {
            const auto* tune = slot.empty() ? nullptr : dynamic_cast<const CTuneItem*>(slot.get());
            if (tune == nullptr)
                continue;
            v[0] += tune->GetQuality();
            for (std::size_t i = 0; i < 18; ++i)
                v[1 + i] += tune->GetStats().entries[2 + i].total;
        }
    for (std::size_t i = 1; i < 19; ++i)
        v[i] = Clamp(v[i], -50, 50);
    return v;
}

void CEquipmentItem::GenerateTunes()
{
    const CEquipRecord& record = GetEquipRecord();
    for (std::size_t i = 0; i < 5; ++i) {
        // Slot i takes list entry i + 1. An id of 0 or 0xFFFFFFFF means no tune, and the slot is
        // then emptied, so a tune already there is replaced either way.
        const std::uint32_t id = record.tuneList[i + 1];
        ItemRef tune;
        if (id != 0 && id != 0xFFFFFFFFu) {
            tune = CreateTuneItemWithRate(id, 0.9f);
            if (!tune.empty())
                tune->SetSrc(MakeItemSourceRef(GetBaseId()));
        }
        SetTuneSlot(i, tune);
    }
}

void CEquipmentItem::GenerateSkills()
{
    std::uint32_t seed = 0;
    // Seeded by the sum of the potential values, so the same potential on the same record repeats
    // the same draws. Negative values wrap consistently in unsigned arithmetic.
    for (std::int16_t v : potential_)
        seed += static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    bren::CMersenneTwister random(seed);
    const CEquipRecord& record = GetEquipRecord();
    const bool weapon = GetShape() == Shape::Weapon;
    constexpr float kDrawScale = 1.0f / 4294967296.0f;
    for (std::size_t i = 0; i < 5; ++i) {
        const EquipSkillEntry& entry = record.skillList[i];
        if (entry.id == 0 || entry.id == 0xFFFFFFFFu || !(entry.chance > 0.0f)) {
            SetSkillSlot(i, {});
            continue;
        }
        // A chance of exactly 1 skips this draw. Draws are shared by the whole loop, so one more
        // or one fewer here would change the skills in later slots. A draw of 2147483648 scales to
        // 0.5 and passes a chance of 0.6.
        if (std::bit_cast<std::uint32_t>(entry.chance) != std::bit_cast<std::uint32_t>(1.0f) &&
            static_cast<float>(random.Next()) * kDrawScale > entry.chance) {
            SetSkillSlot(i, {});
            continue;
        }
        // For weapons the ids refer to the skill table, for other shapes to the magic table.
        const CSkillRecordBase* found = weapon ? static_cast<const CSkillRecordBase*>(GetSkillTable().Find(entry.id))
                                               : GetMagicTable().Find(entry.id);
        if (found == nullptr)
            continue;
        // A second draw sets the quality of the skill that is built.
        ItemRef skill = BuildSkillItem(*found, static_cast<float>(random.Next()) * kDrawScale);
        skill->SetSrc(MakeItemSourceRef(GetBaseId()));
        SetSkillSlot(i, skill);
    }
}

const CEquipmentRecord& CEquipmentItem::GetLook() const
{
    const CEquipRecord& record = GetEquipRecord();
    // The hero's visual finds the parts under the item's region record, keyed by the base id.
    look_.modelPart = GetBaseId();
    // Refreshes one member on each call and returns a reference to it, so the result lives as long
    // as the item and changes with the next call. The element flags are those of the last
    // Recompute.
    look_.kind = record.GetEquipType();
    look_.vmodValue = elementFlags_;
    return look_;
}

void CEquipmentItem::WriteXml(bren::CXmlSink& out) const
{
    out.Open("item");
    out.Attribute("category", "equip");
    out.Number("baseid", static_cast<std::int32_t>(GetBaseId()));
    if (GetSrc() != 0)
        out.Number("src", static_cast<std::int32_t>(GetSrc()));
    // Written without the tune bonus, which Recompute derives from the tunes; saving the sum would
    // count them twice.
    out.Number("capacity", capacity_);
    WriteDurability(durability_, out);
    if (boostLevel_ != 0)
        out.Number("boostlv", boostLevel_);
    if (abp_ != 0)
        out.Number("abp", abp_);
    WriteStatGroups(out);
    if (!GetEquipRecord().IsFixed())
        out.Attribute("potential", FormatPotential(potential_));
    // The attribute's spelling has to match the one in ReadEquipmentItem's name list.
    if (IsEquipped())
        out.Attribute("equiped", "true");
    for (std::size_t i = 0; i < 5; ++i)
        if (!skills_[i].empty()) {
            out.Open("skillslot");
            // Empty slots are left out, so the index is needed to tell which slot an item belongs
            // to.
            out.Number("index", static_cast<std::int64_t>(i));
            skills_[i]->WriteXml(out);
            out.Close();
        }
    for (std::size_t i = 0; i < 5; ++i)
        if (!tunes_[i].empty()) {
            out.Open("tuneslot");
            out.Number("index", static_cast<std::int64_t>(i));
            tunes_[i]->WriteXml(out);
            out.Close();
        }
    out.Close();
}

ItemRef BuildEquipmentItem(const CEquipRecord& record, const std::vector<std::int16_t>* potential)
{
    // Without a potential each value is 5000, the middle of the quality scale. A list passed in
    // must reach index 19: entry 0 picks the capacity, status starts at 1, attribute at 7, mob at
    // 13, and 19 picks the durability.
    const std::vector<std::int16_t> standard(CEquipmentItem::kPotentialCount, 5000);
    const std::vector<std::int16_t>& v = potential != nullptr ? *potential : standard;
    const ValueRangeBlock& block = record.ranges;
    const std::int16_t d = PickInRange(block.ranges[0].low, block.ranges[0].high, v[19]);
    // Goes through the same text form a saved item has, so the constructor needs one way in. Equal
    // numbers start the item full.
    const std::string durability = std::to_string(d) + "/" + std::to_string(d);
    const std::string status = PickStatusText(block, &v[1]);
    const std::string attribute = PickAttributeText(block, &v[7]);
    const std::string mob = PickMobText(block, &v[13]);
    const std::int16_t capacity = PickInRange(record.capacityMin, record.capacityMax, v[0]);
    return MakeItem<CEquipmentItem>(record, capacity, std::uint8_t{0}, durability, status, attribute, mob, FormatPotential(v));
}

ItemRef BuildGeneratedEquipmentItem(const CEquipRecord& record, const std::vector<std::int16_t>& potential)
{
    ItemRef made = BuildEquipmentItem(record, &potential);
    if (made.empty())
        throw bren::Common::CNullPointerException("null");
    auto& item = static_cast<CEquipmentItem&>(const_cast<CItem&>(*made));
    // The order matters: the generators fill slots without regard to shape, ResetSlots then
    // empties those the shape lacks, and Recompute must come last so that removed tunes are not
    // counted.
    item.GenerateTunes();
    item.GenerateSkills();
    item.ResetSlots(false);
    item.Recompute(true);
    return made;
}

ItemRef CreateEquipmentItem(std::uint32_t id, std::uint32_t seed)
{
    const CEquipRecord* record = GetEquipTable().Find(id);
    if (record == nullptr)
        return {};
    std::vector<std::int16_t> values(CEquipmentItem::kPotentialCount, CEquipmentItem::kFixedPotential);
    // A fixed record ignores the seed. Otherwise each value is drawn in 0..9999, so the same id
    // and seed give the same potential.
    if (!record->IsFixed()) {
        bren::CMersenneTwister random(seed);
        for (std::int16_t& v : values)
            v = static_cast<std::int16_t>(random.Next() % 10000u);
    }
    return BuildGeneratedEquipmentItem(*record, values);
}

ItemRef CreateEquipmentItemWithRate(std::uint32_t id, float rate)
{
    const CEquipRecord* record = GetEquipTable().Find(id);
    if (record == nullptr)
        return {};
    // A rate gives every potential value the same quality, unlike the separate draws made from a
    // seed.
    return BuildGeneratedEquipmentItem(*record,
                                       std::vector<std::int16_t>(CEquipmentItem::kPotentialCount, QualityOfRate(rate)));
}

ItemRef ReadEquipmentItem(bren::CXmlReader& reader, const char** attributes)
{
    // The enumerators index both kNames and found, so their order must match the name list; a new
    // attribute goes into both at the same position.
    enum { kBaseId, kPlain, kSrc, kAbp, kEquipped, kGenTune, kGenSkill, kRate, kSeed, kCapacity, kBoost, kDurability,
           kStatus, kAttribute, kMob, kPotential, kNameCount };
    static const char* const kNames[kNameCount] = {"baseid",  "plain",    "src",       "abp",        "equiped",
                                                   "gentune", "genskill", "rate",      "seed",       "capacity",
                                                   "boostlv", "durability", "status",  "attribute",  "mob",
                                                   "potential"};
    const char* found[kNameCount];
    bren::CXmlReader::FindAttributes(attributes, kNames, kNameCount, found);
    std::uint32_t baseId = 0;
    // A missing id is an error, while an id the table does not know yields an empty reference.
    if (!ParseAttributeUInt(reader, found[kBaseId], baseId))
        ThrowAttributeNotFound(reader, "baseid");
    const CEquipRecord* record = GetEquipTable().Find(baseId);
    if (record == nullptr)
        return {};
    std::string scratch;
    std::uint32_t src = 0;
    const char* plain = reader.ConvertAttributeText(found[kPlain], scratch);
    // A plain item is the standard build: besides the id, src is the one attribute applied to it,
    // and no slots are generated.
    if (plain != nullptr && *plain != '\0' && bren::ParseBool(plain)) {
        ItemRef item = BuildEquipmentItem(*record, nullptr);
        if (ParseAttributeUInt(reader, found[kSrc], src) && src != 0)
            item->SetSrc(src);
        return item;
    }
    std::int32_t abp = 0;
    bool equipped = false;
    bool genTune = false;
    bool genSkill = false;
    ParseAttributeInt(reader, found[kAbp], abp);
    ParseAttributeBool(reader, found[kEquipped], equipped);
    ParseAttributeBool(reader, found[kGenTune], genTune);
    ParseAttributeBool(reader, found[kGenSkill], genSkill);
    ItemRef made;
    float rate = 0.0f;
    std::uint32_t seed = 0;
    const char* rateText = reader.ConvertAttributeText(found[kRate], scratch);
    // A readable rate wins over a seed, and a seed over the saved values. The first two builders
    // also generate slots and compute the bonuses; the third starts with empty slots.
    if (rateText != nullptr && bren::ParseFloat(rateText, rate)) {
        made = CreateEquipmentItemWithRate(baseId, rate);
    } else if (ParseAttributeUInt(reader, found[kSeed], seed)) {
        made = CreateEquipmentItem(baseId, seed);
    } else {
        std::int16_t capacity = 0;
        std::uint8_t boost = 0;
        ParseAttributeI16(reader, found[kCapacity], capacity);
        ParseAttributeByte(reader, found[kBoost], boost);
        // The texts are read where the parser keeps them; each converted one has its own scratch.
        std::string scratches[5];
        const std::string_view durability = AttributeTextOr(reader, found[kDurability], scratches[0], "");
        const std::string_view status = AttributeTextOr(reader, found[kStatus], scratches[1], "0:0:0:0:0:0");
        const std::string_view attribute = AttributeTextOr(reader, found[kAttribute], scratches[2], "0:0:0:0:0:0");
        const std::string_view mob = AttributeTextOr(reader, found[kMob], scratches[3], "0:0:0:0:0:0");
        const std::string_view potential = AttributeTextOr(reader, found[kPotential], scratches[4], "");
        made = MakeItem<CEquipmentItem>(*record, capacity, boost, durability, status, attribute, mob, potential);
    }
    auto& item = static_cast<CEquipmentItem&>(const_cast<CItem&>(*made));
    if (ParseAttributeUInt(reader, found[kSrc], src) && src != 0)
        item.SetSrc(src);
    // Runs before the generators below, so skills already placed by the rate or seed builders
    // share in it, but those generated here do not.
    if (abp > 0)
        item.AddAbp(abp, true);
    if (equipped)
        item.SetEquipped(true);
    if (genSkill)
        item.GenerateSkills();
    if (genTune)
        item.GenerateTunes();
    // Needed after the generators, which mark slots as usable for each shape.
    item.ResetSlots(false);
    // New tunes change the sums Recompute makes; new skills do not, so they need no pass of their
    // own.
    if (genTune)
        item.Recompute(true);
    return made;
}

const CEquipmentRecord* EquipmentLookOf(const CItem* item)
{
    // dynamic_cast gives null for a null item as well as for one without stats, so both end in a
    // null look. GetPowerAtLevel relies on the same and returns 0.
    const auto* stats = dynamic_cast<const CStatItem*>(item);
    return stats != nullptr ? stats->GetEquipmentLook() : nullptr;
}

std::int32_t GetPowerAtLevel(const CItem* item, std::uint8_t level)
{
    const auto* stats = dynamic_cast<const CStatItem*>(item);
    return stats != nullptr ? stats->GetPowerAtLevel(level) : 0;
}

} // namespace thv
