/*
 * Slides a title and a list in from the left edge of the screen and, for the side menu, opens a
 * bag menu for the chosen container. The base class owns the two widgets, their movement and the
 * input device; the derived class adds a state function that waits for the slide, reads input, and
 * waits again while the menu leaves. A null state means hidden. The side menu's visibility checks
 * also ask the bag menu, because the side menu slides away while the bag is in use. Polling goes
 * through one replaceable function that the pause pages share.
 */
#include "game/ui/menus/side_menu.h"

#include "game/app/game_data.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/ui/menus/bag_menu.h"
#include "game/ui/widgets/gui_images.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenHeight = 480;
constexpr std::uint32_t kSuspended = 0x80000000u;

// Makes a new skin on each call, so the title and the list do not share a frame object.
bren::ref_object<bren::CGuiFrame> FrameSkin(std::uint8_t halfSide)
{
    return bren::ref_object<bren::CGuiFrame>(new CGuiFrameSkin(halfSide, "wnd00"));
}

} // namespace

CSlideMenu::CSlideMenu(const bren::CInputDevice& device, const std::string& title, std::int32_t width,
                       std::int32_t rows, std::int32_t rowHeight, std::int32_t titleHeight)
    : input_(new bren::CInputDevice(10))
{
    input_->Assign(device);
    list_.reset(new CGuiList(false, true, 0, 0, width, 0));
    list_->SetDrawer(FrameSkin(2));
    title_.reset(new CGuiLabel(0, 0, width, titleHeight, title, "large"));
    title_->SetDrawer(FrameSkin(3));
    title_->SetSize(width, titleHeight);
    // Comes last because it places both widgets. The side menu's 5 rows of 16 give an inner height
    // of 80.
    PlaceList(rows * rowHeight);
}

void CSlideMenu::PlaceList(std::int32_t innerHeight)
{
    // The height must be set first, since both positions depend on it. With a list 84 high and a
    // title 28 high, the list lands at y = 480 - 84 = 396 and the title at 396 - 28 = 368.
    list_->SetContentHeight(innerHeight);
    list_->SetPosition(-kSlide, kScreenHeight - list_->GetHeight());
    list_->RaiseEvent(7);
    list_->SetAlpha(0);
    title_->SetPosition(-kSlide, list_->GetY() - title_->GetHeight());
    title_->RaiseEvent(7);
    title_->SetAlpha(0);
}

// The new list starts parked off the left edge at alpha 0, and the title is sent back there too,
// so call this while the menu is hidden and let Open bring both in.
void CSlideMenu::ReplaceList(const bren::ref_object<CGuiListBase>& list, std::int32_t innerHeight)
{
    list_ = list;
    list_->SetDrawer(FrameSkin(2));
    PlaceList(innerHeight);
}

bool CSlideMenu::Open()
{
    for (CGuiWidget* w : {static_cast<CGuiWidget*>(title_.get(0)), static_cast<CGuiWidget*>(list_.get(0))}) {
        w->SetActive(true);
        // The target is relative to the current x: from -kSlide it ends at 0. A second Open
        // without a Close between would push the widgets a further kSlide to the right.
        w->MoveTo(w->GetX() + kSlide, w->GetY(), kSlideFrames);
        w->FadeTo(255, kSlideFrames);
    }
    // The press that opened the menu counts as held.
    input_->Fill(128, 128, 0xFFFF);
    return true;
}

bool CSlideMenu::Close()
{
    for (CGuiWidget* w : {static_cast<CGuiWidget*>(title_.get(0)), static_cast<CGuiWidget*>(list_.get(0))}) {
        w->SetActive(false);
        // Also relative, so the opening slide should be over: starting at x = -kSlide / 2 would
        // end at -1.5 * kSlide, and the next Open would stop short of 0.
        w->MoveTo(w->GetX() - kSlide, w->GetY(), kSlideFrames);
        w->FadeTo(0, kSlideFrames);
    }
    return true;
}

void CSlideMenu::Update()
{
    title_->RaiseEvent(6);
    list_->RaiseEvent(6);
}

void CSlideMenu::Draw()
{
    title_->RaiseEvent(8);
    list_->RaiseEvent(8);
}

void CSlideMenu::Reset()
{
    title_->SetActive(false);
    // Absolute positions, unlike Open and Close, so the menu returns to its parked place from
    // wherever it had got to.
    title_->SetPosition(-kSlide, title_->GetY());
    title_->SetAlpha(0);
    list_->SetActive(false);
    list_->MoveTo(-kSlide, list_->GetY(), 4);
    list_->SetAlpha(0);
}

// Returns a reference, so assigning to it changes the polling for all callers of PollMenuInput.
std::function<void(bren::CInputDevice&)>& MenuInputPoll()
{
    static std::function<void(bren::CInputDevice&)> poll = [](bren::CInputDevice& device) { device.Poll(nullptr); };
    return poll;
}

void PollMenuInput(bren::CInputDevice& device) { MenuInputPoll()(device); }

std::uint32_t CSlideMenu::PollCommandBits()
{
    // Each call polls the device again, so read the bits once per pass and keep them, as
    // CSideMenu::HandleInput does.
    PollMenuInput(*input_);
    return input_->GetCommandBits(true, 10);
}

void SuspendCharacterInput(CPlayerBase& player)
{
    if (CCharacter* character = player.GetCharacter()) {
        bren::CInputDevice& device = character->GetInputDevice();
        // Adds the top bit and keeps the other state bits. Without a character nothing happens.
        device.SetState(device.GetState() | kSuspended);
        device.suspendCountdown = 4;
    }
}

// ---------------------------------------------------------------------------------------------

CSideMenu::CSideMenu(CPlayerBase* owner)
    : CSlideMenu(owner->GetInputDevice(), LookupText("activemenu"), 164, 5, 16, 28), owner_(owner)
{
    // Row i stands for container slot i; HandleInput turns the current row back into a flag in the
    // same way, so the rows must keep this order.
    for (std::int32_t i = 0; i < 5; ++i)
        list_->AppendItem(ListItemRef(new CGuiTextItem(LookupText(ContainerKindName(ContainerFlagOfSlot(i))), 0, 2)));
}

CSideMenu::~CSideMenu() = default;

bool CSideMenu::IsShown() const
{
    if (state_ == &CSideMenu::WaitOpened || state_ == &CSideMenu::HandleInput)
        return true;
    return !subMenu_.empty() && subMenu_->IsShown();
}

bool CSideMenu::IsHiddenOrHiding() const
{
    // After a row is chosen this menu is in WaitHidden, but an open bag menu still makes the
    // answer false.
    if (!subMenu_.empty() && !subMenu_->IsHiddenOrHiding())
        return false;
    return state_ == nullptr || state_ == &CSideMenu::WaitHidden;
}

bool CSideMenu::IsHidden() const
{
    if (state_ != nullptr)
        return false;
    return subMenu_.empty() || subMenu_->IsHidden();
}

bool CSideMenu::Open()
{
    CSlideMenu::Open();
    state_ = &CSideMenu::WaitOpened;
    return true;
}

bool CSideMenu::Close()
{
    CSlideMenu::Close();
    state_ = &CSideMenu::WaitHidden;
    return true;
}

void CSideMenu::Update()
{
    // The state runs before the updates, so a bag menu made by HandleInput gets its first update
    // in the same pass.
    if (state_)
        (this->*state_)();
    CSlideMenu::Update();
    if (!subMenu_.empty())
        subMenu_->Update();
}

void CSideMenu::Draw()
{
    CSlideMenu::Draw();
    if (!subMenu_.empty())
        subMenu_->Draw();
}

void CSideMenu::Reset()
{
    CSlideMenu::Reset();
    // Dropping the bag menu and clearing the state make IsHidden true at once, without waiting for
    // a slide.
    subMenu_.release();
    state_ = nullptr;
}

void CSideMenu::WaitOpened()
{
    // Title and list move for the same number of frames, so the list speaks for both. Input is not
    // read until the slide has ended.
    if (list_->IsMoveDone())
        state_ = &CSideMenu::HandleInput;
}

void CSideMenu::WaitHidden()
{
    if (list_->IsMoveDone())
        state_ = nullptr;
}

void CSideMenu::HandleInput()
{
    const std::uint32_t bits = PollCommandBits();
    if (bits & (0x10 | 0x40)) {
        Close();
        const std::uint8_t flag = ContainerFlagOfSlot(list_->GetCurrentIndex());
        bren::ref_object<CItemList> items;
        // If the container is not a CItemList, items stays empty and the bag menu is opened with
        // it all the same.
        if (auto* plain = dynamic_cast<CItemList*>(&owner_->GetActiveHero().GetContainer(flag)))
            items = bren::ref_object<CItemList>(plain, false);
        subMenu_.reset(new CBagMenu(this, items, LookupText(ContainerKindName(flag))));
        subMenu_->Open();
        PlaySe(kSeAccept);
    } else if (bits & (0x20 | 0x80)) {
        Close();
        // Both bits close the menu, but only 0x20 also suspends the character's input.
        if (bits & 0x20)
            SuspendCharacterInput(*owner_);
        PlaySe(kSeBack);
    } else if (list_->HandleCursorKeys(bits, true)) {
        PlaySe(kSeCursor);
    }
}

} // namespace thv
