#pragma once
// Item info panels: each panel is one page of text about an item (or a hero), drawn with one text
// sprite of the "large" font at a position and fade level the caller chooses. This header holds
// the base, the layout metrics and the drawing routines every page shares, and the builder that
// gives an item its pages.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/gfx/glyph_cache.h"
#include "game/item/item.h"

namespace thv {

class CPlayerBase;
class CParamBlock;

class CInfoPanel {
public:
    CInfoPanel(const ItemRef& item, CPlayerBase* player) : player_(player), item_(item) {}
    CInfoPanel(const CInfoPanel&) = delete;
    CInfoPanel& operator=(const CInfoPanel&) = delete;
    virtual ~CInfoPanel() = default;

    // The page with its top-left corner at (x, y) in virtual-screen pixels; alpha is the fade
    // level of every text. The blank page draws nothing.
    virtual void Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha) { (void)x, (void)y, (void)alpha; }

    const ItemRef& GetItem() const { return item_; }
    CPlayerBase* GetPlayer() const { return player_; }

protected:
    // The item; "null" for a panel that needs one and has none.
    CItem& Item() const;

    CPlayerBase* player_;
    ItemRef item_;
};

using InfoPanelRef = bren::ref_object<CInfoPanel>;

// The item's pages: one blank page for an empty handle; one for normal, important, skill, magic
// and tune items; details, comparison, refining and jobs for equipment; two for a mob core;
// three for a registered combo; none for money and unknown kinds.
std::vector<InfoPanelRef> BuildItemInfoText(const ItemRef& item, CPlayerBase* player);

// Layout: rows 12 pixels apart, a page 460 wide in four columns of 115.
constexpr std::int32_t TextRowY(std::int32_t n) { return n * 12; }
constexpr std::int32_t TextColumnX(std::uint32_t n) { return static_cast<std::int32_t>((n * 460u) >> 2); }
constexpr std::int32_t ColumnXOf(std::uint32_t i, std::uint32_t n) { return static_cast<std::int32_t>(i * 460u / n); }

// 18 '-', shown for a missing name.
const std::string& GetDashLine();

// Panel colours (ARGB; only the low 24 bits reach the sprite).
inline constexpr std::uint32_t kPanelWhite = 0xffffffffu;
inline constexpr std::uint32_t kPanelRed = 0xffff4040u;
inline constexpr std::uint32_t kPanelGold = 0xffffc040u;
inline constexpr std::uint32_t kPanelBlue = 0xff80c0ffu;
inline constexpr std::uint32_t kPanelGreen = 0xff80ff80u;
inline constexpr std::uint32_t kPanelPink = 0xffff8080u;
inline constexpr std::uint32_t kPanelLime = 0xffc0ff40u;

// The one sprite a panel draws its texts with; nothing is drawn while the "large" font is not
// registered (a headless run without fonts).
class CPanelText {
public:
    explicit CPanelText(std::uint8_t alpha);
    bren::CTextSprite* Sprite() { return sprite_.empty() ? nullptr : sprite_.get(0); }
    void SetText(const std::string& text);
    void SetColour(std::uint32_t argb);
    // The current text and colour at (x, y); the colour stays.
    void Draw(std::int32_t x, std::int32_t y);
    // Text in a colour, then back to white.
    void DrawText(std::int32_t x, std::int32_t y, const std::string& text, std::uint32_t argb = kPanelWhite);
    std::uint8_t GetAlpha() const { return alpha_; }

private:
    bren::ref_object<bren::CTextSprite> sprite_;
    std::uint8_t alpha_;
};

// Sets the text (value right-aligned to width with the suffix; clamped to +-limit when limit >= 0)
// and the colour of a signed value.
void FormatSignedValue(CPanelText& text, std::int32_t width, const std::string& suffix, std::int32_t value,
                       bool isSigned, bool highlightNonzero, std::int32_t limit);
// The same on a bare sprite.
void FormatSignedValue(bren::CTextSprite& sprite, std::int32_t width, const std::string& suffix, std::int32_t value,
                       bool isSigned, bool highlightNonzero, std::int32_t limit);
// The text and colour FormatSignedValue gives.
std::pair<std::string, std::uint32_t> SignedValueText(std::int32_t width, const std::string& suffix,
                                                      std::int32_t value, bool isSigned, bool highlightNonzero,
                                                      std::int32_t limit);

// Group 0 stats, 1 elements, 2 resistances, 3 mob types: six {text, stat flag} entries.
struct AttributeEntry {
    std::string text;
    std::uint32_t flag;
};
std::vector<AttributeEntry> GetAttributeGroup(std::int32_t group);
// 100 for the four groups, -1 for any other.
std::int32_t AttributeGroupLimit(std::int32_t group);

// Labels at (x, y) and the item's six values of the group beside them; with a compared item the
// differences. "null" for an empty item.
void DrawItemAttributeGroup(CPanelText& text, const ItemRef& item, std::int32_t group, const ItemRef& compared,
                            std::int32_t x, std::int32_t y);
void DrawItemAttributeGroup(CPanelText& text, const ItemRef& item, std::int32_t group, std::int32_t x,
                            std::int32_t y);
// A character's six values of the group (totals, with their bonus beside them).
void DrawParamAttributeGroup(CPanelText& text, std::int32_t x, std::int32_t y, std::int32_t group,
                             const std::string& suffix, CParamBlock& block);
// The name in its colour, stats and the kind's attribute group of an equipment item (differences
// against the compared item when there is one). "null" for an empty item.
void DrawEquipmentHeader(CPanelText& text, std::int32_t x, std::int32_t y, const std::string& name,
                         std::uint32_t colour, const ItemRef& item, const ItemRef& compared);

// printf of a format of our own (never one from data).
std::string FormatPanel(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace thv
