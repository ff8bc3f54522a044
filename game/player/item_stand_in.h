#pragma once
// CGeneratedItem is no longer made by the game (mob cores and equipment are real items): it stays
// as the tests' item of any id with a look, stat entries and a power they set directly, where real
// equipment would need its tables.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/equipment_item.h"
#include "game/item/item_stats.h"

namespace thv {


class CGeneratedItem : public CStatItem {
public:
    // An equipment id points at its equip.tbl record when the table holds it; any other id at a
    // record of its own that answers only its key.
    CGeneratedItem(std::uint32_t id, std::uint32_t seed, std::optional<float> rate);

    std::uint32_t GetSeed() const { return seed_; }
    // The clamped rate, or -1 for an item made from a seed.
    float GetRate() const { return rate_; }
    std::int32_t GetPowerAtLevel(std::uint8_t) const { return power; }

    std::optional<CEquipmentRecord> look;
    std::int32_t power = 0;

private:
    std::unique_ptr<CItemRecordBase> own_;
    std::uint32_t seed_;
    float rate_;
};

ItemRef& CreateGeneratedItem(ItemRef& out, std::uint32_t id, std::uint32_t seed, std::optional<float> rate);

// Null for an item that has no look (or no item); an equipment item's look lives in the item.
const CEquipmentRecord* EquipmentLookOf(const CItem* item);
// An equipment item's power at the level; 0 for an item that has no power.
std::int32_t GetPowerAtLevel(const CItem* item, std::uint8_t level);

} // namespace thv
