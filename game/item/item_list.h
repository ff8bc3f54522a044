#pragma once
// Item containers: a hero's bags and depot, the player's item stores and every temporary list
// windows and scripts build. Containers share items by handle and never copy them; refusals are
// answered by false or 0, never thrown. Each container reads and writes itself as an "itemlist"
// element.
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "game/item/item.h"

namespace thv {

class CItmlReader;
class CItemList;

// Where an item is stored (bag, depot) and what it is (the five kind bits).
enum : std::uint8_t {
    kContainerBag = 0x80,
    kContainerDepot = 0x40,
    kContainerItem = 0x01,
    kContainerWeapon = 0x02,
    kContainerRing = 0x04,
    kContainerProtector = 0x08,
    kContainerCombo = 0x10,
};

// The name of the first bit set in the order bag, depot, item, weapon, ring, protector,
// rgcombo; "unknown" for none.
const char* ContainerKindName(std::uint8_t flags);
// The exact inverse; 0 for any other text.
std::uint8_t ContainerKindFlag(const std::string& name);
// Tokens split at "|" and "," (quotes "'" and '"'), not trimmed, their flags ORed.
std::uint8_t ParseContainerFlags(const std::string& text);
// Bag index 0..4 -> 1, 2, 4, 8, 16; 0 outside.
std::uint8_t ContainerFlagOfSlot(std::int32_t bagIndex);
// 2 weapon, 4 ring, 8 other equipment, 16 registered combo, 1 anything else (0 for no item).
std::uint8_t GetItemContainerFlag(const CItem* item);
inline std::uint8_t HasStorageFlag(std::uint8_t flags) { return static_cast<std::uint8_t>(flags & 0xC0); }
// "cpBag%d_%d": the player store that keeps a copy of a hero's bag.
std::string MakeBagCopyName(std::int32_t heroId, std::int32_t bagIndex);

// The depot shelf of a kind (and, for equipment, its type byte); -1 without a shelf.
std::int32_t DepotShelfIndex(std::uint8_t kind, std::uint8_t type);
// The shelf's limit (checked by the depot check of the scripts, not by the depot); 0 without one.
std::int32_t DepotShelfLimit(std::uint8_t kind, std::uint8_t type);

// Ids refused while lists were read; the save reader clears and reads it around a parse.
std::set<std::uint32_t>& DroppedItemIds();
void ClearDroppedIds();
// Ascending, joined with ","; empty when none.
std::string GetDroppedIds();
// Empty handles and tune items of a newer program version are refused (the tune's id recorded).
bool AcceptLoadedItem(const ItemRef& item);

class CItemFilter {
public:
    virtual ~CItemFilter() = default;
    // The container flags of the hero's container the filter is opened on.
    virtual std::uint8_t GetScope() const = 0;
    virtual bool Accept(const ItemRef& item) const = 0;
};

class CItemFlagFilter : public CItemFilter {
public:
    explicit CItemFlagFilter(std::uint8_t scope) : scope_(scope) {}
    std::uint8_t GetScope() const override { return scope_; }
    bool Accept(const ItemRef& item) const override;

private:
    std::uint8_t scope_;
};

class CItemKindFilter : public CItemFilter {
public:
    explicit CItemKindFilter(std::uint8_t kind, std::uint8_t scope = kContainerDepot) : kind_(kind), scope_(scope) {}
    std::uint8_t GetScope() const override { return scope_; }
    bool Accept(const ItemRef& item) const override;
    std::uint8_t GetKind() const { return kind_; }

private:
    std::uint8_t kind_;
    std::uint8_t scope_;
};

class CEquipTypeFilter : public CItemFilter {
public:
    explicit CEquipTypeFilter(std::uint8_t type) : type_(type) {}
    std::uint8_t GetScope() const override { return kContainerDepot; }
    bool Accept(const ItemRef& item) const override;

private:
    std::uint8_t type_;
};

class CBaseIdFilter : public CItemFilter {
public:
    explicit CBaseIdFilter(std::uint32_t id) : id_(id) {}
    std::uint8_t GetScope() const override { return kContainerBag; }
    bool Accept(const ItemRef& item) const override;

private:
    std::uint32_t id_;
};

using ItemIds = std::vector<std::uint32_t>;

// The items of a list written into an element: one markup node for a run of items rather than
// a node per element; the run is handed to the element when the writer ends.
class CItemMarkup {
public:
    explicit CItemMarkup(bren::CXmlNode& element);
    ~CItemMarkup();
    CItemMarkup(const CItemMarkup&) = delete;
    CItemMarkup& operator=(const CItemMarkup&) = delete;

    // The item's element, inside a "slot" of that index when it is not negative.
    void Item(const CItem& item, std::int32_t slot);

private:
    void Flush();

    bren::CXmlNode& element_;
    std::unique_ptr<bren::CXmlMarkup> markup_;
};

class CItemListBase : public bren::CXmlReader {
public:
    CItemListBase();
    ~CItemListBase() override;

    void OnStartElement(const char* name, const char** attributes) override;
    // "itemlist" ends a nested parse.
    void OnEndElement(const char* name) override;

    // An ".itml" name (any case) is read through the mount list ("NotFound:" when missing),
    // any other text is the document itself. Items are appended to what is held.
    virtual bool Load(const std::string& source);
    // Takes over the parent's running parse from the "itemlist" start to its end tag.
    virtual void BeginNestedParse(bren::CXmlReader& parent);
    // "itemlist" named as given, with the items unless the container is empty.
    virtual bren::XmlNodeRef CreateXml(const std::string& name, std::int32_t flag = 0);

    // The list that holds (or would hold) the id, the item, or a kind and type; null for a
    // depot asked for a kind without a shelf.
    virtual CItemList* ShelfOfBaseId(std::uint32_t id) = 0;
    virtual CItemList* ShelfOfItem(const ItemRef& item) = 0;
    virtual CItemList* Shelf(std::uint8_t kind, std::uint8_t type) = 0;
    virtual void Reserved() {}
    virtual void Clear() = 0;
    virtual bool IsEmpty() const = 0;
    // Kept for the integrity checks of the scripts; loading already drops what is too new, so
    // the answer is the empty text.
    virtual std::string CollectRejectedIds(std::uint8_t versionLimit) const = 0;
    virtual bool Add(const ItemRef& item) = 0;
    virtual bool InsertAt(std::int32_t position, const ItemRef& item) = 0;
    virtual std::int32_t CountAnyOf(const ItemIds& ids) const = 0;
    virtual std::int32_t Count(std::uint32_t id) const = 0;
    virtual bool RemoveAnyOf(const ItemIds& ids) = 0;
    virtual bool Remove(const ItemRef& item) = 0;
    virtual bool RemoveId(std::uint32_t id) = 0;
    virtual void Select(CItemList& out, const CItemFilter& filter) const = 0;
    virtual void WriteItems(bren::CXmlNode& element) const = 0;

    // Whether a nested parse is still running (its end tag not seen).
    bool IsReading() const { return !delegation_.empty(); }
    // Gives back a nested parse that stopped before its end tag.
    void EndNestedParse();

protected:
    // Called before a load or a nested parse.
    virtual void PrepareRead() {}
    // The accepted item of an "item" start element (the reader takes the element over); empty
    // when it was refused.
    ItemRef ReadItem(const char** attributes);

private:
    bren::ref_object<bren::CXmlDelegation> delegation_;
    bren::ref_object<CItmlReader> itemReader_;
};

class CItemList : public CItemListBase {
public:
    static constexpr std::int32_t kUnlimited = 0x7FFFFFFF;

    explicit CItemList(bool slotted = false, std::int32_t capacity = kUnlimited);
    CItemList(const CItemList& other);
    CItemList& operator=(const CItemList& other);

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

    CItemList* ShelfOfBaseId(std::uint32_t) override { return this; }
    CItemList* ShelfOfItem(const ItemRef&) override { return this; }
    CItemList* Shelf(std::uint8_t, std::uint8_t) override { return this; }
    void Clear() override;
    bool IsEmpty() const override;
    std::string CollectRejectedIds(std::uint8_t versionLimit) const override;
    bool Add(const ItemRef& item) override;
    bool InsertAt(std::int32_t position, const ItemRef& item) override;
    std::int32_t CountAnyOf(const ItemIds& ids) const override;
    std::int32_t Count(std::uint32_t id) const override;
    bool RemoveAnyOf(const ItemIds& ids) override;
    bool Remove(const ItemRef& item) override;
    bool RemoveId(std::uint32_t id) override;
    void Select(CItemList& out, const CItemFilter& filter) const override;
    void WriteItems(bren::CXmlNode& element) const override;
    void WriteItemMarkup(CItemMarkup& markup) const;

    std::int32_t CountFreeSlots() const;
    // Grows with free slots, or shrinks by free slots and then by unequipped items that go to
    // the overflow container; equipped items stay.
    void SetSlotCount(std::int32_t count, CItemListBase& overflow);
    void AssignAll(const ItemRef& item);
    void SetSlotted(bool slotted) { slotted_ = slotted; }
    bool IsSlotted() const { return slotted_; }
    void SwapAt(std::int32_t i, std::int32_t j);
    bool RemoveAt(std::int32_t i);

    std::int32_t GetCapacity() const { return capacity_; }
    std::int32_t GetCount() const { return static_cast<std::int32_t>(entries_.size()); }
    // The entry at i (an empty handle for a free slot or a position outside the list).
    ItemRef GetEntry(std::int32_t i) const;
    const std::list<ItemRef>& GetEntries() const { return entries_; }
    // Appends without sort, capacity or slots (what Select and the readers do).
    void Append(const ItemRef& item) { entries_.push_back(item); }

protected:
    void PrepareRead() override
    {
        currentSlot_ = nullptr;
        refusedSlot_ = false;
    }
    // The first entry holding an item the test accepts; end() when none.
    template <class Test>
    std::list<ItemRef>::iterator FindEntry(Test test)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (*it && test(**it, *it))
                return it;
        return entries_.end();
    }
    std::list<ItemRef>& Entries() { return entries_; }

private:
    std::list<ItemRef>::iterator At(std::int32_t i);
    // Removes the entry: a slotted list keeps it as a free slot.
    void RemoveEntry(std::list<ItemRef>::iterator it);

    std::int32_t capacity_;
    bool slotted_;
    std::list<ItemRef> entries_;
    ItemRef* currentSlot_ = nullptr;
    // Inside a "slot" whose index was refused: its item is dropped.
    bool refusedSlot_ = false;
};

class CItemDepot : public CItemListBase {
public:
    static constexpr std::int32_t kShelfCount = 25;

    CItemDepot();

    void OnStartElement(const char* name, const char** attributes) override;

    CItemList* ShelfOfBaseId(std::uint32_t id) override;
    CItemList* ShelfOfItem(const ItemRef& item) override;
    CItemList* Shelf(std::uint8_t kind, std::uint8_t type) override;
    void Clear() override;
    bool IsEmpty() const override;
    std::string CollectRejectedIds(std::uint8_t versionLimit) const override;
    bool Add(const ItemRef& item) override;
    bool InsertAt(std::int32_t position, const ItemRef& item) override;
    // The sum of Count over the ids in their order (an id given twice counts twice).
    std::int32_t CountAnyOf(const ItemIds& ids) const override;
    std::int32_t Count(std::uint32_t id) const override;
    bool RemoveAnyOf(const ItemIds& ids) override;
    bool Remove(const ItemRef& item) override;
    bool RemoveId(std::uint32_t id) override;
    void Select(CItemList& out, const CItemFilter& filter) const override;
    void WriteItems(bren::CXmlNode& element) const override;

    CItemList& GetShelf(std::int32_t index) { return shelves_.at(static_cast<std::size_t>(index)); }
    const CItemList& GetShelf(std::int32_t index) const { return shelves_.at(static_cast<std::size_t>(index)); }

private:
    const CItemList* FindShelfOfId(std::uint32_t id) const;

    std::vector<CItemList> shelves_;
};

// A plain list over a source container: adds and removals reach the source too, and a refusal
// of the source undoes the list's own change.
class CItemSubList : public CItemList {
public:
    explicit CItemSubList(CItemListBase* source) : source_(source) {}

    bool Add(const ItemRef& item) override;
    bool Remove(const ItemRef& item) override;
    bool RemoveId(std::uint32_t id) override;
    bool RemoveAnyOf(const ItemIds& ids) override;

    CItemListBase* GetSource() const { return source_; }

private:
    CItemListBase* source_;
};

using ItemListRef = bren::ref_object<CItemList>;

} // namespace thv
