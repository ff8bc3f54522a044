/*
 * Builds the tab sets of the shop window by pairing a looked-up label with a filter. The words
 * drive both halves: each is the text key and, except for the material tabs, is also turned into
 * the container, item or weapon kind the filter tests. The material tabs use a filter that also
 * checks the skill record against the equipment category.
 */
#include "game/ui/shop/shop_tabs.h"

#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/item/item_tables.h"

namespace thv {

namespace {

// The returned tab's reference takes over the newly allocated filter, so callers must not delete
// it.
ShopTab Tab(const std::string& word, CItemFilter* filter)
{
    return ShopTab{LookupText(word), bren::ref_object<CItemFilter>(filter)};
}

// Bag tabs over the kind containers of the words.
ShopTabs BagTabs(std::initializer_list<const char*> words)
{
    ShopTabs tabs;
    for (const char* word : words)
        tabs.push_back(
            Tab(word, new CItemFlagFilter(static_cast<std::uint8_t>(ContainerKindFlag(word) | kContainerBag))));
    return tabs;
}

ShopTabs EquipTypeTabs(std::initializer_list<const char*> words)
{
    ShopTabs tabs;
    for (const char* word : words)
        tabs.push_back(Tab(word, new CEquipTypeFilter(static_cast<std::uint8_t>(WeaponKindFromName(word)))));
    return tabs;
}

} // namespace

bool CSkillMaterialFilter::Accept(const ItemRef& item) const
{
    if (!CItemKindFilter::Accept(item))
        return false;
    // A ring passes on item kind and scope alone. Other categories need a skill record whose flag
    // for that category is not zero.
    if (category_ == 10)
        return true;
    const CSkillRecord* skill = item->AsSkillItem();
    return skill != nullptr && skill->GetWeaponFlag(category_) != 0;
}

const char* ShopModeName(std::uint8_t mode)
{
    static const char* const kNames[] = {"buy", "sell", "repair", "combining", "takedown", "refining", "buildup"};
    return mode < 7 ? kNames[mode] : "unknown";
}

ShopTabs MakeBuyTabs() { return BagTabs({"item", "weapon", "ring", "protector"}); }

ShopTabs MakeServiceTabs(std::uint8_t mode, const std::string& where, const std::string& what)
{
    // Where the item lies is settled first. For a bag, the second word is ignored and the mode
    // picks the tabs; otherwise the mode is ignored.
    if (ContainerKindFlag(where) == kContainerBag) {
        switch (mode) {
        case SHOP_SELL: return BagTabs({"item", "weapon", "ring", "protector"});
        case SHOP_REPAIR:
        case SHOP_REFINING: return BagTabs({"weapon", "ring"});
        default: return BagTabs({"weapon", "ring", "protector"});
        }
    }
    switch (ContainerKindFlag(what)) {
    case kContainerItem: {
        ShopTabs tabs;
        for (const char* word : {"normal", "tune", "mobcore", "skill", "magic"})
            tabs.push_back(
                Tab(word, new CItemKindFilter(static_cast<std::uint8_t>(ItemKindFromName(word)), kContainerDepot)));
        return tabs;
    }
    case kContainerRing: return EquipTypeTabs({"ring"});
    case kContainerProtector:
        return EquipTypeTabs(
            {"armor0", "armor1", "armor2", "glove0", "glove1", "glove2", "shoes0", "shoes1", "shoes2"});
    default:
        return EquipTypeTabs({"knife", "rapier", "sword", "simitar", "katana", "axe", "hammer", "rod", "club"});
    }
}

ShopTabs MakeMaterialTabs(std::int32_t slotIndex, std::uint8_t category)
{
    ShopTabs tabs;
    for (const auto& [word, scope] : {std::pair<const char*, std::uint8_t>{"bag", kContainerBag | kContainerItem},
                                      std::pair<const char*, std::uint8_t>{"depot", kContainerDepot}}) {
        CItemFilter* filter = nullptr;
        // Slot 5 lists tune items whatever the category. Slot 2 lists skills for category 3 and
        // magic for category 10.
        if (slotIndex > 4)
            filter = new CItemKindFilter(ITEM_TUNE, scope);
        else
            filter = new CSkillMaterialFilter(category <= 8 ? ITEM_SKILL : ITEM_MAGIC, scope, category);
        tabs.push_back(Tab(word, filter));
    }
    return tabs;
}

} // namespace thv
