#pragma once
// The row every item list shows (an icon or the equip badge and the item's name, coloured by what
// the current hero can do with it, plus the item's detail pages made on demand), the rows of an
// item's action list, and the three item predicates both of them go by.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/sprite.h"
#include "game/item/info_panel.h"
#include "game/item/item.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/gui_list.h"

namespace thv {

class CPlayerBase;
class CBagMenu;

// The detail pages of an item (its info panels, BuildItemInfoText).
using InfoLineRef = InfoPanelRef;

// The use-condition script of a normal or important item (true when there is none); true for
// the other kinds. "null" for an empty handle.
bool CanUseItem(const ItemRef& item, CPlayerBase& player);
// Whether the item offers "use": a usable item with an action and its condition met, or a mob
// core of a version this program knows while the player's "rgMCEnable" is set.
bool HasItemUse(const ItemRef& item, CPlayerBase& player);
// Not equipped, and equipment the current hero meets the needs of, or a combo of that hero.
bool CanEquipItem(const ItemRef& item, CPlayerBase& player);

class CItemSlotRow : public CGuiTextItem {
public:
    static constexpr std::uint32_t kWhite = 0xFFFFFF;
    static constexpr std::uint32_t kUnusable = 0xFF4040;
    static constexpr std::uint32_t kEquippedHere = 0xFFC040;
    static constexpr std::uint32_t kEquippedElsewhere = 0x80C0FF;
    static constexpr std::uint32_t kOtherHero = 0xFF0000;

    CItemSlotRow(CPlayerBase* player, const ItemRef& item);

    ListItemRef Clone() const override;
    std::int32_t GetWidth() const override;
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override;
    virtual void Refresh();

    void SetItem(const ItemRef& item);
    const ItemRef& GetItem() const { return item_; }
    // Empty handle and 0 for an item without pages (or no item).
    InfoLineRef GetDetailPage(std::int32_t i);
    std::int32_t GetDetailPageCount();

    std::uint32_t GetColour() const { return colour_; }
    std::uint8_t GetRefreshCounter() const { return refreshCounter_; }
    bool HasDetailPages() const { return !detailPages_.empty(); }
    bool ShowsBadge() const { return !item_.empty() && item_->IsEquipped(); }
    bool IsBadgeLoaded() const { return badgeLoaded_; }
    CPlayerBase* GetPlayer() const { return player_; }

private:
    void BuildPages();

    CPlayerBase* player_;
    ItemRef item_;
    bren::CSprite2D icon_;
    bren::CSprite2D equipBadge_;
    bool badgeLoaded_ = false;
    std::vector<InfoLineRef> detailPages_;
    bool pagesBuilt_ = false;
    std::uint8_t refreshCounter_ = 0;
    std::uint32_t colour_ = kWhite;
};

class CItemActionRow : public CGuiTextItem {
public:
    enum Action : std::uint8_t { USE = 0, EQUIP = 1, PUT = 2, DETAIL = 3 };
    CItemActionRow(CBagMenu* owner, std::uint8_t action, const ItemRef& item);
    // Runs the action through the container menu's current action menu.
    void Run();
    std::uint8_t GetAction() const { return action_; }
    const ItemRef& GetItem() const { return item_; }

private:
    CBagMenu* owner_;
    std::uint8_t action_;
    ItemRef item_;
};

// "use", "equip", "put", "detail" through the string table; empty for another action.
std::string GetItemActionLabel(std::uint8_t action);
// use, equip, detail, put: each only where it applies to the item and the owner's player.
std::vector<ListItemRef> BuildItemActions(const ItemRef& item, CBagMenu& owner);

} // namespace thv
