#pragma once
// Equipment items (weapons, rings, clothes, gloves, shoes): twenty potential values drawn when
// the item is made fix its capacity, stats and durability within its equip.tbl record; five tune
// slots and five skill slots hold other items; stat bonuses and the set bonus are derived from
// them and never saved.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/item/durability.h"
#include "game/item/item_stats.h"
#include "game/item/item_tables.h"

namespace bren {
class CXmlReader;
}

namespace thv {

struct CEquipModRecord;
struct CRefiningRecord;

// What the hero's model and attack read of an equipment item: its model part (the region record's
// id, which is the item's base id), its equipment kind (weapon kinds 0-8) and its visual-modification value
// (a weapon's element flags).
struct CEquipmentRecord {
    std::uint32_t modelPart = 0;
    std::uint8_t kind = 0;
    std::uint32_t vmodValue = 0;
};

class CEquipmentItem : public CStatItem {
public:
    static constexpr std::size_t kPotentialCount = 20;
    static constexpr std::int16_t kFixedPotential = 6999;

    CEquipmentItem(const CEquipRecord& record, std::int32_t capacity, std::uint8_t boostLevel,
                   std::string_view durability, std::string_view status, std::string_view attribute,
                   std::string_view mob, std::string_view potential);

    const CEquipRecord& GetEquipRecord() const { return *AsEquipment(); }
    bool IsWeaponKind() const { return GetEquipRecord().IsWeapon(); }
    bool IsRingKind() const { return GetEquipRecord().IsRing(); }

    // Slots: the combined index 0-4 names skill slot 0-4, 5-9 tune slot 0-4. States: 0 closed,
    // 1 open and empty, 2 filled. A store answers the handle that was there.
    ItemRef SetSkillSlot(std::size_t i, const ItemRef& item);
    ItemRef SetTuneSlot(std::size_t i, const ItemRef& item);
    ItemRef SetSlot(std::size_t index, const ItemRef& item);
    const ItemRef& SlotAt(std::size_t index) const;
    std::uint8_t GetSlotState(std::size_t index) const;
    const ItemRef& SkillSlotAt(std::size_t i) const { return skills_[i]; }
    const ItemRef& TuneSlotAt(std::size_t i) const { return tunes_[i]; }
    void SetSkillSlotState(std::size_t i, std::uint8_t state) { skillStates_[i] = state; }
    void SetTuneSlotState(std::size_t i, std::uint8_t state) { tuneStates_[i] = state; }
    std::uint8_t GetSkillSlotState(std::size_t i) const { return skillStates_[i]; }
    std::uint8_t GetTuneSlotState(std::size_t i) const { return tuneStates_[i]; }
    // init: open the slots this kind has; otherwise clear what this kind does not have.
    void ResetSlots(bool init);

    std::uint8_t GetBoostLevel() const { return boostLevel_; }
    std::uint8_t GetLevel() const;
    std::uint8_t GetRequiredLevel() const;
    void AddBoostLevel(std::uint8_t n);

    std::int32_t GetAbp() const { return abp_; }
    void AddAbp(std::int32_t n, bool toSkills);
    void SpendAbp(std::int32_t n);

    std::int32_t GetBasePrice() const;
    std::int32_t GetPrice() const override;
    std::uint32_t GetSellPrice() const override;
    std::int32_t GetRepairCost() const;
    std::int32_t GetCombiningCost() const { return GetLevel() * 9 + 100; }
    std::int32_t GetRefiningCost() const { return 1000; }
    std::int32_t GetBuildupCost() const { return (boostLevel_ + 1) * 1000; }

    std::int32_t GetCapacity() const { return capacity_; }
    std::int32_t GetCapacityBonus() const { return capacityBonus_; }
    std::int32_t GetTotalCapacity() const { return totalCapacity_; }
    std::int32_t GetEffectiveCapacity() const;
    bool HasCapacityBonus() const { return capacityBonus_ > 0; }
    std::int32_t ComputePower(std::int32_t capacity, std::uint8_t level) const;
    std::int32_t GetPower(std::uint8_t level) const { return ComputePower(GetEffectiveCapacity(), level); }
    bool IsPowerRaisedByBonus(std::uint8_t level) const;
    bool IsPowerAtLimit(std::uint8_t level) const;

    bool CanEquip(std::uint8_t job, std::uint8_t jobLevel, std::uint8_t heroBits) const;

    // The r.tbl recipes of this base id in table order, filtered as asked.
    std::vector<const CRefiningRecord*> GetRefiningRecipes(bool checkTunes, bool checkTarget) const;
    // A new item of the target id with this item's potential values; empty when the target has
    // no record.
    ItemRef Refine(std::uint32_t targetId, float rate);

    void Recompute(bool withSetBonus);
    std::int32_t GetSetBonusValue(std::uint32_t flag) const;
    const CEquipModRecord* GetSetBonus() const { return setBonus_; }
    std::uint32_t GetElementFlags() const { return elementFlags_; }
    std::array<std::int32_t, 19> SumStats(bool includeTunes) const;

    void GenerateTunes();
    void GenerateSkills();

    const std::vector<std::int16_t>& GetPotential() const { return potential_; }
    const CCappedU16& GetDurability() const { return durability_; }
    CCappedU16& GetDurability() { return durability_; }
    // The look, refreshed from the record and the element flags.
    const CEquipmentRecord& GetLook() const;
    const CEquipmentRecord* GetEquipmentLook() const override { return &GetLook(); }
    std::int32_t GetPowerAtLevel(std::uint8_t level) const override { return GetPower(level); }

    void WriteXml(bren::CXmlSink& out) const override;

private:
    enum class Shape { Weapon, Ring, Other };
    Shape GetShape() const;

    std::uint8_t boostLevel_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t capacityBonus_ = 0;
    std::int32_t totalCapacity_ = 0;
    std::int32_t abp_ = 0;
    std::vector<std::int16_t> potential_;
    CCappedU16 durability_;
    std::array<std::uint8_t, 5> tuneStates_{};
    std::array<ItemRef, 5> tunes_;
    std::array<std::uint8_t, 5> skillStates_{};
    std::array<ItemRef, 5> skills_;
    std::uint32_t elementFlags_ = 0;
    const CEquipModRecord* setBonus_ = nullptr;
    mutable CEquipmentRecord look_;
};

// Empty when the equip table holds no record of the id.
ItemRef CreateEquipmentItem(std::uint32_t id, std::uint32_t seed);
ItemRef CreateEquipmentItemWithRate(std::uint32_t id, float rate);
// Without values (null) the standard values (twenty 5000s); no tunes or skills generated.
ItemRef BuildEquipmentItem(const CEquipRecord& record, const std::vector<std::int16_t>* potential);
// BuildEquipmentItem, then tunes, skills, slot reset and recompute with the set bonus.
ItemRef BuildGeneratedEquipmentItem(const CEquipRecord& record, const std::vector<std::int16_t>& potential);
// The "equip" item element (without its slot children); empty when the base id has no record.
ItemRef ReadEquipmentItem(bren::CXmlReader& reader, const char** attributes);

// Null for an item that has no look (or no item).
const CEquipmentRecord* EquipmentLookOf(const CItem* item);
// The item's power at the level; 0 for an item that has no power (or no item).
std::int32_t GetPowerAtLevel(const CItem* item, std::uint8_t level);

} // namespace thv
