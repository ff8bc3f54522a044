#include "game/ui/rgcombo/combo_save_window.h"

#include <algorithm>

#include "framework/core/text.h"
#include "framework/core/utility.h"
#include "framework/gfx/d3d8_device.h"
#include "game/app/game_data.h"
#include "game/item/combo_item.h"
#include "game/player/hero.h"
#include "game/player/player.h"

namespace thv {

namespace {

constexpr std::int32_t kBoxWidth = 512;
constexpr std::int32_t kBoxHeight = 64;
constexpr std::int32_t kButtonWidth = 256;
constexpr std::int32_t kButtonHeight = 32;
constexpr std::int32_t kGap = 4;
constexpr std::int32_t kNameColumns = 18;
constexpr std::int32_t kCommentColumns = 74;

CComboItem* AsCombo(const ItemRef& item)
{
    return item.empty() ? nullptr : dynamic_cast<CComboItem*>(const_cast<CItem*>(item.get()));
}

HWND DeviceWindow()
{
    bren::CD3D8& device = bren::CD3D8::GetInstance();
    return device.builder ? device.GetDeviceWindow() : nullptr;
}

} // namespace

CComboSaveWindow::CComboSaveWindow(CPlayerBase& player, const ItemRef& item)
    : CScriptWindow(player), item_(item), backdrop_("")
{
    const std::string skin = GetDefaultWindowSkin();
    backdrop_.FadeColor(0xFF000000u, 0, 128, 4);
    bren::ref_object<CGuiTickerLabel> title = MakeHelpTicker(LookupText("inf_rgc"));
    detailBox_ = MakeDescriptionBox();
    pageArrows_ = MakePageArrows();
    const CComboItem* combo = AsCombo(item_);
    nameBox_.reset(new CGuiTextBox(DeviceWindow(), 0, 0, kBoxWidth, kBoxHeight, LookupText("rgc_name"), "large", skin));
    nameBox_->GetEditWindow().SetMaxLength(kNameLimit);
    nameBox_->Layout(1, kNameColumns, 6, 12);
    commentBox_.reset(
        new CGuiTextBox(DeviceWindow(), 0, 0, kBoxWidth, kBoxHeight, LookupText("rgc_comment"), "large", skin));
    commentBox_->GetEditWindow().SetMaxLength(kCommentLimit);
    commentBox_->Layout(1, kCommentColumns, 6, 12);
    if (combo) {
        nameBox_->GetEditWindow().SetText(combo->GetComboRecord().GetDisplayName());
        commentBox_->GetEditWindow().SetText(combo->GetComboRecord().GetDisplayComment());
    }
    save_.reset(new CGuiButton(0, 0, kButtonWidth, kButtonHeight, LookupText("rgc_save"), "large", skin));
    delete_.reset(new CGuiButton(0, 0, kButtonWidth, kButtonHeight, LookupText("rgc_delete"), "large", skin));

    // The four stacked with their gaps, centred between the title and the page arrows.
    const std::int32_t stackHeight = 2 * (kBoxHeight + kGap) + 2 * (kButtonHeight + kGap);
    const std::int32_t room = 472 - title->GetHeight() - pageArrows_->GetHeight() - detailBox_->GetHeight();
    std::int32_t y = title->GetY() + title->GetHeight() + kGap + bren::CenterOffset(room, stackHeight);
    for (CGuiWidget* w : {static_cast<CGuiWidget*>(nameBox_.get()), static_cast<CGuiWidget*>(commentBox_.get()),
                          static_cast<CGuiWidget*>(save_.get()), static_cast<CGuiWidget*>(delete_.get())}) {
        w->SetPosition(bren::CenterOffset(640, w->GetWidth()), y);
        y += w->GetHeight() + kGap;
    }
    nameBox_->SetInputDevice(&GetInput());
    commentBox_->SetInputDevice(&GetInput());
    title->SetActive(true);
    detailBox_->SetActive(true);
    nameBox_->SetActive(true);
    focus_.AddHandle(nameBox_);
    focus_.AddHandle(commentBox_);
    focus_.AddHandle(save_);
    focus_.AddHandle(delete_);
    AddHandle(title);
    AddHandle(detailBox_);
    AddHandle(pageArrows_);
    for (const auto& widget : focus_.GetWidgets())
        AddHandle(widget);
    pages_ = BuildItemInfoText(item_, &player);
    CDescriptionPager::ShowArrows(GetDetailPageCount(), *pageArrows_);
    SetState(&CComboSaveWindow::UpdateEdit);
}

CComboSaveWindow::~CComboSaveWindow() = default;

bren::ref_object<CComboSaveWindow> CComboSaveWindow::Create(CPlayerBase& player, const ItemRef& item)
{
    return bren::ref_object<CComboSaveWindow>(new CComboSaveWindow(player, item));
}

std::int32_t CComboSaveWindow::GetFocusIndex()
{
    CGuiWidget* active = focus_.GetActiveWidget();
    const auto& widgets = focus_.GetWidgets();
    for (std::size_t i = 0; i < widgets.size(); ++i)
        if (widgets[i].get() == active)
            return static_cast<std::int32_t>(i);
    return -1;
}

void CComboSaveWindow::Update()
{
    CScriptWindow::Update();
    backdrop_.RaiseEvent(CGuiWidget::EVENT_UPDATE);
}

void CComboSaveWindow::Draw(std::int32_t x, std::int32_t y)
{
    backdrop_.RaiseEvent(CGuiWidget::EVENT_DRAW);
    CScriptWindow::Draw(x, y);
}

void CComboSaveWindow::DrawOverlays()
{
    if (pages_.empty())
        return;
    const InfoPanelRef& page = pages_[static_cast<std::size_t>(std::clamp(page_, 0, GetDetailPageCount() - 1))];
    pager_.DrawItemPage(page.empty() ? nullptr : page.get(), *detailBox_);
}

void CComboSaveWindow::UpdateEdit()
{
    const std::uint32_t bits = ReadCommands();
    CGuiWidget* focus = focus_.GetActiveWidget();
    if (bits & kCommandConfirm) {
        if (focus == nameBox_.get() || focus == commentBox_.get()) {
            PlaySe(static_cast<CGuiTextBox*>(focus)->CheckEnter() ? kSePickUp : kSeDrop);
        } else if (focus == save_.get()) {
            FollowBoxes();
            const std::string suffix = StoreComboRecord(GetPlayer().GetActiveHero(), item_);
            Notify(FillTextFormatArgs(LookupText("_rgc_saved" + suffix), {AsCombo(item_)->GetComboRecord().GetDisplayName()}), 2);
            PlaySe(kSeDone);
            Close(true);
            return;
        } else if (focus == delete_.get()) {
            PlaySe(kSeBack);
            Close(true);
            return;
        }
    } else if (bits & kCommandCancel) {
        PlaySe(kSeBack);
        Close(false);
        return;
    } else {
        const std::int32_t before = page_;
        const std::int32_t count = GetDetailPageCount();
        if (count > 0 && (bits & (kCommandPageBack | kCommandPageForward))) {
            const std::int32_t step = (bits & kCommandPageBack) ? -1 : 1;
            page_ = ((page_ + step) % count + count) % count;
        }
        if (page_ != before)
            PlaySe(kSeCursor);
        else if (focus_.MoveActiveInList(bits, true))
            PlaySe(kSeCursor);
    }
    FollowBoxes();
}

void CComboSaveWindow::FollowBoxes()
{
    CComboItem* combo = AsCombo(item_);
    if (!combo)
        return;
    bool changed = false;
    const std::string name = nameBox_->GetEditWindow().GetBuffer().GetText();
    if (name != combo->GetComboRecord().GetDisplayName()) {
        combo->SetName(name);
        changed = true;
    }
    const std::string comment = commentBox_->GetEditWindow().GetBuffer().GetText();
    if (comment != combo->GetComboRecord().GetDisplayComment()) {
        combo->SetComment(comment);
        changed = true;
    }
    if (!changed)
        return;
    pages_ = BuildItemInfoText(item_, &GetPlayer());
    // Fewer pages after the rebuild: stay on the last one.
    page_ = pages_.empty() ? 0 : std::min(page_, GetDetailPageCount() - 1);
    CDescriptionPager::ShowArrows(GetDetailPageCount(), *pageArrows_);
}

void CComboSaveWindow::Close(bool fadeBackdrop)
{
    nameBox_->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    commentBox_->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    BroadcastFade(0, 4);
    if (fadeBackdrop)
        backdrop_.FadeColor(0xFF000000u, 128, 0, 4);
    SetState(&CScriptWindow::OnClosing);
}

} // namespace thv
