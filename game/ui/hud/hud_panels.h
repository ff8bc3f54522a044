#pragma once
// The results of fighting on the right side of the screen: sliding rows of silver digits with a
// label glyph (the current combo's hits and damage, the experience and ability points of a fallen
// enemy) and the plate with the name, level and HP of the character last struck.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/sprite.h"
#include "game/ui/hud/hud_part.h"
#include "game/ui/hud/hud_shapes.h"
#include "game/ui/widgets/widget.h"

namespace thv {

class CHudNumberPanels;

// One sliding row: its label glyph (kind 11 to 14, which also fixes the row) and five digits.
class CHudNumberPanel : public CHudPart {
public:
    enum class Phase { None, Entering, Holding, Leaving };

    CHudNumberPanel(CHudNumberPanels* owner, std::int32_t kind);

    // The value capped at 99999; the panel enters after `delay` frames, or stays 60 more.
    void Show(std::int32_t value, std::int32_t delay);
    void Update() override;
    void Draw(int x, int y) override;
    void Reset() override;

    Phase GetPhase() const { return phase_; }
    float GetSlide() const { return slide_.current; }
    // The label glyph, then the five digit glyphs (-1 blank).
    const std::int32_t (&GetGlyphs() const)[6] { return glyphs_; }

private:
    CHudNumberPanels* owner_;
    std::int32_t kind_;
    std::int32_t rowY_;
    std::int32_t glyphs_[6];
    Phase phase_ = Phase::None;
    CGuiRange<float> slide_;
    std::int32_t counter_ = 0;
};

// The combo rows: hit count (kind 11) and damage (kind 12).
class CHudNumberPair : public CHudPart {
public:
    CHudNumberPair(CHudNumberPanels* owner, std::int32_t firstKind, std::int32_t secondKind);
    void Update() override;
    void Draw(int x, int y) override;
    void Reset() override;

    CHudNumberPanel first;
    CHudNumberPanel second;
};

// Gains wait their turn: only the front pair (kinds 13 and 14) runs and shows.
class CHudGainQueue : public CHudPart {
public:
    void Update() override;
    void Draw(int x, int y) override;
    void Reset() override;

    std::deque<bren::ref_object<CHudNumberPair>> pairs;
};

class CHudNumberPanels : public CHudPart {
public:
    CHudNumberPanels();

    // Nothing when hits is 0 or less; else the hit row at once and the damage row 10 frames later.
    void ShowCombo(std::int32_t hits, std::int32_t damage);
    // A new pair behind those waiting: first at once, second 10 frames later.
    void QueueGain(std::int32_t first, std::int32_t second);

    void Update() override;
    void Draw(int x, int y) override;
    void Reset() override;

    bren::CSprite2D& GetDigits() { return digits_; }
    CHudNumberPair& GetPair() { return *pair_; }
    CHudGainQueue& GetGains() { return *gains_; }

private:
    bren::ref_object<CHudNumberPair> pair_;
    bren::ref_object<CHudGainQueue> gains_;
    bren::CSprite2D digits_;
};

// The lower-right plate of the character last struck; it stays 30 frames after each hit.
class CHudTargetPlate : public CHudPart {
public:
    CHudTargetPlate();

    // level 255 shows "??"; hp is the fraction 0 to 1.
    void SetTarget(const std::string& name, std::uint8_t level, float hp);
    void Update() override;
    void Draw(int x, int y) override;
    void Reset() override;

    // Empty when no font was registered when the plate was built.
    std::string GetText() const { return text_ ? text_->GetText() : std::string(); }
    float GetSlide() const { return slide_.current; }
    std::int32_t GetSlideStep() const { return slide_.step; }
    CHudFillBar& GetBar() { return bar_; }

private:
    bren::CSprite2D plate_;
    std::optional<bren::CTextSprite> text_;
    bren::CTextureHandle barTexture_;
    CHudFillBar bar_;
    CGuiRange<float> slide_;
    std::uint8_t showCounter_ = 0;
};

// The registered "large" font of the HUD's texts, or null when there is none.
bren::CGlyphCache* HudTextFont();

} // namespace thv
