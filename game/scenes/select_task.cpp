/*
 * Shows a row of icons that scrolls under a cursor, with a title, a description and a help line,
 * and turns the player's choice into a result for the derived scene. Layout has to come before
 * Begin, which places the arrows by the strip, starts the opening fade and allows drawing. Each
 * step updates the widgets and then runs the current state: UpdateList moves the cursor until
 * OnDecide stores chosen_ and fades to FinishState, which calls OnFinish and asks for removal.
 * scroll_ is the first visible item and cursor_ the place within the window.
 */
#include "game/scenes/select_task.h"

#include <algorithm>
#include <climits>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"

namespace thv {

// ---- CGuiBadgeImage ----

CGuiBadgeImage::CGuiBadgeImage(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                               const std::string& image, const std::string& badge)
    : CGuiImage(x, y, width, height, image),
      badge_(LoadWidgetImage(badge == "new" || badge == "clear" ? badge + ".tml" : std::string())), badgeName_(badge),
      hasBadge_((badge == "new" || badge == "clear") && badge_.texture.GetRecord() != nullptr)
{
    pulse_.Init(255, 128, 30, INT_MAX, true);
}

void CGuiBadgeImage::DrawContent()
{
    CGuiImage::DrawContent();
    if (!hasBadge_)
        return;
    pulse_.Step();
    // Scales the widget's own alpha by the pulse, so the badge fades along with the image. The
    // shift divides by 256: alpha 255 with pulse 128 gives 127.
    badge_.SetAlpha(static_cast<BYTE>((static_cast<std::uint32_t>(GetDrawAlpha()) * pulse_.Value()) >> 8), -1);
    const auto [w, h] = SpriteTextureSize(badge_);
    RECT outer{};
    GetRect(outer);
    badge_.Draw(static_cast<float>(outer.left), static_cast<float>(outer.top), static_cast<float>(w),
                static_cast<float>(h), nullptr, true);
}

// ---- CSelectTask ----

CSelectTask::CSelectTask(const std::string& emblemName)
    : emblem_(emblemName), help_(0, 0, 512, 32, std::string(), "large"), title_(0, 0, 256, 32, std::string(), "large"),
      description_(0, 0, 256, 32, std::string(), "large"), arrows_(0, 0, 496, GetDefaultWindowSkin()),
      strip_(0, 0, 512, 72, std::string(), "large")
{
    SetFlagsProvider(
        bren::ref_object<bren::CTask::FlagsProvider>(bren::make_result_delegate(this, &CSelectTask::Step)));
    // Without a state Step only updates the widgets, until Begin hands UpdateList to the fade.
    SetState(nullptr);
}

CSelectTask::~CSelectTask() = default;

void CSelectTask::Layout()
{
    title_.SetSize(256, 32);
    title_.SetPosition(title_.GetWidth() + 64, 72);
    title_.SetActive(true);
    Add(&title_);
    // The height is what remains between title and strip: 460 - 64 - 32 - 32 - 72 = 260 with the
    // constructor's sizes. The text then runs from 108 to 368, the strip from 372 to 444, and the
    // help line starts at 448.
    description_.SetSize(256, 460 - 64 - help_.GetHeight() - title_.GetHeight() - strip_.GetHeight());
    description_.SetPosition(title_.GetX(), title_.GetY() + title_.GetHeight() + 4);
    description_.centreX = false;
    description_.centreY = false;
    description_.SetActive(true);
    Add(&description_);
    strip_.SetPosition(bren::CenterOffset(640, strip_.GetWidth()), description_.GetY() + description_.GetHeight() + 4);
    strip_.SetActive(true);
    Add(&strip_);
    help_.SetPosition(bren::CenterOffset(640, help_.GetWidth()), 480 - help_.GetHeight());
    help_.SetActive(true);
    Add(&help_);
}

void CSelectTask::SetInfo(const std::string& title, const std::string& text)
{
    title_.SetText(title, "large");
    description_.SetText(bren::WrapText(text, 40, "\r\n"), "large");
}

void CSelectTask::Begin()
{
    FadeCover(255, 0, &CSelectTask::UpdateList);
    for (const auto& item : items_)
        item->SetAlpha(128);
    if (GetCurrentIndex() < static_cast<std::int32_t>(items_.size()))
        items_[static_cast<std::size_t>(GetCurrentIndex())]->SetAlpha(255);
    arrows_.SetSize(strip_.GetWidth() - 16, arrows_.GetHeight());
    arrows_.SetPosition(bren::CenterOffset(640, arrows_.GetWidth()),
                        strip_.GetY() + bren::CenterOffset(strip_.GetHeight(), arrows_.GetHeight()));
    arrows_.SetActive(true);
    begun_ = true;
}

DWORD CSelectTask::Step()
{
    input_.Poll(nullptr);
    emblem_.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
    cover_.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    for (const auto& item : items_)
        item->RaiseEvent(CGuiWidget::EVENT_UPDATE);
    const std::int32_t count = static_cast<std::int32_t>(items_.size());
    // A row that fits the window keeps scroll_ at 0, and both tests then fail, so neither arrow is
    // enabled.
    arrows_.SetArrowEnabled(true, scroll_ < count - kVisibleIcons);
    arrows_.SetArrowEnabled(false, scroll_ > 0);
    arrows_.RaiseEvent(CGuiWidget::EVENT_UPDATE);
    OnUpdate();
    const State state = GetState();
    return state ? (this->*state)() : bren::kTaskStop;
}

bool CSelectTask::Update()
{
    if (!begun_)
        return false;
    return DrawVirtualScreen([this] {
        // The 3D preview of a derived scene tests depth: the buffer starts each frame cleared.
        bren::CD3D8::GetInstance().Clear(0, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0, 0, nullptr);
        DrawScene();
    });
}

void CSelectTask::DrawScene()
{
    emblem_.RaiseEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
    OnDraw();
    BroadcastEvent(CGuiWidget::EVENT_DRAW);
    const std::int32_t count = static_cast<std::int32_t>(items_.size());
    const std::int32_t gap = (strip_.GetWidth() - 72) / kVisibleIcons - kIconSize;
    // The 6 counts the gaps between seven icons and does not follow kVisibleIcons. A shorter row
    // starts at the same x, as the width is that of a full row.
    std::int32_t x = bren::CenterOffset(640, 6 * gap + kVisibleIcons * kIconSize);
    const std::int32_t y = strip_.GetY() + bren::CenterOffset(strip_.GetHeight(), kIconSize);
    for (std::int32_t i = 0; i < kVisibleIcons && scroll_ + i < count; ++i) {
        CGuiWidget& icon = *items_[static_cast<std::size_t>(scroll_ + i)];
        icon.SetPosition(x, y);
        icon.RaiseEvent(CGuiWidget::EVENT_DRAW);
        x += kIconSize + gap;
    }
    if (count > kVisibleIcons)
        arrows_.RaiseEvent(CGuiWidget::EVENT_DRAW);
    // Drawn last so the fade covers every widget of the scene.
    cover_.RaiseEvent(CGuiWidget::EVENT_DRAW);
    bren::FlushSprites();
}

DWORD CSelectTask::UpdateList()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    const std::int32_t count = static_cast<std::int32_t>(items_.size());
    // A move takes precedence: a decide or cancel in the same bits is not looked at. Bit 0x4 goes
    // back and wins over 0x8, which goes forward.
    if (bits & 0xC) {
        const std::int32_t d = (bits & 0x4) ? -1 : 1;
        const std::int32_t oldIndex = GetCurrentIndex();
        const std::int32_t oldScroll = scroll_;
        cursor_ += d;
        if (count <= kVisibleIcons) {
            scroll_ = 0;
            cursor_ = std::clamp(cursor_, 0, std::max(count - 1, 0));
        } else {
            // Past an edge the cursor stays on the edge column and the window shifts by one
            // instead. At the end of the row the clamp undoes that shift, so the index is
            // unchanged and no sound plays.
            if (cursor_ < 0) {
                cursor_ = 0;
                --scroll_;
            } else if (cursor_ >= kVisibleIcons) {
                cursor_ = kVisibleIcons - 1;
                ++scroll_;
            }
            cursor_ = std::clamp(cursor_, 0, kVisibleIcons - 1);
            scroll_ = std::clamp(scroll_, 0, count - kVisibleIcons);
        }
        if (GetCurrentIndex() != oldIndex && count > 0) {
            PlaySe(kSeCursor);
            CGuiImage* before = dynamic_cast<CGuiImage*>(items_[static_cast<std::size_t>(oldIndex)].get());
            CGuiImage* after = dynamic_cast<CGuiImage*>(items_[static_cast<std::size_t>(GetCurrentIndex())].get());
            // The fade starts from the alpha drawn now, so a quick second move does not make the
            // icon jump.
            if (before)
                before->FadeColor(0xFFFFFFFFu, before->GetDrawAlpha(), 128, 4);
            if (after)
                after->FadeColor(0xFFFFFFFFu, after->GetDrawAlpha(), 255, 4);
            OnCursorMoved();
            CollectUnusedTextures();
            if (scroll_ != oldScroll)
                arrows_.RaiseEvent(scroll_ < oldScroll ? CGuiPageArrows::EVENT_PREVIOUS : CGuiPageArrows::EVENT_NEXT);
        }
    } else if (bits & 0x30) {
        // An empty row has nothing to decide: a refusal sound; cancel still leaves.
        if (count == 0 && !(bits & 0x20))
            PlaySe(kSeRefused);
        else
            OnDecide(count == 0 ? 0x20u : bits);
    }
    OnListInput();
    return bren::kTaskStop;
}

void CSelectTask::OnDecide(std::uint32_t bits)
{
    // Accept wins when both bits are set. The caller passes only 0x20 for an empty row, so chosen_
    // never gets an index without an item.
    if (bits & 0x10) {
        PlaySe(kSeAccept);
        chosen_ = GetCurrentIndex();
    } else if (bits & 0x20) {
        PlaySe(kSeBack);
        chosen_ = -1;
    }
    FadeCover(0, 255, &CSelectTask::FinishState);
}

// While this is the state UpdateList does not run, so the row ignores the cursor keys.
DWORD CSelectTask::SubInputState()
{
    UpdateSubInput();
    return bren::kTaskStop;
}

DWORD CSelectTask::FinishState()
{
    // The hook runs before the removal is asked for, while the task is still in the list.
    OnFinish();
    return bren::kTaskRemove | bren::kTaskStop;
}

} // namespace thv
