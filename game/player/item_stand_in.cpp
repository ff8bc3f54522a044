/*
 * Makes an item from a bare id and answers its look and power. The constructor settles which
 * record the item points at, and the two lookups at the end work on any item pointer, giving null
 * or 0 for an item of another class.
 */
#include "game/player/item_stand_in.h"

#include "game/data/enumerations.h"
#include "game/item/item_tables.h"

namespace thv {

namespace {

class CKeyRecord : public CItemRecordBase {
public:
    explicit CKeyRecord(std::uint32_t key) : key_(key) {}
    std::uint32_t GetKey() const override { return key_; }
    std::uint32_t GetSortKey() const override { return key_; }

private:
    std::uint32_t key_;
};

} // namespace

CGeneratedItem::CGeneratedItem(std::uint32_t id, std::uint32_t seed, std::optional<float> rate)
    : CStatItem(nullptr, "", "", ""), seed_(seed), rate_(rate ? *rate : -1.0f)
{
    const CItemRecordBase* record = nullptr;
    if (ItemKindOfId(id) == ITEM_EQUIP) {
        record = GetEquipTable().Find(id);
        // An equipment id the table lacks still gets an equipment record, with just its key filled
        // in.
        if (record == nullptr) {
            auto bare = std::make_unique<CEquipRecord>();
            bare->key = id;
            own_ = std::move(bare);
        }
    } else {
        own_ = std::make_unique<CKeyRecord>(id);
    }
    // The base starts with a null record because the choice is made in this body. own_ keeps a
    // record made here alive as long as the item.
    SetRecord(record != nullptr ? record : own_.get());
}

ItemRef& CreateGeneratedItem(ItemRef& out, std::uint32_t id, std::uint32_t seed, std::optional<float> rate)
{
    out = ItemRef(new CGeneratedItem(id, seed, rate));
    return out;
}

const CEquipmentRecord* EquipmentLookOf(const CItem* item)
{
    const auto* generated = dynamic_cast<const CGeneratedItem*>(item);
    return generated != nullptr && generated->look ? &*generated->look : nullptr;
}

std::int32_t GetPowerAtLevel(const CItem* item, std::uint8_t level)
{
    const auto* generated = dynamic_cast<const CGeneratedItem*>(item);
    return generated != nullptr ? generated->GetPowerAtLevel(level) : 0;
}

} // namespace thv
