#pragma once
// The tabs of the shop window: a label and an item filter that names the hero's container the
// tab lists and picks its items. The openers build the main tabs; combining builds the material
// tabs of a slot itself.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item_list.h"

namespace thv {

struct ShopTab {
    std::string label; // already looked up
    bren::ref_object<CItemFilter> filter;
};
using ShopTabs = std::vector<ShopTab>;

// Skill or magic items that may go into a skill slot of equipment of the category: any of the
// kind for a ring (10), else those whose skill record allows the category.
class CSkillMaterialFilter : public CItemKindFilter {
public:
    CSkillMaterialFilter(std::uint8_t kind, std::uint8_t scope, std::uint8_t category)
        : CItemKindFilter(kind, scope), category_(category)
    {
    }
    bool Accept(const ItemRef& item) const override;
    std::uint8_t GetCategory() const { return category_; }

private:
    std::uint8_t category_;
};

// The shop modes.
enum ShopMode : std::uint8_t {
    SHOP_BUY = 0,
    SHOP_SELL = 1,
    SHOP_REPAIR = 2,
    SHOP_COMBINING = 3,
    SHOP_TAKEDOWN = 4,
    SHOP_REFINING = 5,
    SHOP_BUILDUP = 6,
};
// "buy" ... "buildup"; "unknown" for any other value.
const char* ShopModeName(std::uint8_t mode);

// "item", "weapon", "ring", "protector" over the bag's kind containers (0x81, 0x82, 0x84, 0x88).
ShopTabs MakeBuyTabs();
// The tabs of a service opener. where "bag": the bag tabs of the mode (sell: items, weapons,
// rings, protectors; repair, refining: weapons, rings; the others weapons, rings, protectors).
// Otherwise the depot tabs of what: "item" the five kinds normal, tune, mobcore, skill, magic;
// "ring" the ring; "protector" the nine protector types; anything else the nine weapon types.
ShopTabs MakeServiceTabs(std::uint8_t mode, const std::string& where, const std::string& what);
// The two material tabs (bag items 0x81, depot 0x40) of a slot of equipment of the category:
// tune items for a tune slot (index above 4), else skills for a weapon and magic otherwise.
ShopTabs MakeMaterialTabs(std::int32_t slotIndex, std::uint8_t category);

} // namespace thv
