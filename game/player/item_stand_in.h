#pragma once
// Stand-in: the item object (issue 60) and the shop window (issue 91) replace these. An item is
// known here by its id and quality rate, and by what the hero and enemy records read of it: its
// equipment record, its stat entries, its power and a money amount, which tests set directly.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"

namespace thv {

// The equipment record of an item: its model part, its equipment kind (weapon kinds 0-8) and its
// visual-modification value.
struct CEquipmentRecord {
    std::string modelPart;
    std::uint8_t kind = 0;
    std::uint32_t vmodValue = 0;
};

// The values an item's parameter record holds for one stat flag.
struct CItemStatEntry {
    std::int32_t values[2] = {0, 0};
};

class CItem {
public:
    CItem(std::uint32_t id, float rate) : id_(id), rate_(rate) {}
    std::uint32_t GetId() const { return id_; }
    float GetRate() const { return rate_; }

    // Null for an item that is no equipment.
    const CEquipmentRecord* AsEquipment() const { return equipment ? &*equipment : nullptr; }
    // Null when the item holds no entry for the flag.
    const CItemStatEntry* EntryForFlagBit(std::uint32_t flag) const
    {
        auto it = statEntries.find(flag);
        return it == statEntries.end() ? nullptr : &it->second;
    }
    std::int32_t GetPowerAtLevel(std::uint8_t) const { return power; }
    // An item made from a number.
    static bren::ref_object<CItem> Create(std::int32_t number);

    std::optional<CEquipmentRecord> equipment;
    std::map<std::uint32_t, CItemStatEntry> statEntries;
    std::int32_t power = 0;
    std::int32_t number = 0; // the number Create made it from (a money item's amount)

private:
    std::uint32_t id_;
    float rate_;
};

// A new item of the id with the quality rate clamped to 0..1.
bren::ref_object<CItem>& CreateItemWithRate(bren::ref_object<CItem>& out, std::uint32_t id, float rate);

class CShopWindow {
public:
    void AddItem(const bren::ref_object<CItem>& item) { stock_.push_back(item); }
    const std::vector<bren::ref_object<CItem>>& GetStock() const { return stock_; }

private:
    std::vector<bren::ref_object<CItem>> stock_;
};

} // namespace thv
