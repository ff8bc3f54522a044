/*
 * Turns tune items into shop progress through a two-step menu. OnSource picks the bag or the depot
 * and RefreshList fills the list from it; OnItems picks a row and hands it to Invest. Invest takes
 * the item out of the list, reads the shop's level, points and cap through GetShopVariable, adds
 * the points from InvestmentGain and spends them on level steps. The outcome then chooses the
 * label text, the sound and the portrait's emotion. The list, the selector and the running talk
 * action are shared by both states, so a change of state also switches which widget is active.
 */
#include "game/ui/storage/invest_window.h"

#include <algorithm>
#include <array>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/io/type_names.h"
#include "game/app/game_data.h"
#include "game/data/exp_table.h"
#include "game/item/item_list.h"
#include "game/item/item_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"

namespace thv {

namespace {

constexpr std::int32_t kListHeight = 256;
constexpr std::int32_t kCommentHeight = 64;
constexpr std::int32_t kLevelHeight = 32;
constexpr std::int32_t kTalkFrames = 120;

// An empty reference or an item of another kind counts as level 0, so rows and gifts need no check
// of their own.
std::uint8_t TuneLevel(const ItemRef& item)
{
    const CTuneRecord* tune = item ? item->AsTuneItem() : nullptr;
    return tune ? tune->priceLevel : 0;
}

// Reads the raw data without looking at the type. The value must already hold an int, which
// GetShopVariable ensures for the callers here.
std::int32_t IntOf(const bren::CTypedValue& value) { return *static_cast<const std::int32_t*>(value.GetData()); }

// The level label and notice texts: the string file's format with the level.
std::string LevelText(const char* key, std::int32_t level)
{
    return FillTextFormatArgs(LookupText(key), {std::to_string(level)});
}

} // namespace

// The copy keeps the player but carries no item; Refresh accepts such an empty row.
ListItemRef CInvestRow::Clone() const { return ListItemRef(new CInvestRow(GetPlayer(), ItemRef())); }

void CInvestRow::Refresh()
{
    CItemSlotRow::Refresh();
    if (GetItem().empty())
        return;
    // Replaces the text the base row has just set. The level lines up in a column: a 10-character
    // name gets 16 blanks, then "Lv " and the level right-aligned in three places. A name over 26
    // characters is not cut and pushes the level to the right.
    TextSprite().SetText(bren::FormatString("%-26sLv %3d", GetItem()->GetName().c_str(), TuneLevel(GetItem())));
}

bren::CTypedValue& GetShopVariable(CPlayerBase& player, const std::string& suffix, std::int32_t fallback)
{
    bren::CTypedValue& value = player.GetActiveHero().GetVariable("g_Shop" + suffix);
    // A variable of any other type is overwritten with the fallback, so the caller can read the
    // result as an int at once. Even a plain read can therefore change the hero's variables.
    if (value.GetType() != bren::TYPE_INT)
        value.SetInt(fallback);
    return value;
}

std::int32_t InvestmentGain(std::uint8_t itemLevel, std::uint8_t shopLevel)
{
    static constexpr std::array<std::int32_t, 15> kGain = {0,   10,  30,  50,  60,  80,  90, 100,
                                                            120, 160, 200, 200, 160, 100, 50};
    // The shift by 7 turns a difference of -7 to 7 into an index of 0 to 14. An item of level 12
    // in a shop of level 10 gives index 9 and 160 points. The best gifts are 3 or 4 levels above
    // the shop, at 200; 7 or more below give nothing, 7 or more above give 50.
    const std::int32_t d = static_cast<std::int32_t>(itemLevel) - static_cast<std::int32_t>(shopLevel);
    return kGain[static_cast<std::size_t>(std::clamp(d + 7, 0, 14))];
}

// ---------------------------------------------------------------------------------------------

CInvestWindow::CInvestWindow(CPlayerBase& player)
    : CScriptWindow(player), hero_(player.GetActiveHeroRef()), thresholds_(kExpLevels, kUnreachedLevel)
{
    // Checked before anything else because RefreshList, called at the end of this constructor,
    // dereferences the hero.
    if (hero_.empty())
        throw bren::Common::CNullPointerException("null");
    // Invest reads thresholds_[level] for levels up to kTopLevel - 1, so the vector must keep at
    // least kTopLevel entries.
    LoadExpTable("shop", thresholds_);
    const std::string skin = GetDefaultWindowSkin();

    descriptionBox_ = MakeDescriptionBox();
    comment_.reset(new CGuiLabel(0, 0, WindowLayout::kColumnWidth, kCommentHeight, std::string(), "large", skin));
    levelLabel_.reset(new CGuiLabel(0, 0, WindowLayout::kColumnWidth, kLevelHeight, std::string(), "large", skin));
    descriptionBox_->SetActive(true);
    levelLabel_->SetActive(true);
    comment_->SetActive(true);

    // The ticker comes first because its x position sets the column for the selector and the list.
    ticker_ = MakeHelpTicker(LookupText("info_invest"));
    const std::int32_t x = ticker_->GetX();
    source_.reset(new CGuiSelector(x, 0, WindowLayout::kColumnWidth, WindowLayout::kSelectorHeight, std::string(),
                                   "large", skin));
    // The order of the choices matters: RefreshList takes index 1 for the depot and any other
    // index for the bag.
    source_->SetChoices(LookupText("bag"));
    source_->SetChoices(LookupText("depot"));
    source_->SetActive(true);
    list_.reset(new CGuiListView(new CInvestRow(&player, ItemRef()), true, true, x, 0, WindowLayout::kColumnWidth,
                                 kListHeight, skin));

    // The selector and the list were created at y 0, since their place depends on the height of
    // both together with the gap between them.
    const std::int32_t top = WindowLayout::ContentTop(
        WindowLayout::kSelectorHeight + kListHeight + WindowLayout::kGap, 0);
    source_->SetPosition(x, top);
    const std::int32_t listY = top + WindowLayout::kSelectorHeight + WindowLayout::kGap;
    list_->SetPosition(x, listY);
    const std::int32_t commentX = x + WindowLayout::kColumnWidth;
    // The comment ends level with the bottom of the list, 192 below its top, and the level label
    // sits one gap above the comment.
    const std::int32_t commentY = listY + kListHeight - kCommentHeight;
    comment_->SetPosition(commentX, commentY);
    levelLabel_->SetPosition(commentX, commentY - WindowLayout::kGap - kLevelHeight);
    // Opening the window already sets the level variable to 1 when it holds no int.
    levelLabel_->SetText(LevelText("_ivslv", IntOf(GetShopVariable(player, "Lv", 1))));

    AddHandle(descriptionBox_);
    AddHandle(ticker_);
    AddHandle(source_);
    AddHandle(list_);
    AddHandle(levelLabel_);
    AddHandle(comment_);

    // Must follow the creation of both source_ and list_, as it reads the one and fills the other.
    RefreshList();
    SetState(&CInvestWindow::OnSource);
}

CInvestWindow::~CInvestWindow() = default;

bren::ref_object<CInvestWindow> CInvestWindow::Create(CPlayerBase& player)
{
    return bren::ref_object<CInvestWindow>(new CInvestWindow(player));
}

void CInvestWindow::RefreshList()
{
    CHero& hero = *hero_;
    if (source_->index == 1) {
        // The depot's tune shelf itself: what leaves the list leaves the shelf.
        list_->SetItemList(ItemListRef(hero.GetContainer(kContainerDepot).Shelf(ITEM_TUNE, 255), false));
        return;
    }
    // The bag's container is filtered through a sub list that holds just the matching tune items.
    // It is built anew on each call, so a switch back to the bag shows its present content.
    CItemListBase& bag = hero.GetContainer(kContainerItem);
    ItemListRef view(new CItemSubList(&bag));
    bag.Select(*view, CItemKindFilter(ITEM_TUNE, kContainerBag));
    list_->SetItemList(view);
}

// Used both for stepping back from the list and after the last item was given away.
void CInvestWindow::ShowSource()
{
    source_->SetActive(true);
    list_->SetActive(false);
    SetState(&CInvestWindow::OnSource);
}

void CInvestWindow::OnSource()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        // Refusing an empty list here means OnItems starts with a row to act on.
        if (list_->IsEmpty()) {
            Refuse();
            return;
        }
        source_->SetActive(false);
        list_->SetActive(true);
        SetState(&CInvestWindow::OnItems);
        PlaySe(kSeAccept);
    } else if (bits & kCommandCancel) {
        BeginClose();
    } else if (source_->HandleKeys(bits)) {
        // The list follows the selector at once, so the confirm test above looks at the source
        // currently shown.
        RefreshList();
        PlaySe(kSeCursor);
    }
}

void CInvestWindow::OnItems()
{
    const std::uint32_t bits = ReadMenuCommands();
    if (bits & kCommandConfirm) {
        Invest();
    } else if (bits & kCommandCancel) {
        ShowSource();
        PlaySe(kSeBack);
        // Leaving the list also cuts off an answer that is still running on the portrait.
        EndTalk();
    } else if (list_->HandleCursorKeys(bits, true)) {
        PlaySe(kSeCursor);
    }
}

// The reference is dropped after Finish, so a second call finds it empty and does nothing.
void CInvestWindow::EndTalk()
{
    if (talk_.empty())
        return;
    talk_->Finish();
    talk_.release();
}

// Null when the player has no head-up display; Invest then leaves out the talk but still sets the
// comment label. The portrait belongs to the display, so the pointer is fetched anew for each
// gift.
CTalkPortrait* CInvestWindow::Portrait()
{
    bren::ref_object<CHud> hud = GetPlayer().GetHud();
    return hud.empty() ? nullptr : &hud->GetRightPortrait();
}

void CInvestWindow::Invest()
{
    if (list_->IsEmpty())
        return;
    // Held by its own reference, because the item's level is still needed after the entry has been
    // removed.
    const ItemRef item = list_->GetEntry(-1);
    // The gift is gone whatever the shop makes of it.
    list_->RemoveEntry(item);

    CPlayerBase& player = GetPlayer();
    bren::CTypedValue& levelVar = GetShopVariable(player, "Lv", 1);
    bren::CTypedValue& pointsVar = GetShopVariable(player, "Exp", 0);
    bren::CTypedValue& capVar = GetShopVariable(player, "LvCap", 10);
    // Scripts can store any int, so level and points are brought into range before use. The cap
    // keeps just its low byte: 256 becomes 0, and then no gift counts.
    auto level = static_cast<std::uint8_t>(std::clamp(IntOf(levelVar), 0, kTopLevel));
    const auto cap = static_cast<std::uint8_t>(IntOf(capVar) & 0xFF);
    std::int32_t points = std::clamp(IntOf(pointsVar), 0, kMaxPoints);

    std::int32_t gain = 0;
    bool levelUp = false;
    // The cap is tested once: one gift may carry the shop past it.
    if (level < cap) {
        gain = InvestmentGain(TuneLevel(item), level);
        points += gain;
        // The curve has no step past the top level: the rest stays as points.
        while (level < kTopLevel && points >= thresholds_[level]) {
            points -= thresholds_[level];
            ++level;
            levelUp = true;
            // Without this a threshold of 0 would let a shop with no points left climb further.
            if (points == 0)
                break;
        }
        levelVar.SetInt(level);
        pointsVar.SetInt(points);
    }

    // These defaults are the answer to a gain of 1 to 79 without a level-up. A level-up takes
    // precedence over the size of the gain.
    std::int32_t emotion = 0;
    std::int32_t comment = 3;
    if (levelUp) {
        emotion = 2;
        comment = 4;
        levelLabel_->SetText(LevelText("_ivslv", level));
        Notify(LevelText("_ivslvup", level), 0);
        hero_->RemoveNamedList("all");
        PlaySe(kSeLevelUp);
    } else {
        if (gain == 0) {
            emotion = 3;
            comment = 0;
        } else if (gain >= 150) {
            emotion = 4;
            comment = 1;
        } else if (gain >= 80) {
            emotion = 2;
            comment = 2;
        }
        PlaySe(kSeAnswer);
    }

    CTalkPortrait* portrait = Portrait();
    if (portrait != nullptr)
        portrait->SetEmotion("em0" + std::to_string(emotion));
    comment_->SetText(LookupText("ivs_" + std::to_string(comment)), "large");
    // The previous answer ends before a new one starts, so quick gifts in a row don't stack talk
    // actions on the portrait.
    EndTalk();
    if (portrait != nullptr) {
        talk_.reset(new CBustTalkAction(&player, kTalkFrames));
        portrait->AddAction(talk_);
    }
    // The last gift leaves OnItems without a row, so control returns to the source selector.
    if (list_->IsEmpty())
        ShowSource();
}

void CInvestWindow::DrawOverlays()
{
    if (!IsState(&CInvestWindow::OnItems) || list_->IsEmpty())
        return;
    // Reset on every draw because this window handles no page keys.
    pager_.Reset();
    pager_.Draw(dynamic_cast<CItemSlotRow*>(list_->GetItem(-1).pointer()), *descriptionBox_);
}

} // namespace thv
