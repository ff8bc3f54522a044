/*
 * Drives the three nested menus for a container's items. Each menu keeps the step to run next in
 * state_ and runs it first in Update: wait for the slide in, handle input, wait for the slide out,
 * then nothing. CBagMenu updates and draws the action menu it made, which does the same for its
 * slot panel. The detail pane and page arrows belong to CBagMenu but serve the other two as well,
 * so Open and Close there first ask whether the action menu is showing. For that reason the order
 * in which the menus open and close each other matters.
 */
#include "game/ui/menus/bag_menu.h"

#include "game/app/game_data.h"
#include "game/item/combo_item.h"
#include "game/item/equipment_item.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/world/characters/character.h"
#include "game/world/characters/player_char.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;
constexpr std::uint16_t kPageBack = 0x200;
constexpr std::uint16_t kPageForward = 0x400;

// Menu bits, with the page buttons repeating every frame once held past 10 frames.
std::uint32_t PagedBits(bren::CInputDevice& input)
{
    PollMenuInput(input);
    std::uint32_t bits = input.GetCommandBits(true, 10);
    // The mask lets just the two page buttons through from the held state; other held buttons add
    // nothing here.
    bits |= input.GetHeldPadButtons(10) & (kPageBack | kPageForward);
    return bits;
}

// The held button that used an item must not count as a new press for the character.
void HandCharacterThePad(CPlayerBase& player, const bren::CInputDevice& input)
{
    // Without a character there is no pad to hand over, and the call does nothing.
    if (CCharacter* character = player.GetCharacter())
        character->GetInputDevice().CopyPadHistory(input);
}

} // namespace

void CBagMenuTracker::OnMovedRelease(CGuiListBase& list, IndexPair result)
{
    CListMoveTracker::OnMovedRelease(list, result);
    // Comes after the base has handled the release, so the arrows are set for the row that is
    // current by then.
    menu_->RefreshPage();
}

void CBagMenuTracker::OnShortRelease(CGuiListBase&) { menu_->OpenActionMenu(); }

// ---------------------------------------------------------------------------------------------

CBagMenu::CBagMenu(CSideMenu* owner, const bren::ref_object<CItemList>& items, const std::string& title)
    : CSlideMenu(owner->GetInput(), title, 164, 8, 16, 28), owner_(owner), tracker_(new CBagMenuTracker(this))
{
    bren::ref_object<CGuiListView> view(
        new CGuiListView(new CItemSlotRow(&owner->GetPlayer(), ItemRef()), true, true, 0, 0, 164, 0));
    ReplaceList(view, 128);
    view->SetItemList(items);

    detailPane_.reset(new CGuiLabel(0, 0, 476, 0, "", "large"));
    // Set before the position, because the pane's y is worked out from its height.
    detailPane_->SetContentHeight(84);
    detailPane_->SetPosition(kScreenWidth - detailPane_->GetWidth(), kScreenHeight - detailPane_->GetHeight());
    detailPane_->RaiseEvent(7);
    detailPane_->SetAlpha(0);

    pageArrows_.reset(new CGuiPageArrows(0, 0, 476, GetDefaultWindowSkin()));
    // The arrows sit directly on top of the pane, so the pane must be in place first.
    pageArrows_->SetPosition(detailPane_->GetX(), detailPane_->GetY() - pageArrows_->GetHeight());
    pageArrows_->RaiseEvent(7);
    pageArrows_->SetAlpha(0);

}

CBagMenu::~CBagMenu() = default;

// Null when the list is empty or the row is of another type, so callers must test the result
// before using it.
CItemSlotRow* CBagMenu::GetCurrentRow()
{
    if (list_->IsEmpty())
        return nullptr;
    ListItemRef row = list_->GetItem(-1);
    return row ? dynamic_cast<CItemSlotRow*>(row.pointer()) : nullptr;
}

// The bag's own list slides out while its action menu is up; the bag still counts as shown then,
// through the action menu.
bool CBagMenu::IsShown() const
{
    if (state_ == &CBagMenu::WaitOpened || IsOpen())
        return true;
    return !actionMenu_.empty() && actionMenu_->IsShown();
}

bool CBagMenu::IsHiddenOrHiding() const
{
    return !ActionMenuShowing() && (state_ == nullptr || state_ == &CBagMenu::WaitHidden);
}

// Stricter than IsHiddenOrHiding: a menu that is still sliding out is not hidden yet, and neither
// is the bag while its action menu is sliding.
bool CBagMenu::IsHidden() const { return state_ == nullptr && (actionMenu_.empty() || actionMenu_->IsHidden()); }

bool CBagMenu::Open()
{
    CSlideMenu::Open();
    // Coming back from the action menu, the pane was never taken down, so it is faded in just when
    // that menu is not showing.
    if (!ActionMenuShowing()) {
        detailPane_->SetActive(true);
        detailPane_->FadeTo(255, 5);
    }
    state_ = &CBagMenu::WaitOpened;
    return true;
}

bool CBagMenu::Close()
{
    CSlideMenu::Close();
    // With the action menu in front, the pane and arrows stay up for it; otherwise they leave
    // together with the list.
    if (!ActionMenuShowing()) {
        detailPane_->SetActive(false);
        detailPane_->FadeTo(0, 5);
        SetActiveFaded(*pageArrows_, false);
    }
    state_ = &CBagMenu::WaitHidden;
    return true;
}

void CBagMenu::Update()
{
    if (state_)
        (this->*state_)();
    CSlideMenu::Update();
    // The pane and arrows get their update event by hand here, and their draw event likewise in
    // Draw.
    detailPane_->RaiseEvent(6);
    pageArrows_->RaiseEvent(6);
    if (!actionMenu_.empty())
        actionMenu_->Update();
}

void CBagMenu::Draw()
{
    CSlideMenu::Draw();
    detailPane_->RaiseEvent(8);
    pageArrows_->RaiseEvent(8);
    if (!list_->IsEmpty() && (actionMenu_.empty() || !actionMenu_->HasPendingWindow())) {
        CInfoPanel* page = nullptr;
        // Declared outside the branches so that the reference still holds the page when page->Draw
        // runs below.
        InfoLineRef kept;
        // While the slot panel is shown, its description takes the place of the current row's
        // detail page.
        if (!actionMenu_.empty() && !actionMenu_->GetSlotMenu().empty() && actionMenu_->GetSlotMenu()->IsShown()) {
            page = actionMenu_->GetSlotMenu()->GetDescription();
        } else if (CItemSlotRow* row = GetCurrentRow()) {
            kept = row->GetDetailPage(pageIndex_);
            page = kept.empty() ? nullptr : kept.get(0);
        }
        // Drawn inside the pane's borders and with the pane's current alpha, so the text fades in
        // and out with it.
        if (page)
            page->Draw(detailPane_->GetX() + detailPane_->LeftBorder(), detailPane_->GetY() + detailPane_->TopBorder(),
                       detailPane_->GetDrawAlpha());
    }
    if (!actionMenu_.empty())
        actionMenu_->Draw();
}

// Drops everything at once, without a slide: the action menu goes, with any slot panel it holds,
// and no input is handled until Open sets a state again.
void CBagMenu::Reset()
{
    CSlideMenu::Reset();
    detailPane_->SetActive(false);
    detailPane_->SetAlpha(0);
    pageArrows_->SetActive(false);
    pageArrows_->SetAlpha(0);
    actionMenu_.release();
    state_ = nullptr;
}

void CBagMenu::WaitOpened()
{
    if (!list_->IsMoveDone())
        return;
    state_ = &CBagMenu::HandleInput;
    // The tracker and the input start afresh once the slide is over, before HandleInput first runs
    // in the next Update.
    tracker_->Reset();
    input_->Clear();
    RefreshPage();
}

void CBagMenu::WaitHidden()
{
    if (list_->IsMoveDone())
        state_ = nullptr;
}

// Step 0 asks for no page turn; it passes on the current row's page count, which may differ from
// that of the row before.
void CBagMenu::RefreshPage()
{
    if (CItemSlotRow* row = GetCurrentRow())
        StepIndex(*pageArrows_, pageIndex_, row->GetDetailPageCount(), 0, true);
}

void CBagMenu::PageDetail(std::uint32_t bits)
{
    CItemSlotRow* row = GetCurrentRow();
    if (!row)
        return;
    // Back wins when both page buttons are down; with neither, the step is 0, which the cursor
    // code in HandleInput uses after a move.
    const std::int32_t step = (bits & kPageBack) ? -1 : (bits & kPageForward) ? 1 : 0;
    const std::int32_t before = pageIndex_;
    StepIndex(*pageArrows_, pageIndex_, row->GetDetailPageCount(), step, true);
    // Heard just when the index really changed, so a page button that leads nowhere stays silent.
    if (pageIndex_ != before)
        PlaySe(kSeCursor);
}

void CBagMenu::HandleInput()
{
    // PagedBits polls the device, so it must run before the tracker looks at the same input.
    const std::uint32_t bits = PagedBits(*input_);
    // Input the tracker takes is not tested for buttons as well. No branch below opens the action
    // menu: that comes from the tracker's OnShortRelease.
    if (!tracker_->Process(*input_, *list_)) {
        if (bits & 0x20) {
            Close();
            owner_->Open();
            PlaySe(kSeBack);
        } else if (bits & 0x40) {
            CItemSlotRow* row = GetCurrentRow();
            const ItemRef item = row ? row->GetItem() : ItemRef();
            CPlayerBase& player = GetPlayer();
            if (item.empty()) {
                PlaySe(kSeRefused);
            } else if (item->AsEquipment()) {
                // An item that is already worn is left as it is, without a sound.
                if (!item->IsEquipped())
                    PlaySe(CanEquipItem(item, player) && EquipItem(item) ? kSeSet : kSeRefused);
            } else if (const auto* combo = dynamic_cast<const CComboItem*>(item.get(0))) {
                // A combo can be set here only for the hero it belongs to; with another hero
                // active it is refused.
                if (combo->GetComboRecord().GetHero() == player.GetActiveHero().GetId()) {
                    player.GetActiveHero().SetActiveCombo(item);
                    PlaySe(kSeSet);
                } else {
                    PlaySe(kSeRefused);
                }
            } else if (HasItemUse(item, player) && UseItem(item)) {
                PlaySe(kSeAccept);
                Close();
                HandCharacterThePad(player, *input_);
            } else {
                PlaySe(kSeRefused);
            }
        } else if (bits & 0x80) {
            Close();
            SuspendCharacterInput(GetPlayer());
            PlaySe(kSeBack);
        } else if (bits & (kPageBack | kPageForward)) {
            PageDetail(bits);
        }
    }
    // Runs whether or not the tracker took the input, and also in the frame in which a Close above
    // has just set WaitHidden.
    if (IsOpen() || state_ == &CBagMenu::WaitHidden) {
        if (list_->HandleCursorKeys(bits, true)) {
            PageDetail(0);
            PlaySe(kSeCursor);
        }
    }
}

void CBagMenu::OpenActionMenu()
{
    CItemSlotRow* row = GetCurrentRow();
    const ItemRef item = row ? row->GetItem() : ItemRef();
    if (item.empty()) {
        PlaySe(kSeRefused);
        return;
    }
    std::vector<ListItemRef> rows = BuildItemActions(item, *this);
    // Refused before anything changes, so the bag stays open when the item offers no action.
    if (rows.empty()) {
        PlaySe(kSeRefused);
        return;
    }
    actionMenu_.reset(new CItemActionMenu(this, item, rows));
    // The action menu opens before the bag closes: Close then finds it showing and leaves the pane
    // and arrows up.
    actionMenu_->Open();
    Close();
    PlaySe(kSeAccept);
}

// The hero's character performs the item's action (when it stands); its nodes use the item up.
bool CBagMenu::UseItem(const ItemRef& item)
{
    auto* character = dynamic_cast<CPlayerChar*>(GetPlayer().GetCharacter());
    return character && character->StartItemAction(item);
}

// Equipment has to pass CanEquipItem, and a registered combo becomes the active one. Other items
// return false with nothing changed, which the callers turn into the refusal sound.
bool CBagMenu::EquipItem(const ItemRef& item)
{
    CHero& hero = GetPlayer().GetActiveHero();
    if (item->AsEquipment()) {
        if (!CanEquipItem(item, GetPlayer()))
            return false;
        hero.Equip(item, 255);
        hero.ValidateEquipment(true);
        return true;
    }
    if (item->AsRegisteredCombo()) {
        hero.SetActiveCombo(item);
        return true;
    }
    return false;
}

// The returned count steers RunAction's next step: with 1 entry left the bag opens again, with 0
// it closes and the side menu comes back.
std::int32_t CBagMenu::PutItem(const ItemRef& item)
{
    GetListView().RemoveEntry(item);
    RefreshPage();
    PlaySe(kSePutAway);
    return list_->GetCount();
}

void CBagMenu::RunAction(std::uint8_t action, const ItemRef& item)
{
    // The rows run through the action menu; without one the container's own steps still hold.
    CItemActionMenu* menu = actionMenu_.empty() ? nullptr : actionMenu_.get(0);
    switch (action) {
    case CItemActionRow::USE:
        if (UseItem(item)) {
            PlaySe(kSeAccept);
            // The action menu closes first, so that the bag's Close no longer finds it showing and
            // takes the pane and arrows down too. The bag's own list had already been sent out
            // when the action menu opened.
            if (menu)
                menu->Close();
            Close();
            // The pad history comes from the menu that took the press, which is the bag itself
            // when there is no action menu.
            HandCharacterThePad(GetPlayer(), menu ? menu->GetInput() : *input_);
        } else {
            PlaySe(kSeRefused);
        }
        break;
    case CItemActionRow::EQUIP: {
        const bool done = EquipItem(item);
        if (menu)
            menu->Close();
        // The bag returns whether or not the item could be equipped; just the sound tells the two
        // apart.
        Open();
        // Refused when nothing was equipped, as the quick action does.
        PlaySe(done ? kSeSet : kSeRefused);
        break;
    }
    case CItemActionRow::PUT:
        if (menu)
            menu->Close();
        if (PutItem(item) > 0) {
            Open();
        } else {
            Close();
            owner_->Open();
        }
        break;
    case CItemActionRow::DETAIL:
        if (!menu)
            return;
        // Neither menu closes: the slot panel opens over the action menu, whose list goes inactive
        // meanwhile.
        menu->OpenSlotPanel();
        PlaySe(kSeAccept);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------

CItemActionMenu::CItemActionMenu(CBagMenu* owner, const ItemRef& item, const std::vector<ListItemRef>& rows)
    : CSlideMenu(owner->GetInput(), item->GetName(), 164, static_cast<std::int32_t>(rows.size()), 16, 28),
      owner_(owner), item_(item)
{
    for (const ListItemRef& row : rows)
        list_->AppendItem(row);
    // Added after the rows are in, so a change of the current row during filling plays nothing.
    list_->AddHandler(CGuiListBase::EVENT_CURRENT_CHANGED, this, &CItemActionMenu::PlayCursorSound);
}

bool CItemActionMenu::Open()
{
    CSlideMenu::Open();
    state_ = &CItemActionMenu::WaitOpened;
    return true;
}

bool CItemActionMenu::Close()
{
    CSlideMenu::Close();
    state_ = &CItemActionMenu::WaitHidden;
    return true;
}

void CItemActionMenu::Update()
{
    if (state_)
        (this->*state_)();
    CSlideMenu::Update();
    if (!slotMenu_.empty())
        slotMenu_->Update();
}

void CItemActionMenu::Draw()
{
    CSlideMenu::Draw();
    if (!slotMenu_.empty())
        slotMenu_->Draw();
}

void CItemActionMenu::Reset()
{
    CSlideMenu::Reset();
    slotMenu_.release();
    state_ = nullptr;
}

void CItemActionMenu::WaitOpened()
{
    if (list_->IsMoveDone())
        state_ = &CItemActionMenu::HandleInput;
}

void CItemActionMenu::WaitHidden()
{
    // After the slide out the menu ends here unless a window is pending; then it waits and comes
    // back by itself.
    if (list_->IsMoveDone())
        state_ = HasPendingWindow() ? &CItemActionMenu::WaitPendingWindow : nullptr;
}

void CItemActionMenu::WaitPendingWindow()
{
    if (HasPendingWindow())
        return;
    // Brings back the arrows and the pane before the menu slides in again.
    SetActiveFaded(owner_->GetPageArrows(), true);
    owner_->GetDetailPane().FadeTo(255, 4);
    Open();
}

void CItemActionMenu::HandleInput()
{
    // A shown slot panel takes the input alone. Once it starts to slide out it no longer counts as
    // shown, and this menu listens again.
    if (!slotMenu_.empty() && slotMenu_->IsShown())
        return;
    const std::uint32_t bits = PagedBits(*input_);
    if (bits & 0x10) {
        ListItemRef row = list_->GetItem(-1);
        if (auto* action = row ? dynamic_cast<CItemActionRow*>(row.pointer()) : nullptr)
            action->Run();
    } else if (bits & 0x20) {
        // The bag opens while this menu still counts as showing, so it leaves the pane alone and
        // starts no new fade.
        owner_->Open();
        Close();
        PlaySe(kSeBack);
    } else if (bits & 0x80) {
        // Here this menu goes first, so that the bag's Close takes the pane and arrows down as
        // well.
        Close();
        owner_->Close();
        SuspendCharacterInput(owner_->GetPlayer());
        PlaySe(kSeBack);
    } else if (bits & (kPageBack | kPageForward)) {
        // Turns the pages of the bag's current row, since the pane belongs to the bag.
        owner_->PageDetail(bits);
    } else {
        // The event 106 handler plays the cursor sound.
        list_->HandleCursorKeys(bits, true);
    }
}

void CItemActionMenu::PlayCursorSound() { PlaySe(kSeCursor); }

void CItemActionMenu::OpenSlotPanel()
{
    // Half of what the panel leaves free on either axis, which centres it on the screen.
    slotMenu_.reset(new CSlotPanelMenu((kScreenWidth - CGuiSlotPanel::kWidth) / 2,
                                       (kScreenHeight - CGuiSlotPanel::kHeight) / 2, this));
    slotMenu_->Open();
    list_->SetActive(false);
    // The pane shows the panel's description now, not a detail page, so there is nothing to turn.
    SetActiveFaded(owner_->GetPageArrows(), false);
}

void CItemActionMenu::ReturnFromSlotPanel()
{
    if (slotMenu_.empty())
        return;
    // The panel reads its own device; with its history copied over, the button that left the panel
    // is no new press in this menu.
    input_->CopyPadHistory(slotMenu_->GetInput());
    // slotMenu_ stays set, so Update and Draw carry the panel through its slide out.
    slotMenu_->Close();
    list_->SetActive(true);
    SetActiveFaded(owner_->GetPageArrows(), true);
}

// ---------------------------------------------------------------------------------------------

CSlotPanelMenu::CSlotPanelMenu(std::int32_t x, std::int32_t y, CItemActionMenu* owner)
    : owner_(owner), x_(x), y_(y), input_(new bren::CInputDevice(10))
{
    input_->Assign(owner->GetInput());
    // Built kSlide to the left of its place and, below, with alpha 0, so that Open has a slide and
    // a fade to run.
    panel_.reset(new CGuiSlotPanel(&owner->GetOwner().GetPlayer(), x - CSlideMenu::kSlide, y, owner->GetItem()));
    panel_->RaiseEvent(7);
    panel_->SetAlpha(0);
    panel_->AddHandler(CGuiSlotPanel::EVENT_SLOT_CHANGED, this, &CSlotPanelMenu::PlayCursorSound);
}

bool CSlotPanelMenu::Open()
{
    panel_->SetActive(true);
    panel_->MoveTo(x_, y_, 4);
    panel_->FadeTo(255, 4);
    // With all sixteen button bits set in the history, a button still held from the action menu is
    // no new press here.
    input_->Fill(128, 128, 0xFFFF);
    state_ = &CSlotPanelMenu::WaitOpened;
    return true;
}

bool CSlotPanelMenu::Close()
{
    panel_->SetActive(false);
    // Goes back to the offset the constructor started from, so a later Open slides in the same
    // way.
    panel_->MoveTo(x_ - CSlideMenu::kSlide, y_, 4);
    panel_->FadeTo(0, 4);
    state_ = &CSlotPanelMenu::WaitHidden;
    return true;
}

void CSlotPanelMenu::Update()
{
    if (state_)
        (this->*state_)();
    panel_->RaiseEvent(6);
}

void CSlotPanelMenu::PlayCursorSound() { PlaySe(kSeCursor); }

void CSlotPanelMenu::Draw() { panel_->RaiseEvent(8); }

void CSlotPanelMenu::WaitOpened()
{
    if (panel_->IsMoveDone())
        state_ = &CSlotPanelMenu::HandleInput;
}

void CSlotPanelMenu::WaitHidden()
{
    if (panel_->IsMoveDone())
        state_ = nullptr;
}

void CSlotPanelMenu::HandleInput()
{
    PollMenuInput(*input_);
    const std::uint32_t bits = input_->GetCommandBits(true, 10);
    if (bits & 0x20) {
        owner_->ReturnFromSlotPanel();
        SuspendCharacterInput(owner_->GetOwner().GetPlayer());
        PlaySe(kSeBack);
    } else if (bits & 0x80) {
        CItemActionMenu* owner = owner_;
        // Works from the inside out: the panel goes and the arrows return, then the action menu
        // closes, and the bag's Close, finding no action menu showing, fades the pane and arrows
        // out.
        owner->ReturnFromSlotPanel();
        owner->Close();
        owner->GetOwner().Close();
        PlaySe(kSeBack);
    } else {
        // The order follows the command bits: bit 0 is up, 1 down, 2 left and 3 right. Bits of 0x4
        // therefore reach i = 2 and raise the left event.
        static const std::int32_t kEvents[] = {CGuiSlotPanel::EVENT_CURSOR_UP, CGuiSlotPanel::EVENT_CURSOR_DOWN,
                                               CGuiSlotPanel::EVENT_CURSOR_LEFT, CGuiSlotPanel::EVENT_CURSOR_RIGHT};
        for (int i = 0; i < 4; ++i)
            if (bits & (1u << i)) {
                panel_->RaiseEvent(kEvents[i]);
                // One event per call: the lowest set bit wins, so up and left together move up.
                break;
            }
    }
}

} // namespace thv
