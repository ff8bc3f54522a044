/*
 * Provides image widgets: a ten-slot equipment panel with a turning cursor, a frame skin that can
 * draw one side at half height, and fading pictures. The panel reads its equipment again on each
 * update and passes it to its icons, which reload an image when what they show changes; cursor
 * events move the current slot, which the item queries and info line follow. An image's fade
 * advances through flags set in turn by updating and drawing, so the done event waits until the
 * final alpha has had a draw. The full-screen picture shares that fade.
 */
#include "game/ui/widgets/gui_images.h"

#include "framework/core/exception.h"
#include "framework/scene/maths.h"
#include "game/item/equipment_item.h"
#include "game/item/item_tables.h"
#include "game/ui/widgets/screen_objects.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

namespace {

constexpr float kTwoPi = 6.2831855f;

void DrawAtOwnSize(bren::CSprite2D& sprite, float x, float y)
{
    const auto [w, h] = SpriteTextureSize(sprite);
    sprite.Draw(x, y, static_cast<float>(w), static_cast<float>(h), nullptr, true);
}

// The image of an item in a slot: tune slots show the tune's icon, skill slots the skill's or
// else the magic's.
std::string SlotImageName(const CItem& item, bool tuneSlot)
{
    // The slot decides, not the item: in a tune slot an item without a tune record gives an empty
    // name, and its skill or magic icon is not tried.
    if (tuneSlot)
        return item.AsTuneItem() ? item.AsTuneItem()->icon : std::string();
    if (const CSkillRecord* skill = item.AsSkillItem())
        return skill->icon;
    if (const CMagicRecord* magic = item.AsMagicItem())
        return magic->icon;
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------

CGuiSlotIcon::CGuiSlotIcon() : image(1, 0)
{
    Reset();
}

void CGuiSlotIcon::LoadImage(const std::string& name, bool again)
{
    if (!again && name == imageName_)
        return;
    // The new image arrives with its own vertex alpha, so the old level is read from the top byte
    // of the first vertex's colour (0x80FFFFFF gives 0x80) and put back; an icon swapped during a
    // fade would otherwise jump.
    const BYTE alpha = static_cast<BYTE>(image.vertices[0].diffuse >> 24);
    image = LoadWidgetImage(name);
    image.SetAlpha(alpha, -1);
    imageName_ = name;
}

void CGuiSlotIcon::Reset()
{
    state = OPEN;
    item.release();
    LoadImage("lock.tml", false);
}

void CGuiSlotIcon::Show(const CEquipmentItem& equipment, std::int32_t index)
{
    const std::size_t slot = static_cast<std::size_t>(index);
    state = equipment.GetSlotState(slot);
    if (state == FILLED) {
        const ItemRef& now = equipment.SlotAt(slot);
        // The panel calls this on each update, so an unchanged item leaves early and its image is
        // not loaded again.
        if (now.pointer() == item.pointer())
            return;
        item = now;
        // Slots 5 to 9, the lower row, take tune icons. The reload is forced, so a new item
        // replaces the image even under the same icon name.
        LoadImage(now ? SlotImageName(*now, index >= 5) : std::string(), true);
        return;
    }
    // Forgetting the item matters: if the same one were put back later, the pointer test above
    // would otherwise match and leave the lock or empty image in place.
    item.release();
    LoadImage(state == LOCKED ? "lock.tml" : std::string(), false);
}

void CGuiSlotIcon::Draw(float x, float y)
{
    // An open slot has no image.
    if (SpriteTextureSize(image).first > 0)
        DrawAtOwnSize(image, x, y);
}

// ---------------------------------------------------------------------------------------------

CGuiSlotPanel::CGuiSlotPanel(void* owner, std::int32_t x, std::int32_t y, const ItemRef& equipment)
    : CGuiWidget(x, y, kWidth, kHeight), reliefLeft_(LoadWidgetImage("relief00.tml")),
      reliefRight_(LoadWidgetImage("relief01.tml")), hole_(LoadWidgetImage("hole.tml")),
      cursor_(bren::CSprite2D::Load("cur.tml", 0, 3, 0, static_cast<D3DPOOL>(1), 1)),
      skillInfoLine_(owner, CItemInfoLine::SKILL_SLOT), tuneInfoLine_(owner, CItemInfoLine::TUNE_SLOT)
{
    cursorSpin_.Init(0.0f, kTwoPi, 45, INT_MAX, false);
    for (std::int32_t id = EVENT_CURSOR_UP; id <= EVENT_CURSOR_RIGHT; ++id)
        AddHandler(id, MakeHandler(this, &CGuiSlotPanel::OnCursorEvent, id));
    AddHandler(EVENT_SLOT_CHANGED, MakeHandler(this, &CGuiSlotPanel::OnSlotChanged));
    SetEquipment(equipment);
}

const CEquipmentItem& CGuiSlotPanel::Equipment() const
{
    const auto* equipment = dynamic_cast<const CEquipmentItem*>(&*equipment_);
    if (!equipment)
        throw bren::Common::CNullPointerException("null");
    return *equipment;
}

void CGuiSlotPanel::SetEquipment(const ItemRef& equipment)
{
    equipment_ = equipment;
    Refresh();
}

// Unlike Equipment(), accepts a missing item or one of another kind and puts all ten icons back to
// their reset look.
void CGuiSlotPanel::Refresh()
{
    const auto* equipment = equipment_ ? dynamic_cast<const CEquipmentItem*>(equipment_.pointer()) : nullptr;
    for (std::int32_t i = 0; i < 10; ++i) {
        if (equipment)
            icons_[i].Show(*equipment, i);
        else
            icons_[i].Reset();
    }
}

ItemRef CGuiSlotPanel::GetSlotItem(std::int32_t i) const
{
    // A negative index means the current slot: with currentSlot at 7, -1 asks for slot 7.
    return Equipment().SlotAt(static_cast<std::size_t>(i < 0 ? currentSlot : i));
}

std::int32_t CGuiSlotPanel::GetSlotState(std::int32_t i) const
{
    return Equipment().GetSlotState(static_cast<std::size_t>(i < 0 ? currentSlot : i));
}

void CItemInfoLine::SetItem(const ItemRef& item)
{
    if (item == item_)
        return;
    item_ = item;
    // Dropped before building, so an empty item or one without pages draws nothing instead of the
    // previous item's text. Of several pages the first is kept.
    page_.release();
    if (!item_.empty()) {
        std::vector<InfoPanelRef> pages = BuildItemInfoText(item_, player_);
        if (!pages.empty())
            page_ = pages.front();
    }
}

void CItemInfoLine::Draw(std::int32_t x, std::int32_t y, std::uint8_t alpha)
{
    if (!page_.empty())
        page_->Draw(x, y, alpha);
}

CItemInfoLine* CGuiSlotPanel::GetInfoLine()
{
    if (!equipment_)
        return nullptr;
    const ItemRef item = GetSlotItem(-1);
    if (!item)
        return nullptr;
    CItemInfoLine& line = item->AsTuneItem() ? tuneInfoLine_ : skillInfoLine_;
    line.SetItem(item);
    return &line;
}

void CGuiSlotPanel::OnCursorEvent(std::int32_t id)
{
    const std::int32_t before = currentSlot;
    // Slots are numbered row by row, five to a row, and moves stop at the edges. From slot 7
    // (column 2) up gives 2 and left gives 6; from slot 5 (column 0) left stays at 5.
    const std::int32_t column = currentSlot % 5;
    switch (id) {
    case EVENT_CURSOR_UP:
        if (currentSlot >= 5)
            currentSlot -= 5;
        break;
    case EVENT_CURSOR_DOWN:
        if (currentSlot < 5)
            currentSlot += 5;
        break;
    case EVENT_CURSOR_LEFT:
        if (column > 0)
            --currentSlot;
        break;
    case EVENT_CURSOR_RIGHT:
        if (column < 4)
            ++currentSlot;
        break;
    default:
        break;
    }
    // A move stopped at an edge raises nothing, so handlers run for real changes alone.
    if (currentSlot != before)
        RaiseEvent(EVENT_SLOT_CHANGED);
}

void CGuiSlotPanel::Update()
{
    CGuiWidget::Update();
    // Shown again every frame, so that changes to the equipment appear at once.
    Refresh();
    cursorSpin_.Step();
}

void CGuiSlotPanel::DrawContent()
{
    CGuiWidget::Draw();
    bren::GuiPair at;
    GetPosition(at);
    const float x = static_cast<float>(at.first), y = static_cast<float>(at.second);
    DrawAtOwnSize(reliefLeft_, x, y);
    DrawAtOwnSize(reliefRight_, x + 204.0f, y);
    for (std::int32_t r = 0; r < 2; ++r)
        for (std::int32_t c = 0; c < 5; ++c) {
            // Cells are 32 apart and start 54 from the left: slot 7 is row 1, column 2, so it
            // lands at x + 118, y + 32.
            const float sx = x + 54.0f + 32.0f * static_cast<float>(c), sy = y + 32.0f * static_cast<float>(r);
            DrawAtOwnSize(hole_, sx, sy);
            icons_[5 * r + c].Draw(sx, sy);
        }
    if (!IsActive())
        return;
    const std::int32_t r = currentSlot / 5, c = currentSlot % 5;
    D3DXMATRIX turn;
    bren::MatrixRotationZ(&turn, cursorSpin_.Value());
    const auto [w, h] = SpriteTextureSize(cursor_);
    // The position is the middle of the cell, 54 + 16 = 70 across and 16 down: for slot 7 that is
    // x + 134, y + 48.
    cursor_.DrawTransformed(x + 70.0f + 32.0f * static_cast<float>(c), y + 16.0f + 32.0f * static_cast<float>(r), 32.0f,
                            32.0f, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), turn, true);
}

void CGuiSlotPanel::ApplyAlpha()
{
    CGuiWidget::ApplyAlpha();
    const std::uint8_t alpha = GetDrawAlpha();
    reliefLeft_.SetAlpha(alpha, -1);
    reliefRight_.SetAlpha(alpha, -1);
    hole_.SetAlpha(alpha, -1);
    // The cursor fades through a grey level; its own alpha stays as loaded.
    cursor_.SetRgb(0x010101u * alpha, -1);
    for (CGuiSlotIcon& icon : icons_)
        icon.SetAlpha(alpha);
}

// ---------------------------------------------------------------------------------------------

CGuiFrameSkin::CGuiFrameSkin(std::uint8_t halfSide, const std::string& skin)
    : CGuiSkinCorners(skin, 0, 0, 0, 0), halfSide_(halfSide)
{
}

// The halved side takes its two corners with it, so the three pieces stay level. A halfSide_ other
// than the upper or lower side halves nothing.
bool CGuiFrameSkin::IsHalved(std::uint8_t piece) const
{
    if (halfSide_ == bren::GUI_FRAME_U)
        return piece == bren::GUI_FRAME_U || piece == bren::GUI_FRAME_LU || piece == bren::GUI_FRAME_RU;
    if (halfSide_ == bren::GUI_FRAME_D)
        return piece == bren::GUI_FRAME_D || piece == bren::GUI_FRAME_LD || piece == bren::GUI_FRAME_RD;
    return false;
}

std::int32_t CGuiFrameSkin::GetPieceHeight(std::uint8_t piece) const
{
    const std::int32_t h = CGuiSkinCorners::GetPieceHeight(piece);
    // The mask applies to the halving test alone. Odd heights round down: 15 gives 7.
    return IsHalved(piece & 7) ? h >> 1 : h;
}

void CGuiFrameSkin::Draw(bren::CGuiLayout& layout, const RECT* clip)
{
    using namespace bren;
    const float x = static_cast<float>(layout.GetX()), y = static_cast<float>(layout.GetY());
    const float w = static_cast<float>(layout.GetWidth()), h = static_cast<float>(layout.GetHeight());
    auto width = [this](std::uint8_t p) { return static_cast<float>(GetPieceWidth(p)); };
    // Calls the base class by name, because this class's own GetPieceHeight already halves;
    // through it, full would be a half and half a quarter.
    auto full = [this](std::uint8_t p) { return static_cast<float>(CGuiSkinCorners::GetPieceHeight(p)); };
    auto half = [this](std::uint8_t p) { return static_cast<float>(CGuiSkinCorners::GetPieceHeight(p) >> 1); };
    // Each piece at (left, top) of size (pw, ph); halved pieces show the half of their image that
    // faces the rectangle.
    auto draw = [&](std::uint8_t p, float left, float top, float pw, float ph) {
        CSprite2D sprite = GetSprite(p);
        const float imageW = width(p), imageH = full(p);
        if (!IsHalved(p)) {
            sprite.Draw(left, top, pw, ph, clip, true);
            return;
        }
        // Upper pieces show the lower half of their image, lower pieces the upper half. With an
        // image 15 high the half is 7, so an upper piece reads from row 8 to the end.
        const float srcY = p == GUI_FRAME_U || p == GUI_FRAME_LU || p == GUI_FRAME_RU ? imageH - half(p) : 0.0f;
        sprite.DrawStretched(left, top, pw, ph, 0.0f, srcY, imageW, half(p), clip, false, false, true);
    };
    // Heights as drawn: the halved pieces at half their image height.
    auto drawn = [&](std::uint8_t p) { return IsHalved(p) ? half(p) : full(p); };
    // The layout's rectangle is the inside of the frame and the pieces lie around it: with x at
    // 100 and a left piece 8 wide, that piece starts at 92.
    draw(GUI_FRAME_L, x - width(GUI_FRAME_L), y, width(GUI_FRAME_L), h);
    draw(GUI_FRAME_R, x + w, y, width(GUI_FRAME_R), h);
    draw(GUI_FRAME_U, x, y - drawn(GUI_FRAME_U), w, drawn(GUI_FRAME_U));
    draw(GUI_FRAME_D, x, y + h, w, drawn(GUI_FRAME_D));
    draw(GUI_FRAME_LU, x - width(GUI_FRAME_LU), y - drawn(GUI_FRAME_LU), width(GUI_FRAME_LU), drawn(GUI_FRAME_LU));
    draw(GUI_FRAME_LD, x - width(GUI_FRAME_LD), y + h, width(GUI_FRAME_LD), drawn(GUI_FRAME_LD));
    draw(GUI_FRAME_RU, x + w, y - drawn(GUI_FRAME_RU), width(GUI_FRAME_RU), drawn(GUI_FRAME_RU));
    draw(GUI_FRAME_RD, x + w, y + h, width(GUI_FRAME_RD), drawn(GUI_FRAME_RD));
}

// ---------------------------------------------------------------------------------------------

CGuiImage::CGuiImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& name)
    : CGuiWidget(0, 0, 0, 0), sprite_(bren::CSprite2D::Load(name, 1, 1, 0, static_cast<D3DPOOL>(1), 1))
{
    // Active with its state alpha already at the target: no state fade-in.
    RaiseEvent(EVENT_ACTIVATED);
    RaiseEvent(EVENT_FINISH_FADE);
    SetPosition(x, y);
    SetSize(width, height);
    AddHandler(EVENT_FADE_DONE, MakeHandler(this, &CGuiImage::OnFadeDone));
}

void CGuiImage::FadeColor(D3DCOLOR colour, std::uint8_t from, std::uint8_t to, std::int32_t frames)
{
    // The colour is set first because it carries an alpha of its own, which the fade's level then
    // replaces.
    sprite_.SetColor(colour, -1);
    StartFade(from, to, frames);
    sprite_.SetAlpha(GetDrawAlpha(), -1);
    // Assigned, not added, so an earlier fade that had finished but was not yet announced raises
    // no event.
    fadeFlags_ = FADING;
}

void CGuiImage::SetAlpha(std::uint8_t alpha)
{
    CGuiWidget::SetAlpha(alpha);
    sprite_.SetAlpha(alpha, -1);
}

void CGuiImage::Update()
{
    // A handler may start a new fade from this event: the flag is cleared afterwards with a mask,
    // so the FADING bit set by FadeColor survives.
    if (fadeFlags_ & FADE_DRAWN) {
        RaiseEvent(EVENT_FADE_DONE);
        fadeFlags_ &= static_cast<std::uint8_t>(~FADE_DRAWN);
    }
    if (fadeFlags_ & FADING) {
        // The alpha reaches the sprite before the done test, so the final level is in place when
        // FADE_FINISHED is set and the next draw shows it.
        sprite_.SetAlpha(GetDrawAlpha(), -1);
        if (IsFadeDone())
            fadeFlags_ = static_cast<std::uint8_t>((fadeFlags_ & ~FADING) | FADE_FINISHED);
    }
    CGuiWidget::Update();
}

bool CGuiImage::StepDrawFlags()
{
    // Advances even when the image is fully transparent, so a fade to 0 still raises
    // EVENT_FADE_DONE at the next update; the result tells whether there is anything to draw.
    if (fadeFlags_ & FADE_FINISHED)
        fadeFlags_ = static_cast<std::uint8_t>((fadeFlags_ & ~FADE_FINISHED) | FADE_DRAWN);
    return (sprite_.vertices[0].diffuse >> 24) != 0;
}

void CGuiImage::DrawContent()
{
    if (!StepDrawFlags())
        return;
    RECT outer{};
    GetRect(outer);
    sprite_.Draw(static_cast<float>(outer.left), static_cast<float>(outer.top),
                 static_cast<float>(outer.right - outer.left), static_cast<float>(outer.bottom - outer.top), nullptr,
                 true);
}

// The rectangle can stay empty because drawing takes its place and size from the device viewport.
CGuiPicture::CGuiPicture(const std::string& name) : CGuiImage(0, 0, 0, 0, name) {}

void CGuiPicture::DrawContent()
{
    if (!StepDrawFlags())
        return;
    const D3DVIEWPORT8 viewport = GetDeviceViewport();
    // Real pixels: the picture covers the device viewport whatever the virtual screen's scale.
    bren::CScreenScaleScope real(1.0f, 1.0f, 0.0f, 0.0f);
    sprite_.Draw(static_cast<float>(viewport.X), static_cast<float>(viewport.Y), static_cast<float>(viewport.Width),
                 static_cast<float>(viewport.Height), nullptr, true);
}

} // namespace thv
