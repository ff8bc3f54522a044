#pragma once
// Widget pieces that are no lists or text boxes: the slot panel (the ten slots of an equipment,
// five skill slots over five tune slots, with a spinning cursor), the frame skin whose top or
// bottom border is drawn at half thickness where two panels share it, the image widget with a
// colour-and-alpha fade that reports its end as event 200, and the picture stretched over the
// whole screen.
#include <cstdint>
#include <string>

#include "framework/gfx/gui_skin.h"
#include "framework/gfx/sprite.h"
#include "game/item/info_panel.h"
#include "game/item/item.h"
#include "game/ui/widgets/widget.h"

namespace thv {

class CEquipmentItem;

// The description under a slot panel: the page of the item in the current slot (a skill or magic
// item in a skill slot, a tune item in a tune slot); blank without an item.
class CItemInfoLine : public CInfoPanel {
public:
    enum Kind : std::uint8_t { SKILL_SLOT = 0, TUNE_SLOT = 1 };
    CItemInfoLine(void* owner, Kind kind) : CInfoPanel(ItemRef(), nullptr), owner_(owner), kind_(kind) {}
    void SetItem(const ItemRef& item);
    Kind GetKind() const { return kind_; }
    void* GetOwner() const { return owner_; }
    void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) override;

private:
    void* owner_;
    Kind kind_;
    InfoPanelRef page_;
};

// One slot's picture.
class CGuiSlotIcon {
public:
    enum : std::int32_t { LOCKED = 0, OPEN = 1, FILLED = 2 };

    CGuiSlotIcon();
    // Slot index 0-4 is skill slot i, 5-9 tune slot i - 5; an item's image is loaded only when the
    // item changes.
    void Show(const CEquipmentItem& equipment, std::int32_t index);
    // Open, no item, the lock image.
    void Reset();
    void SetAlpha(std::uint8_t alpha) { image.SetAlpha(alpha, -1); }
    void Draw(float x, float y);

    std::int32_t state = OPEN;
    ItemRef item;
    bren::CSprite2D image;

private:
    // Keeps the alpha the old image had; the image shown already is loaded again only when asked.
    void LoadImage(const std::string& name, bool again);
    std::string imageName_ = "?";
};

class CGuiSlotPanel : public CGuiWidget {
public:
    enum : std::int32_t {
        EVENT_CURSOR_UP = 500,
        EVENT_CURSOR_DOWN = 501,
        EVENT_CURSOR_LEFT = 502,
        EVENT_CURSOR_RIGHT = 503,
        EVENT_SLOT_CHANGED = 504,
    };
    static constexpr std::int32_t kWidth = 268;
    static constexpr std::int32_t kHeight = 64;

    CGuiSlotPanel(void* owner, std::int32_t x, std::int32_t y, const ItemRef& equipment);

    void SetEquipment(const ItemRef& equipment);
    const ItemRef& GetEquipment() const { return equipment_; }
    // Slot i (-1: the current slot); "null" without an equipment.
    ItemRef GetSlotItem(std::int32_t i) const;
    std::int32_t GetSlotState(std::int32_t i) const;
    // The line of the current slot's item (tune items in the tune line); null for an empty slot.
    CItemInfoLine* GetInfoLine();

    virtual void OnCursorEvent(std::int32_t id);
    virtual void OnSlotChanged() {}
    void Update() override;
    void DrawContent() override;
    void ApplyAlpha() override;

    std::int32_t currentSlot = 0;
    const CGuiSlotIcon& GetIcon(std::int32_t i) const { return icons_[i]; }
    CGuiSlotIcon& GetIcon(std::int32_t i) { return icons_[i]; }
    float GetCursorAngle() const { return cursorSpin_.Value(); }

private:
    const CEquipmentItem& Equipment() const;
    void Refresh();

    ItemRef equipment_;
    CGuiLoopRange<float> cursorSpin_;
    CGuiSlotIcon icons_[10];
    bren::CSprite2D reliefLeft_;
    bren::CSprite2D reliefRight_;
    bren::CSprite2D hole_;
    bren::CSprite2D cursor_;
    CItemInfoLine skillInfoLine_;
    CItemInfoLine tuneInfoLine_;
};

// A window frame whose top (half side 2) or bottom (3) border is drawn at half thickness.
class CGuiFrameSkin : public bren::CGuiSkinCorners {
public:
    CGuiFrameSkin(std::uint8_t halfSide, const std::string& skin);
    std::int32_t GetPieceHeight(std::uint8_t piece) const override;
    void Draw(bren::CGuiLayout& layout, const RECT* clip) override;

    std::uint8_t GetHalfSide() const { return halfSide_; }

private:
    bool IsHalved(std::uint8_t piece) const;
    std::uint8_t halfSide_;
};

class CGuiImage : public CGuiWidget {
public:
    enum : std::int32_t { EVENT_FADE_DONE = 200 };
    enum : std::uint8_t { FADING = 1, FADE_FINISHED = 2, FADE_DRAWN = 4 };

    CGuiImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& name);

    virtual bren::CSprite2D& GetSprite() { return sprite_; }
    // The colour on all corners and a fade of the widget's alpha; event 200 follows the first
    // drawing after the fade has ended.
    virtual void FadeColor(D3DCOLOR colour, std::uint8_t from, std::uint8_t to, std::int32_t frames);
    virtual void OnFadeDone() {}

    void SetAlpha(std::uint8_t alpha) override;
    void Update() override;
    void DrawContent() override;

    std::uint8_t GetFadeFlags() const { return fadeFlags_; }

protected:
    // The flag step every drawing pass takes; whether the sprite shows (alpha not 0).
    bool StepDrawFlags();

    bren::CSprite2D sprite_;
    std::uint8_t fadeFlags_ = 0;
};

// An image stretched over the whole device viewport (backgrounds of scenes and windows).
class CGuiPicture : public CGuiImage {
public:
    explicit CGuiPicture(const std::string& name);
    void DrawContent() override;
};

} // namespace thv
