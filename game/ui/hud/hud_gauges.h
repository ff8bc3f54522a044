#pragma once
// The gauges at the top of the screen: the HP crystal, the weapon and ring gauges with their
// durability bars and skill sockets, and the recharge gauge.
#include <array>
#include <cstdint>
#include <list>
#include <optional>

#include "framework/core/ref_object.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/sprite.h"
#include "game/ui/hud/hud_part.h"
#include "game/ui/hud/hud_shapes.h"
#include "game/ui/widgets/widget.h"

namespace thv {

class CCharacter;
class CItem;
class CPlayerBase;

class CHudCrystal : public CHudPart {
public:
    explicit CHudCrystal(CPlayerBase* owner);

    void Update() override;
    // Without a current hero and character only the crystal's frame is drawn.
    void Draw(int x, int y) override;
    // Sets the flash level to 250; it fades in steps of 10.
    void Flash() { flash_ = 250; }
    std::uint8_t GetFlashLevel() const { return flash_; }

protected:
    // The character's HP overlay (a seam for tests).
    virtual std::int32_t GetHpOverlay(CCharacter& character);

private:
    CPlayerBase* owner_;
    std::array<bren::CSprite2D, 4> sprites_; // back, fill, front, flash
    std::uint8_t flash_ = 0;
    std::optional<bren::CTextSprite> text_;
};

// A socket's flash: the socket's icon growing and fading over 15 frames.
struct CHudSocketFlash {
    std::int32_t socket;
    std::int32_t count;
    bren::CSprite2D icon;
};

class CHudEquipGauge : public CHudPart {
public:
    // 'l' the weapon (left), 'r' the ring (right).
    CHudEquipGauge(CPlayerBase* owner, char side);

    void Update() override;
    // A negative x selects the right-hand layout.
    void Draw(int x, int y) override;
    // The equipped item (may be empty): socket icons, bar and socket textures, warning.
    void SetItem(const bren::ref_object<CItem>& item);
    // The five wipes fill one after another as the value runs from 0 to 1.
    void SetSocketCharge(float value);
    void FlashSocket(std::int32_t socket);
    bool IsSocketLit(const CItem& item, std::int32_t socket, std::int32_t limit) const;

    const bren::ref_object<CItem>& GetItem() const { return item_; }
    CHudFillBar& GetBar() { return bar_; }
    CHudRadialWipe& GetWipe(int i) { return wipes_[std::size_t(i)]; }
    const std::list<CHudSocketFlash>& GetFlashes() const { return flashes_; }
    bool IsWarning() const { return warning_; }
    std::uint8_t GetWarningLevel() const { return blink_.Value(); }
    const bren::CSprite2D& GetIcon(int i) const { return icons_[std::size_t(i)]; }

private:
    // The durability fraction; an item without durability (maximum 0) counts as whole.
    float DurabilityFraction() const;
    void StartWarning();
    std::int32_t SocketLimit() const;

    CPlayerBase* owner_;
    bren::CSprite2D frame_;
    bren::CSprite2D warningSprite_;
    bren::ref_object<CItem> item_;
    std::array<bren::CSprite2D, 5> icons_;
    bren::CTextureHandle barTexture_;
    bren::CTextureHandle socketTexture_;
    CHudFillBar bar_;
    std::array<CHudRadialWipe, 5> wipes_;
    std::list<CHudSocketFlash> flashes_;
    CGuiLoopRange<std::uint8_t> blink_;
    bool warning_ = false;
};

class CHudChargeGauge : public CHudPart {
public:
    explicit CHudChargeGauge(CPlayerBase* owner);

    void Update() override;
    void Draw(int x, int y) override;
    // A flash at a random angle turning at 10 to 30 degrees a frame.
    void StartFlash();

    bool IsReady() const { return ready_; }
    float GetAngle() const { return angle_; }
    float GetSpeed() const { return speed_; }
    std::int32_t GetCounter() const { return counter_; }
    // How many flashes were started.
    std::int32_t GetFlashCount() const { return flashCount_; }
    CHudRadialWipe& GetWipe() { return wipe_; }

private:
    CPlayerBase* owner_;
    bren::CSprite2D base_;
    CHudRadialWipe wipe_;
    bren::CTextureHandle wipeTexture_;
    bren::CSprite2D flash_;
    bool ready_ = false;
    float angle_ = 0.0f;
    float speed_ = 0.08726647f;
    std::int32_t counter_ = 0;
    std::int32_t flashCount_ = 0;
};

// A seat's gauge panel: which of the two panel kinds the seat shows, the second being the one
// of the user "system". The seat holds it from its load on and hands it to the field it enters.
class CHudGauge {
public:
    virtual ~CHudGauge() = default;
    virtual bool IsSecondKind() const { return false; }
};

class CHudGauge2 : public CHudGauge {
public:
    bool IsSecondKind() const override { return true; }
};

// The panel for a seat: the second kind for the "system" user.
bren::ref_object<CHudGauge> MakeGaugePanel(bool systemUser);

} // namespace thv
