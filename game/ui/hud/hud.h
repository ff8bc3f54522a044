#pragma once
// The head-up display of one player: the HP crystal and the equipment gauges, the number panels
// and the target plate, notices, the script timer, the message window, the two talk portraits,
// the script's screen objects, the damage numbers, the bulletin-board ticker and the one window
// that is current. It steps them once a frame, draws them in a fixed order at fixed places of
// the 640 x 480 screen, slides the gauges out and back on request, and keeps the current window
// until it reports itself finished or another one is opened.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/script/handle_object.h"
#include "game/player/seat_display.h"
#include "game/ui/hud/hud_bbs_ticker.h"
#include "game/ui/hud/hud_part.h"
#include "game/ui/widgets/screen_objects.h"
#include "game/ui/widgets/widget.h"
#include "game/ui/windows/modal_window.h"

namespace thv {

class CPlayerBase;
class CMessageWindow;
class CTalkPortrait;
class CHudCrystal;
class CHudEquipGauge;
class CHudChargeGauge;
class CHudNumberPanels;
class CHudTargetPlate;
class CNoticeQueue;
class CHudTimer;
class CDamageNumberLayer;

class CHud : public CHudPart, public CSeatDisplay {
public:
    // How far the gauges slide out, in pixels, and over how many frames.
    static constexpr std::int32_t kGaugeHiddenOffset = -128;
    static constexpr std::int32_t kGaugeSlideFrames = 10;

    explicit CHud(CPlayerBase* owner = nullptr);
    ~CHud() override;

    void Update() override;
    // The message window, screen objects, notices, current window and ticker only (the map is
    // suspended).
    virtual void UpdatePaused();
    // x is not used; y moves the four gauges only.
    void Draw(int x, int y) override;

    // Makes the window the current one (the old one is dropped at once) and answers its handle.
    bren::HandleEntry OpenWindow(const WindowRef& window);
    const WindowRef& GetCurrentWindow() const { return window_; }
    // Slides the gauges in or out over 10 frames from where they are, or puts them there at once.
    void ShowGauges(bool show, bool animate);
    std::int32_t GetGaugeOffset() const { return gaugeSlide_.current; }
    // Whether notices are held this frame: the current hero's character holds an object.
    bool AreNoticesHeld() const;

    CHudBbsTicker& GetTicker() { return ticker_; }
    CScreenObjectList& GetSpriteMonitor() { return sprites_; }
    CTalkPortrait& GetLeftPortrait();
    CTalkPortrait& GetRightPortrait();
    // The portrait of a side string's first character: 'l' left, anything else right.
    CTalkPortrait& GetPortrait(char side) { return side == 'l' ? GetLeftPortrait() : GetRightPortrait(); }
    // Clears depth and draws the right, then the left portrait, when either is shown (the
    // player's view calls it before the display).
    void DrawPortraits();
    CMessageWindow& GetMessageWindow();
    CHudCrystal& GetCrystal();
    CHudEquipGauge& GetWeaponGauge();
    CHudEquipGauge& GetRingGauge();
    CHudChargeGauge& GetChargeGauge();
    CHudNumberPanels& GetNumberPanels();
    CHudTargetPlate& GetTargetPlate();
    CNoticeQueue& GetNotices();
    CHudTimer& GetTimer();
    CDamageNumberLayer& GetDamageNumbers();

    // The display operations of the world and the player, passed to the parts.
    bool AddNotice(const std::string& text, std::int32_t sound, std::int32_t flags) override;
    void ClearNotices(std::int32_t mask) override;
    void ShowCombo(std::int32_t hits, std::int32_t damage) override;
    void QueueGain(std::int32_t first, std::int32_t second) override;
    void ResetNumberPanels() override;
    void AddDamageNumber(std::int32_t value, const D3DXVECTOR3& position, std::int32_t colour) override;
    void ClearDamageNumbers() override;
    void SetTarget(const std::string& name, std::uint8_t level, float hp) override;
    void ResetTargetPlate() override;
    void FlashCrystal() override;

private:
    struct Parts;
    // The parts, portraits and message window are made on first use, so that seats made where no
    // textures or fonts are loaded (tools, tests) never load them.
    Parts& GetParts();
    void UpdateWindow();

    CPlayerBase* owner_;
    CGuiRange<std::int32_t> gaugeSlide_;
    std::unique_ptr<Parts> parts_;
    CScreenObjectList sprites_;
    CHudBbsTicker ticker_;
    WindowRef window_;
};

} // namespace thv
