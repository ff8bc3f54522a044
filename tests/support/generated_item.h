#pragma once
// The tests' item of any id with a look, stat entries and a power they set directly, where real
// equipment would need its tables.
#include <cstdint>
#include <memory>
#include <optional>

#include "game/data/enumerations.h"
#include "game/item/equipment_item.h"
#include "game/item/item_stats.h"
#include "game/item/item_tables.h"

namespace thv {

class CGeneratedItem : public CStatItem {
public:
    // An equipment id points at its equip.tbl record when the table holds it; any other id at a
    // record of its own that answers only its key.
    explicit CGeneratedItem(std::uint32_t id) : CStatItem(nullptr, "", "", "")
    {
        const CItemRecordBase* record = nullptr;
        if (ItemKindOfId(id) == ITEM_EQUIP) {
            record = GetEquipTable().Find(id);
            if (record == nullptr) {
                auto bare = std::make_unique<CEquipRecord>();
                bare->key = id;
                own_ = std::move(bare);
            }
        } else {
            own_ = std::make_unique<KeyRecord>(id);
        }
        SetRecord(record != nullptr ? record : own_.get());
    }

    const CEquipmentRecord* GetEquipmentLook() const override { return look ? &*look : nullptr; }
    std::int32_t GetPowerAtLevel(std::uint8_t) const override { return power; }

    std::optional<CEquipmentRecord> look;
    std::int32_t power = 0;

private:
    class KeyRecord : public CItemRecordBase {
    public:
        explicit KeyRecord(std::uint32_t key) : key_(key) {}
        std::uint32_t GetKey() const override { return key_; }
        std::uint32_t GetSortKey() const override { return key_; }

    private:
        std::uint32_t key_;
    };

    std::unique_ptr<CItemRecordBase> own_;
};

} // namespace thv
