#pragma once
// The concrete widgets most screens are made of: labels, the sliding ticker, buttons, the item
// gain label, selectors, page arrows with the shared index stepper, the pulsing highlight bar and
// the front-end screens' emblem.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/sprite.h"
#include "game/ui/widgets/widget.h"

namespace thv {

class CItem;
class CSplinePath;

// Size of a sprite's texture; (0, 0) without one.
std::pair<std::int32_t, std::int32_t> SpriteTextureSize(const bren::CSprite2D& sprite);
// The named font, else the large font (a text sprite refuses a font that is not registered).
bren::CGlyphCache* WidgetFont(const std::string& name);
// A widget image by file name (the loader reports a missing file).
bren::CSprite2D LoadWidgetImage(const std::string& name);

// The pulsing bar over the active button, selector, list row and text box.
class CGuiHighlight {
public:
    void Init(std::uint32_t value)
    {
        colour = value & 0xFFFFFFu;
        pulse = 64;
    }
    std::uint8_t GetAlpha(std::uint8_t alpha) const
    {
        return static_cast<std::uint8_t>(((pulse & 0x7Fu) * static_cast<std::uint32_t>(alpha)) >> 8);
    }
    // Once a frame while the owner is active: the level runs 64 up to 96 and back.
    void Pulse();
    void Draw(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t alpha,
              const RECT* clip) const;
    void DrawRect(const RECT& rect, std::uint8_t alpha, const RECT* clip) const;
    void DrawOver(const CGuiWidget& widget, const RECT* clip) const;
    std::uint8_t Level() const { return pulse & 0x7F; }

    std::uint32_t colour = 0xFF;
    std::uint8_t pulse = 64;
};

class CGuiLabel : public CGuiPanel {
public:
    CGuiLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& text,
              const std::string& font = "large", const std::string& skin = GetDefaultWindowSkin());
    void DrawContent() override;
    void ApplyAlpha() override;
    // An unknown font name keeps the font in place.
    virtual void SetText(const std::string& text, const std::string& font = "large");

    bren::CTextSprite& GetTextSprite() { return text_; }
    const std::string& GetText() const { return text_.GetText(); }

    std::int32_t lineSpacing = -1;
    bool centreX = true;
    bool centreY = true;

protected:
    bren::CTextSprite text_;
};

// A label whose text, when wider than the label, slides sideways in an endless loop.
class CGuiTickerLabel : public CGuiLabel {
public:
    using CGuiLabel::CGuiLabel;
    void Update() override;
    void DrawContent() override;
    void SetText(const std::string& text, const std::string& font = "large") override;

    std::int32_t GetPause() const { return pause_; }
    float GetOffset() const { return offset_; }
    // Text width plus the gap of two spacing metrics before the text comes round again.
    std::int32_t CycleLength() const;

private:
    std::int32_t pause_ = 90;
    float offset_ = 0.0f;
};

class CGuiButton : public CGuiLabel {
public:
    enum : std::int32_t { EVENT_PRESSED = 50 };
    CGuiButton(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& text,
               const std::string& font = "large", const std::string& skin = GetDefaultWindowSkin());
    void Update() override;
    void DrawContent() override;
    virtual void OnPressed() {}

    const CGuiHighlight& GetHighlight() const { return highlight_; }

private:
    CGuiHighlight highlight_;
};

// An item with its icon (result windows).
class CGuiGainLabel : public CGuiLabel {
public:
    CGuiGainLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  const std::string& font = "large", const std::string& skin = GetDefaultWindowSkin());
    // The text is the format (else the "_gain" text) with the item's name for its "%s".
    void SetGain(const bren::ref_object<CItem>& item, const std::optional<std::string>& format = std::nullopt);
    void DrawContent() override;
    void ApplyAlpha() override;

    const bren::CSprite2D& GetIcon() const { return icon_; }

private:
    bren::ref_object<CItem> item_;
    bren::CSprite2D icon_;
};

class CGuiSelector : public CGuiLabel {
public:
    enum : std::int32_t { EVENT_FORWARD = 100, EVENT_BACK = 101, EVENT_CHANGED = 102 };
    // The label's text is the caption; empty for none.
    CGuiSelector(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& caption,
                 const std::string& font = "large", const std::string& skin = GetDefaultWindowSkin());
    // Appends the pieces of text split at "/" (quotes ' and " keep a "/" inside).
    void SetChoices(const std::string& text);
    void ClearChoices();
    void SetIndex(std::int32_t i);
    // 0x4 left steps back, else 0x8 right steps forward; whether the index changed.
    bool HandleKeys(std::uint32_t bits);
    void SetAlpha(std::uint8_t alpha) override;
    void Update() override;
    void DrawContent() override;
    void ApplyAlpha() override;
    virtual void Step(bool forward);
    virtual void OnChanged() {}

    const std::vector<std::string>& GetChoices() const { return choices_; }
    const CGuiLoopRange<std::int32_t>& GetWobble() const { return wobble_; }

    std::int32_t index = 0;
    bool wrap = false;

private:
    bren::CSprite2D arrows_[2];
    CGuiLoopRange<std::int32_t> wobble_;
    CGuiHighlight highlight_;
    std::vector<std::string> choices_;
};

// Previous/next arrows of a paged list.
class CGuiPageArrows : public CGuiWidget {
public:
    enum : std::int32_t { EVENT_NEXT = 100, EVENT_PREVIOUS = 101 };
    // Images name + "_PR" and name + "_NX"; the height is that of the previous arrow.
    CGuiPageArrows(std::int32_t x, std::int32_t y, std::int32_t width, const std::string& name);
    void Update() override;
    void DrawContent() override;
    void ApplyAlpha() override;
    virtual void Bounce(bool next);
    void SetArrowEnabled(bool next, bool enabled) { enabled_[next ? 1 : 0] = enabled; }
    bool IsArrowEnabled(bool next) const { return enabled_[next ? 1 : 0]; }
    const CGuiRange<std::int32_t>& GetBounce(bool next) const { return bounce_[next ? 1 : 0]; }
    const bren::CSprite2D& GetArrow(bool next) const { return arrows_[next ? 1 : 0]; }

private:
    bren::CSprite2D arrows_[2];
    CGuiRange<std::int32_t> bounce_[2];
    CGuiLoopRange<std::int32_t> pulse_;
    bool enabled_[2] = {true, true};
};

// SetActive with on, then a fade to 255 (on) or 0 (off) over 5 frames.
void SetActiveFaded(CGuiWidget& widget, bool on);
// Moves index by step within count (wrapping or clamped), bounces the arrows when it changed and
// keeps their state; whether the index changed.
bool StepIndex(CGuiPageArrows& arrows, std::int32_t& index, std::int32_t count, std::int32_t step, bool wrap);

// The decorative title of the front-end screens: a background window wandering along a closed
// path, the emblem sliding in from one of four presets, and the title image.
class CGuiEmblem : public CGuiWidget {
public:
    explicit CGuiEmblem(const std::string& name);
    ~CGuiEmblem() override;
    void Update() override;
    void DrawContent() override;

    float GetEmblemX() const { return emblemX_; }
    float GetEmblemY() const { return emblemY_; }
    float GetEmblemTargetX() const { return emblemTargetX_; }
    float GetEmblemTargetY() const { return emblemTargetY_; }
    const CSplinePath& GetPath() const { return *path_; }
    float GetPathTime() const { return pathTime_.Value(); }
    const bren::CSprite2D& GetSprite(int i) const { return i == 0 ? background_ : i == 1 ? emblem_ : title_; }

    // The preset the next emblem takes (0..3); tests start a run from 0.
    static std::int32_t& PresetCounter();

private:
    bren::CSprite2D background_;
    bren::CSprite2D emblem_;
    bren::CSprite2D title_;
    float emblemX_ = 0, emblemTargetX_ = 0, emblemY_ = 0, emblemTargetY_ = 0;
    bren::ref_object<CSplinePath> path_;
    CGuiLoopRange<float> pathTime_;
};

} // namespace thv
