/*
 * Parses the records of the item tables, owns the tables as function-local statics and finds an
 * item's name by its id. A Read takes its fields in stored order and gives false at the first that
 * falls short, so the order within each && chain is the file format. Values that hang on other
 * fields (action, region, default cost, icon name) are worked out only after the reads they need.
 * The key is not part of the stream read here, yet some Reads use it, so it must be set
 * beforehand.
 */
#include "game/item/item_tables.h"

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "game/data/enumerations.h"
#include "game/data/record_fields.h"
#include "game/data/region_tables.h"
#include "game/resource/media.h"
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
    // With no text, action stays as it was, which is empty in a freshly built record.
    if (text.empty())
        return;
    // A definition that does not load leaves the item without a use.
    action = LoadActionFile(text, "item " + std::to_string(key));
}

bool CNormalItemRecord::Read(bren::CStream& stream)
{
    std::string actionText;
    if (!(fields::Read(stream, sortKey) && ReadText(stream, name) && fields::Read(stream, priceLevel) &&
          ReadScript(stream, useCondition) && ReadText(stream, actionText) && ReadText(stream, text2) &&
          ReadText(stream, description)))
        return false;
    // The text is kept local and turned into an action only after the last field has arrived, so a
    // short record never starts loading a definition.
    SetActionDefinition(actionText);
    return true;
}

// The order differs from a normal item: condition and action text come before the name, and there
// is no price level or second text.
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
    // Pairs are overwritten as they arrive, so a false return can leave the first ranges new and
    // the rest old.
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
    // Found by the equipment's own key and kept as a pointer, so the region table has to be filled
    // before the first equipment record is parsed. A null here makes GetEquipType give 255, and
    // with it every type test below false.
    region = GetRegionTable().Find(key);
    jobs.clear();
    // One byte per job number, 0 to 29, and any non-zero value admits the job: bytes starting 1,
    // 0, 1 put 0 and 2 into the set.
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
    // The upper bound also keeps out kNoType, since 255 is above 8.
    return type >= kWeaponTypeLowest && type <= kWeaponTypeHighest;
}
bool CEquipRecord::IsRing() const { return GetEquipType() == 10; }
bool CEquipRecord::IsArmor() const { return GetEquipType() >= 20 && GetEquipType() <= 22; }
bool CEquipRecord::IsGlove() const { return GetEquipType() >= 30 && GetEquipType() <= 32; }
bool CEquipRecord::IsShoes() const { return GetEquipType() >= 40 && GetEquipType() <= 42; }

// Part codes and type codes overlap in value but not in meaning: type 30 is a glove and gives part
// 40, while part 30 is armour. The type groups are disjoint, so the order of the tests does not
// matter. A type in none of them, such as 9 or 23, ends at 255.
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

// True only if the capacity and the tested ranges each leave a single possible value.
bool CEquipRecord::IsFixed() const { return capacityMin == capacityMax && AreStatRangesFixed(ranges); }

// Built on the first call and kept until the process ends. The getter loads no file, so
// LoadNormalItemTable has to run before lookups can find records; the other table getters work the
// same way.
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
CTuneTable& GetTuneTable()
{
    static CTuneTable table;
    return table;
}

CSkillTable& GetSkillTable()
{
    static CSkillTable table;
    return table;
}

CMagicTable& GetMagicTable()
{
    static CMagicTable table;
    return table;
}

void LoadTuneTable() { LoadTableResource("t.tbl", GetTuneTable()); }
void LoadSkillTable() { LoadTableResource("s.tbl", GetSkillTable()); }
void LoadMagicTable() { LoadTableResource("m.tbl", GetMagicTable()); }

// Nothing is derived from these fields, so the chain's result is the result of the whole read.
bool CTuneRecord::Read(bren::CStream& stream)
{
    return fields::Read(stream, sortKey) && ReadText(stream, name) && fields::Read(stream, version) &&
           fields::Read(stream, secondByte) && fields::Read(stream, priceLevel) && fields::Read(stream, qualityLow) &&
           fields::Read(stream, qualityHigh) && ranges.Read(stream) && ReadText(stream, text1) &&
           ReadText(stream, icon) && ReadText(stream, text3);
}

std::uint16_t DefaultSkillCost(std::uint8_t tier)
{
    static const std::uint16_t costs[] = {2, 4, 7, 11, 16};
    // The clamp keeps a large tier byte from reading past the five entries: tier 3 gives 11, tier
    // 200 uses index 4 and gives 16.
    return costs[tier < 4 ? tier : 4];
}

bool CSkillRecordBase::Read(bren::CStream& stream)
{
    std::string kindText;
    if (!(fields::Read(stream, sortKey) && ReadText(stream, name) && fields::Read(stream, version) &&
          fields::Read(stream, tier) && fields::Read(stream, priceByte) && fields::Read(stream, cost) &&
          fields::Read(stream, range) && fields::Read(stream, angle) && ReadText(stream, kindText) &&
          ReadText(stream, actionText) && fields::Read(stream, durabilityLow) &&
          fields::Read(stream, durabilityHigh) && ReadText(stream, icon) && ReadText(stream, description)))
        return false;
    // A stored 0 stands for the tier's default and not for a free technique; tier 2 with cost 0
    // becomes 7.
    if (cost == 0)
        cost = DefaultSkillCost(tier);
    // An empty kind text still sets one bit, 0x1; otherwise the mask comes from the text alone.
    kindFlags = kindText.empty() ? 0x1u : SkillKindMask(kindText);
    return true;
}

// The base Read must come first because elementIndex is stored behind the shared fields, and its
// kindFlags are extended below.
bool CMagicRecord::Read(bren::CStream& stream)
{
    if (!(CSkillRecordBase::Read(stream) && fields::Read(stream, elementIndex)))
        return false;
    // Added to whatever the kind text gave, so an empty text ends up as 0x3.
    kindFlags |= 0x2;
    element = ElementFlagFromCode(elementIndex);
    // Key 7905 without an action text gives "ms7905.acml".
    if (actionText.empty())
        actionText = bren::FormatString("ms%d.acml", static_cast<std::int32_t>(key));
    // Needs element set above. The stored tier counts from 0 and the icon name from 1, so tier 0
    // ends in "1.tml".
    if (icon.empty())
        icon = std::string("m_") + ElementName(element) + std::to_string(tier + 1) + ".tml";
    action = LoadActionFile(actionText, "magic " + std::to_string(key));
    // A loaded action with a cast value of 0 or more overrides the range and angle read from the
    // record. If the action is empty or its cast is negative, the stored values stay, and the
    // record is still accepted.
    if (!action.empty() && action->GetCast() >= 0) {
        range = action->GetRange();
        angle = 180.0f;
    }
    return true;
}

const CSkillRecordBase* CMagicRecord::GetBaseRecord() const
{
    // Base forms sit at consecutive keys from 7900, one per element index: index 3 looks up 7903.
    // The index is taken from the element flag, not from the stored byte.
    return GetMagicTable().Find(7900u + static_cast<std::uint32_t>(ElementIndex(element)));
}

bool CSkillRecord::Read(bren::CStream& stream)
{
    if (!(CSkillRecordBase::Read(stream) && fields::Read(stream, elementIndex)))
        return false;
    element = ElementFlagFromCode(elementIndex);
    for (std::uint8_t& flag : weaponFlags)
        if (!fields::Read(stream, flag))
            return false;
    // Unlike magic, a skill loads no definition by its action text; the text becomes the animation
    // name of a new CAcml that this record holds.
    action = bren::ref_object<CAcml>(new CAcml(""));
    action->SetAnimationName(actionText);
    return true;
}

const CSkillRecordBase* CSkillRecord::GetBaseRecord() const
{
    // A short icon text names no base form (rather than reading past its end).
    if (icon.size() < 4)
        return nullptr;
    std::uint32_t base = 0;
    // The third letter of the icon name picks the base form, and 't' needs the fourth as well:
    // "to" gives 6904, "ta" 6906. Any other letter leaves base at 0 for the lookup.
    switch (icon[2]) {
    case 'y': base = 6900; break;
    case 'd': base = 6901; break;
    case 's': base = 6902; break;
    case 'u': base = 6903; break;
    case 'k': base = 6905; break;
    case 't': base = icon[3] == 'o' ? 6904 : icon[3] == 'a' ? 6906 : 0; break;
    default: break;
    }
    return GetSkillTable().Find(base);
}

// The pointer leads into the table's own record, so the caller must not free it. The lookup may
// parse the record if it is the first one for that id.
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
    case 4:
        if (const CTuneRecord* r = GetTuneTable().Find(id))
            return &r->name;
        return nullptr;
    case 5:
        if (const CSkillRecord* r = GetSkillTable().Find(id))
            return &r->name;
        return nullptr;
    case 6:
        if (const CMagicRecord* r = GetMagicTable().Find(id))
            return &r->name;
        return nullptr;
    // Kinds other than 1, 2 and 4 to 7 have no table to ask.
    default:
        return nullptr;
    }
}

} // namespace thv
