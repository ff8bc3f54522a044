#include "game/item/item_tables.h"

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "game/app/media.h"
#include "game/data/enumerations.h"
#include "game/data/placeholder_table.h"
#include "game/data/record_fields.h"
#include "game/data/region_tables.h"
#include "game/world/action/acml.h"

namespace thv {

using fields::Read;
using fields::ReadText;

namespace {

// A damaged script length fails the record like any short read, rather than escaping the lookup
// as the chunk reader's "null".
bool ReadScript(bren::CStream& stream, bren::CScriptChunk& chunk)
{
    try {
        return chunk.ReadFrom(stream);
    } catch (const bren::Common::CNullPointerException&) {
        return false;
    }
}

} // namespace

void CUsableItemRecord::SetActionDefinition(const std::string& text)
{
    if (text.empty())
        return;
    bren::ref_object<CAcml> definition(new CAcml(text));
    action = definition;
}

bool CNormalItemRecord::Read(bren::CStream& stream)
{
    std::string actionText;
    if (!(fields::Read(stream, sortKey) && ReadText(stream, name) && fields::Read(stream, priceLevel) &&
          ReadScript(stream, useCondition) && ReadText(stream, actionText) && ReadText(stream, text2) &&
          ReadText(stream, description)))
        return false;
    SetActionDefinition(actionText);
    return true;
}

bool CImportantItemRecord::Read(bren::CStream& stream)
{
    std::string actionText;
    if (!(fields::Read(stream, sortKey) && ReadScript(stream, useCondition) && ReadText(stream, actionText) &&
          ReadText(stream, name) && ReadText(stream, description)))
        return false;
    SetActionDefinition(actionText);
    return true;
}

bool ValueRangeBlock::Read(bren::CStream& stream)
{
    for (Range& range : ranges)
        if (!(fields::Read(stream, range.low) && fields::Read(stream, range.high)))
            return false;
    return true;
}

bool AreStatRangesFixed(const ValueRangeBlock& block)
{
    for (std::size_t i = 0; i < 18; ++i)
        if (!block.ranges[i].IsFixed())
            return false;
    return true;
}

bool CEquipRecord::Read(bren::CStream& stream)
{
    if (!(fields::Read(stream, sortKey) && ReadText(stream, name) && fields::Read(stream, version) &&
          fields::Read(stream, heroMask) && fields::Read(stream, requiredLevel) && fields::Read(stream, baseLevel) &&
          fields::Read(stream, maxLevel) && fields::Read(stream, capacityMin) && fields::Read(stream, capacityMax) &&
          fields::Read(stream, capacityLimit) && fields::ReadArray(stream, tuneList) &&
          fields::Read(stream, skillListHead)))
        return false;
    for (EquipSkillEntry& entry : skillList)
        if (!(fields::Read(stream, entry.id) && fields::Read(stream, entry.chance)))
            return false;
    if (!(ranges.Read(stream) && ReadText(stream, text2) && ReadText(stream, text3)))
        return false;
    region = GetRegionTable().Find(key);
    jobs.clear();
    for (std::uint8_t j = 0; j < 30; ++j) {
        std::uint8_t allowed = 0;
        if (!fields::Read(stream, allowed))
            return false;
        if (allowed != 0)
            jobs.insert(j);
    }
    return true;
}

std::uint8_t CEquipRecord::GetEquipType() const { return region != nullptr ? region->kind : kNoType; }

bool CEquipRecord::IsWeapon() const
{
    const std::uint8_t type = GetEquipType();
    return type >= kWeaponTypeLowest && type <= kWeaponTypeHighest;
}
bool CEquipRecord::IsRing() const { return GetEquipType() == 10; }
bool CEquipRecord::IsArmor() const { return GetEquipType() >= 20 && GetEquipType() <= 22; }
bool CEquipRecord::IsGlove() const { return GetEquipType() >= 30 && GetEquipType() <= 32; }
bool CEquipRecord::IsShoes() const { return GetEquipType() >= 40 && GetEquipType() <= 42; }

std::uint8_t CEquipRecord::GetEquipPart() const
{
    if (IsWeapon())
        return 80;
    if (IsRing())
        return 90;
    if (IsArmor())
        return 30;
    if (IsShoes())
        return 50;
    if (IsGlove())
        return 40;
    return 255;
}

bool CEquipRecord::IsFixed() const { return capacityMin == capacityMax && AreStatRangesFixed(ranges); }

CNormalItemTable& GetNormalItemTable()
{
    static CNormalItemTable table;
    return table;
}

CImportantItemTable& GetImportantItemTable()
{
    static CImportantItemTable table;
    return table;
}

CEquipTable& GetEquipTable()
{
    static CEquipTable table;
    return table;
}

void LoadNormalItemTable() { LoadTableResource("n.tbl", GetNormalItemTable()); }
void LoadImportantItemTable() { LoadTableResource("i.tbl", GetImportantItemTable()); }
void LoadEquipTable() { LoadTableResource("equip.tbl", GetEquipTable()); }
// Stand-in: issue 61 reads the tune, skill and magic records; until then their files are opened
// and checked only.
void LoadTuneTable() { LoadPlaceholderTable("t.tbl"); }
void LoadSkillTable() { LoadPlaceholderTable("s.tbl"); }
void LoadMagicTable() { LoadPlaceholderTable("m.tbl"); }

const std::string* FindItemRecordName(std::uint32_t id)
{
    switch (ItemKindOfId(id)) {
    case 1:
        if (const CNormalItemRecord* r = GetNormalItemTable().Find(id))
            return &r->name;
        return nullptr;
    case 2:
        if (const CImportantItemRecord* r = GetImportantItemTable().Find(id))
            return &r->name;
        return nullptr;
    case 7:
        if (const CEquipRecord* r = GetEquipTable().Find(id))
            return &r->name;
        return nullptr;
    default:
        // Stand-in: tune, skill and magic names (issue 61) come with their records.
        return nullptr;
    }
}

} // namespace thv
