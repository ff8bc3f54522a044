/*
 * Supplies the frame loop, the closing sequence and the shared parts of windows driven by a
 * player. Each update runs the current state and then updates the widgets; drawing puts the
 * overlays on top of them. Closing goes from BeginClose through a fade to OnClosed and the release
 * of the handle. The layout functions place ticker, content and description box on the screen, and
 * the pager keeps one page index that it applies to whichever item row it is given.
 */
#include "game/ui/windows/script_window.h"

#include <algorithm>

#include "framework/core/utility.h"
#include "game/app/game_data.h"
#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/widgets/gui_images.h"
#include "game/ui/widgets/item_rows.h"

namespace thv {

namespace {

constexpr std::int32_t kScreenWidth = 640;
constexpr std::int32_t kScreenHeight = 480;
// The content area ends 8 pixels above the screen's bottom.
constexpr std::int32_t kContentBottom = 472;

} // namespace

std::int32_t WindowLayout::TickerX() { return bren::CenterOffset(kScreenWidth, kTickerWidth); }

std::int32_t WindowLayout::DescriptionX() { return bren::CenterOffset(kScreenWidth, kDescriptionWidth); }

// The description box rests on the bottom edge of the screen.
std::int32_t WindowLayout::DescriptionY() { return kScreenHeight - kDescriptionHeight; }

std::int32_t WindowLayout::ContentTop(std::int32_t contentHeight, std::int32_t arrowsHeight)
{
    // The content is centred in what the ticker, the description box and the arrows leave free.
    // The offset is relative to that space, so the ticker's height and the gap are added back to
    // get a screen position.
    const std::int32_t space = kContentBottom - kTickerHeight - kDescriptionHeight - arrowsHeight;
    return bren::CenterOffset(space, contentHeight) + kTickerHeight + kGap;
}

std::int32_t WindowLayout::SingleColumnX() { return bren::CenterOffset(kScreenWidth, kColumnWidth); }

void MoveSlotCursor(CGuiSlotPanel& board, std::uint32_t bits)
{
    // At most one event is raised per call, with up tested first: up and left together move the
    // cursor up only.
    if (bits & kCommandUp)
        board.RaiseEvent(CGuiSlotPanel::EVENT_CURSOR_UP);
    else if (bits & kCommandDown)
        board.RaiseEvent(CGuiSlotPanel::EVENT_CURSOR_DOWN);
    else if (bits & kCommandLeft)
        board.RaiseEvent(CGuiSlotPanel::EVENT_CURSOR_LEFT);
    else if (bits & kCommandRight)
        board.RaiseEvent(CGuiSlotPanel::EVENT_CURSOR_RIGHT);
}

// ---------------------------------------------------------------------------------------------

CScriptWindow::CScriptWindow(CPlayerBase& player) : CModalWindow(&player, player.GetInputDevice()), player_(&player)
{
}

CScriptWindow::~CScriptWindow() = default;

void CScriptWindow::Update()
{
    // The state is null once closing has completed; the widgets are still updated then.
    if (state_ != nullptr)
        (this->*state_)();
    BroadcastEvent(CGuiWidget::EVENT_UPDATE);
}

void CScriptWindow::Draw(std::int32_t, std::int32_t)
{
    BroadcastEvent(CGuiWidget::EVENT_DRAW);
    DrawOverlays();
}

void CScriptWindow::BeginClose()
{
    BroadcastFade(0, 4);
    PlaySe(kSeBack);
    SetState(&CScriptWindow::OnClosing);
}

void CScriptWindow::OnClosing()
{
    if (!IsFirstFadeDone())
        return;
    // OnClosed runs before the handle is released, because the release is what makes IsFinished
    // true. Clearing the state keeps a later Update from running the close a second time.
    OnClosed();
    state_ = nullptr;
    ReleaseHandle();
}

bren::ref_object<CGuiTickerLabel> CScriptWindow::MakeHelpTicker(const std::string& text)
{
    bren::ref_object<CGuiTickerLabel> ticker(new CGuiTickerLabel(WindowLayout::TickerX(), 0, WindowLayout::kTickerWidth,
                                                                 WindowLayout::kTickerHeight, text, "large",
                                                                 GetDefaultWindowSkin()));
    ticker->SetActive(true);
    return ticker;
}

bren::ref_object<CGuiLabel> CScriptWindow::MakeDescriptionBox()
{
    return bren::ref_object<CGuiLabel>(new CGuiLabel(WindowLayout::DescriptionX(), WindowLayout::DescriptionY(),
                                                     WindowLayout::kDescriptionWidth,
                                                     WindowLayout::kDescriptionHeight, "", "large",
                                                     GetDefaultWindowSkin()));
}

bren::ref_object<CGuiPageArrows> CScriptWindow::MakePageArrows()
{
    bren::ref_object<CGuiPageArrows> arrows(new CGuiPageArrows(WindowLayout::DescriptionX(), 0,
                                                               WindowLayout::kDescriptionWidth,
                                                               GetDefaultWindowSkin()));
    // Placed after construction because the arrows' own height is needed to set them directly
    // above the description box. They stay invisible until ShowArrows finds more than one page.
    arrows->SetPosition(WindowLayout::DescriptionX(), WindowLayout::DescriptionY() - arrows->GetHeight());
    arrows->SetAlpha(0);
    return arrows;
}

std::uint32_t CScriptWindow::ReadCommands()
{
    // Polls the window's own copy of the device, so the player's device is left alone.
    PollMenuInput(GetInput());
    return GetInput().GetCommandBits(true, 10);
}

std::uint32_t CScriptWindow::ReadMenuCommands()
{
    PollMenuInput(GetInput());
    return GetMenuInput(GetInput(), true, true);
}

void CScriptWindow::Refuse(const std::string& text, std::int32_t flags)
{
    // An empty text gives the refusal sound without a notice.
    if (!text.empty())
        Notify(text, flags);
    PlaySe(kSeRefused);
}

void CScriptWindow::Notify(const std::string& text, std::int32_t flags)
{
    // A player without a head-up display gets no notice, and the text is dropped silently.
    bren::ref_object<CHud> hud = player_->GetHud();
    if (!hud.empty())
        hud->GetNotices().Add(text, 0, flags);
}

// ---------------------------------------------------------------------------------------------

bool CDescriptionPager::Turn(std::uint32_t bits, std::int32_t pageCount, CGuiPageArrows& arrows)
{
    // Page back wins when both page bits are set.
    const std::int32_t step = (bits & kCommandPageBack) ? -1 : (bits & kCommandPageForward) ? 1 : 0;
    if (step == 0)
        return false;
    // With no pages there is nothing to step through, so the index returns to 0 and the arrows are
    // hidden.
    if (pageCount < 1) {
        page_ = 0;
        ShowArrows(0, arrows);
        return false;
    }
    const bool changed = StepIndex(arrows, page_, pageCount, step, true);
    if (changed)
        PlaySe(kSeCursor);
    return changed;
}

void CDescriptionPager::ShowArrows(std::int32_t pageCount, CGuiPageArrows& arrows)
{
    // A single page needs no arrows: a count of 0 or 1 hides them, 2 or more shows them.
    SetActiveFaded(arrows, pageCount > 1);
}

std::int32_t CDescriptionPager::PageCount(CItemSlotRow* row) { return row ? row->GetDetailPageCount() : 0; }

void CDescriptionPager::Draw(CItemSlotRow* row, CGuiLabel& box)
{
    if (row == nullptr)
        return;
    // The index may come from a row with more pages. Index 4 on a row with 2 pages is reset to 0
    // for good, unlike in DrawKeepingIndex, which leaves page_ as it is.
    if (page_ >= row->GetDetailPageCount())
        page_ = 0;
    const InfoLineRef page = row->GetDetailPage(page_);
    DrawItemPage(page.empty() ? nullptr : page.get(0), box);
}

std::int32_t CDescriptionPager::ShownPage(CItemSlotRow* row) const
{
    const std::int32_t count = PageCount(row);
    // Limits the index to the last page without storing it: page_ 4 with 2 pages gives 1, and
    // going back to a longer row shows page 4 again.
    return count < 1 ? 0 : std::min(page_, count - 1);
}

void CDescriptionPager::DrawKeepingIndex(CItemSlotRow* row, CGuiLabel& box)
{
    if (PageCount(row) < 1)
        return;
    const InfoLineRef page = row->GetDetailPage(ShownPage(row));
    DrawItemPage(page.empty() ? nullptr : page.get(0), box);
}

void CDescriptionPager::DrawItemPage(CInfoPanel* page, CGuiLabel& box)
{
    if (page == nullptr)
        return;
    // Starts inside the box's borders and uses the box's current alpha, so the page fades together
    // with its frame.
    page->Draw(box.GetX() + box.LeftBorder(), box.GetY() + box.TopBorder(), box.GetDrawAlpha());
}

} // namespace thv
