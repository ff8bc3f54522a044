/*
 * The base reaches its rows through pure virtual queries (count, tops, bottoms, scroll), so it
 * needs no knowledge of how a list stores them. CGuiList answers from its own row handles and a
 * pixel offset, CGuiListView by multiplying indices with the height of its template row. Both
 * share currentIndex_ and moveAnchor_ of the base, and a move is on only while the anchor is not
 * -1. Tops, bottoms and scroll are pixels of the list's content, not of the screen, and the
 * bottoms computed here are inclusive.
 */
#pragma once
// The two list widgets over a common base: CGuiList keeps its own rows of any height and scrolls
// by pixels; CGuiListView shows the entries of an item list through fixed-height rows cloned
// from one template and scrolls by whole rows. The base keeps the current row, turns cursor
// input into events, draws the cursor, the highlight bar, the scroll arrows and bar, and offers
// a move mode that swaps two rows.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/sprite.h"
#include "game/item/item_list.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

class CItem;

// One row of either list. Rows are shared through counted handles and deleted through this base,
// hence the virtual destructor. The hooks do nothing by default, so a row has to supply just its
// size, drawing and alpha.
class CGuiListItem {
public:
    virtual ~CGuiListItem() = default;
    // A new handle to a copy; rows that cannot be copied return an empty handle.
    virtual bren::ref_object<CGuiListItem> Clone() const { return {}; }
    virtual std::int32_t GetWidth() const = 0;
    virtual std::int32_t GetHeight() const = 0;
    virtual void Draw(std::int32_t x, std::int32_t y, const RECT* clip) = 0;
    virtual void SetAlpha(std::uint8_t alpha) = 0;
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    virtual void Update() {}

    // Top in the list's content co-ordinates; -1 until laid out.
    std::int32_t y = -1;
};

using ListItemRef = bren::ref_object<CGuiListItem>;

// A plain text row.
class CGuiTextItem : public CGuiListItem {
public:
    CGuiTextItem(const std::string& text, std::int32_t marginX, std::int32_t marginY, const std::string& font = "large");
    std::int32_t GetWidth() const override;
    std::int32_t GetHeight() const override;
    void Draw(std::int32_t x, std::int32_t y, const RECT* clip) override;
    void SetAlpha(std::uint8_t alpha) override;

    const bren::CTextSprite& GetText() const { return text_; }

protected:
    // Lets derived rows change text and colour, as CItemSlotRow::Refresh does, while callers
    // outside get a const view.
    bren::CTextSprite& TextSprite() { return text_; }

private:
    bren::CTextSprite text_;
    std::int32_t marginX_;
    std::int32_t marginY_;
};

using IndexPair = std::pair<std::int32_t, std::int32_t>;

class CGuiListBase : public CGuiPanel {
public:
    enum : std::int32_t {
        EVENT_UP = 100,
        EVENT_DOWN = 101,
        EVENT_PAGE_UP = 102,
        EVENT_PAGE_DOWN = 103,
        EVENT_FIRST = 104,
        EVENT_LAST = 105,
        EVENT_CURRENT_CHANGED = 106,
    };
    // The largest signed 32-bit value, so it cannot be mistaken for the index of a row; -1 was not
    // free, as it means the current row elsewhere.
    static constexpr std::int32_t kAppend = 0x7fffffff;

    CGuiListBase(bool showArrows, bool showCursor, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height, const std::string& skin = GetDefaultWindowSkin());

    void SetHeight(std::int32_t h) override;
    void SetContentHeight(std::int32_t h) override;
    void Update() override;
    void DrawContent() override;
    void ApplyAlpha() override;

    virtual std::int32_t GetCount() const = 0;
    ListItemRef GetItem(std::int32_t index) const { return FetchItem(index); }
    virtual ListItemRef FetchItem(std::int32_t index) const = 0;
    virtual void Clear() = 0;
    virtual std::int32_t BeginMove(std::int32_t index);
    virtual IndexPair EndMove(bool commit);
    // CListMoveTracker calls this on press and again on release. On release it passes commit as
    // false when the current row is still the anchor and true when it is another row.
    virtual IndexPair ToggleMove(bool commit, std::int32_t index = -1);
    // The anchor alone does not make a move: emptying the list or clearing moveAllowed ends it
    // from the caller's view, even with moveAnchor_ still set.
    virtual bool IsMoving() const { return moveAllowed && !IsEmpty() && moveAnchor_ != -1; }
    // Goes through IsMoving, so a leftover anchor is reported as -1.
    virtual std::int32_t GetMoveAnchor() const { return IsMoving() ? moveAnchor_ : -1; }
    virtual void SwapItems(std::int32_t i, std::int32_t j) = 0;
    virtual void OnCursorEvent(std::int32_t id);
    virtual void OnCurrentChanged() {}
    // The one operation that changes rows, the current row and the scroll.
    virtual void Modify(std::int32_t index, std::int32_t reason, const ListItemRef& item, std::int32_t where) = 0;
    virtual void OnDrawBegin(std::int32_t) {}
    virtual void DrawRows(std::int32_t x, std::int32_t y, const RECT* clip) = 0;
    virtual std::int32_t GetAnchorTop() const = 0;
    virtual std::int32_t GetCurrentTop() const = 0;
    virtual std::int32_t GetCurrentBottom() const = 0;
    virtual bool IsAtTop() const = 0;
    virtual bool IsAtBottom() const = 0;
    virtual std::int32_t GetScroll() const = 0;
    // Last visible pixel, inclusive: scroll 40 and a view of 100 give 139.
    virtual std::int32_t GetScrollBottom() const { return GetScroll() + ViewHeight() - 1; }
    virtual std::int32_t GetFirstVisibleTop() const = 0;
    virtual std::int32_t GetLastVisibleBottom() const = 0;
    virtual std::int32_t GetListContentWidth() const = 0;
    virtual std::int32_t GetListContentHeight() const = 0;
    virtual void LayoutRows() = 0;

    bool Select(std::int32_t i);
    // 0x1 up, 0x2 down, with horizontal also 0x4 page up, 0x8 page down; one event at most.
    // Whether the current index changed.
    bool HandleCursorKeys(std::uint32_t bits, bool horizontal);
    bool IsEmpty() const { return GetCount() < 1; }
    void AppendItem(const ListItemRef& item);
    void InsertItem(std::int32_t pos, const ListItemRef& item);
    // -1 removes the current row.
    void RemoveItem(std::int32_t i);
    void Refresh();
    void ResetCursor();
    void SizeToContent();

    std::int32_t GetCurrentIndex() const { return currentIndex_; }
    std::int32_t ViewHeight() const { return GetContentHeight(); }
    // i must be one of the IMAGE_ values, 0 to 3.
    const bren::CSprite2D& GetImage(int i) const { return images_[i]; }
    const CGuiLoopRange<std::int32_t>& GetCursorBob() const { return cursorBob_; }
    const CGuiHighlight& GetHighlight() const { return highlightPulse_; }

    bool highlightCurrent = true;
    bool moveAllowed = false;

protected:
    // Height of row i (-1 the current one); 0 for none.
    virtual std::int32_t RowHeight(std::int32_t i) const = 0;
    // Draw has no alpha parameter, so the panel's alpha has to be handed to the row beforehand.
    void ApplyRowAlpha(CGuiListItem& row) { row.SetAlpha(GetDrawAlpha()); }

    // These values index images_, so a new one needs a larger array.
    enum { IMAGE_ARROW_UP, IMAGE_ARROW_DOWN, IMAGE_SCROLL_BAR, IMAGE_CURSOR };
    // Starts as a plain 0 even in an empty list, so check IsEmpty before using it as a row index.
    std::int32_t currentIndex_ = 0;
    std::int32_t moveAnchor_ = -1;
    bren::CSprite2D images_[4];
    CGuiLoopRange<std::int32_t> cursorBob_;
    CGuiHighlight highlightPulse_;
    bool showArrows_;
    bool showCursor_;
    bool autoLayout_ = true;
};

// Row heights may differ here, so a row's top cannot be worked out from its index and is kept in
// the row's own y.
class CGuiList : public CGuiListBase {
public:
    CGuiList(bool showArrows, bool showCursor, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
             const std::string& skin = GetDefaultWindowSkin());
    ~CGuiList() override;

    void Update() override;
    void ApplyAlpha() override;
    std::int32_t GetCount() const override { return static_cast<std::int32_t>(rows_.size()); }
    ListItemRef FetchItem(std::int32_t index) const override;
    void Clear() override;
    void SwapItems(std::int32_t i, std::int32_t j) override;
    void Modify(std::int32_t index, std::int32_t reason, const ListItemRef& item, std::int32_t where) override;
    void DrawRows(std::int32_t x, std::int32_t y, const RECT* clip) override;
    std::int32_t GetAnchorTop() const override;
    std::int32_t GetCurrentTop() const override;
    std::int32_t GetCurrentBottom() const override;
    bool IsAtTop() const override;
    bool IsAtBottom() const override;
    std::int32_t GetScroll() const override { return scroll_; }
    std::int32_t GetFirstVisibleTop() const override;
    std::int32_t GetLastVisibleBottom() const override;
    std::int32_t GetListContentWidth() const override;
    std::int32_t GetListContentHeight() const override;
    void LayoutRows() override;

    std::int32_t GetFirstVisible() const { return firstVisible_; }
    std::int32_t GetEndVisible() const { return endVisible_; }

protected:
    std::int32_t RowHeight(std::int32_t i) const override;

private:
    void ClampScroll();
    void FindVisible();

    // Positions are indices into rows_.
    std::vector<ListItemRef> rows_;
    // Pixels, handed out unchanged by GetScroll; topIndex_ of CGuiListView counts rows instead.
    std::int32_t scroll_ = 0;
    std::int32_t firstVisible_ = 0;
    std::int32_t endVisible_ = 0;
};

// Keeps no data of the entries itself: the count comes from the bound item list and the geometry
// from topIndex_ and the template's height, so no layout pass is needed. Without an item list it
// counts as empty.
class CGuiListView : public CGuiListBase {
public:
    CGuiListView(const ListItemRef& templateRow, bool showArrows, bool showCursor, std::int32_t x, std::int32_t y,
                 std::int32_t width, std::int32_t height, const std::string& skin = GetDefaultWindowSkin());
    // Takes ownership of the row.
    CGuiListView(CGuiListItem* templateRow, bool showArrows, bool showCursor, std::int32_t x, std::int32_t y,
                 std::int32_t width, std::int32_t height, const std::string& skin = GetDefaultWindowSkin());
    ~CGuiListView() override;

    void Update() override;
    void ApplyAlpha() override;
    std::int32_t GetCount() const override { return itemList_ ? itemList_->GetCount() : 0; }
    ListItemRef FetchItem(std::int32_t index) const override;
    void Clear() override;
    void SwapItems(std::int32_t i, std::int32_t j) override;
    void Modify(std::int32_t index, std::int32_t reason, const ListItemRef& item, std::int32_t where) override;
    void DrawRows(std::int32_t x, std::int32_t y, const RECT* clip) override;
    // Meaningful only during a move: with the anchor at -1 it gives minus one row height.
    std::int32_t GetAnchorTop() const override { return moveAnchor_ * GetRowHeight(); }
    std::int32_t GetCurrentTop() const override { return IsEmpty() ? 0 : currentIndex_ * GetRowHeight(); }
    // Inclusive bottom: entry 2 with rows of 16 pixels ends at 3 * 16 - 1 = 47.
    std::int32_t GetCurrentBottom() const override
    {
        return IsEmpty() ? 0 : (currentIndex_ + 1) * GetRowHeight() - 1;
    }
    bool IsAtTop() const override { return topIndex_ <= 0; }
    // With 8 visible rows and 20 entries the bottom is reached at topIndex_ 12. A list shorter
    // than the view is at top and bottom at once: with 3 entries, 0 + 8 >= 3.
    bool IsAtBottom() const override { return topIndex_ + GetVisibleRowCount() >= GetCount(); }
    std::int32_t GetScroll() const override { return topIndex_ * GetRowHeight(); }
    std::int32_t GetFirstVisibleTop() const override { return GetScroll(); }
    // Taken from the view, not from the rows: three 16-pixel rows in a view of 128 still give 127.
    std::int32_t GetLastVisibleBottom() const override { return GetFirstVisibleTop() + ViewHeight() - 1; }
    std::int32_t GetListContentWidth() const override { return 0; }
    std::int32_t GetListContentHeight() const override { return GetCount() * GetRowHeight(); }
    void LayoutRows() override {}

    // 0 without a template, which turns tops and scroll into 0 as well; test for it before
    // dividing by the result.
    std::int32_t GetRowHeight() const { return templateRow_ ? templateRow_->GetHeight() : 0; }
    std::int32_t GetVisibleRowCount() const;
    // The entry itself (-1 the current one); "null" when unbound.
    bren::ref_object<CItem> GetEntry(std::int32_t i) const;
    void SetItemList(CItemList* list);
    void SetItemList(const bren::ref_object<CItemList>& list);
    // Swaps the handle only: the new row height counts at once, while row objects already made are
    // left as they are.
    void SetTemplate(const ListItemRef& row) { templateRow_ = row; }
    bool AddEntry(const bren::ref_object<CItem>& item);
    bool RemoveEntry(const bren::ref_object<CItem>& item);
    void RefreshRows();
    void ClearRows();

    std::int32_t GetTopIndex() const { return topIndex_; }
    const std::vector<ListItemRef>& GetRowObjects() const { return rowObjects_; }

protected:
    // The index is ignored because the rows share the template's height.
    std::int32_t RowHeight(std::int32_t) const override { return IsEmpty() ? 0 : GetRowHeight(); }

private:
    ListItemRef FreshRow(std::int32_t entry) const;

    bren::ref_object<CItemList> itemList_;
    std::vector<ListItemRef> rowObjects_;
    ListItemRef templateRow_;
    std::int32_t topIndex_ = 0;
};

} // namespace thv
