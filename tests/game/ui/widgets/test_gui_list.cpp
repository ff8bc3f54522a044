/*
 * Checks a list that holds its own rows, a list view that shows the entries of an item list
 * through a few reused rows, and the tracker that turns a press and its release into a row move.
 * Rows of fixed size make the expected scroll offsets plain arithmetic: five rows of 20 fill a
 * view of 100. Selection, paging and edits are called directly, and the tests then read the
 * current index, the scroll position and the count of change events. The tracker instead reads
 * scripted input frames, and acts on the view when Process is called.
 */
#include <gtest/gtest.h>

#include "game/item/item.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/item_rows.h"
#include "game/ui/widgets/list_move_tracker.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CGuiListBase;
using thv::CGuiWidget;
using thv::ListItemRef;
using uitest::SpriteRecorder;

// A row of a fixed size that counts its selections.
struct Row : thv::CGuiListItem {
    Row(int w, int h, int id = 0) : w(w), h(h), id(id) {}
    std::int32_t GetWidth() const override { return w; }
    std::int32_t GetHeight() const override { return h; }
    void Draw(std::int32_t, std::int32_t, const RECT*) override {}
    void SetAlpha(std::uint8_t) override {}
    void OnSelect() override { ++selects; }
    int w, h, id, selects = 0;
};

// A template row of the list view of a fixed size: the item row keeps the entry it shows.
struct SlotRow : thv::CItemSlotRow {
    // Built with no entry; the view binds one to each row it shows.
    SlotRow() : thv::CItemSlotRow(nullptr, bren::ref_object<thv::CItem>()) {}
    // The override keeps the copies of the template at the fixed size, on which the page
    // arithmetic rests.
    ListItemRef Clone() const override { return ListItemRef(new SlotRow()); }
    std::int32_t GetWidth() const override { return 100; }
    std::int32_t GetHeight() const override { return 20; }
    void Draw(std::int32_t, std::int32_t, const RECT*) override {}
};

struct Counter {
    int n = 0;
    void Hit() { ++n; }
};

class ListTest : public uitest::UiTest {
protected:
    // Rows of height 20 in a list whose view is 100 high (skin borders outside).
    static void Fill(thv::CGuiList& list, int rows, int height = 20)
    {
        // The id is the row's first index, so a row can still be recognised after others are
        // inserted or removed. Widths differ by one.
        for (int i = 0; i < rows; ++i)
            list.AppendItem(ListItemRef(new Row(50 + i, height, i)));
    }
    // Index -1 means the current row. The cast holds only for lists filled with Row objects.
    static int IdAt(const thv::CGuiList& list, int i) { return static_cast<Row&>(*list.GetItem(i)).id; }
};

TEST_F(ListTest, CursorClampsWithoutEventAtTheEnds)
{
    thv::CGuiList list(true, true, 0, 0, 200, 100, "");
    // Sets the view itself to 100, whatever the borders take, so exactly five rows of 20 fit.
    list.SetContentHeight(100);
    Counter changed;
    list.AddHandler(CGuiListBase::EVENT_CURRENT_CHANGED, &changed, &Counter::Hit);
    Fill(list, 12);
    EXPECT_EQ(changed.n, 0) << "appending raises no 106";
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    // Bit 0x1 moves up, 0x2 down, 0x4 a page up and 0x8 a page down. The second argument allows
    // paging, and the result tells whether the current row changed.
    EXPECT_FALSE(list.HandleCursorKeys(0x1, false));
    EXPECT_EQ(changed.n, 0);
    EXPECT_TRUE(list.HandleCursorKeys(0x2, false));
    EXPECT_EQ(changed.n, 1);
    EXPECT_FALSE(list.HandleCursorKeys(0x8, false)) << "paging needs horizontal moves";
    list.Select(11);
    EXPECT_EQ(changed.n, 2);
    // Row 11 ends at 240, so the least scroll that shows it whole in a view of 100 is 140.
    EXPECT_EQ(list.GetScroll(), 12 * 20 - 100) << "the current row wholly visible with the least scroll";
    EXPECT_FALSE(list.HandleCursorKeys(0x2, false));
    EXPECT_EQ(changed.n, 2);
    // Select takes real indices only: -1 is refused here, although GetItem and RemoveItem read it
    // as the current row.
    EXPECT_FALSE(list.Select(12));
    EXPECT_FALSE(list.Select(-1));
}

// A row that counts how often it is measured.
struct MeasuredRow : Row {
    // All rows of the test share one counter through the pointer, which also lets the const
    // GetHeight count.
    MeasuredRow(int h, int* measured) : Row(50, h), measured(measured) {}
    std::int32_t GetHeight() const override
    {
        ++*measured;
        return h;
    }
    int* measured;
};

// Filling a list lays out only the rows that moved: a long list fills in linear time.
TEST_F(ListTest, AddingRowsMeasuresOnlyTheRowsThatMoved)
{
    thv::CGuiList list(true, true, 0, 0, 200, 100, "");
    list.SetContentHeight(100);
    int measured = 0;
    const int n = 2000;
    // Heights run through 10, 11 and 12, so a row laid out from the wrong neighbour ends up at a
    // wrong y.
    for (int i = 0; i < n; ++i)
        list.AppendItem(ListItemRef(new MeasuredRow(10 + i % 3, &measured)));
    // The limit is 20000. Measuring the whole list at each append would take 2000 * 2001 / 2,
    // about two million calls.
    EXPECT_LT(measured, 10 * n);
    list.InsertItem(n - 2, ListItemRef(new MeasuredRow(7, &measured)));
    list.RemoveItem(n - 1);
    list.SwapItems(n - 3, n - 2);
    measured = 0;
    // The list has 2000 rows again by now, so an insert at 1995 moves only the last five. The
    // limit of 100 leaves room for a few extra calls but not for a pass over the list.
    list.InsertItem(n - 5, ListItemRef(new MeasuredRow(7, &measured)));
    EXPECT_LT(measured, 100);
    std::int32_t y = 0;
    // After all the edits each row's y must still be the sum of the heights above it.
    for (std::int32_t i = 0; i < list.GetCount(); ++i) {
        ASSERT_EQ(list.GetItem(i)->y, y) << i;
        y += static_cast<const Row&>(*list.GetItem(i)).h;
    }
}

TEST_F(ListTest, PagingKeepsTheScreenRowAndStopsAtTheEnds)
{
    thv::CGuiList list(true, true, 0, 0, 200, 100, "");
    list.SetContentHeight(100);
    Fill(list, 20);
    list.Select(1);
    EXPECT_TRUE(list.HandleCursorKeys(0x8, true));
    // A page is 100 / 20 = 5 rows, so row 1 goes to 6 and the scroll moves from 0 to 100, which
    // leaves the row second from the top.
    EXPECT_EQ(list.GetCurrentIndex(), 6) << "one screen down, same screen row";
    EXPECT_EQ(list.GetScroll(), 100);
    list.Select(19);
    list.HandleCursorKeys(0x8, true);
    EXPECT_EQ(list.GetCurrentIndex(), 19) << "page down at the end stays on the last row";
    list.Select(2);
    // Coming from the bottom, selecting row 2 scrolls only as far as 40. The step to row 0 brings
    // the scroll to 0, and row 2 is then already in view and leaves it there.
    list.Select(0);
    list.Select(2);
    EXPECT_EQ(list.GetScroll(), 0);
    EXPECT_TRUE(list.HandleCursorKeys(0x4, true));
    EXPECT_EQ(list.GetCurrentIndex(), 0) << "page up while the first row shows goes to the first row";
}

TEST_F(ListTest, RemovingAndInsertingRows)
{
    thv::CGuiList list(false, false, 0, 0, 200, 100, "");
    list.SetContentHeight(100);
    Counter changed;
    list.AddHandler(CGuiListBase::EVENT_CURRENT_CHANGED, &changed, &Counter::Hit);
    Fill(list, 4);
    list.Select(3);
    list.RemoveItem(-1);
    EXPECT_EQ(list.GetCurrentIndex(), 2) << "the new last row is current";
    EXPECT_EQ(IdAt(list, -1), 2);
    list.Select(1);
    list.RemoveItem(0);
    EXPECT_EQ(list.GetCurrentIndex(), 1) << "the index stays, the next row is current";
    // The ids were 0, 1, 2 with index 1 current. With id 0 gone, index 1 holds id 2.
    EXPECT_EQ(IdAt(list, -1), 2);
    EXPECT_EQ(list.GetItem(0)->y, 0) << "laid out again";
    EXPECT_EQ(list.GetItem(1)->y, 20);
    // Inserting works the other way round from removing: the current row is kept and its index
    // moves up from 1 to 2.
    list.InsertItem(0, ListItemRef(new Row(10, 20, 9)));
    EXPECT_EQ(IdAt(list, -1), 2) << "the same row stays current";
    EXPECT_EQ(list.GetCurrentIndex(), 2);
    list.RemoveItem(0);
    list.RemoveItem(0);
    list.RemoveItem(0);
    EXPECT_TRUE(list.IsEmpty()) << "removing the last row clears";
    EXPECT_EQ(list.GetCurrentTop(), 0);

    changed.n = 0;
    // The list's reference owns the row. The plain pointer is only for reading its count and is
    // good while the row stays in the list.
    auto* first = new Row(10, 20, 5);
    list.AppendItem(ListItemRef(first));
    EXPECT_EQ(list.GetCurrentIndex(), 0);
    EXPECT_EQ(first->selects, 1);
    list.Select(0);
    // The counter was cleared before the append, so this also shows that a first row becoming
    // current raises no event.
    EXPECT_EQ(changed.n, 0) << "no 106: the row did not change";
    EXPECT_EQ(first->selects, 2) << "but it is selected again";
}

TEST_F(ListTest, ShortContentHasHalfBrightArrowsAndNoBar)
{
    thv::CGuiList list(true, true, 100, 100, 200, 120, "wnd00");
    list.SetContentHeight(100);
    Fill(list, 3);
    EXPECT_EQ(list.GetScroll(), 0);
    EXPECT_TRUE(list.IsAtTop());
    // Three rows take 60 of the 100, so the list is at its top and its bottom at once.
    EXPECT_TRUE(list.IsAtBottom());
    list.SetActive(true);
    Updates(list, 6);
    // Drops anything recorded so far, so that only the draw below is counted.
    SpriteRecorder::Take();
    list.RaiseEvent(CGuiWidget::EVENT_DRAW);
    const auto lines = SpriteRecorder::Take();
    int arrows = 0, bars = 0;
    for (const std::string& l : lines) {
        if (l.find("tex=wnd00_AU") == 0 || l.find("tex=wnd00_AD") == 0) {
            ++arrows;
            EXPECT_NE(l.find("col=7F"), std::string::npos) << "half strength: " << l;
        }
        bars += l.find("tex=wnd00_BR") == 0;
    }
    EXPECT_EQ(arrows, 2);
    EXPECT_EQ(bars, 0);

    Fill(list, 10);
    // Thirteen rows take 260, so showing the last one scrolls the list by 160 and the golden file
    // covers a list away from its top.
    list.Select(12);
    SpriteRecorder::Take();
    list.RaiseEvent(CGuiWidget::EVENT_DRAW);
    SpriteRecorder::ExpectGolden("game/ui/widgets", "list_scrolled", SpriteRecorder::Take());
    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log();
}

TEST_F(ListTest, SizeToContentAddsTheCursorAndBarColumns)
{
    thv::CGuiList list(true, true, 0, 0, 50, 50, "wnd00");
    list.AppendItem(ListItemRef(new Row(120, 20)));
    list.AppendItem(ListItemRef(new Row(80, 30)));
    list.SizeToContent();
    const auto cursorW = thv::SpriteTextureSize(list.GetImage(3)).first;
    const auto barW = thv::SpriteTextureSize(list.GetImage(2)).first;
    ASSERT_GT(cursorW, 0);
    ASSERT_GT(barW, 0);
    // The width is that of the widest row plus the cursor image, a gap of 3 and the bar image. The
    // height is the sum of the rows, 20 + 30.
    EXPECT_EQ(list.GetContentWidth(), 120 + cursorW + 3 + barW);
    EXPECT_EQ(list.GetContentHeight(), 50);
}

class ListViewTest : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        entries_ = new thv::CItemList();
        for (int i = 0; i < 25; ++i) {
            // items_ keeps the entries in their first order, so a test can tell where each one
            // went after a swap.
            items_.emplace_back(new thv::CMoneyItem(std::uint32_t(100 + i)));
            entries_->Add(items_.back());
        }
    }
    thv::CItemList* entries_ = nullptr;
    std::vector<bren::ref_object<thv::CItem>> items_;
};

TEST_F(ListViewTest, PagesByWholeScreens)
{
    thv::CGuiListView view(new SlotRow(), true, true, 0, 0, 200, 100, "");
    view.SetContentHeight(100);
    view.SetItemList(entries_);
    EXPECT_EQ(view.GetVisibleRowCount(), 5);
    // Only as many row objects exist as fit the view. Paging binds them to other entries, so row
    // object 0 shows the entry at the top index.
    EXPECT_EQ(view.GetRowObjects().size(), 5u);
    view.Select(2);
    view.HandleCursorKeys(0x8, true);
    EXPECT_EQ(view.GetCurrentIndex(), 7);
    EXPECT_EQ(view.GetTopIndex(), 5);
    view.HandleCursorKeys(0x8, true);
    EXPECT_EQ(view.GetCurrentIndex(), 12);
    EXPECT_EQ(view.GetTopIndex(), 10);
    EXPECT_EQ(static_cast<SlotRow&>(*view.GetRowObjects()[0]).GetItem().pointer(), items_[10].pointer());
    EXPECT_EQ(static_cast<SlotRow&>(*view.GetItem(-1)).GetItem().pointer(), items_[12].pointer());
    EXPECT_EQ(view.GetEntry(-1).pointer(), items_[12].pointer());
    view.Select(24);
    // The view scrolls by whole screens of five: entry 24 lies in the screen that starts at 20,
    // and a page up leads to 19 in the screen that starts at 15.
    EXPECT_EQ(view.GetTopIndex(), 20);
    EXPECT_TRUE(view.IsAtBottom());
    view.HandleCursorKeys(0x4, true);
    EXPECT_EQ(view.GetCurrentIndex(), 19);
    EXPECT_EQ(view.GetTopIndex(), 15);

    // A row a caller holds is not rebound under it.
    ListItemRef held = view.GetItem(15);
    view.Select(0);
    EXPECT_EQ(static_cast<SlotRow&>(*held).GetItem().pointer(), items_[15].pointer());

    // With no item list set, the view counts as empty and refuses a selection, but asking it for
    // an entry throws.
    thv::CGuiListView unbound(new SlotRow(), false, false, 0, 0, 100, 100, "");
    EXPECT_THROW(unbound.GetEntry(0), bren::Common::CNullPointerException);
    EXPECT_TRUE(unbound.IsEmpty());
    EXPECT_FALSE(unbound.Select(0));
}

TEST_F(ListViewTest, MoveModeSwapsEntries)
{
    thv::CGuiListView view(new SlotRow(), false, true, 0, 0, 200, 100, "");
    view.SetContentHeight(100);
    view.SetItemList(entries_);
    view.Select(2);
    // The first toggle marks the current row as the anchor and returns -1, -1. The second swaps
    // the anchor with the row now current and returns both, the current one first: 4, 2.
    EXPECT_EQ(view.ToggleMove(true), thv::IndexPair(-1, -1));
    EXPECT_TRUE(view.IsMoving());
    EXPECT_EQ(view.GetMoveAnchor(), 2);
    view.Select(4);
    EXPECT_EQ(view.ToggleMove(true), thv::IndexPair(4, 2));
    EXPECT_FALSE(view.IsMoving());
    EXPECT_EQ(view.GetEntry(2).pointer(), items_[4].pointer());
    EXPECT_EQ(view.GetEntry(4).pointer(), items_[2].pointer());
    // Here -1 marks the current row, 4, as the anchor.
    view.BeginMove(-1);
    EXPECT_EQ(view.EndMove(false), thv::IndexPair(-1, -1));
    EXPECT_EQ(view.GetEntry(4).pointer(), items_[2].pointer()) << "ended without a swap";

    thv::CGuiList plain(false, false, 0, 0, 100, 100, "");
    Fill(plain, 3);
    plain.ToggleMove(true);
    EXPECT_FALSE(plain.IsMoving()) << "a plain list has no move mode";
    EXPECT_EQ(plain.EndMove(true), thv::IndexPair(-1, -1));
}

TEST_F(ListViewTest, MoveTrackerTellsShortLongAndMovedReleases)
{
    // The short release only counts, while the long one counts and then goes on to the base class,
    // which the sound check below needs.
    struct Tracker : thv::CListMoveTracker {
        int shorts = 0, longs = 0;
        void OnShortRelease(CGuiListBase&) override { ++shorts; }
        void OnLongRelease(CGuiListBase& l) override { ++longs, CListMoveTracker::OnLongRelease(l); }
    } tracker;
    thv::CGuiListView view(new SlotRow(), false, true, 0, 0, 200, 100, "");
    view.SetContentHeight(100);
    view.SetItemList(entries_);
    uitest::ScriptedInput input;
    constexpr std::uint32_t kDecide = 0x10;

    view.Select(2);
    input.Frame(kDecide);
    EXPECT_TRUE(tracker.Process(input, view));
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{43}));
    input.Frame(0);
    EXPECT_TRUE(tracker.Process(input, view));
    EXPECT_EQ(tracker.shorts, 1);
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{43})) << "no sound from the base on a short release";
    EXPECT_EQ(view.GetEntry(2).pointer(), items_[2].pointer());
    input.Frame(0);
    // With the release handled, the tracker is idle and reports that it took no input.
    EXPECT_FALSE(tracker.Process(input, view));

    se_.ids.clear();
    input.Frame(kDecide);
    tracker.Process(input, view);
    for (int i = 0; i < 20; ++i) {
        input.Frame(kDecide);
        EXPECT_TRUE(tracker.Process(input, view));
    }
    // The press counts as the first held frame, so 1 + 20 gives 21.
    EXPECT_EQ(tracker.GetHeldFrames(), 21);
    input.Frame(0);
    tracker.Process(input, view);
    EXPECT_EQ(tracker.longs, 1);
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{43, 44}));

    se_.ids.clear();
    input.Frame(kDecide);
    tracker.Process(input, view);
    input.Frame(kDecide);
    tracker.Process(input, view);
    // The row changes between press and release. The button is down for just two frames, so the
    // swap follows from the new row and not from the length of the hold.
    view.Select(5);
    input.Frame(0);
    tracker.Process(input, view);
    EXPECT_EQ(view.GetEntry(2).pointer(), items_[5].pointer()) << "rows 2 and 5 swapped";
    EXPECT_EQ(view.GetEntry(5).pointer(), items_[2].pointer());
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{43, 44}));

    // A press while busy starts nothing new.
    se_.ids.clear();
    input.Frame(kDecide);
    tracker.Process(input, view);
    // This release is never passed to Process, so the tracker is still busy with the first press
    // when the second arrives. The held count stays at 1.
    input.Frame(0);
    input.Frame(kDecide);
    EXPECT_TRUE(tracker.Process(input, view));
    EXPECT_EQ(se_.ids, (std::vector<std::int32_t>{43})) << "the second press was ignored";
    EXPECT_EQ(tracker.GetHeldFrames(), 1);
}

} // namespace
