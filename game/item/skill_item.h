#pragma once
// Skill (s.tbl) and magic (m.tbl) items: a technique carried as an item, with a durability drawn
// from its record and an ABP balance that gives it a level from 0 to 9.
#include <cstdint>

#include "game/item/durability.h"
#include "game/item/item_tables.h"
#include "game/item/table_item.h"

namespace bren {
class CXmlReader;
}

namespace thv {

inline constexpr std::int32_t kMaxAbp = 51200;

// Kind 5 in the skill table, kind 6 in the magic table (null when the table lacks it); any other
// id throws "Invalid Param:<id>".
const CSkillRecordBase* FindSkillRecord(std::uint32_t id);

class CSkillItem : public CTableItem {
public:
    CSkillItem(const CSkillRecordBase& record, std::uint16_t durability, std::uint16_t durabilityMax, std::int32_t abp);

    const CSkillRecordBase& GetSkillRecord() const { return *record_; }
    const CCappedU16& GetDurability() const { return durability_; }
    CCappedU16& GetDurability() { return durability_; }
    std::int32_t GetAbp() const { return abp_; }
    // Clamped to 0..51200.
    void AddAbp(std::int32_t delta);
    std::int32_t GetAbpLevel() const;
    std::int32_t GetShopCost() const;
    std::int32_t GetPrice() const override;
    void WriteXml(bren::CXmlSink& out) const override;

private:
    const CSkillRecordBase* record_;
    CCappedU16 durability_;
    std::int32_t abp_;
};

// Empty when the id's table holds no record of it.
ItemRef CreateSkillItem(std::uint32_t id, std::uint32_t seed);
ItemRef CreateSkillItemWithRate(std::uint32_t id, float rate);
// The item of share x (0..1) of the record's durability range.
ItemRef BuildSkillItem(const CSkillRecordBase& record, float x);
// The "skill" and "magic" item element; empty when the base id has no record.
ItemRef ReadSkillItemXml(bren::CXmlReader& reader, const char** attributes);

} // namespace thv
