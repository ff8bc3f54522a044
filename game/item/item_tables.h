#pragma once
// The six item tables: "n.tbl" (normal items), "i.tbl" (important items), "t.tbl" (tune items),
// "equip.tbl" (equipment), "s.tbl" (skills) and "m.tbl" (magic). Each is one process-wide table
// whose records are inflated and parsed on their first lookup; items point at those records,
// which stay put until the process ends.
#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"
#include "game/item/item.h"

namespace thv {

class CAcml;
struct CRegionRecord;

// A record read from a table: its key comes from the key block, the sort key is the first field.
class CTableRecordBase : public CItemRecordBase {
public:
    std::uint32_t GetKey() const override { return key; }
    std::uint32_t GetSortKey() const override { return sortKey; }

    std::uint32_t key = 0;
    std::uint32_t sortKey = 0;
};

// Normal and important items share the use condition and the action definition.
class CUsableItemRecord : public CTableRecordBase {
public:
    const std::string& GetName() const { return name; }
    const std::string& GetDescription() const { return description; }
    const bren::CScriptChunk& GetUseCondition() const { return useCondition; }
    // Empty when the record names no definition.
    const bren::ref_object<CAcml>& GetActionDefinition() const { return action; }

    std::string name;
    std::string description;
    bren::CScriptChunk useCondition;
    bren::ref_object<CAcml> action;

protected:
    // A text ending in ".acml" names a file; any other non-empty text is the definition itself.
    void SetActionDefinition(const std::string& text);
};

class CNormalItemRecord : public CUsableItemRecord {
public:
    const CNormalItemRecord* AsNormalItem() const override { return this; }
    bool Read(bren::CStream& stream);
    bool Parse(bren::CStream& stream) { return Read(stream); }
    std::uint8_t GetPriceLevel() const { return priceLevel; }

    std::uint8_t priceLevel = 0;
    std::string text2; // stored with the record; nothing reads it
};

class CImportantItemRecord : public CUsableItemRecord {
public:
    const CImportantItemRecord* AsImportantItem() const override { return this; }
    bool Read(bren::CStream& stream);
    bool Parse(bren::CStream& stream) { return Read(stream); }
};

// 19 (low, high) pairs: range 0 durability, ranges 1-18 the stat flags 0x4 .. 0x80000.
struct ValueRangeBlock {
    struct Range {
        std::int16_t low = 0;
        std::int16_t high = 0;
        bool IsFixed() const { return low == high; }
    };
    std::array<Range, 19> ranges{};

    bool Read(bren::CStream& stream);
};
// Whether ranges 0 to 17 are fixed (range 18 is not tested).
bool AreStatRangesFixed(const ValueRangeBlock& block);

struct EquipSkillEntry {
    std::uint32_t id = 0;
    float chance = 0.0f;
};

class CEquipRecord : public CTableRecordBase {
public:
    static constexpr std::uint8_t kWeaponTypeLowest = 0;
    static constexpr std::uint8_t kWeaponTypeHighest = 8;
    static constexpr std::uint8_t kNoType = 255;

    const CEquipRecord* AsEquipment() const override { return this; }
    bool Read(bren::CStream& stream);
    bool Parse(bren::CStream& stream) { return Read(stream); }

    // The equipment type: the region record's type byte; 255 without a region record.
    std::uint8_t GetEquipType() const;
    bool IsWeapon() const;
    bool IsRing() const;
    bool IsArmor() const;
    bool IsGlove() const;
    bool IsShoes() const;
    // 80 weapon, 90 ring, 30 armour, 50 shoes, 40 gloves; 255 for none.
    std::uint8_t GetEquipPart() const;
    bool IsFixed() const;
    bool AllowsJob(std::uint8_t job) const { return jobs.count(job) != 0; }
    // The equipment id a buildup in the shop turns the item into (the skill list's first value).
    std::uint32_t GetBuildupId() const { return skillListHead; }

    std::string name;
    std::uint8_t version = 0;
    std::uint8_t heroMask = 0;
    std::uint8_t requiredLevel = 0;
    std::uint8_t baseLevel = 0;
    std::uint8_t maxLevel = 0;
    std::int16_t capacityMin = 0;
    std::int16_t capacityMax = 0;
    std::int16_t capacityLimit = 0;
    std::array<std::uint32_t, 6> tuneList{};  // [0] unused, then tune slots 0 to 4
    std::uint32_t skillListHead = 0;          // the buildup id; unused by generation
    std::array<EquipSkillEntry, 5> skillList{};
    ValueRangeBlock ranges;
    std::string text2;
    std::string text3;
    std::set<std::uint8_t> jobs;
    const CRegionRecord* region = nullptr;
};

// A tune item's record ("t.tbl").
class CTuneRecord : public CTableRecordBase {
public:
    const CTuneRecord* AsTuneItem() const override { return this; }
    bool Read(bren::CStream& stream);
    bool Parse(bren::CStream& stream) { return Read(stream); }

    std::string name;
    std::uint8_t version = 0;
    std::uint8_t secondByte = 0; // stored with the record; nothing reads it
    std::uint8_t priceLevel = 0;
    std::uint8_t qualityLow = 0;
    std::uint8_t qualityHigh = 0;
    ValueRangeBlock ranges;
    std::string text1; // stored with the record; nothing reads it
    std::string icon;
    std::string text3; // stored with the record; nothing reads it
};

// The part "s.tbl" (skills) and "m.tbl" (magic) records share.
class CSkillRecordBase : public CTableRecordBase {
public:
    // The record of the technique's base form in the same table; null when there is none.
    virtual const CSkillRecordBase* GetBaseRecord() const = 0;
    bool Read(bren::CStream& stream);

    std::string name;
    std::uint8_t version = 0;
    std::uint8_t tier = 0;
    std::uint8_t priceByte = 0;
    std::uint16_t cost = 0;
    float range = 0.0f;
    float angle = 0.0f;
    std::uint32_t kindFlags = 0;
    std::string actionText;
    std::uint16_t durabilityLow = 0;
    std::uint16_t durabilityHigh = 0;
    std::string icon;
    std::string description;
    std::uint8_t elementIndex = 0;
    std::uint32_t element = 0;
    bren::ref_object<CAcml> action;
};

class CSkillRecord : public CSkillRecordBase {
public:
    const CSkillRecord* AsSkillItem() const override { return this; }
    const CSkillRecordBase* GetBaseRecord() const override;
    bool Read(bren::CStream& stream);
    bool Parse(bren::CStream& stream) { return Read(stream); }
    // Not 0: the skill goes with weapon type t (0 to 8).
    std::uint8_t GetWeaponFlag(std::uint8_t t) const { return t < weaponFlags.size() ? weaponFlags[t] : 0; }

    std::array<std::uint8_t, 9> weaponFlags{};
};

class CMagicRecord : public CSkillRecordBase {
public:
    const CMagicRecord* AsMagicItem() const override { return this; }
    const CSkillRecordBase* GetBaseRecord() const override;
    bool Read(bren::CStream& stream);
    bool Parse(bren::CStream& stream) { return Read(stream); }
};

// The cost of a technique whose record says 0: by tier, 2, 4, 7, 11, 16 (16 above tier 4).
std::uint16_t DefaultSkillCost(std::uint8_t tier);

class CNormalItemTable : public CRecordTable<CNormalItemRecord, &CNormalItemRecord::key> {};
class CImportantItemTable : public CRecordTable<CImportantItemRecord, &CImportantItemRecord::key> {};
class CEquipTable : public CRecordTable<CEquipRecord, &CEquipRecord::key> {};
class CTuneTable : public CRecordTable<CTuneRecord, &CTuneRecord::key> {};
class CSkillTable : public CRecordTable<CSkillRecord, &CSkillRecord::key> {};
class CMagicTable : public CRecordTable<CMagicRecord, &CMagicRecord::key> {};

CNormalItemTable& GetNormalItemTable();
CImportantItemTable& GetImportantItemTable();
CEquipTable& GetEquipTable();
CTuneTable& GetTuneTable();
CSkillTable& GetSkillTable();
CMagicTable& GetMagicTable();

// Each opens its file through the mount list: a missing file throws "NotFound:" + name, and a
// file that is no valid table logs "Failed Load:" + name and throws it too (a save read against
// an empty table would drop its items).
void LoadNormalItemTable();
void LoadImportantItemTable();
void LoadTuneTable();
void LoadEquipTable();
void LoadSkillTable();
void LoadMagicTable();

// The name field of the record of an id whose kind has a table; null when the table lacks it
// (or the kind's records are not read yet).
const std::string* FindItemRecordName(std::uint32_t id);

} // namespace thv
