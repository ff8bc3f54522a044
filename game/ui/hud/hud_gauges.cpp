/*
 * Draws the HP crystal, the weapon and ring gauges and the recharge gauge. The owner calls Update
 * once a frame to move flashes, bars and warnings on, and Draw then paints from that state; the
 * crystal reads the character's HP directly in Draw. The equipment gauge depends on SetItem, which
 * loads the icons and textures for the item and picks the direction of its shapes. Sprites carry
 * their own texture, while the bars and wipes are drawn with the one bound to stage 0.
 */
#include "game/ui/hud/hud_gauges.h"

#include "game/data/hero_tables.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/render_mode.h"
#include "game/data/enumerations.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/player/player.h"
#include "game/ui/hud/hud_panels.h"
#include "game/ui/widgets/widgets.h"
#include "game/world/characters/character.h"
#include "game/world/combat/param_block.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

namespace {

// The HUD's loader arguments: batch 0, managed pool, one level.
bren::CSprite2D LoadHudSprite(const std::string& name, DWORD option, int mode)
{
    return bren::CSprite2D::Load(name, option, mode, 0, static_cast<D3DPOOL>(1), 1);
}

bren::CTextureHandle LoadHudTexture(const std::string& name)
{
    return bren::LoadTexture(name, 130, static_cast<D3DPOOL>(1), 1, 0);
}

void DrawAtOwnSize(bren::CSprite2D& sprite, float x, float y)
{
    const auto [w, h] = SpriteTextureSize(sprite);
    sprite.Draw(x, y, float(w), float(h), nullptr, true);
}

// Binds the texture to stage 0; an empty handle or a failed call binds nothing.
bool BindStage0(const bren::CTextureHandle& texture)
{
    IDirect3DTexture8* t = texture.GetTexture();
    return t != nullptr && SUCCEEDED(bren::CD3D8::GetInstance().GetDevice()->SetTexture(0, t));
}

// The stages and the additive mode every shape of the gauges is drawn with.
bool PrepareShapes() { return ResetTextureStages() != nullptr && SUCCEEDED(bren::SetRenderMode(3)); }

// Null for an item of another class; the helpers below turn that into an open socket, no held item
// or full durability.
const CEquipmentItem* AsEquipmentItem(const CItem& item) { return dynamic_cast<const CEquipmentItem*>(&item); }

// The item's socket state (0 locked, 1 open, 2 holding a skill item); 1 for an item without sockets.
std::uint8_t SocketState(const CItem& item, std::int32_t socket)
{
    const CEquipmentItem* equipment = AsEquipmentItem(item);
    return equipment ? equipment->GetSkillSlotState(std::size_t(socket)) : 1;
}

const CItem* SocketItem(const CItem& item, std::int32_t socket)
{
    // Answers an item only for state 2, so callers can take null to mean locked, open or not
    // equipment.
    const CEquipmentItem* equipment = AsEquipmentItem(item);
    if (equipment == nullptr || equipment->GetSkillSlotState(std::size_t(socket)) != 2)
        return nullptr;
    const ItemRef& held = equipment->SkillSlotAt(std::size_t(socket));
    return held.empty() ? nullptr : &*held;
}

std::string SkillIconName(const CItem& skill)
{
    if (const CSkillRecord* record = skill.AsSkillItem())
        return record->icon;
    if (const CMagicRecord* magic = skill.AsMagicItem())
        return magic->icon;
    return {};
}

bool IsRingItem(const CItem& item)
{
    // An item without an equipment record counts as no ring and so gets the weapon's textures and
    // direction.
    const CEquipRecord* record = item.AsEquipment();
    return record != nullptr && record->IsRing();
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::int32_t CHudCrystal::GetHpOverlay(CCharacter& character) { return character.GetHpOverlay(); }

CHudCrystal::CHudCrystal(CPlayerBase* owner)
    : owner_(owner),
      sprites_{LoadHudSprite("crystal00_00.tml", 1, 1), LoadHudSprite("crystal00_01.tml", 1, 1),
               LoadHudSprite("crystal00_02.tml", 2, 3), LoadHudSprite("crystal00_03.tml", 2, 3)}
{
    if (bren::CGlyphCache* font = HudTextFont())
        text_.emplace(font, "", 0);
}

void CHudCrystal::Update()
{
    // The test against 10 keeps the unsigned level from wrapping below 0. From 250 the flash is
    // gone after 25 frames.
    if (flash_ != 0)
        flash_ = static_cast<std::uint8_t>(flash_ > 10 ? flash_ - 10 : 0);
}

void CHudCrystal::Draw(int x, int y)
{
    const float fx = float(x), fy = float(y);
    CCharacter* character = owner_ ? owner_->GetCharacter() : nullptr;
    // No current hero or no character in a map (the select screens, between maps): the frame only.
    if (owner_ == nullptr || owner_->GetActiveHeroRef().empty() || character == nullptr) {
        DrawAtOwnSize(sprites_[0], fx, fy);
        DrawAtOwnSize(sprites_[2], fx, fy);
        return;
    }
    CParamSlot& slot = character->GetParamBlock().GetSlot(2);
    const std::int32_t maximum = slot.GetEffective();
    const std::int32_t current = slot.current;
    // A maximum below 1 gives an empty crystal instead of a division by zero, and the clamp keeps
    // the fill inside the 64 pixels.
    const float f = maximum < 1 ? 0.0f : std::clamp(float(current) / float(maximum), 0.0f, 1.0f);

    DrawAtOwnSize(sprites_[0], fx, fy);
    bren::CSprite2D& fill = sprites_[1];
    // The fill rises from the bottom: at a quarter of the HP, h is 16, and rows 48 to 64 of the
    // image are drawn 48 pixels down. Screen and texture offsets must stay equal or the picture
    // would slide with the level.
    const float h = 64.0f * f;
    fill.SetAlpha(255, -1);
    fill.DrawPart(fx, fy + 64.0f - h, 64.0f, h, 0.0f, 64.0f - h, nullptr, true);
    const std::int32_t overlay = GetHpOverlay(*character);
    if (overlay > 0 && maximum >= 1) {
        // The overlay is a half-transparent band on top of the fill. With maximum 100, current 50
        // and overlay 30, w is 0.8, so the band starts at 12.8 and is 19.2 high, ending at 32
        // where the solid fill begins. Capping w at 1 keeps it within the crystal.
        const float w = std::min(float(current + overlay) / float(maximum), 1.0f);
        const float top = 64.0f * (1.0f - w);
        // The same sprite serves both layers, which is why the solid fill sets its alpha back to
        // 255 on every draw.
        fill.SetAlpha(128, -1);
        fill.DrawPart(fx, fy + top, 64.0f, 64.0f * (w - f), 0.0f, top, nullptr, true);
    }
    DrawAtOwnSize(sprites_[2], fx, fy);
    if (flash_ != 0) {
        // Multiplying by 0x010101 copies the level into red, green and blue, which gives a grey of
        // that brightness.
        sprites_[3].SetRgb(DWORD(flash_) * 0x010101u, -1);
        DrawAtOwnSize(sprites_[3], fx, fy);
    }
    if (text_) {
        const std::string text = bren::FormatString("%4d", current);
        // The text is set again only when the number has changed.
        if (text_->GetText() != text)
            text_->SetText(text);
        text_->SetRgb(0x000000, -1);
        text_->Draw(fx + 21.0f, fy + 28.0f, -1, nullptr, true);
        text_->SetRgb(0xFFFFFF, -1);
        text_->Draw(fx + 20.0f, fy + 27.0f, -1, nullptr, true);
    }
}

// ---------------------------------------------------------------------------------------------

CHudEquipGauge::CHudEquipGauge(CPlayerBase* owner, char side)
    : owner_(owner),
      frame_(LoadHudSprite(bren::FormatString("%s%c", "gauge00_", side) + ".tml", 2, 1)),
      warningSprite_(LoadHudSprite(bren::FormatString("%s01_%c", "gauge00_", side) + ".tml", 130, 3)),
      icons_{bren::CSprite2D(1, 0), bren::CSprite2D(1, 0), bren::CSprite2D(1, 0), bren::CSprite2D(1, 0),
             bren::CSprite2D(1, 0)},
      bar_(0.0f, 1.0f, 0.0f, 1.0f, false),
      wipes_{CHudRadialWipe(false, true), CHudRadialWipe(false, true), CHudRadialWipe(false, true),
             CHudRadialWipe(false, true), CHudRadialWipe(false, true)}
{
    blink_.Init(0, 80, 30, INT_MAX, true);
}

// Dereferences item_, so callers must have checked that it is not empty.
float CHudEquipGauge::DurabilityFraction() const
{
    const CEquipmentItem* equipment = AsEquipmentItem(*item_);
    if (equipment == nullptr)
        return 1.0f;
    const CCappedU16& durability = equipment->GetDurability();
    if (durability.GetMaximum() == 0)
        return 1.0f;
    return float(durability.GetCurrent()) / float(durability.GetMaximum());
}

// Puts the blink back to its start, so that each new warning begins the same way wherever the last
// one stopped.
void CHudEquipGauge::StartWarning()
{
    warning_ = true;
    blink_.range.current = blink_.range.start;
    blink_.range.step = 0;
    blink_.repeats = 0;
}

// Must run whenever the equipped item changes, since icons and textures are loaded only here. With
// an empty item the former icons and bar texture stay loaded, but Draw tests item_ before using
// them.
void CHudEquipGauge::SetItem(const bren::ref_object<CItem>& item)
{
    item_ = item;
    warning_ = false;
    if (item_.empty())
        return;
    for (std::int32_t i = 0; i < 5; ++i) {
        std::string name;
        // A locked socket gets the lock icon and a filled one the icon of its skill or magic item.
        // An open one leaves the name empty, and Draw skips the icon without a texture.
        const std::uint8_t state = SocketState(*item_, i);
        if (state == 0)
            name = "lock.tml";
        else if (const CItem* skill = SocketItem(*item_, i))
            name = SkillIconName(*skill);
        icons_[std::size_t(i)] = LoadHudSprite(name, 2, 1);
    }
    const char letter = IsRingItem(*item_) ? 'r' : 'w';
    barTexture_ = LoadHudTexture(std::string("durbar_") + letter + ".tml");
    socketTexture_ = LoadHudTexture(std::string("circle") + "_" + letter + ".tml");
    for (CHudRadialWipe& wipe : wipes_)
        wipe.SetMirrored(letter == 'r');
    bar_.SetFromLeft(letter == 'r');
    // Checked here too, so a nearly broken item warns from the moment it is equipped.
    if (DurabilityFraction() < 0.1f)
        StartWarning();
}

void CHudEquipGauge::Update()
{
    // Runs before the test for an item, so flashes already started finish even after the item is
    // taken off. A count of 15 is erased on the 15th update.
    for (auto it = flashes_.begin(); it != flashes_.end();) {
        const std::int32_t before = it->count--;
        it = before < 2 ? flashes_.erase(it) : std::next(it);
    }
    if (item_.empty())
        return;
    const float fraction = DurabilityFraction();
    bar_.SetValue(fraction);
    // Exactly 0.1 changes nothing in either direction. With a maximum of 100, durability 9 starts
    // the warning, 10 keeps whatever state there was, and 11 ends it.
    if (!warning_) {
        if (fraction < 0.1f)
            StartWarning();
    } else if (fraction > 0.1f) {
        warning_ = false;
    } else {
        blink_.Step();
    }
}

// Answers the highest usable socket index, not a count: a skill level count of 3 gives 2, and a
// count of 0 gives -1, which leaves no socket lit.
std::int32_t CHudEquipGauge::SocketLimit() const
{
    // The current job's skill levels of the item's kind; a hero whose job has no record (or no
    // hero) leaves every socket usable.
    if (owner_ && !item_.empty() && item_->AsEquipment()) {
        bren::ref_object<CHero> hero = owner_->GetActiveHeroRef();
        if (!hero.empty() && GetJobTable().Find(hero->GetJob()))
            return hero->GetSkillLevelCount(item_->AsEquipment()->GetEquipPart()) - 1;
    }
    return 5 - 1;
}

bool CHudEquipGauge::IsSocketLit(const CItem& item, std::int32_t socket, std::int32_t limit) const
{
    if (socket > limit)
        return false;
    // A weapon with a stat bit set lights only the skills of its stat and those of none.
    const CEquipmentItem* weapon = AsEquipmentItem(item);
    // Anything but a weapon with element flags is limited by the socket index alone. For such a
    // weapon, a socket that holds no skill item is unlit.
    if (weapon == nullptr || !weapon->IsWeaponKind() || weapon->GetElementFlags() == 0)
        return true;
    const CItem* held = socket >= 0 && socket < 5 ? SocketItem(item, socket) : nullptr;
    const CSkillRecord* skill = held ? held->AsSkillItem() : nullptr;
    if (skill == nullptr)
        return false;
    // The flags are compared as a whole, so a skill sharing only some of the weapon's bits stays
    // dark.
    return ElementIndex(skill->element) == 10 || skill->element == weapon->GetElementFlags();
}

void CHudEquipGauge::Draw(int x, int y)
{
    // The sign of x alone picks the side, and 0 counts as left. For x = 0 the sockets run
    // leftwards from 189 to 37; for x = -128 the frame is at 256 and they run rightwards from 292
    // to 444. Socket 0 is thus the innermost on both sides.
    const bool right = x < 0;
    const std::int32_t left = right ? x + 384 : x;
    const std::int32_t base = right ? x + 420 : x + 189;
    const std::int32_t step = right ? 38 : -38;
    DrawAtOwnSize(frame_, float(left), float(y));
    if (!item_.empty()) {
        const std::int32_t limit = SocketLimit();
        for (std::int32_t i = 0; i < 5; ++i) {
            bren::CSprite2D& icon = icons_[std::size_t(i)];
            // An open socket's icon has no image.
            if (icon.texture.GetTexture() == nullptr)
                continue;
            icon.SetRgb(IsSocketLit(*item_, i, limit) ? 0xFFFFFF : 0x808080, -1);
            DrawAtOwnSize(icon, float(base + i * step), float(y + 13));
        }
    }
    // At count 15 the icon is 96 pixels wide with grey 192; at count 1 it is about 36 wide with
    // grey 12. Moving the corner back by half of the extra size keeps it centred on the 32-pixel
    // socket.
    for (CHudSocketFlash& flash : flashes_) {
        const float sx = float(base + flash.socket * step), sy = float(y + 13);
        const float c = float(flash.count);
        const auto grey = static_cast<DWORD>(static_cast<std::int32_t>(192.0f * c / 15.0f));
        const float s = (2.0f * c / 15.0f + 1.0f) * 32.0f;
        flash.icon.SetRgb(grey * 0x010101u, -1);
        flash.icon.DrawStretched(sx - (s - 32.0f) / 2.0f, sy - (s - 32.0f) / 2.0f, s, s, 0.0f, 0.0f, 32.0f, 32.0f,
                                 nullptr, false, false, true);
    }
    // The shapes' Draw takes no texture, so each one follows its own successful bind, and a failed
    // bind skips just that shape.
    if (PrepareShapes()) {
        if (!item_.empty() && BindStage0(barTexture_))
            bar_.Draw(float(left + 64), float(y + 2), 128.0f, 8.0f);
        if (BindStage0(socketTexture_))
            for (std::int32_t i = 0; i < 5; ++i)
                wipes_[std::size_t(i)].Draw(float(base + i * step), float(y + 14), 32.0f, 32.0f);
    }
    if (!item_.empty() && warning_) {
        warningSprite_.SetRgb(DWORD(blink_.Value()) * 0x010101u, -1);
        DrawAtOwnSize(warningSprite_, float(left), float(y));
    }
}

void CHudEquipGauge::SetSocketCharge(float value)
{
    // Each wipe covers a fifth of the range. A value of 0.5 passes 2.5, 1.5, 0.5, -0.5 and -1.5,
    // so two wipes are past full, the third is half way and the last two have not begun.
    for (std::size_t i = 0; i < wipes_.size(); ++i)
        wipes_[i].SetValue((value - 0.2f * float(i)) * 5.0f);
}

void CHudEquipGauge::FlashSocket(std::int32_t socket)
{
    if (item_.empty() || socket < 0 || socket > 4 || SocketItem(*item_, socket) == nullptr)
        return;
    if (!IsSocketLit(*item_, socket, SocketLimit()))
        return;
    // The flash keeps its own copy of the icon, so changing its mode and colour leaves the
    // socket's icon alone, and a later SetItem does not alter a running flash.
    CHudSocketFlash flash{socket, 15, icons_[std::size_t(socket)]};
    flash.icon.mode = 3;
    flashes_.push_back(flash);
}

// ---------------------------------------------------------------------------------------------

CHudChargeGauge::CHudChargeGauge(CPlayerBase* owner)
    : owner_(owner),
      base_(LoadHudSprite(std::string("gauge_cr") + ".tml", 130, 1)),
      wipe_(false, false),
      wipeTexture_(LoadHudTexture(std::string("gauge_cr") + "c" + ".bmp")),
      flash_(LoadHudSprite(std::string("gauge_cr") + "l" + ".bmp", 130, 3))
{
}

void CHudChargeGauge::Update()
{
    const bren::ref_object<CHero> hero = owner_ ? owner_->GetActiveHeroRef() : bren::ref_object<CHero>();
    if (!hero.empty()) {
        const CCountdown& recharge = hero->GetCountdown();
        wipe_.SetValue(recharge.Progress());
        ready_ = recharge.IsIdle();
    } else {
        // Without a hero the flash stops, while the wipe keeps its last value.
        ready_ = false;
    }
    // Angle and counter move only while the recharge is idle, so a flash cut short goes on from
    // the same point when the gauge is ready again.
    if (!ready_)
        return;
    angle_ += speed_;
    // Bounds the angle, because a very large float would lose the precision of the small steps
    // added to it.
    if (std::fabs(angle_) > 1000000.0f)
        angle_ = 0.0f;
    // StartFlash sets the counter back to 0, so a new flash begins every 30 ready frames.
    if (++counter_ == 30)
        StartFlash();
}

void CHudChargeGauge::StartFlash()
{
    constexpr float kPi = 3.1415927f;
    const std::uint32_t r1 = bren::GetRandom().Next();
    // The factor is 1 / 2^32, which maps the random number onto -pi to pi: 0 gives -pi and 2^31
    // gives 0.
    angle_ = float(r1) * 2.3283064e-10f * (2.0f * kPi) - kPi;
    const std::uint32_t r2 = bren::GetRandom().Next();
    // The remainder gives whole degrees from 10 to 30, turned into radians: r2 = 25 leaves 4, so
    // 14 degrees a frame. The sign follows the starting angle.
    speed_ = float((r2 % 21) + 10) * kPi / 180.0f;
    if (angle_ < 0.0f)
        speed_ = -speed_;
    counter_ = 0;
    ++flashCount_;
}

void CHudChargeGauge::Draw(int x, int y)
{
    DrawAtOwnSize(base_, float(x), float(y));
    if (PrepareShapes() && BindStage0(wipeTexture_))
        wipe_.Draw(float(x), float(y), 128.0f, 128.0f);
    if (!ready_)
        return;
    const std::int32_t n = counter_;
    // The flash grows from 64 pixels at n = 0 to about 188 at n = 29. Its grey climbs by 51 a
    // frame to 255 at n = 5, then falls by 10.2 a frame to 10 at n = 29, so it has nearly vanished
    // when the next one starts.
    const float t = float(n) / 30.0f + 0.5f;
    const std::int32_t grey =
        n < 5 ? static_cast<std::int32_t>(51.0f * float(n)) : static_cast<std::int32_t>(255.0f - 10.2f * float(n - 5));
    flash_.SetRgb(DWORD(std::clamp(grey, 0, 255)) * 0x010101u, -1);
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, angle_);
    flash_.DrawTransformedUV(float(x + 64), float(y + 64), 128.0f * t, 128.0f * t, 0.0f, 0.0f, 1.0f, 1.0f, rotation,
                             true);
}

bren::ref_object<CHudGauge> MakeGaugePanel(bool systemUser)
{
    // Each call makes a new panel whose kind is fixed by its class; holders tell the two apart
    // through IsSecondKind.
    if (systemUser)
        return bren::ref_object<CHudGauge>(new CHudGauge2());
    return bren::ref_object<CHudGauge>(new CHudGauge());
}

} // namespace thv
