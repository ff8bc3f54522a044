/*
 * Builds items from XML tags: one reader makes a single item with its slot contents, the other
 * only collects which equipment id belongs to which region byte. An item comes from Read, which
 * parses a whole document, or from BeginItem, which borrows a parent's parse until the closing
 * tag. The outer item is made first, slot elements open a slot on it, and nested items go into the
 * open slot. Its end tag settles the slots and values. depth_ counts open item elements and
 * skipDepth_ those within a refused one, both moved by the same tags.
 */
#include "game/item/itml_reader.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/data/enumerations.h"
#include "game/data/region_tables.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/item/mob_core.h"
#include "game/item/skill_item.h"
#include "game/item/table_item.h"
#include "game/item/tune_item.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"

namespace thv {

namespace {

constexpr std::int32_t kSlotCount = 5;

// The item of the element's kind; empty when its base id (or its enemy) has no record.
ItemRef BuildItem(std::int32_t kind, bren::CXmlReader& reader, const char** attributes)
{
    // Kinds without a reader of their own fall through to the table items, which are told the
    // kind.
    switch (kind) {
    case ITEM_TUNE: return ReadTuneItemXml(reader, attributes);
    case ITEM_SKILL:
    case ITEM_MAGIC: return ReadSkillItemXml(reader, attributes);
    case ITEM_EQUIP: return ReadEquipmentItem(reader, attributes);
    case ITEM_MOBCORE:
        try {
            return ReadMobCoreXml(reader, attributes);
        } catch (const bren::Common::CNullPointerException&) {
            // An enemy the table does not hold: this core is refused, not the whole list.
            return ItemRef();
        }
    case ITEM_RGCOMBO: return ReadRegisteredComboXml(reader, attributes);
    case ITEM_MONEY: return ReadMoneyXml(reader, attributes);
    default: return ReadTableItemXml(kind, reader, attributes);
    }
}

} // namespace

namespace {

// One item's file; false (its "NotFound:" line logged) when it is missing: a missing item file
// refuses that item, never the game.
bool ReadItmlFile(const std::string& source, std::string& text)
{
    try {
        return ReadResourceText(source, text);
    } catch (const bren::Common::CException&) {
        return false;
    }
}

} // namespace

bool ReadItemSourceText(const std::string& source, std::string& text)
{
    // Unlike ReadItmlFile, this lets the exception for a missing file pass to the caller.
    if (bren::HasSuffixNoCase(source, ".itml"))
        return ReadResourceText(source, text);
    text = source;
    return true;
}

// ---- one item ----

CItmlReader::CItmlReader() : CXmlReader(nullptr) {}

CItmlReader::~CItmlReader() = default;

// Makes the reader ready for reuse, also after a parse that stopped midway: a delegation still
// open is ended, and -1 marks both slots as closed.
void CItmlReader::ResetState()
{
    item_.release();
    EndItem();
    depth_ = 0;
    tuneSlot_ = -1;
    skillSlot_ = -1;
    skipDepth_ = 0;
}

void CItmlReader::EndItem()
{
    delegation_.End();
    reading_ = false;
}

ItemRef CItmlReader::Read(const std::string& source)
{
    // Comes before the empty test, so an empty source also drops the item of the previous call.
    ResetState();
    if (source.empty())
        return ItemRef();
    std::string text;
    // Content is tested before the suffix, so XML text is never taken for a file name.
    if (bren::IsXmlText(source.data(), source.size())) {
        text = source;
    } else if (bren::HasSuffixNoCase(source, ".itml")) {
        if (!ReadItmlFile(source, text)) {
            bren::WriteLog("Failed Read:" + source, std::string());
            return ItemRef();
        }
    } else {
        bren::WriteLog("Failed Parse:" + source, std::string());
        return ItemRef();
    }
    // A failed parse returns an empty reference even if the outer item was already built; item_
    // keeps that one until the next reset.
    if (Parse(text.data(), static_cast<int>(text.size()), true) == 0) {
        bren::WriteLog("Failed Parse:" + source, std::string());
        return ItemRef();
    }
    // Also empty when the document parsed well but its outer item was refused.
    return item_;
}

void CItmlReader::BeginItem(bren::CXmlReader& parent, const char** attributes)
{
    // Must come before Begin, because the reset ends the delegation.
    ResetState();
    delegation_.Begin(&parent, this);
    reading_ = true;
    // The parent has already received this start tag, so it is handed on by hand; the delegation
    // only brings the tags after it.
    OnItemStart(attributes);
}

// Only logs. The caller must itself close the slot or start skipping.
void CItmlReader::Refuse(const char* what)
{
    bren::WriteLog(bren::FormatString("Invalid:%s(%d)", what, static_cast<int>(GetCurrentLineNumber())));
}

void CItmlReader::OnStartElement(const char* name, const char** attributes)
{
    if (skipDepth_ > 0) {
        // Only "item" tags are counted, matching OnEndElement, which ignores all others.
        if (std::strcmp(name, "item") == 0) {
            ++skipDepth_;
            ++depth_;
        }
        return;
    }
    if (std::strcmp(name, "item") == 0) {
        OnItemStart(attributes);
        return;
    }
    const bool tune = std::strcmp(name, "tuneslot") == 0;
    if (!tune && std::strcmp(name, "skillslot") != 0)
        return;
    std::int32_t index = 0;
    if (!GetAttributeInt(*this, attributes, "index", index))
        ThrowAttributeNotFound(*this, "index");
    // A reference to the member, so the assignments below open or close the slot itself.
    std::int32_t& slot = tune ? tuneSlot_ : skillSlot_;
    auto* equipment = dynamic_cast<CEquipmentItem*>(item_.get());
    // Slots exist only on equipment and only five of each: anything else closes the slot, so
    // that what follows it is refused rather than written out of range.
    if (equipment == nullptr || index < 0 || index >= kSlotCount) {
        slot = -1;
        Refuse(name);
        return;
    }
    // The slot stays open until the next slot element of its kind, as OnEndElement does not look
    // at slot tags. After index 2, a nested item of that kind goes to slot 2.
    slot = index;
    if (tune)
        equipment->SetTuneSlotState(static_cast<std::size_t>(index), 1);
    else
        equipment->SetSkillSlotState(static_cast<std::size_t>(index), 1);
}

void CItmlReader::OnItemStart(const char** attributes)
{
    // Raised before anything can be refused, since the end tag lowers it for refused items too.
    ++depth_;
    std::string scratch;
    const char* category = GetAttributeText(attributes, "category", scratch);
    if (category == nullptr)
        ThrowAttributeNotFound(*this, "category");
    const std::int32_t kind = ItemKindFromName(category);
    const bool nested = depth_ > 1;
    const bool slotKind = kind == ITEM_TUNE || kind == ITEM_SKILL || kind == ITEM_MAGIC;
    // Skill and magic items share the skill slots. For other kinds the value is meaningless, but
    // slotKind already rules them out when nested.
    const std::int32_t openSlot = kind == ITEM_TUNE ? tuneSlot_ : skillSlot_;
    // Inside an item only tune, skill and magic items have a place, and only in an open slot.
    if (nested && (!slotKind || openSlot < 0)) {
        Refuse("item");
        skipDepth_ = 1;
        return;
    }
    ItemRef item = BuildItem(kind, *this, attributes);
    if (!item) {
        // The base id is recorded only if the element has one; the item is refused either way.
        std::uint32_t baseId = 0;
        if (GetAttributeUInt(*this, attributes, "baseid", baseId))
            DroppedItemIds().insert(baseId);
        Refuse("item");
        // The 1 stands for this item itself: an item inside it raises the count to 2, its end tag
        // brings back 1, and this item's own end tag gives 0.
        skipDepth_ = 1;
        return;
    }
    if (!nested) {
        item_ = item;
        return;
    }
    auto* equipment = dynamic_cast<CEquipmentItem*>(item_.get());
    if (equipment == nullptr)
        return;
    // A tune item must also pass AcceptLoadedItem; one that does not leaves its slot open without
    // an item.
    if (kind == ITEM_TUNE) {
        if (AcceptLoadedItem(item))
            equipment->SetTuneSlot(static_cast<std::size_t>(openSlot), item);
    } else {
        equipment->SetSkillSlot(static_cast<std::size_t>(openSlot), item);
    }
}

void CItmlReader::OnEndElement(const char* name)
{
    if (std::strcmp(name, "item") != 0)
        return;
    if (skipDepth_ > 0)
        --skipDepth_;
    if (depth_ > 0)
        --depth_;
    // Only the outer item's end tag goes further.
    if (depth_ != 0)
        return;
    // Done once, after the last nested item, so that Recompute sees the slots as filled. A refused
    // outer item left item_ empty, and the cast then gives null.
    if (auto* equipment = dynamic_cast<CEquipmentItem*>(item_.get())) {
        equipment->ResetSlots(false);
        equipment->Recompute(true);
    }
    EndItem();
}

// ---- equipment lists ----

CEquipListReader::CEquipListReader() : CXmlReader(nullptr) {}

bool CEquipListReader::Load(const std::string& source, const EquipMapRef& map)
{
    // A map passed in is added to and not cleared, so several sources can be merged, later ones
    // replacing the same region byte.
    map_ = map.empty() ? EquipMapRef(new EquipMap()) : map;
    inItem_ = 0;
    std::string text;
    if (!ReadItemSourceText(source, text))
        return false;
    // On failure, entries found before the error stay in the map.
    return Parse(text.data(), static_cast<int>(text.size()), true) != 0;
}

std::uint32_t CEquipListReader::Find(std::uint8_t region) const
{
    if (map_.empty())
        return 0;
    auto it = map_->find(region);
    return it == map_->end() ? 0 : it->second;
}

void CEquipListReader::OnStartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "item") != 0)
        return;
    // Nested items (slot contents) say nothing about what the model wears.
    if (inItem_ > 0) {
        // Stops at 255, because a wrap to 0 would make the next nested item look like an outer
        // one.
        if (inItem_ < 255)
            ++inItem_;
        return;
    }
    // Set before the category test, so items nested in something other than equipment are passed
    // over too.
    inItem_ = 1;
    if (RequireAttribute(*this, attributes, "category") != "equip")
        return;
    std::uint32_t baseId = 0;
    if (!GetAttributeUInt(*this, attributes, "baseid", baseId))
        ThrowAttributeNotFound(*this, "baseid");
    // An id without a region record has no place on the model.
    if (const CRegionRecord* record = GetRegionTable().Find(baseId))
        (*map_)[record->slot] = baseId;
}

void CEquipListReader::OnEndElement(const char* name)
{
    // The test against 0 keeps the unsigned count from wrapping to 255.
    if (std::strcmp(name, "item") == 0 && inItem_ > 0)
        --inItem_;
}

} // namespace thv
