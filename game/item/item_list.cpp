/*
 * Holds items in lists and reads and writes those lists as XML. A parse, whether started by Load
 * or taken over from a parent reader, sends start tags to a container; it has the item reader
 * build the item, drops what is refused, and places the rest in a slot, a list or a depot shelf.
 * CItemList does the storing, either plain or with fixed slots; CItemDepot picks one of its
 * shelves by kind and equipment type and passes the call on; CItemSubList mirrors changes into a
 * source container. Ids refused while reading collect in one set shared by the whole program, so
 * it has to be cleared before a parse whose refusals matter.
 */
#include "game/item/item_list.h"

#include <algorithm>
#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/app/version.h"
#include "game/data/enumerations.h"
#include "game/item/item_tables.h"
#include "game/item/itml_reader.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

// Serves both directions of the name lookup. The row order matters: ContainerKindName stops at the
// first matching bit, so the two storage bits win over the kind bits, and 0x82 gives "bag", not
// "weapon".
const struct {
    std::uint8_t flag;
    const char* name;
} kContainerNames[] = {{0x80, "bag"}, {0x40, "depot"}, {0x01, "item"},    {0x02, "weapon"},
                       {0x04, "ring"}, {0x08, "protector"}, {0x10, "rgcombo"}};

// The equipment type byte of an item (255 for anything but equipment).
std::uint8_t EquipTypeOf(const CItem& item)
{
    const CEquipRecord* record = item.AsEquipment();
    return record != nullptr ? record->GetEquipType() : CEquipRecord::kNoType;
}

bool Contains(const ItemIds& ids, std::uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

std::string JoinIds(const std::set<std::uint32_t>& ids)
{
    std::string text;
    // The set iterates in ascending order, and the comma goes in front of every id but the first:
    // {12, 5} gives "5,12".
    for (std::uint32_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

} // namespace

// ---- flags ----

const char* ContainerKindName(std::uint8_t flags)
{
    for (const auto& entry : kContainerNames)
        if ((flags & entry.flag) != 0)
            return entry.name;
    return "unknown";
}

std::uint8_t ContainerKindFlag(const std::string& name)
{
    for (const auto& entry : kContainerNames)
        if (name == entry.name)
            return entry.flag;
    return 0;
}

std::uint8_t ParseContainerFlags(const std::string& text)
{
    std::uint8_t flags = 0;
    // Unknown words add 0 and are passed over in silence. "bag|weapon" gives 0x82, while "bag,
    // weapon" gives only 0x80, because the blank stays in the second token and " weapon" matches
    // no name.
    for (const std::string& token : bren::Tokenize(text, "|,", "'\""))
        flags |= ContainerKindFlag(token);
    return flags;
}

std::uint8_t ContainerFlagOfSlot(std::int32_t bagIndex)
{
    // The range check also keeps the shift within the five kind bits; index 3 gives 8, the
    // protector bit.
    return bagIndex >= 0 && bagIndex <= 4 ? static_cast<std::uint8_t>(1u << bagIndex) : 0;
}

std::uint8_t GetItemContainerFlag(const CItem* item)
{
    if (item == nullptr)
        return 0;
    // Exactly one kind bit comes back for an item, never a storage bit; CItemFlagFilter relies on
    // that when it compares the flag with its scope.
    if (const CEquipRecord* record = item->AsEquipment()) {
        if (record->IsWeapon())
            return kContainerWeapon;
        return record->IsRing() ? kContainerRing : kContainerProtector;
    }
    return item->AsRegisteredCombo() != nullptr ? kContainerCombo : kContainerItem;
}

std::string MakeBagCopyName(std::int32_t heroId, std::int32_t bagIndex)
{
    return bren::FormatString("cpBag%d_%d", static_cast<int>(heroId), static_cast<int>(bagIndex));
}

std::int32_t DepotShelfIndex(std::uint8_t kind, std::uint8_t type)
{
    // Shelves 0 to 5 belong to the kinds without a type, 6 to 24 to equipment. A new shelf needs
    // kShelfCount raised too, since the depot indexes its vector with this result unchecked.
    switch (kind) {
    case ITEM_NORMAL: return 0;
    case ITEM_TUNE: return 1;
    case ITEM_SKILL: return 2;
    case ITEM_MAGIC: return 3;
    case ITEM_MOBCORE: return 4;
    case ITEM_RGCOMBO: return 5;
    default: break;
    }
    // Important items, money and unknown kinds have no shelf, whatever their type byte says.
    if (kind != ITEM_EQUIP)
        return -1;
    // Types 0 to 8 take shelves 6 to 14. Type 9 and kNoType fall through to the switch and end at
    // -1.
    if (type <= 8)
        return type + 6;
    switch (type) {
    case 10: return 15;
    // The three groups of three continue without a gap: 20 to 22 give 16 to 18, 30 to 32 give 19
    // to 21, and 40 to 42 give 22 to 24.
    case 20: case 21: case 22: return type - 4;
    case 30: case 31: case 32: return type - 11;
    case 40: case 41: case 42: return type - 18;
    default: return -1;
    }
}

std::int32_t DepotShelfLimit(std::uint8_t kind, std::uint8_t type)
{
    const std::int32_t shelf = DepotShelfIndex(kind, type);
    if (shelf < 0)
        return 0;
    // Normal items, skills and magic.
    if (shelf == 0 || shelf == 2 || shelf == 3)
        return 200;
    // Tunes and mob cores.
    if (shelf == 1 || shelf == 4)
        return 1000;
    // Shelf 15 is equipment type 10; the 100 covers registered combos and the rest of the
    // equipment.
    return shelf == 15 ? 500 : 100;
}

std::set<std::uint32_t>& DroppedItemIds()
{
    // Built on first use and kept until the program ends. As a set it records an id once, however
    // many items with that id were refused.
    static std::set<std::uint32_t> ids;
    return ids;
}

void ClearDroppedIds() { DroppedItemIds().clear(); }

std::string GetDroppedIds() { return JoinIds(DroppedItemIds()); }

bool AcceptLoadedItem(const ItemRef& item)
{
    if (!item)
        return false;
    const CTuneRecord* tune = item->AsTuneItem();
    if (tune == nullptr)
        return true;
    // One major version ahead is still accepted: with a major version of 3, a tune of version 4
    // loads and one of version 5 is refused and recorded.
    if (static_cast<std::int32_t>(tune->version) > GetVersionMajor() + 1) {
        DroppedItemIds().insert(item->GetBaseId());
        return false;
    }
    return true;
}

// ---- filters ----

bool CItemFlagFilter::Accept(const ItemRef& item) const
{
    if (!item)
        return false;
    const std::uint8_t flag = GetItemContainerFlag(item.get());
    // The item's single bit has to be inside the scope; storage bits in the scope make no
    // difference. Scope 0x82 accepts a weapon (0x02) and refuses a ring (0x04).
    return (flag & scope_) == flag;
}

bool CItemKindFilter::Accept(const ItemRef& item) const { return item && item->GetKind() == kind_; }

bool CEquipTypeFilter::Accept(const ItemRef& item) const
{
    // The equipment test is needed besides the type: EquipTypeOf answers kNoType for other items,
    // so a filter made with that value would otherwise accept all of them.
    return item && item->AsEquipment() != nullptr && EquipTypeOf(*item) == type_;
}

bool CBaseIdFilter::Accept(const ItemRef& item) const { return item && item->GetBaseId() == id_; }

// ---- the container base ----

CItemListBase::CItemListBase() : CXmlReader(nullptr) {}

CItemListBase::~CItemListBase() = default;

void CItemListBase::OnStartElement(const char*, const char**) {}

void CItemListBase::OnEndElement(const char* name)
{
    // Reached for a parse begun by Load as well, where no delegation is held and only the item
    // reader is dropped.
    if (std::strcmp(name, "itemlist") == 0)
        EndNestedParse();
}

void CItemListBase::EndNestedParse()
{
    // The reader first: its own hand-over was taken from this container's parse.
    itemReader_.release();
    delegation_.release();
}

bool CItemListBase::Load(const std::string& source)
{
    // Text in hand is parsed where it stands: a full depot is a megabyte, not worth a copy.
    std::string file;
    const bool named = bren::HasSuffixNoCase(source, ".itml");
    if (named && !ReadItemSourceText(source, file))
        return false;
    const std::string& text = named ? file : source;
    PrepareRead();
    // Clears what a parse that stopped before its end tag may have left, so that the new one
    // starts with a fresh item reader.
    EndNestedParse();
    itemReader_.reset(new CItmlReader());
    return Parse(text.data(), static_cast<int>(text.size()), true) != 0;
}

void CItemListBase::BeginNestedParse(bren::CXmlReader& parent)
{
    PrepareRead();
    // Must come before the new delegation is made, so that an unfinished one has handed its parse
    // back first.
    EndNestedParse();
    itemReader_.reset(new CItmlReader());
    delegation_.reset(new bren::CXmlDelegation(&parent, this));
}

bren::XmlNodeRef CItemListBase::CreateXml(const std::string& name, std::int32_t)
{
    bren::XmlNodeRef element(new bren::CXmlElement("itemlist"));
    element->AddAttribute("name", name);
    // A slotted list with nothing but free slots counts as empty, so its number of slots is not
    // saved.
    if (!IsEmpty())
        WriteItems(*element);
    return element;
}

ItemRef CItemListBase::ReadItem(const char** attributes)
{
    // Covers a parse that was started neither by Load nor by BeginNestedParse, and an "item" that
    // follows the end of an "itemlist".
    if (itemReader_.empty())
        itemReader_.reset(new CItmlReader());
    itemReader_->BeginItem(*this, attributes);
    ItemRef item = itemReader_->GetItem();
    // The check happens here, once for all containers; callers see just an empty handle and need
    // not know why the item was refused.
    return AcceptLoadedItem(item) ? item : ItemRef();
}

// ---- one list ----

CItemList::CItemList(bool slotted, std::int32_t capacity) : capacity_(capacity), slotted_(slotted) {}

// The base is built afresh rather than copied: a running parse stays with the original, and so
// does currentSlot_, which points into the original's entries. The items themselves are shared
// through their handles.
CItemList::CItemList(const CItemList& other)
    : CItemListBase(), capacity_(other.capacity_), slotted_(other.slotted_), entries_(other.entries_)
{
}

CItemList& CItemList::operator=(const CItemList& other)
{
    if (this != &other) {
        capacity_ = other.capacity_;
        slotted_ = other.slotted_;
        entries_ = other.entries_;
        // The old entries may be gone after the assignment, so a pointer to one of them must not
        // survive it.
        currentSlot_ = nullptr;
        refusedSlot_ = false;
    }
    return *this;
}

void CItemList::OnStartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "item") == 0) {
        // Read even inside a refused slot, because the reader has to take over the element; only
        // afterwards is the item dropped.
        ItemRef item = ReadItem(attributes);
        if (!item || refusedSlot_)
            return;
        // Inside a slot the item replaces what the slot held, so a second "item" in the same
        // "slot" wins. Outside one it is appended in document order, without sorting or a capacity
        // check.
        if (currentSlot_ != nullptr)
            *currentSlot_ = item;
        else
            entries_.push_back(item);
    } else if (std::strcmp(name, "slot") == 0) {
        std::int32_t index = 0;
        if (!GetAttributeInt(*this, attributes, "index", index))
            ThrowAttributeNotFound(*this, "index");
        // A single "slot" element turns a plain list into a slotted one, whatever it was
        // constructed as.
        slotted_ = true;
        currentSlot_ = nullptr;
        // The writer never makes these: a slot outside the bag's range is dropped, so that no
        // saved list grows to a huge index.
        if (index < 0 || index > 999) {
            bren::WriteLog(bren::FormatString("Invalid:slot(%d)", static_cast<int>(GetCurrentLineNumber())));
            refusedSlot_ = true;
            return;
        }
        refusedSlot_ = false;
        // Missing slots are filled with empty handles: index 4 read into an empty list makes five
        // entries, of which the first four stay free.
        while (static_cast<std::int32_t>(entries_.size()) < index + 1)
            entries_.emplace_back();
        // A pointer can be kept because std::list does not move its elements when it grows; with a
        // vector the next slot could leave it dangling.
        currentSlot_ = &*At(index);
    }
}

void CItemList::OnEndElement(const char* name)
{
    if (std::strcmp(name, "slot") == 0) {
        // Ends the slot's hold on the items that follow; without it a later "item" outside any
        // slot would overwrite this one.
        currentSlot_ = nullptr;
        refusedSlot_ = false;
    }
    CItemListBase::OnEndElement(name);
}

std::list<ItemRef>::iterator CItemList::At(std::int32_t i)
{
    auto it = entries_.begin();
    std::advance(it, i);
    return it;
}

void CItemList::RemoveEntry(std::list<ItemRef>::iterator it)
{
    // Releasing the handle keeps the entry, so the items behind it keep their slot numbers.
    if (slotted_)
        it->release();
    else
        entries_.erase(it);
}

void CItemList::Clear()
{
    // A slotted list loses its slots too, not only their items, and stays slotted; Add then finds
    // no free slot until SetSlotCount or a parse makes some.
    entries_.clear();
    currentSlot_ = nullptr;
    refusedSlot_ = false;
}

bool CItemList::IsEmpty() const
{
    if (entries_.empty())
        return true;
    if (!slotted_)
        return false;
    return std::none_of(entries_.begin(), entries_.end(), [](const ItemRef& e) { return !e.empty(); });
}

std::string CItemList::CollectRejectedIds(std::uint8_t) const { return std::string(); }

bool CItemList::Add(const ItemRef& item)
{
    if (static_cast<std::int64_t>(entries_.size()) >= capacity_)
        return false;
    if (slotted_) {
        for (ItemRef& e : entries_)
            if (e.empty()) {
                e = item;
                return true;
            }
        return false;
    }
    if (!item)
        return false;
    const std::uint32_t key = item->GetSortKey();
    // Goes before the first entry with a greater key, so items with equal keys stay in order of
    // arrival: adding 20 to 10, 20, 30 puts it between the 20 and the 30. This yields a sorted
    // list only if the entries were sorted before, which Append and InsertAt do not ensure.
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [key](const ItemRef& e) { return e && e->GetSortKey() > key; });
    entries_.insert(it, item);
    return true;
}

bool CItemList::InsertAt(std::int32_t position, const ItemRef& item)
{
    const std::int32_t count = GetCount();
    if (slotted_ || count >= capacity_ || !item)
        return false;
    // Positions past either end are refused rather than walked off the list.
    if (position > count || position < -(count + 1))
        return false;
    // Negative positions count from the end, with -1 meaning behind the last entry. With three
    // entries, -1 gives 3 and -4 gives 0; 4 and -5 were refused above.
    const std::int32_t at = position >= 0 ? position : count + 1 + position;
    entries_.insert(At(at), item);
    return true;
}

std::int32_t CItemList::CountAnyOf(const ItemIds& ids) const
{
    // Walks the entries, not the ids, so an id given twice still counts each entry once, unlike in
    // the depot.
    return static_cast<std::int32_t>(std::count_if(entries_.begin(), entries_.end(), [&](const ItemRef& e) {
        return e && Contains(ids, e->GetBaseId());
    }));
}

std::int32_t CItemList::Count(std::uint32_t id) const
{
    return static_cast<std::int32_t>(
        std::count_if(entries_.begin(), entries_.end(), [id](const ItemRef& e) { return e && e->GetBaseId() == id; }));
}

bool CItemList::RemoveAnyOf(const ItemIds& ids)
{
    // Takes out one entry, the first in list order that matches; the order of the ids plays no
    // part.
    auto it = FindEntry([&](const CItem& item, const ItemRef&) { return Contains(ids, item.GetBaseId()); });
    if (it == entries_.end())
        return false;
    RemoveEntry(it);
    return true;
}

bool CItemList::Remove(const ItemRef& item)
{
    if (!item)
        return false;
    // Compares the instance, not the id: another item with the same id is left alone.
    auto it = FindEntry([&](const CItem&, const ItemRef& e) { return e.get() == item.get(); });
    if (it == entries_.end())
        return false;
    RemoveEntry(it);
    return true;
}

bool CItemList::RemoveId(std::uint32_t id)
{
    auto it = FindEntry([id](const CItem& item, const ItemRef&) { return item.GetBaseId() == id; });
    if (it == entries_.end())
        return false;
    RemoveEntry(it);
    return true;
}

void CItemList::Select(CItemList& out, const CItemFilter& filter) const
{
    // Appends, so the sort order and capacity of the target are bypassed and earlier results stay
    // in it. The target must be a different list, or the loop would go on to visit the entries it
    // has just added.
    for (const ItemRef& e : entries_)
        if (filter.Accept(e))
            out.Append(e);
}

void CItemList::WriteItems(bren::CXmlNode& element) const
{
    CItemMarkup markup(element);
    WriteItemMarkup(markup);
}

void CItemList::WriteItemMarkup(CItemMarkup& markup) const
{
    std::int32_t position = 0;
    for (const ItemRef& e : entries_) {
        if (!slotted_) {
            // A plain list never holds an empty handle; writing one is the caller's fault.
            if (!e)
                throw bren::Common::CNullPointerException("null");
            markup.Item(*e, -1);
            continue;
        }
        // Free slots are not written but still advance the position, so each item returns to its
        // own slot when read back. Free slots behind the last item are not restored.
        if (e)
            markup.Item(*e, position);
        ++position;
    }
}

CItemMarkup::CItemMarkup(bren::CXmlNode& element) : element_(element), markup_(new bren::CXmlMarkup()) {}

CItemMarkup::~CItemMarkup() { Flush(); }

void CItemMarkup::Flush()
{
    if (markup_->IsEmpty())
        return;
    // The element takes ownership of the finished run, and a new markup is started so that Item
    // can go on writing.
    element_.AddChild(bren::XmlNodeRef(markup_.release()));
    markup_.reset(new bren::CXmlMarkup());
}

void CItemMarkup::Item(const CItem& item, std::int32_t slot)
{
    // Taken before the "slot" is opened, so that the rewind below removes the slot along with the
    // item.
    const bren::CXmlMarkup::Mark mark = markup_->GetMark();
    if (slot >= 0) {
        markup_->Open("slot");
        markup_->Number("index", slot);
    }
    const bren::CXmlMarkup::Mark begun = markup_->GetMark();
    item.WriteXml(*markup_);
    // WriteXml does not report whether it wrote anything, so the size before and after the call
    // tells.
    if (markup_->GetMark().size != begun.size) {
        if (slot >= 0)
            markup_->Close();
        return;
    }
    // A kind without an element leaves an empty child, as its node did.
    markup_->Rewind(mark);
    // Hands over the run so far before nodes are added directly; otherwise the items written
    // earlier would end up behind this one.
    Flush();
    if (slot < 0) {
        element_.AddChild(bren::XmlNodeRef());
        return;
    }
    bren::XmlNodeRef node(new bren::CXmlElement("slot"));
    node->AddAttribute("index", std::to_string(slot));
    node->AddChild(bren::XmlNodeRef());
    element_.AddChild(node);
}

std::int32_t CItemList::CountFreeSlots() const
{
    if (!slotted_)
        return 0;
    return static_cast<std::int32_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const ItemRef& e) { return e.empty(); }));
}

void CItemList::SetSlotCount(std::int32_t count, CItemListBase& overflow)
{
    // A negative count is treated as 0.
    const auto want = static_cast<std::size_t>(std::max<std::int32_t>(count, 0));
    if (entries_.size() < want) {
        entries_.resize(want);
        return;
    }
    // Free slots go first, from the back.
    while (entries_.size() > want) {
        // Searching from the back keeps the front slots in place as long as possible. Shrinking A,
        // free, B, free to two slots drops the last entry, then the second, and leaves A, B.
        auto it = std::find_if(entries_.rbegin(), entries_.rend(), [](const ItemRef& e) { return e.empty(); });
        if (it == entries_.rend())
            break;
        // A reverse iterator's base is one element further on; stepping once before taking the
        // base yields the very entry that was found.
        entries_.erase(std::next(it).base());
    }
    // Then unequipped items, from the back, into the overflow container.
    while (entries_.size() > want) {
        auto it = std::find_if(entries_.rbegin(), entries_.rend(),
                               [](const ItemRef& e) { return e && !e->IsEquipped(); });
        // Only equipped items are left, so the list may stay longer than the count asked for.
        if (it == entries_.rend())
            break;
        overflow.Add(*it);
        entries_.erase(std::next(it).base());
    }
}

void CItemList::AssignAll(const ItemRef& item)
{
    // All entries then share one instance, not copies of it; an empty handle frees every slot of a
    // slotted list.
    for (ItemRef& e : entries_)
        e = item;
}

void CItemList::SwapAt(std::int32_t i, std::int32_t j)
{
    const std::int32_t count = GetCount();
    if (i < 0 || j < 0 || i >= count || j >= count || i == j)
        return;
    // Only handles change places, so in a slotted list this also moves an item into a free slot.
    std::swap(*At(i), *At(j));
}

bool CItemList::RemoveAt(std::int32_t i)
{
    if (IsEmpty() || i < 0 || i >= GetCount())
        return false;
    // Erases the entry even in a slotted list, unlike RemoveEntry: the slots behind it move down
    // by one.
    entries_.erase(At(i));
    return true;
}

ItemRef CItemList::GetEntry(std::int32_t i) const
{
    if (i < 0 || i >= GetCount())
        return ItemRef();
    auto it = entries_.begin();
    std::advance(it, i);
    return *it;
}

// ---- the depot ----

CItemDepot::CItemDepot() : shelves_(kShelfCount) {}

void CItemDepot::OnStartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "item") != 0)
        return;
    // An empty result needs no message here; AcceptLoadedItem has already recorded a tune that is
    // too new.
    ItemRef item = ReadItem(attributes);
    if (!item)
        return;
    if (CItemList* shelf = ShelfOfItem(item)) {
        // Keeps the order of the document instead of sorting, unlike Add. "slot" elements are
        // ignored, so an item inside one still goes to the shelf of its kind.
        shelf->Append(item);
        return;
    }
    // Important items and money have no shelf: kept nowhere, and said so.
    bren::WriteLog(bren::FormatString("Invalid:item(%d)", static_cast<int>(GetCurrentLineNumber())));
    DroppedItemIds().insert(item->GetBaseId());
}

CItemList* CItemDepot::Shelf(std::uint8_t kind, std::uint8_t type)
{
    const std::int32_t index = DepotShelfIndex(kind, type);
    return index < 0 ? nullptr : &shelves_[static_cast<std::size_t>(index)];
}

CItemList* CItemDepot::ShelfOfItem(const ItemRef& item)
{
    if (!item)
        return nullptr;
    const std::uint8_t kind = item->GetKind();
    // The type byte matters for equipment only; the other kinds find their shelf by kind alone.
    return Shelf(kind, kind == ITEM_EQUIP ? EquipTypeOf(*item) : CEquipRecord::kNoType);
}

CItemList* CItemDepot::ShelfOfBaseId(std::uint32_t id)
{
    // The cast is sound because this method is not const, so the shelf belongs to a depot that may
    // be changed.
    return const_cast<CItemList*>(FindShelfOfId(id));
}

const CItemList* CItemDepot::FindShelfOfId(std::uint32_t id) const
{
    const auto kind = static_cast<std::uint8_t>(ItemKindOfId(id));
    std::uint8_t type = CEquipRecord::kNoType;
    if (kind == ITEM_EQUIP) {
        // An id carries its kind but not its equipment type, so the table is asked. Without a
        // record there is no shelf: Count then answers 0 and RemoveId false.
        const CEquipRecord* record = GetEquipTable().Find(id);
        if (record == nullptr)
            return nullptr;
        type = record->GetEquipType();
    }
    const std::int32_t index = DepotShelfIndex(kind, type);
    return index < 0 ? nullptr : &shelves_[static_cast<std::size_t>(index)];
}

void CItemDepot::Clear()
{
    // Replaces the shelves instead of emptying them, which also resets their capacity and slot
    // mode. Pointers obtained from Shelf or GetShelf are invalid afterwards.
    shelves_.clear();
    shelves_.resize(kShelfCount);
}

bool CItemDepot::IsEmpty() const
{
    return std::all_of(shelves_.begin(), shelves_.end(), [](const CItemList& s) { return s.IsEmpty(); });
}

std::string CItemDepot::CollectRejectedIds(std::uint8_t) const { return std::string(); }

bool CItemDepot::Add(const ItemRef& item)
{
    CItemList* shelf = ShelfOfItem(item);
    return shelf != nullptr && shelf->Add(item);
}

bool CItemDepot::InsertAt(std::int32_t position, const ItemRef& item)
{
    CItemList* shelf = ShelfOfItem(item);
    // The position counts within the item's shelf, not across the depot.
    return shelf != nullptr && shelf->InsertAt(position, item);
}

std::int32_t CItemDepot::CountAnyOf(const ItemIds& ids) const
{
    std::int32_t total = 0;
    for (std::uint32_t id : ids)
        total += Count(id);
    return total;
}

std::int32_t CItemDepot::Count(std::uint32_t id) const
{
    const CItemList* shelf = FindShelfOfId(id);
    return shelf != nullptr ? shelf->Count(id) : 0;
}

bool CItemDepot::RemoveAnyOf(const ItemIds& ids)
{
    // Here the order of the ids decides: the first id that is found loses one item, even if a
    // later id stands on an earlier shelf.
    for (std::uint32_t id : ids)
        if (RemoveId(id))
            return true;
    return false;
}

bool CItemDepot::Remove(const ItemRef& item)
{
    CItemList* shelf = ShelfOfItem(item);
    return shelf != nullptr && shelf->Remove(item);
}

bool CItemDepot::RemoveId(std::uint32_t id)
{
    CItemList* shelf = ShelfOfBaseId(id);
    return shelf != nullptr && shelf->RemoveId(id);
}

void CItemDepot::Select(CItemList& out, const CItemFilter& filter) const
{
    for (const CItemList& shelf : shelves_)
        shelf.Select(out, filter);
}

void CItemDepot::WriteItems(bren::CXmlNode& element) const
{
    // One writer for all the shelves lets their items share a single run; it is handed to the
    // element when the writer goes out of scope.
    CItemMarkup markup(element);
    for (const CItemList& shelf : shelves_)
        shelf.WriteItemMarkup(markup);
}

// ---- the sub-list ----

bool CItemSubList::Add(const ItemRef& item)
{
    // The list comes first, so that an item it refuses never reaches the source.
    if (!CItemList::Add(item))
        return false;
    if (source_ != nullptr && source_->Add(item))
        return true;
    // Calls the base version on purpose: the override would ask the source to remove an item it
    // has just refused. A null source also ends here, so nothing can be added without one.
    CItemList::Remove(item);
    return false;
}

namespace {

// Erases the entry, asks the source, and puts the entry back where it was when the source refuses.
template <class SourceCall>
bool RemoveBoth(std::list<ItemRef>& entries, std::list<ItemRef>::iterator it, SourceCall sourceCall)
{
    if (it == entries.end())
        return false;
    // This handle keeps the item alive after the entry is gone, so that it can be put back.
    ItemRef item = *it;
    // The iterator to the following entry marks the old place; inserting before it restores the
    // order, also when the entry was the last.
    auto next = entries.erase(it);
    if (sourceCall())
        return true;
    entries.insert(next, item);
    return false;
}

} // namespace

bool CItemSubList::Remove(const ItemRef& item)
{
    if (!item)
        return false;
    auto it = FindEntry([&](const CItem&, const ItemRef& e) { return e.get() == item.get(); });
    return RemoveBoth(Entries(), it, [&] { return source_ != nullptr && source_->Remove(item); });
}

bool CItemSubList::RemoveId(std::uint32_t id)
{
    // An id this list does not hold is answered with false without asking the source, even if the
    // source has it.
    auto it = FindEntry([id](const CItem& item, const ItemRef&) { return item.GetBaseId() == id; });
    return RemoveBoth(Entries(), it, [&] { return source_ != nullptr && source_->RemoveId(id); });
}

bool CItemSubList::RemoveAnyOf(const ItemIds& ids)
{
    auto it = FindEntry([&](const CItem& item, const ItemRef&) { return Contains(ids, item.GetBaseId()); });
    return RemoveBoth(Entries(), it, [&] { return source_ != nullptr && source_->RemoveAnyOf(ids); });
}

} // namespace thv
