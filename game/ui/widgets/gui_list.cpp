/*
 * Implements scrolling lists in two forms on a shared base. The base turns cursor events, key
 * bits, selections, insertions, removals and height changes into one call of Modify, and draws
 * cursor, highlights, arrows and scroll bar from values the derived class supplies. CGuiList owns
 * a row object for each entry and scrolls by pixels over rows of differing heights, while
 * CGuiListView keeps row objects for the visible window alone and binds them to entries of an item
 * list. In both, Modify settles the current index first, then the scroll position, and reports a
 * changed selection through EVENT_CURRENT_CHANGED. Moving a row is a two-step matter: an anchor is
 * remembered, and ending the move swaps it with the row the cursor has reached.
 */
#include "game/ui/widgets/gui_list.h"

#include <algorithm>

#include "framework/core/exception.h"
#include "game/app/game_data.h"
#include "game/item/item.h"
#include "game/ui/widgets/item_rows.h"

namespace thv {

namespace {

// Lays out the rows from `first` on, under the row above it; the rows above keep their places,
// so filling a list measures each row once.
void LayoutFrom(const std::vector<ListItemRef>& rows, std::int32_t first)
{
    first = std::max(first, 0);
    // An empty list, or a start past the last row (after the last row was removed), leaves nothing
    // to place.
    if (std::size_t(first) >= rows.size())
        return;
    std::int32_t y = 0;
    if (first > 0) {
        const CGuiListItem& above = *rows[std::size_t(first - 1)];
        y = above.y + above.GetHeight();
    }
    for (std::size_t i = std::size_t(first); i < rows.size(); ++i) {
        rows[i]->y = y;
        y += rows[i]->GetHeight();
    }
}

SIZE TextSize(const bren::CTextSprite& text)
{
    SIZE size{0, 0};
    text.GetTextSize(size, -1);
    return size;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CGuiTextItem::CGuiTextItem(const std::string& text, std::int32_t marginX, std::int32_t marginY, const std::string& font)
    : text_(WidgetFont(font), text, 0), marginX_(marginX), marginY_(marginY)
{
}

// The margin counts on both sides, so a text 50 wide with marginX 4 gives a row 58 wide; Draw
// shifts the text by one margin to match.
std::int32_t CGuiTextItem::GetWidth() const { return TextSize(text_).cx + 2 * marginX_; }

std::int32_t CGuiTextItem::GetHeight() const { return TextSize(text_).cy + 2 * marginY_; }

void CGuiTextItem::Draw(std::int32_t x, std::int32_t y, const RECT* clip)
{
    text_.Draw(static_cast<float>(x + marginX_), static_cast<float>(y + marginY_), -1, clip, true);
}

void CGuiTextItem::SetAlpha(std::uint8_t alpha) { text_.SetAlpha(alpha, -1); }

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

CGuiListBase::CGuiListBase(bool showArrows, bool showCursor, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height, const std::string& skin)
    : CGuiPanel(x, y, width, height, skin),
      images_{bren::CSprite2D(1, 0), bren::CSprite2D(1, 0), bren::CSprite2D(1, 0), bren::CSprite2D(1, 0)},
      showArrows_(showArrows), showCursor_(showCursor)
{
    if (!skin.empty()) {
        static const char* const kImages[4] = {"AU", "AD", "BR", "CR"};
        for (int i = 0; i < 4; ++i)
            images_[i] = LoadWidgetImage(skin + "_" + kImages[i] + ".tml");
    }
    cursorBob_.Init(0, 3, 10, INT_MAX, true);
    highlightPulse_.Init(0x0000FF);
    // Each id from EVENT_UP to EVENT_LAST gets a delegate carrying that id, so one shared handler
    // can tell them apart. An id added outside this range would not be hooked up here.
    for (std::int32_t id = EVENT_UP; id <= EVENT_LAST; ++id)
        AddHandler(id, new bren::member_delegate<CGuiListBase, std::int32_t>(this, &CGuiListBase::OnCursorEvent, id));
    AddHandler(EVENT_CURRENT_CHANGED, new bren::member_delegate<CGuiListBase>(this, &CGuiListBase::OnCurrentChanged));
    ResetCursor();
}

// Selecting the current index again, with no item, makes Modify fit the scroll position to the new
// height so that the current row stays in view.
void CGuiListBase::SetHeight(std::int32_t h)
{
    CGuiPanel::SetHeight(h);
    Modify(currentIndex_, 0, {}, 0);
}

void CGuiListBase::SetContentHeight(std::int32_t h)
{
    CGuiPanel::SetContentHeight(h);
    Modify(currentIndex_, 0, {}, 0);
}

void CGuiListBase::Update()
{
    CGuiWidget::Update();
    if (IsActive()) {
        cursorBob_.Step();
        highlightPulse_.Pulse();
    }
}

void CGuiListBase::ApplyAlpha()
{
    CGuiWidget::ApplyAlpha();
    for (bren::CSprite2D& image : images_)
        image.SetAlpha(GetDrawAlpha(), -1);
}

// The index is stored unchecked; EndMove tests it against the row count before swapping.
std::int32_t CGuiListBase::BeginMove(std::int32_t index)
{
    moveAnchor_ = index == -1 ? currentIndex_ : index;
    return moveAnchor_;
}

// With the anchor at 2 and the cursor at 5, committing swaps both rows and returns {5, 2}. The
// pair {-1, -1} tells the caller that nothing was swapped. The anchor is dropped in either case,
// which ends the move.
IndexPair CGuiListBase::EndMove(bool commit)
{
    IndexPair result{-1, -1};
    // Without an anchor inside the list there is nothing to swap with.
    if (commit && moveAnchor_ >= 0 && moveAnchor_ < GetCount() && currentIndex_ != moveAnchor_) {
        SwapItems(currentIndex_, moveAnchor_);
        result = {currentIndex_, moveAnchor_};
    }
    moveAnchor_ = -1;
    return result;
}

// The first call sets the anchor and the second ends the move; commit matters only to the second
// and index only to the first.
IndexPair CGuiListBase::ToggleMove(bool commit, std::int32_t index)
{
    if (IsMoving())
        return EndMove(commit);
    BeginMove(index);
    return {-1, -1};
}

void CGuiListBase::OnCursorEvent(std::int32_t id)
{
    if (IsEmpty())
        return;
    std::int32_t t = currentIndex_;
    bool paging = false;
    switch (id) {
    case EVENT_UP: --t; break;
    case EVENT_DOWN: ++t; break;
    case EVENT_FIRST: t = 0; break;
    case EVENT_LAST: t = GetCount() - 1; break;
    case EVENT_PAGE_UP:
    case EVENT_PAGE_DOWN: paging = true; break;
    default: break;
    }
    // The clamp needs at least one row, which the empty test above ensures.
    t = std::clamp(t, 0, GetCount() - 1);
    // Paging goes through although t is unchanged, because Modify works out the page step itself
    // from the visible range. Other events that leave the index alone, such as up on row 0, stop
    // here.
    if (!paging && t == currentIndex_)
        return;
    Modify(t, id, {}, 0);
}

// Returns true for any valid index, even the current one; Modify runs then too and brings that row
// back into view.
bool CGuiListBase::Select(std::int32_t i)
{
    if (i < 0 || i >= GetCount())
        return false;
    Modify(i, 0, {}, 0);
    return true;
}

// One direction is handled per call, up before down before the page keys. The result compares the
// index before and after, so a press against the end of the list gives false.
bool CGuiListBase::HandleCursorKeys(std::uint32_t bits, bool horizontal)
{
    const std::int32_t before = currentIndex_;
    if (bits & 0x1)
        RaiseEvent(EVENT_UP);
    else if (bits & 0x2)
        RaiseEvent(EVENT_DOWN);
    else if (horizontal && (bits & 0x4))
        RaiseEvent(EVENT_PAGE_UP);
    else if (horizontal && (bits & 0x8))
        RaiseEvent(EVENT_PAGE_DOWN);
    return currentIndex_ != before;
}

void CGuiListBase::AppendItem(const ListItemRef& item) { Modify(currentIndex_, 0, item, kAppend); }

void CGuiListBase::InsertItem(std::int32_t pos, const ListItemRef& item)
{
    const std::int32_t count = GetCount();
    if (pos >= count) {
        AppendItem(item);
        return;
    }
    // A row inserted at or above the current one pushes it down, so the index follows: with
    // current 3, inserting at 1 makes it 4, and inserting at 4 leaves it at 3.
    const std::int32_t current = count == 0 ? 0 : pos <= currentIndex_ ? currentIndex_ + 1 : currentIndex_;
    Modify(current, 0, item, std::max(pos, 0));
}

void CGuiListBase::RemoveItem(std::int32_t i)
{
    if (i == -1)
        i = currentIndex_;
    if (i < 0 || i >= GetCount())
        return;
    // Removal is coded as a negative index: row 0 becomes -1, row 3 becomes -4, and Modify decodes
    // it with the same formula. Any negative index passed without an item therefore deletes a row.
    Modify(-1 - i, 0, {}, 0);
}

// Layout has to come first: selecting does not change the row count, so Modify would not measure
// the rows again and would scroll by old positions.
void CGuiListBase::Refresh()
{
    LayoutRows();
    Select(currentIndex_);
}

// EndMove(false) stops at its commit test and never asks for the row count. That matters because
// the base constructor calls this before the derived class and its rows exist.
void CGuiListBase::ResetCursor()
{
    currentIndex_ = 0;
    EndMove(false);
}

// A width or height of zero or less leaves that dimension as it is; an empty CGuiList reports a
// width of -1. The 3 pixels are the gap DrawContent leaves between cursor and rows.
void CGuiListBase::SizeToContent()
{
    std::int32_t w = GetListContentWidth();
    const std::int32_t h = GetListContentHeight();
    if (w > 0) {
        if (showCursor_)
            w += SpriteTextureSize(images_[IMAGE_CURSOR]).first + 3;
        if (showArrows_)
            w += SpriteTextureSize(images_[IMAGE_SCROLL_BAR]).first;
        SetContentWidth(w);
    }
    if (h > 0)
        SetContentHeight(h);
}

void CGuiListBase::DrawContent()
{
    CGuiWidget::Draw();
    OnDrawBegin(0);
    if (IsEmpty())
        return;
    RECT inner{};
    GetContentRect(inner);
    const std::int32_t X = inner.left, Y = inner.top, W = inner.right - inner.left, H = inner.bottom - inner.top;
    // Screen position of the content's top edge after scrolling: with a scroll of 40, a row at y
    // 60 lands 20 below the top of the inner rectangle.
    const std::int32_t r0 = Y - GetScroll();
    const std::uint8_t alpha = GetDrawAlpha();
    const std::int32_t bob = cursorBob_.Value();
    const auto [cursorW, cursorH] = SpriteTextureSize(images_[IMAGE_CURSOR]);
    const auto [upW, upH] = SpriteTextureSize(images_[IMAGE_ARROW_UP]);
    const std::int32_t downH = SpriteTextureSize(images_[IMAGE_ARROW_DOWN]).second;
    const std::int32_t currentTop = GetCurrentTop();
    const std::int32_t currentH = RowHeight(-1);
    std::int32_t c = 0;
    if (showCursor_) {
        c = cursorW + 3;
        bren::CSprite2D& cursor = images_[IMAGE_CURSOR];
        cursor.SetAlpha(alpha, -1);
        cursor.Draw(static_cast<float>(X - bob), static_cast<float>(r0 + currentTop + ((currentH - cursorH) >> 1)),
                    static_cast<float>(cursorW), static_cast<float>(cursorH), nullptr, true);
    }
    const std::int32_t arrowColumn = showArrows_ ? upW : 0;
    if (highlightCurrent && IsActive())
        highlightPulse_.Draw(X + c, r0 + currentTop, W - c - arrowColumn, currentH, alpha, &inner);
    if (IsMoving()) {
        // Working on a copy keeps the other colour out of highlightPulse_, while the anchor's band
        // starts from the same pulse state as the current row's.
        CGuiHighlight moving = highlightPulse_;
        moving.colour = 0x00FF00;
        moving.Draw(X + cursorW + 3, r0 + GetAnchorTop(), W - cursorW - 3 - arrowColumn, RowHeight(moveAnchor_), alpha,
                    &inner);
    }
    // Drawing starts at the top of the first visible row, which may lie above the inner rectangle;
    // the clip cuts off the part outside.
    DrawRows(X + c, r0 + GetFirstVisibleTop(), &inner);
    if (!showArrows_)
        return;
    const float ax = static_cast<float>(X + W - upW);
    // An arrow bobs at full alpha while there is more to see in its direction; otherwise it stands
    // still at half alpha.
    const bool canUp = !IsAtTop(), canDown = !IsAtBottom();
    const BYTE half = static_cast<BYTE>(alpha * 128u / 256u);
    bren::CSprite2D& up = images_[IMAGE_ARROW_UP];
    up.SetAlpha(canUp ? alpha : half, -1);
    up.Draw(ax, static_cast<float>(Y - (canUp ? bob : 0)), static_cast<float>(upW), static_cast<float>(upH), nullptr,
            true);
    bren::CSprite2D& down = images_[IMAGE_ARROW_DOWN];
    const auto downW = SpriteTextureSize(down).first;
    down.SetAlpha(canDown ? alpha : half, -1);
    down.Draw(ax, static_cast<float>(Y + H - downH + (canDown ? bob : 0)), static_cast<float>(downW),
              static_cast<float>(downH), nullptr, true);
    const std::int32_t C = GetListContentHeight();
    // The bar's length is to the track as the view is to the content. With H 200, C 400 and arrows
    // 20 high, the track is 160 and the bar 80; at the largest scroll of 200 it starts at Y + 100
    // and ends at Y + 180, right at the lower arrow. The test also keeps C - H from being zero in
    // the division.
    if (C > H) {
        const float track = static_cast<float>(H - 2 * upH);
        const float length = track * static_cast<float>(H) / static_cast<float>(C);
        const float y = static_cast<float>(Y + upH) +
                        static_cast<float>(GetScroll()) * (track - length) / static_cast<float>(C - H);
        bren::CSprite2D& bar = images_[IMAGE_SCROLL_BAR];
        bar.SetAlpha(alpha, -1);
        bar.Draw(ax, y, static_cast<float>(SpriteTextureSize(bar).first), length, nullptr, true);
    }
}

// ---------------------------------------------------------------------------------------------

CGuiList::CGuiList(bool showArrows, bool showCursor, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, const std::string& skin)
    : CGuiListBase(showArrows, showCursor, x, y, width, height, skin)
{
}

CGuiList::~CGuiList() = default;

void CGuiList::Update()
{
    CGuiListBase::Update();
    for (const ListItemRef& row : rows_)
        row->Update();
}

// Only rows in the visible range get the alpha, so Modify has to call this after the range has
// changed, or rows scrolled into view would keep an old value.
void CGuiList::ApplyAlpha()
{
    CGuiListBase::ApplyAlpha();
    for (std::int32_t i = firstVisible_; i < endVisible_ && i < GetCount(); ++i)
        ApplyRowAlpha(*rows_[std::size_t(i)]);
}

// -1 means the current row, not the last; other negative values count from the end, so -2 in a
// list of five gives row 3. An index outside the list, or any index into an empty one, throws.
ListItemRef CGuiList::FetchItem(std::int32_t index) const
{
    const std::int32_t n = GetCount();
    const std::int32_t i = index == -1 ? currentIndex_ : index < 0 ? n + index : index;
    if (i < 0 || i >= n)
        throw bren::Common::CIndexOutOfBoundsException("out of Index");
    return rows_[std::size_t(i)];
}

// Raises no EVENT_CURRENT_CHANGED and calls no OnDeselect; a move in progress is dropped along
// with the rows.
void CGuiList::Clear()
{
    ResetCursor();
    rows_.clear();
    scroll_ = 0;
    firstVisible_ = endVisible_ = 0;
}

void CGuiList::SwapItems(std::int32_t i, std::int32_t j)
{
    const std::int32_t n = GetCount();
    if (i < 0 || j < 0 || i >= n || j >= n || i == j)
        return;
    std::swap(rows_[std::size_t(i)], rows_[std::size_t(j)]);
    // The two rows may differ in height, so everything from the upper one down can shift.
    if (autoLayout_)
        LayoutFrom(rows_, std::min(i, j));
}

void CGuiList::LayoutRows()
{
    if (autoLayout_)
        LayoutFrom(rows_, 0);
}

std::int32_t CGuiList::RowHeight(std::int32_t i) const
{
    if (i == -1)
        i = currentIndex_;
    return i >= 0 && i < GetCount() ? rows_[std::size_t(i)]->GetHeight() : 0;
}

std::int32_t CGuiList::GetListContentWidth() const
{
    std::int32_t widest = -1;
    for (const ListItemRef& row : rows_)
        widest = std::max(widest, row->GetWidth());
    return widest;
}

// Takes the last row as the lowest, so the rows' y values must be up to date.
std::int32_t CGuiList::GetListContentHeight() const
{
    return rows_.empty() ? 0 : rows_.back()->y + rows_.back()->GetHeight();
}

std::int32_t CGuiList::GetAnchorTop() const
{
    return moveAnchor_ >= 0 && moveAnchor_ < GetCount() ? rows_[std::size_t(moveAnchor_)]->y : 0;
}

std::int32_t CGuiList::GetCurrentTop() const { return rows_.empty() ? 0 : rows_[std::size_t(currentIndex_)]->y; }

// Bottoms are inclusive: a row at y 40 with height 20 ends at 59. The scroll comparisons depend on
// this.
std::int32_t CGuiList::GetCurrentBottom() const
{
    return rows_.empty() ? 0 : GetCurrentTop() + rows_[std::size_t(currentIndex_)]->GetHeight() - 1;
}

std::int32_t CGuiList::GetFirstVisibleTop() const
{
    return firstVisible_ < GetCount() ? rows_[std::size_t(firstVisible_)]->y : 0;
}

std::int32_t CGuiList::GetLastVisibleBottom() const
{
    if (endVisible_ < 1 || endVisible_ > GetCount())
        return 0;
    const CGuiListItem& last = *rows_[std::size_t(endVisible_ - 1)];
    return last.y + last.GetHeight() - 1;
}

bool CGuiList::IsAtTop() const { return firstVisible_ == 0 && GetFirstVisibleTop() >= scroll_; }

bool CGuiList::IsAtBottom() const { return endVisible_ == GetCount() && GetLastVisibleBottom() <= GetScrollBottom(); }

// The scroll is first held within the content, then moved just far enough to show the current row.
// With a view of 100 and scroll 0, a row covering 120 to 139 gives 139 - 100 + 1 = 40. The current
// index must already be valid.
void CGuiList::ClampScroll()
{
    const std::int32_t content = GetListContentHeight(), view = ViewHeight();
    if (content < view) {
        scroll_ = 0;
        return;
    }
    scroll_ = std::clamp(scroll_, 0, content - view);
    if (rows_.empty())
        return;
    const std::int32_t top = GetCurrentTop(), bottom = GetCurrentBottom();
    if (top < scroll_)
        scroll_ = top;
    else if (bottom > scroll_ + view - 1)
        scroll_ = bottom - view + 1;
}

// Searches outwards from the current row instead of through the whole list, which works only once
// ClampScroll has brought that row into view.
void CGuiList::FindVisible()
{
    const std::int32_t n = GetCount();
    std::int32_t i = currentIndex_;
    while (i > 0) {
        const CGuiListItem& above = *rows_[std::size_t(i - 1)];
        if (above.y + above.GetHeight() - 1 < scroll_)
            break;
        --i;
    }
    firstVisible_ = i;
    const std::int32_t scrollBottom = GetScrollBottom();
    i = currentIndex_;
    while (i < n && rows_[std::size_t(i)]->y <= scrollBottom)
        ++i;
    // The range takes in one row beyond the last that starts within the view, and paging down uses
    // that row as its target. With rows 20 high and a scroll bottom of 99, rows 0 to 4 qualify and
    // the end becomes 6, so row 5 is the extra one.
    endVisible_ = i < n ? i + 1 : n;
}

// With an item, it is inserted at where and index becomes the current row; without one, a negative
// index removes a row and any other selects it. The reason matters only for the two page events.
void CGuiList::Modify(std::int32_t index, std::int32_t reason, const ListItemRef& item, std::int32_t where)
{
    const std::int32_t countBefore = GetCount();
    if (!item && countBefore == 0)
        return;
    // The old current row is remembered as an object, not an index, so an insertion above it that
    // merely shifts its number does not count as a change.
    CGuiListItem* remembered = countBefore > 0 ? rows_[std::size_t(std::clamp(currentIndex_, 0, countBefore - 1))].pointer()
                                               : nullptr;
    const std::int32_t rowOffset = currentIndex_ - firstVisible_;
    // Rows above the change keep their places: only those from it on are laid out again.
    std::int32_t changedFrom = countBefore;
    if (item) {
        if (where == kAppend || where >= countBefore) {
            rows_.push_back(item);
        } else {
            changedFrom = std::max(where, 0);
            rows_.insert(rows_.begin() + changedFrom, item);
        }
        currentIndex_ = index;
    } else if (index < 0) {
        const std::int32_t removed = -1 - index;
        if (removed >= countBefore)
            return;
        // With the cursor on the last row, the index must step back to stay valid. Otherwise it
        // stays, so removing the current row selects the one that followed it.
        if (currentIndex_ == countBefore - 1)
            --currentIndex_;
        rows_.erase(rows_.begin() + removed);
        changedFrom = removed;
        // This must return before the clamp below, whose upper bound would be -1 for an empty
        // list.
        if (rows_.empty()) {
            Clear();
            return;
        }
        // The erased row may no longer exist, so its pointer must not be used for OnDeselect. As
        // null matches no row, EVENT_CURRENT_CHANGED is raised after each removal that leaves rows
        // behind.
        remembered = nullptr;
    } else {
        currentIndex_ = index;
    }
    const std::int32_t n = GetCount();
    currentIndex_ = std::clamp(currentIndex_, 0, n - 1);
    if (n != countBefore && autoLayout_)
        LayoutFrom(rows_, changedFrom);

    bool useOffset = false;
    // The first visible row becomes the bottom one. With rows 20 high, a view of 100 and first
    // visible row 10 at y 200, scroll is set to 101; ClampScroll then raises it to 120 to show the
    // whole row, so rows 6 to 10 fill the view. When row 0 is already visible, the cursor simply
    // goes to it.
    if (reason == EVENT_PAGE_UP) {
        useOffset = firstVisible_ != 0;
        currentIndex_ = std::clamp(firstVisible_, 0, n - 1);
        scroll_ = rows_[std::size_t(currentIndex_)]->y - ViewHeight() + 1;
    } else if (reason == EVENT_PAGE_DOWN) {
        // The row just past the view moves to its top: with end 6, row 5 at y 100 gives scroll
        // 100. If the range already reaches the end of the list, the last row becomes current
        // instead.
        useOffset = endVisible_ < n;
        currentIndex_ = std::clamp(endVisible_ - 1, 0, n - 1);
        scroll_ = rows_[std::size_t(currentIndex_)]->y;
    }
    ClampScroll();
    FindVisible();
    if (useOffset) {
        // Puts the cursor as many rows below the first visible one as before the page step,
        // skipping a row whose top is cut off. The new current row may itself need scrolling,
        // hence the second pass.
        std::int32_t i = std::clamp(firstVisible_ + rowOffset, 0, n - 1);
        while (rows_[std::size_t(i)]->y < scroll_ && i < n - 1)
            ++i;
        currentIndex_ = i;
        ClampScroll();
        FindVisible();
    }
    CGuiListItem* now = rows_[std::size_t(currentIndex_)].pointer();
    if (now != remembered) {
        // Adding an item raises no event, even when it changes the current row; the old row is
        // still told through OnDeselect. OnSelect below runs on each pass that gets this far,
        // changed or not.
        if (!item)
            RaiseEvent(EVENT_CURRENT_CHANGED);
        if (remembered != nullptr)
            remembered->OnDeselect();
    }
    now->OnSelect();
    ApplyAlpha();
}

// Stacks rows by their heights from the given y and does not read their own y values; the caller
// passes the first visible row's position.
void CGuiList::DrawRows(std::int32_t x, std::int32_t y, const RECT* clip)
{
    for (std::int32_t i = firstVisible_; i < endVisible_ && i < GetCount(); ++i) {
        CGuiListItem& row = *rows_[std::size_t(i)];
        row.Draw(x, y, clip);
        y += row.GetHeight();
    }
}

// ---------------------------------------------------------------------------------------------

CGuiListView::CGuiListView(const ListItemRef& templateRow, bool showArrows, bool showCursor, std::int32_t x,
                           std::int32_t y, std::int32_t width, std::int32_t height, const std::string& skin)
    : CGuiListBase(showArrows, showCursor, x, y, width, height, skin), templateRow_(templateRow)
{
    moveAllowed = true;
    // Row positions follow from the common row height in DrawRows, so the rows' y values are not
    // laid out.
    autoLayout_ = false;
}

CGuiListView::CGuiListView(CGuiListItem* templateRow, bool showArrows, bool showCursor, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height, const std::string& skin)
    : CGuiListView(ListItemRef(templateRow), showArrows, showCursor, x, y, width, height, skin)
{
}

CGuiListView::~CGuiListView() = default;

// Counts whole rows only: a view of 100 with rows 30 high holds 3. A row height of zero gives 0
// and avoids the division.
std::int32_t CGuiListView::GetVisibleRowCount() const
{
    const std::int32_t h = GetRowHeight();
    return h > 0 ? ViewHeight() / h : 0;
}

void CGuiListView::Update()
{
    CGuiListBase::Update();
    for (const ListItemRef& row : rowObjects_)
        row->Update();
}

void CGuiListView::ApplyAlpha()
{
    CGuiListBase::ApplyAlpha();
    for (const ListItemRef& row : rowObjects_)
        ApplyRowAlpha(*row);
}

bren::ref_object<CItem> CGuiListView::GetEntry(std::int32_t i) const
{
    if (!itemList_)
        throw bren::Common::CNullPointerException("null");
    return itemList_->GetEntry(i == -1 ? currentIndex_ : i);
}

// Clones the template and binds the copy when the entry exists and the row is a CItemSlotRow.
// RefreshRows passes -1 to get an unbound copy, since it binds the entry itself. Without a
// template the result is null.
ListItemRef CGuiListView::FreshRow(std::int32_t entry) const
{
    ListItemRef row = templateRow_ ? templateRow_->Clone() : ListItemRef();
    if (row && itemList_ && entry >= 0 && entry < GetCount())
        if (auto* slot = dynamic_cast<CItemSlotRow*>(row.pointer()))
            slot->SetItem(itemList_->GetEntry(entry));
    return row;
}

// An entry in the window yields the row object on screen; any other yields a new clone that is not
// part of the display. Unlike in CGuiList, an index outside the list does not throw but gives an
// unbound row.
ListItemRef CGuiListView::FetchItem(std::int32_t index) const
{
    const std::int32_t i = index == -1 ? currentIndex_ : index;
    const std::int32_t k = i - topIndex_;
    if (k >= 0 && k < GetVisibleRowCount() && k < static_cast<std::int32_t>(rowObjects_.size()))
        return rowObjects_[std::size_t(k)];
    return FreshRow(i);
}

void CGuiListView::ClearRows()
{
    currentIndex_ = 0;
    topIndex_ = 0;
    rowObjects_.clear();
}

void CGuiListView::SetItemList(CItemList* list) { SetItemList(bren::ref_object<CItemList>(list)); }

// Clearing first puts cursor and window back at the top, so no position from the previous list
// carries over.
void CGuiListView::SetItemList(const bren::ref_object<CItemList>& list)
{
    ClearRows();
    itemList_ = list;
    RefreshRows();
}

bool CGuiListView::AddEntry(const bren::ref_object<CItem>& item)
{
    if (!itemList_)
        throw bren::Common::CNullPointerException("null");
    const bool added = itemList_->Add(item);
    RefreshRows();
    return added;
}

bool CGuiListView::RemoveEntry(const bren::ref_object<CItem>& item)
{
    if (IsEmpty() || !itemList_->Remove(item))
        return false;
    RefreshRows();
    return true;
}

// Swaps the entries in the item list itself, so whoever shares that list sees the new order.
void CGuiListView::SwapItems(std::int32_t i, std::int32_t j)
{
    const std::int32_t n = GetCount();
    if (i == j || i < 0 || j < 0 || i >= n || j >= n)
        return;
    itemList_->SwapAt(i, j);
    RefreshRows();
}

// The item list keeps its entries: the view goes back to the top and, if there are any, shows them
// again.
void CGuiListView::Clear()
{
    ResetCursor();
    ClearRows();
    RefreshRows();
}

// Fits cursor, window and row objects to the present item list, and must run after a change to the
// entries or to topIndex_. It raises no event.
void CGuiListView::RefreshRows()
{
    if (IsEmpty()) {
        ClearRows();
        return;
    }
    const std::int32_t count = GetCount(), visible = GetVisibleRowCount();
    currentIndex_ = std::clamp(currentIndex_, 0, count - 1);
    // The window may not run past the end: with 10 entries and 4 visible rows, the top index is at
    // most 6. With fewer entries than rows it is 0.
    topIndex_ = std::clamp(topIndex_, 0, std::max(0, count - visible));
    const std::size_t n = static_cast<std::size_t>(std::max(0, std::min(visible, count)));
    while (rowObjects_.size() > n)
        rowObjects_.pop_back();
    for (std::size_t k = 0; k < n; ++k) {
        // A row a caller still holds keeps showing its entry: it gets replaced, not rebound.
        if (k >= rowObjects_.size())
            rowObjects_.push_back(FreshRow(-1));
        else if (rowObjects_[k].use_count() > 1)
            rowObjects_[k] = FreshRow(-1);
        // Without a template no row can be made. Cutting the vector here keeps null references out
        // of it, so the loops that update and draw rows need no test.
        if (!rowObjects_[k]) {
            rowObjects_.resize(k);
            break;
        }
        if (auto* slot = dynamic_cast<CItemSlotRow*>(rowObjects_[k].pointer()))
            slot->SetItem(itemList_->GetEntry(topIndex_ + static_cast<std::int32_t>(k)));
    }
    ApplyAlpha();
}

// The item and position arguments are ignored, since entries come in through AddEntry or
// SetItemList. A negative index removes an entry from the item list itself.
void CGuiListView::Modify(std::int32_t index, std::int32_t reason, const ListItemRef&, std::int32_t)
{
    if (IsEmpty())
        return;
    std::int32_t rememberedCurrent = currentIndex_, rememberedTop = topIndex_;
    if (index < 0) {
        const std::int32_t removed = -1 - index;
        if (removed >= GetCount())
            return;
        if (currentIndex_ == GetCount() - 1)
            --currentIndex_;
        itemList_->RemoveAt(removed);
        if (IsEmpty()) {
            Clear();
            return;
        }
        // No clamped index equals -1, so after a removal both the event and the rebinding of rows
        // below are certain to happen.
        rememberedCurrent = rememberedTop = -1;
    } else {
        currentIndex_ = index;
    }
    const std::int32_t count = GetCount(), visible = GetVisibleRowCount();
    // Cursor and window move by the same number of rows, which keeps the cursor's place on screen
    // until a clamp cuts in. With 10 entries, 4 visible, current 5 and top 3, paging down gives
    // current 9 and top 7, held to 6.
    if (reason == EVENT_PAGE_UP) {
        currentIndex_ -= visible;
        topIndex_ -= visible;
    } else if (reason == EVENT_PAGE_DOWN) {
        currentIndex_ += visible;
        topIndex_ += visible;
    }
    currentIndex_ = std::clamp(currentIndex_, 0, count - 1);
    // The window follows the cursor by the smallest step: with 4 visible rows and top 0, moving to
    // entry 4 makes the top 1.
    if (reason != EVENT_PAGE_UP && reason != EVENT_PAGE_DOWN) {
        if (currentIndex_ < topIndex_)
            topIndex_ = currentIndex_;
        else if (currentIndex_ >= topIndex_ + visible)
            topIndex_ = currentIndex_ - visible + 1;
    }
    topIndex_ = std::clamp(topIndex_, 0, std::max(0, count - visible));
    if (currentIndex_ != rememberedCurrent)
        RaiseEvent(EVENT_CURRENT_CHANGED);
    // While the window stays put, the rows still show the right entries and need no rebinding.
    if (topIndex_ != rememberedTop)
        RefreshRows();
    ApplyAlpha();
}

void CGuiListView::DrawRows(std::int32_t x, std::int32_t y, const RECT* clip)
{
    const std::int32_t h = GetRowHeight();
    for (const ListItemRef& row : rowObjects_) {
        row->Draw(x, y, clip);
        y += h;
    }
}

} // namespace thv
