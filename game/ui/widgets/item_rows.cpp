/*
 * Decides what a player's active hero can do with an item and shows the answer in two kinds of
 * row. The predicates and CItemSlotRow::Refresh share the helpers for needs, combo owner and
 * active hero, so a row's colour and the offered actions follow the same rules. A slot row takes
 * its item through SetItem, recolours itself from Draw at intervals and builds its detail pages
 * when first asked. BuildItemActions turns the predicates into action rows, which hand the choice
 * back to the CBagMenu they were made for.
 */
#include "game/ui/widgets/item_rows.h"

#include "framework/core/exception.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/data/hero_tables.h"
#include "game/data/enemy_tables.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/item/mob_core.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"
#include "game/ui/menus/bag_menu.h"

namespace thv {

namespace {

const CUsableItemRecord* UsableRecord(const CItem& item)
{
    if (const CNormalItemRecord* normal = item.AsNormalItem())
        return normal;
    return item.AsImportantItem();
}

CItem& Checked(const ItemRef& item)
{
    if (item.empty())
        throw bren::Common::CNullPointerException("null");
    return *item.get(0);
}

// False for anything but equipment. A hero without a record is tested with equip key 0.
bool MeetsNeeds(const CItem& item, CHero& hero)
{
    const auto* equipment = dynamic_cast<const CEquipmentItem*>(&item);
    const CHeroRecord* record = hero.GetRecord();
    return equipment &&
           equipment->CanEquip(hero.GetJob(), hero.GetEffectiveJobLevel(), record ? record->equipKey : 0);
}

bool IsComboOf(const CItem& item, const CHero& hero)
{
    const auto* combo = dynamic_cast<const CComboItem*>(&item);
    return combo && combo->GetComboRecord().GetHero() == hero.GetId();
}

// The local handle ends with this function, so the returned pointer is good only while the hero is
// held elsewhere, as by the player.
CHero* CurrentHero(CPlayerBase& player)
{
    bren::ref_object<CHero> hero = player.GetActiveHeroRef();
    return hero.empty() ? nullptr : hero.get(0);
}

} // namespace

bool CanUseItem(const ItemRef& item, CPlayerBase& player)
{
    const CUsableItemRecord* record = UsableRecord(Checked(item));
    if (!record)
        return true;
    // A sub-player's scripts run in its shared user's state.
    CPlayer* user = dynamic_cast<CPlayer*>(&player);
    if (!user)
        if (auto* sub = dynamic_cast<CSubPlayer*>(&player))
            user = sub->GetShared().empty() ? nullptr : sub->GetShared().get(0);
    // With no player state to run the script in, the item counts as usable.
    if (!user)
        return true;
    bren::CScriptChunk condition = record->GetUseCondition();
    return user->RunScript(condition);
}

bool HasItemUse(const ItemRef& item, CPlayerBase& player)
{
    const CItem& it = Checked(item);
    if (const CUsableItemRecord* record = UsableRecord(it))
        return !record->GetActionDefinition().empty() && CanUseItem(item, player);
    if (const CMobCoreRecord* core = it.AsMobCore()) {
        // Cores up to one major version ahead pass: if GetVersionMajor gives 1, a required version
        // of 2 passes and 3 fails.
        if (static_cast<std::int32_t>(core->GetEnemy().requiredVersion) > GetVersionMajor() + 1)
            return false;
        if (!IsMCEnabled(player))
            return false;
        // Reached only when UsableRecord gave null, so this answers true; the tests above decide.
        return CanUseItem(item, player);
    }
    return false;
}

bool CanEquipItem(const ItemRef& item, CPlayerBase& player)
{
    const CItem& it = Checked(item);
    if (it.IsEquipped())
        return false;
    CHero* hero = CurrentHero(player);
    if (!hero)
        return false;
    if (it.AsEquipment())
        return MeetsNeeds(it, *hero);
    if (it.AsRegisteredCombo())
        return IsComboOf(it, *hero);
    return false;
}

// ---------------------------------------------------------------------------------------------

CItemSlotRow::CItemSlotRow(CPlayerBase* player, const ItemRef& item) : CGuiTextItem("", 2, 2), player_(player), icon_(1, 0), equipBadge_(1, 0)
{
    SetItem(item);
}

// The clone shares the player but has no item: it serves as a blank row, to be filled with
// SetItem.
ListItemRef CItemSlotRow::Clone() const { return ListItemRef(new CItemSlotRow(player_, ItemRef())); }

std::int32_t CItemSlotRow::GetWidth() const { return CGuiTextItem::GetWidth() + 2 + 12; }

void CItemSlotRow::SetItem(const ItemRef& item)
{
    item_ = item;
    if (!item_.empty()) {
        // Loaded once per row, when the first equipment or registered combo arrives, so reusing
        // the row for other items does not load it again.
        if (!badgeLoaded_ && (item_->AsEquipment() || item_->AsRegisteredCombo())) {
            equipBadge_.LoadNamed("i_equ0.tml");
            badgeLoaded_ = true;
        }
        icon_.LoadNamed(item_->GetIconName());
    }
    detailPages_.clear();
    pagesBuilt_ = false;
    // The next Draw counts to 255, above 10, and refreshes at once. A start of 255 would wrap to 0
    // in the 8-bit counter and leave the old text for several draws.
    refreshCounter_ = 254;
}

void CItemSlotRow::BuildPages()
{
    if (pagesBuilt_)
        return;
    // A row without an item has no pages (not the blank page), so it shows no page arrows.
    if (!item_.empty())
        detailPages_ = BuildItemInfoText(item_, player_);
    // Set even when nothing was built, so an empty result is not built again on each call.
    pagesBuilt_ = true;
}

InfoLineRef CItemSlotRow::GetDetailPage(std::int32_t i)
{
    BuildPages();
    if (detailPages_.empty())
        return InfoLineRef();
    // Clamps rather than fails: with 3 pages, index 5 gives page 2 and -1 gives page 0.
    const std::int32_t last = static_cast<std::int32_t>(detailPages_.size()) - 1;
    return detailPages_[static_cast<std::size_t>(i < 0 ? 0 : i > last ? last : i)];
}

std::int32_t CItemSlotRow::GetDetailPageCount()
{
    BuildPages();
    return static_cast<std::int32_t>(detailPages_.size());
}

void CItemSlotRow::Refresh()
{
    if (item_.empty()) {
        colour_ = kWhite;
        TextSprite().SetText(GetDashLine());
        TextSprite().SetRgb(colour_, -1);
        return;
    }
    colour_ = kWhite;
    CHero* hero = player_ ? CurrentHero(*player_) : nullptr;
    if (UsableRecord(*item_)) {
        if (player_ && !CanUseItem(item_, *player_))
            colour_ = kUnusable;
    } else if (const CEquipRecord* equip = item_->AsEquipment(); equip && hero) {
        // Needs come first, so equipment the hero wears but no longer meets the needs of shows as
        // unusable.
        if (MeetsNeeds(*item_, *hero)) {
            // Yellow on the current hero, blue when another hero wears it.
            if (hero->GetEquipped(equip->GetEquipPart()) == item_)
                colour_ = kEquippedHere;
            else if (item_->GetFlags() != 0)
                colour_ = kEquippedElsewhere;
        } else {
            colour_ = kUnusable;
        }
    } else if (item_->AsRegisteredCombo() && hero) {
        // Orange when the hero's weapon, ring, skills and passives can play it, selected or not.
        const auto* combo = dynamic_cast<const CComboItem*>(item_.get());
        if (!IsComboOf(*item_, *hero))
            colour_ = kOtherHero;
        else if (combo && combo->Matches(*hero))
            colour_ = kEquippedHere;
    }
    TextSprite().SetText(item_->GetName());
    TextSprite().SetRgb(colour_, -1);
}

void CItemSlotRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    // From 0 the eleventh draw refreshes, so the use script does not run on each frame; name and
    // colour can lag by ten draws.
    if (++refreshCounter_ > 10) {
        Refresh();
        refreshCounter_ = 0;
    }
    CGuiTextItem::Draw(x + 14, y, clip);
    if (item_.empty())
        return;
    // Read on each draw, so the badge changes at once even while the colour waits for the next
    // refresh.
    bren::CSprite2D& image = item_->IsEquipped() ? equipBadge_ : icon_;
    image.DrawPart(static_cast<float>(x + 2), static_cast<float>(y + 2), 12.0f, 12.0f, 0.0f, 0.0f, clip, true);
}

void CItemSlotRow::SetAlpha(std::uint8_t alpha)
{
    CGuiTextItem::SetAlpha(alpha);
    icon_.SetAlpha(alpha, -1);
    equipBadge_.SetAlpha(alpha, -1);
}

// ---------------------------------------------------------------------------------------------

std::string GetItemActionLabel(std::uint8_t action)
{
    // Order must follow CItemActionRow::Action, whose values index this table.
    static const char* const kKeys[] = {"use", "equip", "put", "detail"};
    if (action >= 4)
        return std::string();
    return LookupText(kKeys[action]);
}

CItemActionRow::CItemActionRow(CBagMenu* owner, std::uint8_t action, const ItemRef& item)
    : CGuiTextItem(GetItemActionLabel(action), 2, 2), owner_(owner), action_(action), item_(item)
{
}

void CItemActionRow::Run()
{
    if (owner_)
        owner_->RunAction(action_, item_);
}

std::vector<ListItemRef> BuildItemActions(const ItemRef& item, CBagMenu& owner)
{
    std::vector<ListItemRef> rows;
    CPlayerBase& player = owner.GetPlayer();
    auto add = [&](std::uint8_t action) { rows.push_back(ListItemRef(new CItemActionRow(&owner, action, item))); };
    // Throws on an empty handle, so it must stay ahead of the direct uses of item below.
    if (HasItemUse(item, player))
        add(CItemActionRow::USE);
    if (CanEquipItem(item, player))
        add(CItemActionRow::EQUIP);
    if (item->AsEquipment())
        add(CItemActionRow::DETAIL);
    if (!item->IsEquipped() && !item->AsImportantItem())
        add(CItemActionRow::PUT);
    return rows;
}

} // namespace thv
