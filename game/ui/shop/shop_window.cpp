/*
 * Runs a shop window as a set of state handlers, from tabs to list, slots, material or result list
 * and a yes/no question, with one mode value choosing the branches. The On... handlers read the
 * commands, change which widgets are active and visible, and name the next state. The selected tab
 * gives BuildItemList its filter, the resulting list feeds the main rows, and the current row
 * drives the slot board and the money line. The classes above the window are its labels with icons
 * and its rows, which dim when refused. Money spent is added up in the window and split when it
 * closes.
 */
#include "game/ui/shop/shop_window.h"

#include <algorithm>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/item/equipment_item.h"
#include "game/player/hero.h"
#include "game/player/player.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenHeight = 480;
constexpr std::int32_t kListHeight = 224;
// The left column is stacked from here down: each Y is built from the one above it, so changing a
// height or the gap moves everything below it. The money line takes its place from the list height
// in the same way.
constexpr std::int32_t kSelectorY = WindowLayout::kTickerHeight + WindowLayout::kGap;
constexpr std::int32_t kListY = kSelectorY + WindowLayout::kSelectorHeight + WindowLayout::kGap;
constexpr std::int32_t kMoneyY = kListY + kListHeight + WindowLayout::kGap;
constexpr std::int32_t kItemLineY = 224;
// These widths are centred on a 640 pixel wide screen by the constructor. The pair width applies
// to the modes that UsesPairLine accepts, the single width to the others.
constexpr std::int32_t kPairWidth = 426;
constexpr std::int32_t kSingleWidth = 222;
constexpr std::int32_t kQuestionWidth = 192;
constexpr std::int32_t kWarningWidth = 512;
constexpr std::int32_t kLineHeight = 32;
constexpr std::int32_t kPairIconOffset = 162;

bool UsesPairLine(std::uint8_t mode)
{
    return mode == SHOP_COMBINING || mode == SHOP_TAKEDOWN || mode == SHOP_REFINING;
}

} // namespace

// ---- the item labels ----

CItemLabel::CItemLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : CGuiLabel(x, y, width, height, std::string(), "large", GetDefaultWindowSkin()), icon_(1, 0)
{
    centreX = false;
}

// Cheap to call again with the same values, which matters because the window calls it on every
// Draw through UpdateMoneyLine. The icon is reloaded when the item is a different object, and the
// text is set when it differs.
void CItemLabel::Show(const ItemRef& item, const std::string& text)
{
    // The test compares object identity, not contents: an item that changes its icon while staying
    // the same object keeps the sprite already loaded.
    if (item.get() != item_.get()) {
        item_ = item;
        icon_ = item_ ? LoadWidgetImage(item_->GetIconName()) : bren::CSprite2D(1, 0);
        // The sprite has just been replaced, so it must be given the label's present alpha.
        // Without this, an item shown during a fade would not match its text until the next
        // ApplyAlpha.
        icon_.SetAlpha(GetDrawAlpha(), -1);
    }
    if (text != GetText())
        SetText(text, "large");
}

// Places a 12 by 12 pixel icon, centred vertically in the label. left counts from the label's left
// edge, so the icon moves with the label.
void CItemLabel::DrawIcon(bren::CSprite2D& icon, std::int32_t left)
{
    RECT outer{};
    GetRect(outer);
    icon.DrawPart(static_cast<float>(outer.left + left),
                  static_cast<float>(outer.top + bren::CenterOffset(outer.bottom - outer.top, 12)), 12.0f, 12.0f, 0.0f,
                  0.0f, nullptr, true);
}

void CItemLabel::DrawContent()
{
    CGuiLabel::DrawContent();
    if (item_)
        DrawIcon(icon_, 3);
}

void CItemLabel::ApplyAlpha()
{
    CGuiLabel::ApplyAlpha();
    icon_.SetAlpha(GetDrawAlpha(), -1);
}

CItemPairLabel::CItemPairLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    : CItemLabel(x, y, width, height), secondIcon_(1, 0)
{
}

// The first item and the text go through Show, and the second item gets the same identity check
// and alpha treatment here. Passing an empty second item stops its icon from being drawn.
void CItemPairLabel::ShowPair(const ItemRef& first, const ItemRef& second, const std::string& text)
{
    Show(first, text);
    if (second.get() != second_.get()) {
        second_ = second;
        secondIcon_ = second_ ? LoadWidgetImage(second_->GetIconName()) : bren::CSprite2D(1, 0);
        secondIcon_.SetAlpha(GetDrawAlpha(), -1);
    }
}

void CItemPairLabel::DrawContent()
{
    CItemLabel::DrawContent();
    if (second_)
        DrawIcon(secondIcon_, kPairIconOffset);
}

// The second icon is a sprite of its own, so a fade has to reach it separately from the text and
// first icon handled by the base.
void CItemPairLabel::ApplyAlpha()
{
    CItemLabel::ApplyAlpha();
    secondIcon_.SetAlpha(GetDrawAlpha(), -1);
}

// ---- the rows ----

CShopItemRow::CShopItemRow(CShopWindow* window, std::uint8_t mode, const ItemRef& item, const ItemRef& compared,
                           CGuiSlotPanel* board)
    : CItemSlotRow(window ? &window->GetPlayer() : nullptr, item), window_(window), mode_(mode), compared_(compared),
      board_(board)
{
}

// The copy carries no item but keeps the window, mode, compared equipment and board, so rows made
// from a prototype price and test their items in the same setting. The window and board are bare
// pointers and must outlive the rows.
ListItemRef CShopItemRow::Clone() const
{
    return ListItemRef(new CShopItemRow(window_, mode_, ItemRef(), compared_, board_));
}

// alpha_ remembers the full alpha that was asked for. Draw relies on it to halve and then restore,
// which is why Draw calls the base version and not this one.
void CShopItemRow::SetAlpha(std::uint8_t alpha)
{
    alpha_ = alpha;
    CItemSlotRow::SetAlpha(alpha);
}

void CShopItemRow::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    // The refusal is worked out anew on each draw, so a row dims or brightens without a Refresh.
    // At a full alpha of 255 a refused row is drawn at 127, and the base is set back to 255
    // afterwards so that repeated draws do not fade it further.
    const bool refused = GetFailure() != nullptr;
    drawnAlpha_ = refused ? static_cast<std::uint8_t>(alpha_ / 2) : alpha_;
    if (refused)
        CItemSlotRow::SetAlpha(drawnAlpha_);
    CItemSlotRow::Draw(x, y, clip);
    if (refused)
        CItemSlotRow::SetAlpha(alpha_);
}

// Rebuilds the row text from the item's name and its price at this moment. A price that changes
// later does not show until the next Refresh, unlike the dimming, which follows each draw.
void CShopItemRow::Refresh()
{
    CItemSlotRow::Refresh();
    if (GetItem().empty())
        return;
    const std::string formats[] = {LookupText("_shop_money"), LookupText("_shop_abp"),
                                          LookupText("_shop_tkd"), LookupText("_shop_cmb")};
    const std::string* format = &formats[0];
    switch (mode_) {
    case SHOP_REFINING:
    case SHOP_BUILDUP: format = &formats[1]; break;
    case SHOP_TAKEDOWN: format = &formats[2]; break;
    // Combining uses two kinds of row: with compared equipment the row is a material to put in and
    // takes the combining text, without it the row takes the takedown text.
    case SHOP_COMBINING: format = compared_ ? &formats[3] : &formats[2]; break;
    default: break;
    }
    TextSprite().SetText(FillTextFormatArgs(*format, {GetItem()->GetName(), std::to_string(GetPrice())}));
}

// ---- the window ----

CShopWindow::CShopWindow(CPlayerBase& player, std::uint8_t mode, const ShopTabs& tabs, const StockRef& stock)
    : CScriptWindow(player), mode_(mode), stock_(stock), tabs_(tabs)
{
    const std::string skin = GetDefaultWindowSkin();
    const std::string modeName = ShopModeName(mode);
    const std::int32_t left = WindowLayout::LeftColumnX();

    descriptionBox_ = MakeDescriptionBox();
    ticker_ = MakeHelpTicker(LookupText("info_" + modeName));
    pageArrows_ = MakePageArrows();

    // Combining also covers taking items out of slots, so its caption names both kinds of work.
    std::string caption = LookupText(modeName);
    if (mode == SHOP_COMBINING)
        caption += "/" + LookupText("takedown");
    mainSelector_.reset(new CGuiSelector(left, kSelectorY, WindowLayout::kColumnWidth, WindowLayout::kSelectorHeight,
                                         caption, "large", skin));
    for (const ShopTab& tab : tabs_)
        mainSelector_->SetChoices(tab.label);
    mainSelector_->SetActive(true);

    // This row is the prototype for the main list. It has no compared equipment and no board, so
    // in combining mode its copies use the takedown text.
    mainList_.reset(new CGuiListView(new CShopItemRow(this, mode, ItemRef(), ItemRef(), nullptr), true, true, left,
                                     kListY, WindowLayout::kColumnWidth, kListHeight, skin));
    moneyLine_.reset(new CItemLabel(left, kMoneyY, WindowLayout::kColumnWidth, kLineHeight));

    slotBoard_.reset(new CGuiSlotPanel(&player, left + WindowLayout::kColumnWidth,
                                       bren::CenterOffset(kScreenHeight, CGuiSlotPanel::kHeight), ItemRef()));
    // The board starts inactive and transparent. ShowItemOnBoard fades it in for equipment, while
    // EnterSlots is what makes it active for the cursor.
    slotBoard_->SetActive(false);
    slotBoard_->SetAlpha(0);
    slotBoard_->AddHandler(CGuiSlotPanel::EVENT_SLOT_CHANGED, this, &CShopWindow::OnSlotMoved);

    subSelector_.reset(new CGuiSelector(left, kSelectorY, WindowLayout::kColumnWidth, WindowLayout::kSelectorHeight,
                                        LookupText(modeName), "large", skin));
    subSelector_->SetAlpha(0);
    subList_.reset(new CGuiListView(new CItemSlotRow(&player, ItemRef()), true, true, left, kListY,
                                    WindowLayout::kColumnWidth, kListHeight, skin));
    subList_->SetAlpha(0);

    dimmer_.reset(new CGuiPicture(""));
    dimmer_->FadeColor(0xFF000000u, 0, 0, 1);
    dimmer_->SetAlpha(0);

    const std::int32_t lineWidth = UsesPairLine(mode) ? kPairWidth : kSingleWidth;
    itemLine_.reset(new CItemPairLabel(bren::CenterOffset(640, lineWidth), kItemLineY, lineWidth, kLineHeight));
    const std::int32_t questionY = kItemLineY - WindowLayout::kGap - kLineHeight;
    question_.reset(new CGuiLabel(bren::CenterOffset(640, kQuestionWidth), questionY, kQuestionWidth, kLineHeight,
                                  std::string(), "large", skin));
    warning_.reset(new CGuiLabel(bren::CenterOffset(640, kWarningWidth), questionY, kWarningWidth, kLineHeight,
                                 std::string(), "large", "wnd02"));
    ListItemRef yes(new CGuiTextItem(LookupText("yes"), 8, 2));
    ListItemRef no(new CGuiTextItem(LookupText("no"), 8, 2));
    // The box is as wide as the longer answer plus 16 pixels, and its X is chosen so that its
    // right edge meets the right edge of the item line. Its height starts at 0 and is set once
    // both answers are in.
    const std::int32_t yesNoWidth = std::max(yes->GetWidth(), no->GetWidth()) + 16;
    yesNo_.reset(new CGuiList(false, true, itemLine_->GetX() + lineWidth - yesNoWidth,
                              kItemLineY + kLineHeight + WindowLayout::kGap, yesNoWidth, 0, skin));
    // The order matters: OnConfirm treats index 0 as yes.
    yesNo_->AppendItem(yes);
    yesNo_->AppendItem(no);
    yesNo_->SetContentHeight(yes->GetHeight() + no->GetHeight());
    for (CGuiWidget* w : {static_cast<CGuiWidget*>(&*itemLine_), static_cast<CGuiWidget*>(&*question_),
                          static_cast<CGuiWidget*>(&*warning_), static_cast<CGuiWidget*>(&*yesNo_)}) {
        w->SetActive(true);
        w->SetAlpha(0);
    }

    AddHandle(pageArrows_);
    AddHandle(mainSelector_);
    AddHandle(mainList_);
    AddHandle(moneyLine_);
    AddHandle(slotBoard_);
    AddHandle(subSelector_);
    AddHandle(subList_);
    AddHandle(dimmer_);
    AddHandle(ticker_);
    AddHandle(descriptionBox_);
    mainSet_.AddHandle(mainSelector_);
    mainSet_.AddHandle(mainList_);
    subSet_.AddHandle(subSelector_);
    subSet_.AddHandle(subList_);
    // These four widgets go into verifySet_ and are not added as handles of the window itself.
    // Update and DrawOverlays therefore have to pass them their update and draw events.
    verifySet_.AddHandle(itemLine_);
    verifySet_.AddHandle(question_);
    verifySet_.AddHandle(warning_);
    verifySet_.AddHandle(yesNo_);

    // This needs the selector, main list, board and money line, so it must come after they are
    // created.
    RefreshList();
    SetState(&CShopWindow::OnTabs);
}

CShopWindow::~CShopWindow() = default;

bren::ref_object<CShopWindow> CShopWindow::Create(CPlayerBase& player, std::uint8_t mode, const ShopTabs& tabs,
                                                  const StockRef& stock)
{
    return bren::ref_object<CShopWindow>(new CShopWindow(player, mode, tabs, stock));
}

bool CShopWindow::IsPracticeMode() const { return GetPlayer().GetGameMode() == 6; }

CHero& CShopWindow::GetHero() const { return GetPlayer().GetActiveHero(); }

// A negative selector index counts as the first tab. With no such tab, or a tab without a filter,
// no storage bit is returned.
std::uint8_t CShopWindow::SourceFlag() const
{
    const std::size_t i = static_cast<std::size_t>(std::max(0, mainSelector_->index));
    if (i >= tabs_.size() || !tabs_[i].filter)
        return 0;
    return HasStorageFlag(tabs_[i].filter->GetScope());
}

CShopItemRow* CShopWindow::CurrentMainRow()
{
    if (mainList_->IsEmpty())
        return nullptr;
    return dynamic_cast<CShopItemRow*>(mainList_->GetItem(-1).pointer());
}

CItemSlotRow* CShopWindow::CurrentSubRow()
{
    if (subList_->IsEmpty())
        return nullptr;
    return dynamic_cast<CItemSlotRow*>(subList_->GetItem(-1).pointer());
}

void CShopWindow::Update()
{
    CScriptWindow::Update();
    verifySet_.BroadcastEvent(CGuiWidget::EVENT_UPDATE);
}

// Buying draws from the stock, the other modes from the hero's container named by the filter's
// scope. A missing stock or filter gives an empty list, not null, so callers can show the result
// directly.
ItemListRef CShopWindow::BuildItemList(const ShopTab& tab)
{
    CItemListBase* source = nullptr;
    if (mode_ == SHOP_BUY)
        source = stock_.empty() ? nullptr : stock_.get();
    else if (tab.filter)
        source = &GetHero().GetContainer(tab.filter->GetScope());
    // A view of the source: what leaves the list leaves the source.
    ItemListRef list(new CItemSubList(source));
    if (source != nullptr && tab.filter)
        source->Select(*list, *tab.filter);
    return list;
}

void CShopWindow::RefreshList()
{
    const std::size_t i = static_cast<std::size_t>(std::max(0, mainSelector_->index));
    mainList_->SetItemList(i < tabs_.size() ? BuildItemList(tabs_[i]) : ItemListRef(new CItemList()));
    RefreshDetail();
}

// Anything that is not equipment fades the board out without a call to SetEquipment. An invisible
// board is therefore not proof that no equipment was set on it.
void CShopWindow::ShowItemOnBoard(const ItemRef& item)
{
    if (item && item->AsEquipment() && dynamic_cast<const CEquipmentItem*>(item.get())) {
        slotBoard_->SetEquipment(item);
        slotBoard_->FadeTo(255, 4);
    } else {
        slotBoard_->FadeTo(0, 4);
    }
}

void CShopWindow::SetMoneyLineItem(const ItemRef& item)
{
    if (!item) {
        moneyLine_->Show(ItemRef(), std::string());
        return;
    }
    const auto* equipment = dynamic_cast<const CEquipmentItem*>(item.get());
    const unsigned long abp = equipment ? static_cast<unsigned long>(equipment->GetAbp()) : 0ul;
    // The name is padded to 18 characters and the number to 10, so an ABP of 250 gets seven spaces
    // before it. A longer name is not cut and pushes the number right. The cast to unsigned long
    // above matches the %lu in the format.
    moneyLine_->Show(item, bren::FormatString("   %-18s  %10lu%-4s", item->GetName().c_str(), abp, "ABP"));
}

// Brings the board and, outside the money modes, the bottom line into step with the current main
// row. In the money modes that line shows the hero's funds, so it is left alone here.
void CShopWindow::RefreshDetail()
{
    if (mainList_->IsEmpty()) {
        slotBoard_->FadeTo(0, 4);
        if (!IsMoneyMode())
            SetMoneyLineItem(ItemRef());
        return;
    }
    const ItemRef item = mainList_->GetEntry(-1);
    ShowItemOnBoard(item);
    if (!IsMoneyMode())
        SetMoneyLineItem(item);
}

void CShopWindow::RefreshSubDetail()
{
    // In combining, the board must go on showing the equipment being filled, so moving through the
    // materials does not change it. In other modes it follows the current sub row.
    if (mode_ == SHOP_COMBINING)
        return;
    if (subList_->IsEmpty()) {
        slotBoard_->FadeTo(0, 4);
        return;
    }
    ShowItemOnBoard(subList_->GetEntry(-1));
}

// Called before each draw, so a change of money or of the current item reaches the line without
// any notice from the code that made it.
void CShopWindow::UpdateMoneyLine()
{
    if (IsMoneyMode()) {
        moneyLine_->Show(ItemRef(), bren::FormatString("%s%12lu%s", LookupText("fundage").c_str(),
                                                       static_cast<unsigned long>(GetHero().GetMoney()),
                                                       LookupText("currency").c_str()));
    } else {
        SetMoneyLineItem(mainList_->IsEmpty() ? ItemRef() : mainList_->GetEntry(-1));
    }
}

void CShopWindow::Draw(std::int32_t x, std::int32_t y)
{
    UpdateMoneyLine();
    CScriptWindow::Draw(x, y);
}

void CShopWindow::DrawOverlays()
{
    if (mainList_->IsActive() || subList_->IsActive()) {
        // An active board may describe its slot while the sub list is inactive. When the sub list
        // is active its row comes first, except in refining while OnSlots runs, because EnterSlots
        // leaves the result list active there.
        const bool slotDescription =
            slotBoard_->IsActive() && (!subList_->IsActive() || (mode_ == SHOP_REFINING && IsState(&CShopWindow::OnSlots)));
        if (slotDescription)
            pager_.DrawItemPage(slotBoard_->GetInfoLine(), *descriptionBox_);
        else if (subList_->IsActive())
            pager_.Draw(CurrentSubRow(), *descriptionBox_);
        else
            pager_.Draw(CurrentMainRow(), *descriptionBox_);
    }
    verifySet_.BroadcastEvent(CGuiWidget::EVENT_DRAW);
}

// Runs on the board's slot change event, which is why OnSlots plays no cursor sound itself.
void CShopWindow::OnSlotMoved() { PlaySe(kSeCursor); }

void CShopWindow::TurnPage(std::uint32_t bits, CItemSlotRow* row)
{
    pager_.Turn(bits, CDescriptionPager::PageCount(row), *pageArrows_);
}

void CShopWindow::EnterSlots()
{
    slotBoard_->SetActive(true);
    SetActiveFaded(*pageArrows_, false);
    // The caller's state must be saved before SetState replaces it. Entered from OnSubList in
    // refining, for example, LeaveSlots goes back to OnSubList and not to OnList.
    returnState_ = GetStateHandler();
    SetState(&CShopWindow::OnSlots);
    PlaySe(kSeAccept);
}

void CShopWindow::LeaveSlots()
{
    slotBoard_->SetActive(false);
    // The page arrows were hidden on entry, so they are shown again for whichever list the user
    // returns to.
    CItemSlotRow* row = subList_->IsActive() ? CurrentSubRow() : CurrentMainRow();
    CDescriptionPager::ShowArrows(CDescriptionPager::PageCount(row), *pageArrows_);
    PlaySe(kSeBack);
    SetStateHandler(returnState_);
}

// Switching to the main set also deactivates the sub widgets and puts the main row back on the
// board, which may still show a refining result. Switching to the sub set changes visibility
// alone, and activating its widgets is left to the caller.
void CShopWindow::FocusMainSet(bool main)
{
    if (main) {
        mainSelector_->SetAlpha(255);
        mainList_->SetAlpha(255);
        subSelector_->SetAlpha(0);
        subList_->SetAlpha(0);
        subSelector_->SetActive(false);
        subList_->SetActive(false);
        RefreshDetail();
    } else {
        subSelector_->SetAlpha(255);
        subList_->SetAlpha(255);
        mainSelector_->SetAlpha(0);
        mainList_->SetAlpha(0);
    }
}

// ---- states ----

void CShopWindow::OnTabs()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        // An empty tab is refused here, so confirming never moves the focus to a list without
        // rows.
        if (mainList_->IsEmpty()) {
            Refuse();
            return;
        }
        mainSelector_->SetActive(false);
        mainList_->SetActive(true);
        CDescriptionPager::ShowArrows(CDescriptionPager::PageCount(CurrentMainRow()), *pageArrows_);
        PlaySe(kSeAccept);
        SetState(&CShopWindow::OnList);
    } else if (bits & kCommandCancel) {
        BeginClose();
    } else if (mainSelector_->HandleKeys(bits)) {
        RefreshList();
        PlaySe(kSeCursor);
    }
}

void CShopWindow::OnList()
{
    const std::uint32_t bits = ReadMenuCommands();
    if (bits & kCommandConfirm) {
        // Combining needs a slot before anything can be chosen, so confirming moves to the board
        // and SelectSlot carries on from there. The other modes act on the row itself.
        if (mode_ == SHOP_COMBINING)
            EnterSlots();
        else
            SelectRow();
    } else if (bits & kCommandCancel) {
        mainSelector_->SetActive(true);
        mainList_->SetActive(false);
        SetActiveFaded(*pageArrows_, false);
        // The description page belongs to the row being left, so it is reset before the tabs take
        // over again.
        pager_.Reset();
        PlaySe(kSeBack);
        SetState(&CShopWindow::OnTabs);
    } else if (bits & kCommandThird) {
        const ItemRef item = mainList_->IsEmpty() ? ItemRef() : mainList_->GetEntry(-1);
        if (item && item->GetKind() == ITEM_EQUIP)
            EnterSlots();
        else
            Refuse();
    } else if (bits & (kCommandPageBack | kCommandPageForward)) {
        TurnPage(bits, CurrentMainRow());
    } else if (mainList_->HandleCursorKeys(bits, true)) {
        RefreshDetail();
        PlaySe(kSeCursor);
    }
}

// Outside combining the slots can be looked at but not chosen, and confirming does nothing. The
// third command, which opens the board from a list, closes it as well.
void CShopWindow::OnSlots()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        if (mode_ == SHOP_COMBINING)
            SelectSlot();
    } else if (bits & (kCommandCancel | kCommandThird)) {
        LeaveSlots();
    } else {
        MoveSlotCursor(*slotBoard_, bits);
    }
}

void CShopWindow::OnSubTabs()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        if (subList_->IsEmpty()) {
            Refuse();
            return;
        }
        subSelector_->SetActive(false);
        subList_->SetActive(true);
        PlaySe(kSeAccept);
        SetState(&CShopWindow::OnSubList);
    } else if (bits & kCommandCancel) {
        // Cancelling returns to the slot choice, not to the main list. The sub list becomes
        // inactive here, so an active board has its slot described again. returnState_ is not
        // touched, and LeaveSlots still finds the state stored by EnterSlots.
        FocusMainSet(true);
        PlaySe(kSeBack);
        SetState(&CShopWindow::OnSlots);
    } else if (subSelector_->HandleKeys(bits)) {
        BuildMaterialList();
        PlaySe(kSeCursor);
    }
}

void CShopWindow::OnSubList()
{
    const std::uint32_t bits = ReadMenuCommands();
    if (bits & kCommandConfirm) {
        SelectMaterial();
    } else if (bits & kCommandCancel) {
        // Refining results have no tab step above them, so cancelling goes straight back to the
        // main list. Otherwise the focus returns to the material tabs, and the sub set stays
        // visible.
        if (mode_ == SHOP_REFINING) {
            SetState(&CShopWindow::OnList);
            FocusMainSet(true);
        } else {
            SetState(&CShopWindow::OnSubTabs);
            subSelector_->SetActive(true);
            subList_->SetActive(false);
        }
        PlaySe(kSeBack);
    } else if (bits & kCommandThird) {
        if (mode_ == SHOP_REFINING)
            EnterSlots();
        else
            Refuse();
    } else if (bits & (kCommandPageBack | kCommandPageForward)) {
        TurnPage(bits, CurrentSubRow());
    } else if (subList_->HandleCursorKeys(bits, true)) {
        RefreshSubDetail();
        PlaySe(kSeCursor);
    }
}

void CShopWindow::OnConfirm()
{
    const std::uint32_t bits = ReadCommands();
    if (bits & kCommandConfirm) {
        if (yesNo_->GetCurrentIndex() == 0) {
            Transact();
        } else {
            HideVerification();
            PlaySe(kSeBack);
            GoBackFromConfirm();
        }
    } else if (bits & kCommandCancel) {
        HideVerification();
        PlaySe(kSeBack);
        GoBackFromConfirm();
    } else if (yesNo_->HandleCursorKeys(bits & (kCommandUp | kCommandDown), false)) {
        PlaySe(kSeCursor);
    }
}

// Returns to the state the question came from, worked out from the mode and the board. In
// combining, an item in the current slot leads back to the slots, and an empty slot leads back to
// the material list.
void CShopWindow::GoBackFromConfirm()
{
    if (mode_ == SHOP_REFINING)
        SetState(&CShopWindow::OnSubList);
    else if (mode_ == SHOP_COMBINING && slotBoard_->GetEquipment() && slotBoard_->GetSlotItem(-1))
        SetState(&CShopWindow::OnSlots);
    else if (mode_ == SHOP_COMBINING)
        SetState(&CShopWindow::OnSubList);
    else
        SetState(&CShopWindow::OnList);
}

void CShopWindow::OnClosed() { SettleSpending(GetPlayer(), sellerHero_, spent_); }

// The odd unit goes to the seller: for 101 spent, half is 50, the hero gets 51 and the paid total
// grows by 50. For 1 spent the hero gets 1 and the paid total is left alone. If the hero is not in
// the table, his share is not paid out, but the paid total still grows.
void CShopWindow::SettleSpending(CPlayerBase& player, std::int32_t sellerHero, std::uint32_t spent)
{
    if (sellerHero < 0)
        return;
    const std::uint32_t half = spent / 2;
    auto& heroes = player.GetHeroTable();
    const auto found = heroes.find(sellerHero);
    if (half < spent && found != heroes.end() && !found->second.empty())
        found->second->AddMoney(static_cast<std::int32_t>(spent - half), false);
    if (half > 0)
        player.AddPayed(half);
}

} // namespace thv
