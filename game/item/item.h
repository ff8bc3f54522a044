#pragma once
// Items: an instance held through counted handles that points at one kind record. The kind
// record says what the item is (a record of one of the six item tables, a mob core, a registered
// combo or an amount of money); kind tests ask the record's kind queries, never type tags.
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "framework/core/ref_block.h"
#include "framework/core/ref_object.h"
#include "framework/io/xml_writer.h"

namespace bren {
class CXmlReader;
}

namespace thv {

class CNormalItemRecord;
class CImportantItemRecord;
class CTuneRecord;
class CEquipRecord;
class CSkillRecord;
class CMagicRecord;
class CMoneyRecord;
class CMobCoreRecord;
class CComboRecord;

enum ItemKind : std::uint8_t {
    ITEM_UNKNOWN = 0,
    ITEM_NORMAL = 1,
    ITEM_IMPORTANT = 2,
    ITEM_TUNE = 4,
    ITEM_SKILL = 5,
    ITEM_MAGIC = 6,
    ITEM_EQUIP = 7,
    ITEM_MOBCORE = 8,
    ITEM_RGCOMBO = 9,
    ITEM_MONEY = 100,
};

class CItemRecordBase {
public:
    virtual std::uint32_t GetKey() const = 0;
    virtual std::uint32_t GetSortKey() const = 0;
    virtual ~CItemRecordBase() = default;
    // Each concrete record answers exactly one of these with itself.
    virtual const CNormalItemRecord* AsNormalItem() const { return nullptr; }
    virtual const CImportantItemRecord* AsImportantItem() const { return nullptr; }
    virtual const CTuneRecord* AsTuneItem() const { return nullptr; }
    virtual const CEquipRecord* AsEquipment() const { return nullptr; }
    virtual const CSkillRecord* AsSkillItem() const { return nullptr; }
    virtual const CMagicRecord* AsMagicItem() const { return nullptr; }
    virtual const CMoneyRecord* AsMoney() const { return nullptr; }
    virtual const CMobCoreRecord* AsMobCore() const { return nullptr; }
    virtual const CComboRecord* AsRegisteredCombo() const { return nullptr; }
};

// The record of a money item: its amount.
class CMoneyRecord : public CItemRecordBase {
public:
    explicit CMoneyRecord(std::uint32_t amount) : amount(amount) {}
    std::uint32_t GetKey() const override { return 0; }
    std::uint32_t GetSortKey() const override { return 0; }
    const CMoneyRecord* AsMoney() const override { return this; }

    std::uint32_t amount = 0;
};

class CItem {
public:
    explicit CItem(const CItemRecordBase* record) : record_(record) {}
    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;
    virtual ~CItem() = default;

    // Written once over the kind queries.
    std::string GetName() const;
    std::uint8_t GetKind() const;
    std::string GetIconName() const;
    virtual std::int32_t GetPrice() const { return 0; }
    virtual std::uint32_t GetSellPrice() const { return static_cast<std::uint32_t>(GetPrice()) >> 2; }
    // Writes the save element "item"; nothing for the kinds that are not saved this way.
    virtual void WriteXml(bren::CXmlSink&) const {}
    // WriteXml's element as a node; empty when it writes none.
    bren::XmlNodeRef CreateXml() const;

    std::uint32_t GetBaseId() const { return record_->GetKey(); }
    std::uint32_t GetSortKey() const { return record_->GetSortKey(); }
    const CItemRecordBase* GetRecord() const { return record_; }

    const CNormalItemRecord* AsNormalItem() const { return record_->AsNormalItem(); }
    const CImportantItemRecord* AsImportantItem() const { return record_->AsImportantItem(); }
    const CTuneRecord* AsTuneItem() const { return record_->AsTuneItem(); }
    const CEquipRecord* AsEquipment() const { return record_->AsEquipment(); }
    const CSkillRecord* AsSkillItem() const { return record_->AsSkillItem(); }
    const CMagicRecord* AsMagicItem() const { return record_->AsMagicItem(); }
    const CMoneyRecord* AsMoney() const { return record_->AsMoney(); }
    const CMobCoreRecord* AsMobCore() const { return record_->AsMobCore(); }
    const CComboRecord* AsRegisteredCombo() const { return record_->AsRegisteredCombo(); }

    // Bit 0: equipped by a hero.
    std::uint8_t GetFlags() const { return flags_; }
    void SetFlags(std::uint8_t flags) { flags_ = flags; }
    bool IsEquipped() const { return (flags_ & 1) != 0; }
    void SetEquipped(bool on) { flags_ = static_cast<std::uint8_t>(on ? flags_ | 1 : flags_ & ~1); }
    // Provenance code, 0 when none.
    std::uint32_t GetSrc() const { return src_; }
    void SetSrc(std::uint32_t src) { src_ = src; }

protected:
    void SetRecord(const CItemRecordBase* record) { record_ = record; }

private:
    const CItemRecordBase* record_;
    std::uint8_t flags_ = 0;
    std::uint32_t src_ = 0;
};

using ItemRef = bren::ref_object<CItem>;

// A new item held as ItemRef(new T(...)) holds it, but in one heap block with its count: lists
// read thousands of items at a time.
template <class T, class... Args>
ItemRef MakeItem(Args&&... args)
{
    auto* block = new bren::ref_object_block_inline<T>(std::forward<Args>(args)...);
    ItemRef item;
    item.reset(static_cast<T*>(block->pointee), true, 1, false, block);
    return item;
}

class CMoneyItem : public CItem {
public:
    explicit CMoneyItem(std::uint32_t amount);
    void WriteXml(bren::CXmlSink& out) const override;
    std::uint32_t GetAmount() const { return money_->amount; }

private:
    bren::ref_object<CMoneyRecord> money_;
};

// By the id's kind: a table item (normal, important), a generated item (tune, skill, magic,
// equipment, mob core) from the seed; empty for any other kind and for an id whose table has no
// record of it (tune, skill, magic and equipment included).
ItemRef& CreateItem(ItemRef& out, std::uint32_t id, std::uint32_t seed);
// As CreateItem with a quality rate, clamped to 0..1, in place of every draw.
ItemRef& CreateItemWithRate(ItemRef& out, std::uint32_t id, float rate);
ItemRef CreateMoneyItem(std::uint32_t amount);
// The money element's "price" (0 when absent or not a number); nothing else is read.
ItemRef ReadMoneyXml(bren::CXmlReader& reader, const char** attributes);

// The name of an item id without an instance: the record's name, the enemy's name for a mob
// core id, "unknown" for other kinds and for an id whose table holds no record of it.
const std::string& GetItemName(std::uint32_t id);

// (x mod 256 + 5) cubed.
std::int32_t PriceCube(std::uint32_t x);

// The text of "currency" in the string table loaded now.
const std::string& CurrencyText();

} // namespace thv
