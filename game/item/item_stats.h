#pragma once
// The stat values an item carries of its own (equipment, tune items, mob cores): 32 entries, one
// per stat flag bit, saved as three groups of six numbers ("status", "attribute", "mob").
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/core/ref_object.h"
#include "framework/io/xml_writer.h"
#include "game/item/item.h"

namespace thv {

struct CItemStatEntry {
    std::int32_t base = 0;  // the item's own value; the only one saved
    std::int32_t bonus = 0; // added by other items' effects
    std::int32_t total = 0; // base + bonus
};

struct CEquipmentRecord;

class CItemStatBlock {
public:
    // The texts are "%d:%d:%d:%d:%d:%d" or empty (six zeros). A text that does not give six
    // numbers throws "Invalid " + its group name and stores nothing.
    CItemStatBlock(std::string_view status, std::string_view attribute, std::string_view mob);

    std::array<CItemStatEntry, 32> entries{};
};

// The entry of the flag's lowest set bit; the flag must not be 0.
CItemStatEntry& EntryForFlagBit(CItemStatBlock& block, std::uint32_t flag);
const CItemStatEntry& EntryForFlagBit(const CItemStatBlock& block, std::uint32_t flag);

class CStatItem : public CItem {
public:
    CStatItem(const CItemRecordBase* record, std::string_view status, std::string_view attribute,
              std::string_view mob);

    std::int32_t GetPrice() const override { return 0; }
    std::uint32_t GetSellPrice() const override { return 0; }

    CItemStatBlock& GetStats() { return stats_; }
    const CItemStatBlock& GetStats() const { return stats_; }
    // Adds the non-zero groups, each base seen as a signed 16-bit value.
    void WriteStatGroups(bren::CXmlSink& out) const;
    // The element of the six attribute totals (DominantElement), 0 when none.
    std::uint32_t GetElement() const;
    // What the hero's model and attack read of the item; null for an item without a look.
    virtual const CEquipmentRecord* GetEquipmentLook() const { return nullptr; }
    // The item's power at a level; 0 for an item without power.
    virtual std::int32_t GetPowerAtLevel(std::uint8_t) const { return 0; }

private:
    // Held in the item: never shared, and one allocation less per item read.
    CItemStatBlock stats_;
};

} // namespace thv
