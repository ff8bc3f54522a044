/*
 * Keeps the HUD's parts in one block built on first use, forwards calls to them, and steps and
 * draws them in a fixed order. The getters go through GetParts, so asking for a part may build the
 * whole block. At most one window is held at a time; it is stepped after the other parts and drawn
 * below or above the notices by its layer. While paused, a smaller set of parts keeps moving.
 */
#include "game/ui/hud/hud.h"

#include "framework/gfx/d3d8_device.h"
#include "game/player/player.h"
#include "game/ui/hud/damage_numbers.h"
#include "game/ui/hud/hud_gauges.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/hud/talk.h"
#include "game/ui/messages/message_window.h"
#include "game/world/characters/character.h"

namespace thv {

struct CHud::Parts {
    Parts(CPlayerBase* owner, const bren::CInputDevice& input)
        : left(0.0f, 0.0f, 0.5f, 1.0f, true),
          right(0.5f, 0.0f, 0.5f, 1.0f, false),
          crystal(owner),
          weapon(owner, 'l'),
          ring(owner, 'r'),
          charge(owner),
          timer(owner),
          input(input)
    {
    }
    CTalkPortrait left;
    CTalkPortrait right;
    CHudCrystal crystal;
    CHudEquipGauge weapon;
    CHudEquipGauge ring;
    CHudChargeGauge charge;
    CHudNumberPanels panels;
    CHudTargetPlate plate;
    CNoticeQueue notices;
    CHudTimer timer;
    // Made on first use: it needs the registered fonts, which a seat made before them (or in a
    // test of other parts) does not have.
    bren::ref_object<CMessageWindow> message;
    // A plain reference, so the device has to outlive the parts.
    const bren::CInputDevice& input;
    CDamageNumberLayer damage;
};

CHud::CHud(CPlayerBase* owner) : owner_(owner), ticker_(owner)
{
    // Starts at rest with no offset, so the gauges stand in place until ShowGauges moves them.
    gaugeSlide_.Init(0, 0, 1, 1);
}

CHud::~CHud()
{
    // The window is let go first, while the parts still exist.
    window_.release();
    parts_.reset();
}

CHud::Parts& CHud::GetParts()
{
    if (!parts_) {
        // Static because Parts keeps a reference to the device; a local one would be left
        // dangling.
        static const bren::CInputDevice kNoDevice(8);
        parts_ = std::make_unique<Parts>(owner_, owner_ != nullptr ? owner_->GetInputDevice() : kNoDevice);
    }
    return *parts_;
}

CTalkPortrait& CHud::GetLeftPortrait() { return GetParts().left; }
CTalkPortrait& CHud::GetRightPortrait() { return GetParts().right; }
CMessageWindow& CHud::GetMessageWindow()
{
    Parts& p = GetParts();
    // Needs the parts to exist already, as it takes their input device. Update and Draw test for
    // the window instead of calling this, so they never create it.
    if (!p.message)
        p.message.reset(new CMessageWindow(owner_, p.input));
    return *p.message;
}
CHudCrystal& CHud::GetCrystal() { return GetParts().crystal; }
CHudEquipGauge& CHud::GetWeaponGauge() { return GetParts().weapon; }
CHudEquipGauge& CHud::GetRingGauge() { return GetParts().ring; }
CHudChargeGauge& CHud::GetChargeGauge() { return GetParts().charge; }
CHudNumberPanels& CHud::GetNumberPanels() { return GetParts().panels; }
CHudTargetPlate& CHud::GetTargetPlate() { return GetParts().plate; }
CNoticeQueue& CHud::GetNotices() { return GetParts().notices; }
CHudTimer& CHud::GetTimer() { return GetParts().timer; }
CDamageNumberLayer& CHud::GetDamageNumbers() { return GetParts().damage; }

bool CHud::AddNotice(const std::string& text, std::int32_t sound, std::int32_t flags)
{
    return GetNotices().Add(text, sound, flags);
}
void CHud::ClearNotices(std::int32_t mask) { GetNotices().Clear(mask); }
void CHud::ShowCombo(std::int32_t hits, std::int32_t damage) { GetNumberPanels().ShowCombo(hits, damage); }
void CHud::QueueGain(std::int32_t first, std::int32_t second) { GetNumberPanels().QueueGain(first, second); }
void CHud::ResetNumberPanels() { GetNumberPanels().Reset(); }
void CHud::AddDamageNumber(std::int32_t value, const D3DXVECTOR3& position, std::int32_t colour)
{
    GetDamageNumbers().Add(value, position, colour);
}
void CHud::ClearDamageNumbers() { GetDamageNumbers().Clear(); }
void CHud::SetTarget(const std::string& name, std::uint8_t level, float hp) { GetTargetPlate().SetTarget(name, level, hp); }
void CHud::ResetTargetPlate() { GetTargetPlate().Reset(); }
void CHud::FlashCrystal() { GetCrystal().Flash(); }

// Tells whether the character is holding an object. A missing owner, hero or character counts as
// not held, so the queue keeps running. Holding stops the queue's updates, not its drawing.
bool CHud::AreNoticesHeld() const
{
    if (!owner_ || owner_->GetActiveHeroRef().empty())
        return false;
    CCharacter* character = owner_->GetCharacter();
    if (!character)
        return false;
    bren::ref_object<CCursorActor>* held = character->GetHeldObject();
    return held != nullptr && !held->empty();
}

void CHud::UpdateWindow()
{
    if (window_.empty())
        return;
    // A copy: the window may open another one while it runs.
    WindowRef window = window_;
    window->Update();
    // If the update opened another window, window_ already refers to the new one, which must not
    // be released in place of the finished one.
    if (window->IsFinished() && window_.get() == window.get())
        window_.release();
}

void CHud::Update()
{
    gaugeSlide_.Step();
    Parts& p = GetParts();
    p.left.Update();
    p.right.Update();
    // The casts give the list one element type; with differing pointer types the braced list could
    // not be deduced.
    for (CHudPart* part : {static_cast<CHudPart*>(&p.crystal), static_cast<CHudPart*>(&p.weapon),
                           static_cast<CHudPart*>(&p.ring), static_cast<CHudPart*>(&p.charge),
                           static_cast<CHudPart*>(&p.panels), static_cast<CHudPart*>(&p.plate)})
        part->Update();
    if (!AreNoticesHeld())
        p.notices.Update();
    p.timer.Update();
    if (p.message)
        p.message->Update();
    sprites_.Update();
    p.damage.Update();
    UpdateWindow();
    ticker_.Update();
}

// Gauges, portraits, timer, number panels, target plate and damage numbers stand still here, while
// the message window, sprites, notices, open window and ticker go on.
void CHud::UpdatePaused()
{
    Parts& p = GetParts();
    if (p.message)
        p.message->Update();
    sprites_.Update();
    if (!AreNoticesHeld())
        p.notices.Update();
    UpdateWindow();
    ticker_.Update();
}

// The first argument is ignored, and y moves just the weapon, ring, crystal and charge gauges,
// together with the slide. With both at zero the crystal is at (288, 10) and the charge gauge at
// (256, -22).
void CHud::Draw(int, int y)
{
    Parts& p = GetParts();
    const int g = gaugeSlide_.current + y;
    p.weapon.Draw(38, g);
    p.ring.Draw(-38, g);
    p.crystal.Draw(288, g + 10);
    p.charge.Draw(256, g - 22);
    p.panels.Draw(0, 0);
    p.plate.Draw(448, 416);
    sprites_.Draw("default");
    if (p.message)
        p.message->Draw(0, 0);
    // A copy: the window stays alive through its own draw.
    const WindowRef window = window_;
    // A top-layer window waits until the notices, timer and "top" sprites are drawn; another
    // window goes beneath them. The ticker comes last in either case.
    const bool top = !window.empty() && window->GetLayer() == CWindowTask::kTopLayer;
    if (!window.empty() && !top)
        window->Draw(0, 0);
    p.notices.Draw(0, 0);
    p.timer.Draw(0, 0);
    sprites_.Draw("top");
    if (top)
        window->Draw(0, 0);
    ticker_.Draw(0, 0);
}

// Replaces the current window, dropping the HUD's reference to it. An empty reference just closes
// it: the result is an empty handle and the ticker is not told.
bren::HandleEntry CHud::OpenWindow(const WindowRef& window)
{
    window_ = window;
    if (window_.empty())
        return {};
    bren::HandleEntry handle = window_->GetHandle();
    ticker_.SetCurrentWindow(handle);
    return handle;
}

void CHud::ShowGauges(bool show, bool animate)
{
    // Starting from the current offset lets a slide be reversed halfway without a jump.
    gaugeSlide_.start = gaugeSlide_.current;
    gaugeSlide_.target = show ? 0 : kGaugeHiddenOffset;
    gaugeSlide_.step = 0;
    gaugeSlide_.count = kGaugeSlideFrames;
    if (!animate) {
        // Setting step to the full count marks the slide as over, and current must be set by hand
        // because no further step will bring it to the target.
        gaugeSlide_.step = kGaugeSlideFrames;
        gaugeSlide_.current = gaugeSlide_.target;
    }
}

void CHud::DrawPortraits()
{
    // Nothing can be showing before the parts exist, so they are not built just for this.
    if (!parts_)
        return;
    Parts& p = *parts_;
    if (!p.left.GetModelView().IsShown() && !p.right.GetModelView().IsShown())
        return;
    // Clears depth alone, so the scene's picture stays but its depth cannot hide the portraits. If
    // that fails, they are not drawn.
    if (bren::CD3D8::GetInstance().Clear(0, D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr) != D3D_OK)
        return;
    p.right.Draw(0, 0);
    p.left.Draw(0, 0);
}

} // namespace thv
