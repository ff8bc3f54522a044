/*
 * Steps and draws the common screen widgets. Update moves the animation counters on, and
 * DrawContent turns them into positions and alpha values. Input arrives as events: constructors
 * tie event ids to member functions, so a press or a choice step runs through RaiseEvent to a
 * virtual method. Sprites carry their own alpha, which is why ApplyAlpha and the drawing code copy
 * the widget's draw alpha into them. StepIndex links an index owned by the caller to the page
 * arrows that show it.
 */
#include "game/ui/widgets/widgets.h"

#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/texture_cache.h"
#include "game/app/game_data.h"
#include "game/item/item.h"
#include "game/online/spline_path.h"

namespace thv {

namespace {

// Widget images and text lie in the skin's layer.
constexpr int kWidgetMode = 1;
constexpr int kWidgetBatch = 0;


// The line height must be the one later given to Draw, or text centred by this size lands off
// centre.
SIZE Measure(const bren::CTextSprite& text, std::int32_t lineHeight = -1)
{
    SIZE size{0, 0};
    text.GetTextSize(size, lineHeight);
    return size;
}

// The font's spacing metric: one character cell.
std::int32_t Spacing(const bren::CTextSprite& text)
{
    bren::CGlyphCache* font = text.GetFont();
    return bren::IsFontRegistered(font) ? static_cast<std::int32_t>(font->GetCharWidth()) : 0;
}

std::int32_t LineHeight(const bren::CTextSprite& text)
{
    bren::CGlyphCache* font = text.GetFont();
    return bren::IsFontRegistered(font) ? static_cast<std::int32_t>(font->GetCharHeight()) : 0;
}

void DrawImage(bren::CSprite2D& sprite, float x, float y, const RECT* clip)
{
    const auto [w, h] = SpriteTextureSize(sprite);
    sprite.Draw(x, y, static_cast<float>(w), static_cast<float>(h), clip, true);
}

} // namespace

std::pair<std::int32_t, std::int32_t> SpriteTextureSize(const bren::CSprite2D& sprite)
{
    if (const bren::CTextureRecord* record = sprite.texture.GetRecord())
        return {record->width, record->height};
    D3DSURFACE_DESC desc{};
    if (FAILED(sprite.texture.GetLevelDesc(0, &desc)))
        return {0, 0};
    return {static_cast<std::int32_t>(desc.Width), static_cast<std::int32_t>(desc.Height)};
}

bren::CGlyphCache* WidgetFont(const std::string& name)
{
    bren::CGlyphCache* font = bren::FindFont(name);
    if (!bren::IsFontRegistered(font))
        font = GetLargeFont();
    return font;
}

bren::CSprite2D LoadWidgetImage(const std::string& name)
{
    // Pool 1 is D3DPOOL_MANAGED, whose textures Direct3D restores by itself after a device reset.
    return bren::CSprite2D::Load(name, 0, kWidgetMode, kWidgetBatch, static_cast<D3DPOOL>(1), 1);
}

// ---------------------------------------------------------------------------------------------

void CGuiHighlight::Pulse()
{
    // Bit 7 holds the direction and the low seven bits the level. Rising from 64, the 32nd call
    // reaches 96 and stores 0xE0, which is 96 with the falling bit set; 32 more calls bring it
    // down to 64, stored without the bit, so a full swing takes 64 calls.
    if ((pulse & 0x80) == 0) {
        const std::uint8_t level = static_cast<std::uint8_t>(pulse + 1);
        pulse = level >= 96 ? 0xE0 : level;
    } else {
        const std::uint8_t level = static_cast<std::uint8_t>((pulse & 0x7F) - 1);
        pulse = level > 64 ? static_cast<std::uint8_t>(level | 0x80) : 64;
    }
}

void CGuiHighlight::Draw(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint8_t alpha,
                         const RECT* clip) const
{
    bren::CSprite2D bar(kWidgetMode, kWidgetBatch);
    // At a widget alpha of 255 the bar's alpha swings between 63 and 95. The OR needs a clear top
    // byte in colour, which Init ensures by masking.
    bar.SetColor(colour | (static_cast<D3DCOLOR>(GetAlpha(alpha)) << 24), -1);
    bar.Draw(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height), clip,
             true);
}

void CGuiHighlight::DrawRect(const RECT& r, std::uint8_t alpha, const RECT* clip) const
{
    Draw(r.left, r.top, r.right - r.left, r.bottom - r.top, alpha, clip);
}

void CGuiHighlight::DrawOver(const CGuiWidget& widget, const RECT* clip) const
{
    RECT inner{};
    widget.GetContentRect(inner);
    DrawRect(inner, widget.GetDrawAlpha(), clip);
}

// ---------------------------------------------------------------------------------------------

CGuiLabel::CGuiLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& text,
                     const std::string& font, const std::string& skin)
    : CGuiPanel(x, y, width, height, skin), text_(WidgetFont(font), text, kWidgetBatch)
{
}

void CGuiLabel::SetText(const std::string& text, const std::string& font)
{
    text_.SetFont(bren::FindFont(font));
    text_.SetText(text);
    // The first vertex's diffuse, alpha included, serves as the colour of the whole text and is
    // set again after the change.
    text_.SetColor(text_.vertices[0].diffuse, -1);
}

void CGuiLabel::DrawContent()
{
    CGuiWidget::Draw();
    if (text_.GetText().empty())
        return;
    const SIZE size = Measure(text_, lineSpacing);
    RECT inner{};
    GetContentRect(inner);
    const std::int32_t w = inner.right - inner.left, h = inner.bottom - inner.top;
    const std::int32_t x = inner.left + (centreX ? bren::CenterOffset(w, size.cx) : 0);
    const std::int32_t y = inner.top + (centreY ? bren::CenterOffset(h, size.cy) : 0);
    text_.Draw(static_cast<float>(x), static_cast<float>(y), lineSpacing, GetActiveClipRect(), true);
}

void CGuiLabel::ApplyAlpha()
{
    CGuiWidget::ApplyAlpha();
    text_.SetAlpha(GetDrawAlpha(), -1);
}

// ---------------------------------------------------------------------------------------------

std::int32_t CGuiTickerLabel::CycleLength() const { return Measure(text_).cx + 2 * Spacing(text_); }

void CGuiTickerLabel::Update()
{
    CGuiWidget::Update();
    // The text rests for the pause and then moves one pixel a call. The pause is not renewed when
    // the offset wraps, so the text slides on without a stop until SetText.
    if (pause_ > 0) {
        --pause_;
        return;
    }
    offset_ += 1.0f;
    const float cycle = static_cast<float>(CycleLength());
    // With a 200 pixel text and a spacing of 10 the cycle is 220: at offset 220 it drops to 0,
    // which puts the first copy exactly where the second one was, so no jump shows.
    if (cycle <= offset_)
        offset_ -= cycle;
}

void CGuiTickerLabel::SetText(const std::string& text, const std::string& font)
{
    CGuiLabel::SetText(text, font);
    // A new text rests at the left edge for 90 updates, even if the old one was halfway through
    // its cycle.
    pause_ = 90;
    offset_ = 0.0f;
}

void CGuiTickerLabel::DrawContent()
{
    CGuiWidget::Draw();
    if (text_.GetText().empty())
        return;
    RECT inner{}, outer{};
    GetContentRect(inner);
    GetRect(outer);
    // Sideways the clip is the content rect, so sliding text vanishes at the inner edges; up and
    // down it is the whole widget, matching y, which is centred in the outer rect.
    const RECT clip{inner.left, outer.top, inner.right, outer.bottom};
    const std::int32_t y = outer.top + bren::CenterOffset(outer.bottom - outer.top, LineHeight(text_));
    const std::int32_t textWidth = Measure(text_).cx;
    if (textWidth < inner.right - inner.left) {
        text_.Draw(static_cast<float>(inner.left), static_cast<float>(y), -1, &clip, true);
        return;
    }
    const float x = static_cast<float>(inner.left) - offset_;
    text_.Draw(x, static_cast<float>(y), -1, &clip, true);
    text_.Draw(x + static_cast<float>(textWidth + 2 * Spacing(text_)), static_cast<float>(y), -1, &clip, true);
}

// ---------------------------------------------------------------------------------------------

CGuiButton::CGuiButton(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::string& text, const std::string& font, const std::string& skin)
    : CGuiLabel(x, y, width, height, text, font, skin)
{
    highlight_.Init(255);
    // The member pointer names a virtual method, so a subclass's OnPressed override is the one
    // that runs on EVENT_PRESSED.
    AddHandler(EVENT_PRESSED, MakeHandler(this, &CGuiButton::OnPressed));
}

void CGuiButton::Update()
{
    CGuiWidget::Update();
    if (IsActive())
        highlight_.Pulse();
}

void CGuiButton::DrawContent()
{
    CGuiWidget::Draw();
    if (IsActive())
        highlight_.DrawOver(*this, nullptr);
    if (text_.GetText().empty())
        return;
    const SIZE size = Measure(text_);
    RECT inner{};
    GetContentRect(inner);
    const std::int32_t x = inner.left + bren::CenterOffset(inner.right - inner.left, size.cx);
    const std::int32_t y = inner.top + bren::CenterOffset(inner.bottom - inner.top, size.cy);
    text_.Draw(static_cast<float>(x), static_cast<float>(y), -1, nullptr, true);
}

// ---------------------------------------------------------------------------------------------

CGuiGainLabel::CGuiGainLabel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                             const std::string& font, const std::string& skin)
    : CGuiLabel(x, y, width, height, std::string(), font, skin), icon_(kWidgetMode, kWidgetBatch)
{
}

// A null item clears the text and makes DrawContent skip the icon left over from the last item. A
// format that is present but empty is still used; only an absent one falls back to "_gain".
void CGuiGainLabel::SetGain(const bren::ref_object<CItem>& item, const std::optional<std::string>& format)
{
    item_ = item;
    if (!item_) {
        SetText(std::string(), "large");
        return;
    }
    const std::string name = item_->GetName();
    SetText(FillTextFormat(format ? *format : LookupText("_gain"), name), "large");
    icon_ = LoadWidgetImage(item_->GetIconName());
    // The new sprite has not been through ApplyAlpha, so it takes the current alpha here;
    // otherwise it would miss a fade that is already over.
    icon_.SetAlpha(GetDrawAlpha(), -1);
}

void CGuiGainLabel::DrawContent()
{
    CGuiWidget::Draw();
    if (!item_)
        return;
    RECT inner{};
    GetContentRect(inner);
    const SIZE size = Measure(text_);
    const std::int32_t w = inner.right - inner.left, h = inner.bottom - inner.top;
    // Icon and text are centred as one block: 3 pixels, the 12 pixel icon, 3 more pixels, then the
    // text at 18. A 60 pixel text thus takes 78.
    const std::int32_t left = inner.left + bren::CenterOffset(w, size.cx + 18);
    text_.Draw(static_cast<float>(left + 18), static_cast<float>(inner.top + bren::CenterOffset(h, size.cy)), -1,
               &inner, true);
    icon_.DrawPart(static_cast<float>(left + 3), static_cast<float>(inner.top + bren::CenterOffset(h, 12)), 12.0f, 12.0f,
                   0.0f, 0.0f, &inner, true);
}

void CGuiGainLabel::ApplyAlpha()
{
    CGuiLabel::ApplyAlpha();
    icon_.SetAlpha(GetDrawAlpha(), -1);
}

// ---------------------------------------------------------------------------------------------

CGuiSelector::CGuiSelector(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                           const std::string& caption, const std::string& font, const std::string& skin)
    : CGuiLabel(x, y, width, height, caption, font, skin),
      arrows_{bren::CSprite2D(kWidgetMode, kWidgetBatch), bren::CSprite2D(kWidgetMode, kWidgetBatch)}
{
    if (!skin.empty()) {
        arrows_[0] = LoadWidgetImage(skin + "_AL.tml");
        arrows_[1] = LoadWidgetImage(skin + "_AR.tml");
    }
    wobble_.Init(-2, 2, 10, INT_MAX, true);
    highlight_.Init(255);
    AddHandler(EVENT_FORWARD, MakeHandler(this, &CGuiSelector::Step, true));
    AddHandler(EVENT_BACK, MakeHandler(this, &CGuiSelector::Step, false));
    AddHandler(EVENT_CHANGED, MakeHandler(this, &CGuiSelector::OnChanged));
}

void CGuiSelector::SetChoices(const std::string& text)
{
    bren::TokenizeString(text, choices_, {"/"}, {"'", "\""}, false);
}

void CGuiSelector::ClearChoices()
{
    // SetChoices only appends, so replacing the choices needs this call first. The index goes back
    // to 0 so that it cannot point past a shorter list.
    index = 0;
    choices_.clear();
}

void CGuiSelector::SetIndex(std::int32_t i)
{
    const std::int32_t count = static_cast<std::int32_t>(choices_.size());
    if (count < 2)
        return;
    // Clamps even when wrap is set, and raises no EVENT_CHANGED: of five choices, 9 gives 4 and -3
    // gives 0.
    index = i < 0 ? 0 : std::min(i, count - 1);
}

bool CGuiSelector::HandleKeys(std::uint32_t bits)
{
    // The comparison relies on RaiseEvent running Step before it returns. If both bits are set,
    // back wins.
    const std::int32_t before = index;
    if (bits & 0x4)
        RaiseEvent(EVENT_BACK);
    else if (bits & 0x8)
        RaiseEvent(EVENT_FORWARD);
    return index != before;
}

void CGuiSelector::Step(bool forward)
{
    const std::int32_t count = static_cast<std::int32_t>(choices_.size());
    if (count < 2)
        return;
    const std::int32_t before = index;
    // With three choices and index 2, a forward step gives 0 with wrap; without it the index stays
    // 2 and no EVENT_CHANGED is raised.
    std::int32_t i = index + (forward ? 1 : -1);
    if (i < 0)
        i = wrap ? count - 1 : 0;
    else if (i >= count)
        i = wrap ? 0 : count - 1;
    index = i;
    if (index != before)
        RaiseEvent(EVENT_CHANGED);
}

void CGuiSelector::SetAlpha(std::uint8_t alpha)
{
    CGuiWidget::SetAlpha(alpha);
    arrows_[0].SetAlpha(GetDrawAlpha(), -1);
    arrows_[1].SetAlpha(GetDrawAlpha(), -1);
}

// The arrows need nothing here, since DrawContent works out their alpha from GetDrawAlpha each
// time it draws them.
void CGuiSelector::ApplyAlpha() { CGuiLabel::ApplyAlpha(); }

void CGuiSelector::Update()
{
    CGuiWidget::Update();
    if (IsActive()) {
        wobble_.Step();
        highlight_.Pulse();
    }
}

void CGuiSelector::DrawContent()
{
    CGuiWidget::Draw();
    RECT inner{};
    GetContentRect(inner);
    const std::int32_t innerW = inner.right - inner.left, innerH = inner.bottom - inner.top;
    std::int32_t areaX = inner.left, areaW = innerW;
    if (IsActive())
        highlight_.DrawOver(*this, nullptr);
    const RECT* clip = GetActiveClipRect();
    const SIZE caption = Measure(text_);
    const std::int32_t y = inner.top + bren::CenterOffset(innerH, caption.cy);
    if (!text_.GetText().empty()) {
        // A caption takes the left half and the choice the rest, which gets the odd pixel: 101
        // splits into 50 and 51. Without a caption the choice has the full width.
        const std::int32_t half = innerW >> 1;
        areaX = inner.left + half;
        areaW = innerW - half;
        text_.Draw(static_cast<float>(inner.left + bren::CenterOffset(half, caption.cx)), static_cast<float>(y), -1,
                   clip, true);
    }
    const std::int32_t count = static_cast<std::int32_t>(choices_.size());
    // Needs index to be below the number of choices, a rule for whoever sets the public field
    // directly. With no choices the word "empty" is shown.
    bren::CTextSprite choice(text_.GetFont(), count > 0 ? choices_[std::size_t(index)] : std::string("empty"),
                             kWidgetBatch);
    // The caption's colour carries its alpha, so the choice fades along with it.
    choice.SetColor(text_.vertices[0].diffuse, -1);
    choice.Draw(static_cast<float>(areaX + bren::CenterOffset(areaW, Measure(choice).cx)), static_cast<float>(y), -1,
                clip, true);
    if (count < 2)
        return;
    const auto [leftW, leftH] = SpriteTextureSize(arrows_[0]);
    const auto rightW = SpriteTextureSize(arrows_[1]).first;
    const std::int32_t arrowY = inner.top + bren::CenterOffset(innerH, leftH);
    const std::int32_t offset = IsActive() ? wobble_.Value() : 0;
    const std::uint8_t drawAlpha = GetDrawAlpha();
    const bool leftOn = wrap || index > 0;
    const bool rightOn = wrap || index < count - 1;
    // At a draw alpha of 255 a usable arrow gets 254 and one with nowhere to go gets 127.
    auto alphaOf = [drawAlpha](bool on) {
        return static_cast<BYTE>(on ? (drawAlpha * 255u) >> 8 : drawAlpha >> 1);
    };
    arrows_[0].SetAlpha(alphaOf(leftOn), -1);
    // The offset is added on the left and subtracted on the right, so the arrows move in mirror
    // image, while one with nowhere to go stands still. Both take their y from the left image's
    // height.
    DrawImage(arrows_[0], static_cast<float>(areaX + (leftOn ? offset : 0)), static_cast<float>(arrowY), clip);
    arrows_[1].SetAlpha(alphaOf(rightOn), -1);
    DrawImage(arrows_[1], static_cast<float>(inner.left + innerW - rightW - (rightOn ? offset : 0)),
              static_cast<float>(arrowY), clip);
    (void)leftW;
}

// ---------------------------------------------------------------------------------------------

CGuiPageArrows::CGuiPageArrows(std::int32_t x, std::int32_t y, std::int32_t width, const std::string& name)
    : CGuiWidget(x, y, width, 0),
      arrows_{LoadWidgetImage(name + "_PR.tml"), LoadWidgetImage(name + "_NX.tml")}
{
    SetHeight(SpriteTextureSize(arrows_[0]).second);
    bounce_[0].Init(0, 0, 5, 0);
    bounce_[1].Init(0, 0, 5, 0);
    pulse_.Init(64, 256, 30, INT_MAX, true);
    AddHandler(EVENT_NEXT, MakeHandler(this, &CGuiPageArrows::Bounce, true));
    AddHandler(EVENT_PREVIOUS, MakeHandler(this, &CGuiPageArrows::Bounce, false));
}

void CGuiPageArrows::Bounce(bool next)
{
    // Starting over from zero lets a new step restart a bounce that is still running. The next
    // arrow heads 4 pixels right, the previous one 4 pixels left.
    CGuiRange<std::int32_t>& b = bounce_[next ? 1 : 0];
    b.start = 0;
    b.target = next ? 4 : -4;
    b.count = 5;
    b.step = 0;
    b.current = 0;
}

void CGuiPageArrows::Update()
{
    CGuiWidget::Update();
    // A bounce that has run its steps is replaced by a fresh range, so its last offset does not
    // stay on the arrow.
    for (CGuiRange<std::int32_t>& b : bounce_) {
        if (b.step < b.count)
            b.Step();
        else
            b = CGuiRange<std::int32_t>{0, 0, 0, 0, 5};
    }
    pulse_.Step();
}

void CGuiPageArrows::DrawContent()
{
    CGuiWidget::Draw();
    const std::uint8_t drawAlpha = GetDrawAlpha();
    if (drawAlpha == 0)
        return;
    // The pulse runs between 64 and 256, and 256 leaves the draw alpha whole: at 255 an enabled
    // arrow swings from 63 to 255, while a disabled one stays at 127.
    auto alphaOf = [&](int i) {
        return static_cast<BYTE>(enabled_[i] ? ((static_cast<std::uint32_t>(pulse_.Value()) * drawAlpha) >> 8) & 0xFF
                                             : (drawAlpha >> 1) & 0x7F);
    };
    RECT outer{};
    GetRect(outer);
    arrows_[0].SetAlpha(alphaOf(0), -1);
    DrawImage(arrows_[0], static_cast<float>(outer.left + bounce_[0].current), static_cast<float>(outer.top), nullptr);
    arrows_[1].SetAlpha(alphaOf(1), -1);
    const std::int32_t nextW = SpriteTextureSize(arrows_[1]).first;
    DrawImage(arrows_[1], static_cast<float>(outer.right - nextW + bounce_[1].current), static_cast<float>(outer.top),
              nullptr);
}

void CGuiPageArrows::ApplyAlpha()
{
    CGuiWidget::ApplyAlpha();
    arrows_[0].SetAlpha(GetDrawAlpha(), -1);
    arrows_[1].SetAlpha(GetDrawAlpha(), -1);
}

void SetActiveFaded(CGuiWidget& widget, bool on)
{
    widget.SetActive(on);
    widget.FadeTo(on ? 255 : 0, 5);
}

// A step of 0 leaves an index within range as it is and only brings the arrows' fade and enabled
// state up to date, which suits a list whose count has changed.
bool StepIndex(CGuiPageArrows& arrows, std::int32_t& index, std::int32_t count, std::int32_t step, bool wrap)
{
    const std::int32_t old = index;
    if (wrap) {
        index += step;
        if (index < 0)
            index = count - 1;
        else if (index >= count)
            index = 0;
    } else if (count < 1) {
        // std::clamp needs a lower bound no higher than its upper one, and a count of 0 would give
        // it 0 and -1.
        index = 0;
    } else {
        index = std::clamp(index + step, 0, count - 1);
    }
    const bool changed = index != old;
    if (changed)
        arrows.RaiseEvent(step == 1 ? CGuiPageArrows::EVENT_NEXT : CGuiPageArrows::EVENT_PREVIOUS);
    if (count < 2) {
        SetActiveFaded(arrows, false);
        return changed;
    }
    SetActiveFaded(arrows, true);
    if (wrap) {
        arrows.SetArrowEnabled(true, true);
        arrows.SetArrowEnabled(false, true);
    } else {
        arrows.SetArrowEnabled(true, index != count - 1);
        arrows.SetArrowEnabled(false, index != 0);
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------

namespace {

struct EmblemPreset {
    float startX, targetX, startY, targetY;
};
// Each preset moves along one axis only, and its start puts the 1024 pixel image wholly off the
// 640 by 480 screen: in order, past the left, the top, the right and the bottom edge.
constexpr EmblemPreset kEmblemPresets[4] = {
    {-1024.0f, -458.0f, -512.0f, -512.0f},
    {64.0f, 64.0f, -1024.0f, -512.0f},
    {768.0f, 64.0f, 0.0f, 0.0f},
    {-448.0f, -448.0f, 512.0f, 0.0f},
};

} // namespace

std::int32_t& CGuiEmblem::PresetCounter()
{
    static std::int32_t counter = 0;
    return counter;
}

CGuiEmblem::CGuiEmblem(const std::string& name)
    : CGuiWidget(0, 0, 0, 0), background_(LoadWidgetImage(name + "_bg.tml")),
      emblem_(LoadWidgetImage(name + "_emblem.tml")), title_(LoadWidgetImage(name + "_str.tml")),
      path_(new CSplinePath())
{
    bren::CMersenneTwister& random = bren::GetRandom();
    for (int i = 0; i < 15; ++i) {
        const float y = random.RangeFloat(20.0f, 236.0f);
        const float x = random.RangeFloat(20.0f, 236.0f);
        path_->AddPoint(D3DXVECTOR3(x, y, 0.0f));
    }
    path_->Build(true);
    // The path is closed, so going from 1 back to 0 after 9000 steps meets the same point and
    // shows no jump.
    pathTime_.Init(0.0f, 1.0f, 9000, INT_MAX, false);
    std::int32_t& counter = PresetCounter();
    // The mask maps whatever value a caller has put in the counter onto the four presets.
    const EmblemPreset& p = kEmblemPresets[counter & 3];
    emblemX_ = p.startX;
    emblemTargetX_ = p.targetX;
    emblemY_ = p.startY;
    emblemTargetY_ = p.targetY;
    counter = (counter + 1) & 3;
}

// Defined here because releasing path_ needs the full CSplinePath, which the header only declares.
CGuiEmblem::~CGuiEmblem() = default;

void CGuiEmblem::Update()
{
    pathTime_.Step();
    // Covers 30 percent of the remaining way each call, so the emblem slows down as it nears its
    // target: the first preset's x goes from -1024 to about -854 and then -735.
    emblemX_ += (emblemTargetX_ - emblemX_) * 0.3f;
    emblemY_ += (emblemTargetY_ - emblemY_) * 0.3f;
}

void CGuiEmblem::DrawContent()
{
    const D3DXVECTOR3 p = path_->Evaluate(pathTime_.Value());
    background_.DrawStretched(0.0f, 0.0f, 640.0f, 480.0f, p.x, p.y, 256.0f, 256.0f, nullptr, false, false, true);
    emblem_.Draw(emblemX_, emblemY_, 1024.0f, 1024.0f, nullptr, true);
    DrawImage(title_, 64.0f, 4.0f, nullptr);
}

} // namespace thv
