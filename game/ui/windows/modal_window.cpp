/*
 * Gives a window its own input copy and builds the caution dialog on it. The dialog has two states
 * held in a member pointer: it waits for a closing key, then starts a fade and waits for that to
 * end before it finishes. Update runs the state before it broadcasts to the label.
 */
#include "game/ui/windows/modal_window.h"

#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/player/player.h"

namespace thv {

CModalWindow::CModalWindow(void* owner, const bren::CInputDevice& ownerInput) : owner_(owner), input_(8)
{
    input_.Assign(ownerInput);
    input_.SetState(7);
    // Everything reads as held until it has been released once.
    input_.Fill(0x80, 0x80, 0xFFFF);
}

CModalWindow::~CModalWindow() { ReleaseHandle(); }

// ---------------------------------------------------------------------------------------------

CCautionWindow::CCautionWindow(void* owner, const bren::CInputDevice& ownerInput, const std::string& text,
                               const std::string& skin, std::int32_t layer)
    : CModalWindow(owner, ownerInput), label_(0, 0, 64, 64, text, "large", skin), layer_(layer),
      state_(&CCautionWindow::WaitInput)
{
    SetWrap(true);
    SIZE size{0, 0};
    // The text is measured first because the frame follows it: a text of 100 by 20 gets a content
    // area of 108 by 28. Centring comes after the resize, since it uses the final width and
    // height.
    label_.GetTextSprite().GetTextSize(size, -1);
    label_.SetContentSize(size.cx + 8, size.cy + 8);
    label_.SetActive(true);
    const std::int32_t y = bren::CenterOffset(480, label_.GetHeight());
    const std::int32_t x = bren::CenterOffset(640, label_.GetWidth());
    label_.SetPosition(x, y);
    Add(&label_);
}

CCautionWindow::~CCautionWindow() = default;

bren::ref_object<CCautionWindow> CCautionWindow::Create(void* owner, const bren::CInputDevice& ownerInput,
                                                        const std::string& text, const std::string& skin,
                                                        std::int32_t layer)
{
    return bren::ref_object<CCautionWindow>(new CCautionWindow(owner, ownerInput, text, skin, layer));
}

void CCautionWindow::Update()
{
    (this->*state_)();
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
}

void CCautionWindow::Draw(std::int32_t, std::int32_t) { BroadcastEvent(CGuiWidget::EVENT_DRAW); }

void CCautionWindow::WaitInput()
{
    GetInput().Poll(nullptr);
    // The mask leaves out the four direction bits 0x1 to 0x8, so moving the cursor does not close
    // the dialog.
    if ((GetMenuInput(GetInput(), true, true) & 0x30u) == 0)
        return;
    BroadcastFade(0, 4);
    // Input is no longer read after this switch, so further presses cannot restart the fade.
    state_ = &CCautionWindow::Closing;
}

void CCautionWindow::Closing()
{
    // Finishing waits for the fade, as the label would otherwise vanish at once.
    if (IsFirstFadeDone())
        Finish();
}

bren::ref_object<CCautionWindow> MakeCautionWindow(CPlayerBase& player, const std::string& text,
                                                   const std::string& skin, std::int32_t layer)
{
    return CCautionWindow::Create(&player, player.GetInputDevice(), text, skin, layer);
}

} // namespace thv
