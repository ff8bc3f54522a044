/*
 * Answers the questions common to all item kinds and makes items from ids. Name, kind and icon are
 * found by asking the item for its record as one kind after another, the first non-null answer
 * deciding. Creation goes the other way: ItemKindOfId derives the kind from the id, and the
 * matching factory fills the caller's handle, which is left empty for a kind that has no factory
 * here. Money stands apart: it is made from an amount instead of an id, carries its own record and
 * is read back from its XML element.
 */
#include "game/item/item.h"

#include <algorithm>

#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/data/enemy_tables.h"
#include "game/data/enumerations.h"
#include "game/data/region_tables.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/item/mob_core.h"
#include "game/item/skill_item.h"
#include "game/item/table_item.h"
#include "game/item/tune_item.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

// The weapon digits do not follow the type number (type 0 is "wep3", type 2 is "wep0"), so the
// code cannot be computed from it. Types in the gaps, such as 9, give null and the caller keeps
// its default icon.
const char* EquipIconCode(std::uint8_t type)
{
    switch (type) {
    case 0: return "wep3";
    case 1: return "wep4";
    case 2: return "wep0";
    case 3: return "wep1";
    case 4: return "wep2";
    case 5: return "wep5";
    case 6: return "wep6";
    case 7: return "wep7";
    case 8: return "wep8";
    case 10: return "rng0";
    case 20: return "clh0";
    case 21: return "clh1";
    case 22: return "clh2";
    case 30: return "glv0";
    case 31: return "glv1";
    case 32: return "glv2";
    case 40: return "sho0";
    case 41: return "sho1";
    case 42: return "sho2";
    default: return nullptr;
    }
}

// Kinds 1 and 2: a table item over the id's record, empty when the table lacks it.
ItemRef& CreateTableItem(ItemRef& out, std::uint32_t id, std::int32_t kind)
{
    const CItemRecordBase* record = nullptr;
    if (kind == ITEM_NORMAL)
        record = GetNormalItemTable().Find(id);
    else
        record = GetImportantItemTable().Find(id);
    // The handle is overwritten on a miss too, so an item it held before cannot pass for the
    // result.
    out = record != nullptr ? MakeTableItem(*record) : ItemRef();
    return out;
}

} // namespace

const std::string& CurrencyText()
{
    // Looked up each time: another installation's table may have been loaded since.
    static const std::string key = "currency";
    return LookupText(key);
}

// A new item kind needs a branch here as well as in GetKind and GetIconName; without one it is
// named "unknown".
std::string CItem::GetName() const
{
    if (const CNormalItemRecord* r = AsNormalItem())
        return r->name;
    if (const CImportantItemRecord* r = AsImportantItem())
        return r->name;
    if (const CTuneRecord* r = AsTuneItem())
        return r->name;
    if (const CSkillRecord* r = AsSkillItem())
        return r->name;
    if (const CMagicRecord* r = AsMagicItem())
        return r->name;
    if (const CMobCoreRecord* r = AsMobCore())
        return r->GetName();
    if (const CComboRecord* r = AsRegisteredCombo())
        return r->GetName();
    if (const CEquipRecord* r = AsEquipment())
        return r->name;
    // Money has no stored name; the amount is put directly in front of the currency text.
    if (const CMoneyRecord* r = AsMoney())
        return std::to_string(static_cast<std::int32_t>(r->amount)) + CurrencyText();
    return "unknown";
}

std::uint8_t CItem::GetKind() const
{
    if (AsNormalItem())
        return ITEM_NORMAL;
    if (AsImportantItem())
        return ITEM_IMPORTANT;
    if (AsTuneItem())
        return ITEM_TUNE;
    if (AsSkillItem())
        return ITEM_SKILL;
    if (AsMagicItem())
        return ITEM_MAGIC;
    if (AsEquipment())
        return ITEM_EQUIP;
    if (AsMobCore())
        return ITEM_MOBCORE;
    if (AsRegisteredCombo())
        return ITEM_RGCOMBO;
    if (AsMoney())
        return ITEM_MONEY;
    return ITEM_UNKNOWN;
}

// Most kinds change only the last character of the code, while equipment replaces all of it: a
// weapon of type 2 gives "i_wep0.tml". Money, unknown kinds and equipment without a code keep
// "itm6", the icon tunes use.
std::string CItem::GetIconName() const
{
    std::string code = "itm6";
    if (AsNormalItem())
        code.back() = '0';
    else if (AsImportantItem())
        code.back() = '1';
    else if (AsTuneItem())
        code.back() = '6';
    else if (AsSkillItem())
        code.back() = '2';
    else if (AsMagicItem())
        code.back() = '3';
    else if (AsMobCore())
        code.back() = '5';
    else if (AsRegisteredCombo())
        code.back() = '4';
    else if (const CEquipRecord* r = AsEquipment()) {
        if (const char* equip = EquipIconCode(r->GetEquipType()))
            code = equip;
    }
    return "i_" + code + ".tml";
}

// The base class is constructed before money_ exists, so it starts with a null record and gets the
// real one in the body. The record belongs to this item and is not a table entry.
CMoneyItem::CMoneyItem(std::uint32_t amount) : CItem(nullptr), money_(new CMoneyRecord(amount))
{
    SetRecord(money_.get());
}

// Runs the item's own WriteXml into a tree, so the node form and the written form cannot drift
// apart.
bren::XmlNodeRef CItem::CreateXml() const
{
    bren::CXmlTreeSink tree;
    WriteXml(tree);
    return tree.GetRoot();
}

void CMoneyItem::WriteXml(bren::CXmlSink& out) const
{
    out.Open("item");
    out.Attribute("category", "money");
    // ReadMoneyXml looks for this same attribute name, so the two must change together.
    out.Number("price", static_cast<std::int32_t>(money_->amount));
    out.Close();
}

ItemRef CreateMoneyItem(std::uint32_t amount) { return MakeItem<CMoneyItem>(amount); }

ItemRef ReadMoneyXml(bren::CXmlReader& reader, const char** attributes)
{
    std::uint32_t amount = 0;
    // A price that is missing or cannot be read gives a money item of amount 0, not an error or an
    // empty handle.
    if (!GetAttributeUInt(reader, attributes, "price", amount))
        amount = 0;
    return CreateMoneyItem(amount);
}

// The returned reference is out itself. Normal and important items are plain table entries and
// ignore the seed.
ItemRef& CreateItem(ItemRef& out, std::uint32_t id, std::uint32_t seed)
{
    const std::int32_t kind = ItemKindOfId(id);
    switch (kind) {
    case ITEM_NORMAL:
    case ITEM_IMPORTANT:
        return CreateTableItem(out, id, kind);
    case ITEM_TUNE:
        out = CreateTuneItem(id, seed);
        return out;
    case ITEM_SKILL:
    case ITEM_MAGIC:
        out = CreateSkillItem(id, seed);
        return out;
    case ITEM_EQUIP:
        out = CreateEquipmentItem(id, seed);
        return out;
    case ITEM_MOBCORE:
        out = CreateMobCore(id, seed);
        return out;
    default:
        // Releasing the handle makes an unsupported kind look the same to the caller as an id
        // without a record.
        out.release();
        return out;
    }
}

ItemRef& CreateItemWithRate(ItemRef& out, std::uint32_t id, float rate)
{
    // Limits the rate to 0-1 before any factory sees it: -0.5 becomes 0 and 1.5 becomes 1.
    rate = rate < 0.0f ? 0.0f : (rate > 1.0f ? 1.0f : rate);
    const std::int32_t kind = ItemKindOfId(id);
    switch (kind) {
    case ITEM_NORMAL:
    case ITEM_IMPORTANT:
        return CreateTableItem(out, id, kind);
    case ITEM_MOBCORE: // a mob core takes the rate as its seed
        // The cast drops the fraction, so after the limiting above the seed is 0 for a rate below
        // 1 and 1 for a rate of exactly 1.
        out = CreateMobCore(id, static_cast<std::uint32_t>(rate));
        return out;
    case ITEM_TUNE:
        out = CreateTuneItemWithRate(id, rate);
        return out;
    case ITEM_SKILL:
    case ITEM_MAGIC:
        out = CreateSkillItemWithRate(id, rate);
        return out;
    case ITEM_EQUIP:
        out = CreateEquipmentItemWithRate(id, rate);
        return out;
    default:
        out.release();
        return out;
    }
}

// For a mob core the result refers to one shared string that the next mob core lookup overwrites,
// so copy it if two names are needed together.
const std::string& GetItemName(std::uint32_t id)
{
    static const std::string unknown = "unknown";
    static std::string enemyName;
    if (ItemKindOfId(id) == ITEM_MOBCORE) {
        // An enemy that does not exist reads through the empty handle and throws "null".
        enemyName = GetEnemyName(FindEnemyRecord(id - 1000000u)[0]);
        return enemyName;
    }
    const std::string* name = FindItemRecordName(id);
    return name != nullptr ? *name : unknown;
}

// Only the low byte of x counts, so prices repeat every 256: 0 and 256 both give 5 cubed, 125, and
// 300 gives 49 cubed, 117649. The largest base, 260, gives 17576000, which fits the signed result.
std::int32_t PriceCube(std::uint32_t x)
{
    const std::uint32_t v = x % 256 + 5;
    return static_cast<std::int32_t>(v * v * v);
}

} // namespace thv
