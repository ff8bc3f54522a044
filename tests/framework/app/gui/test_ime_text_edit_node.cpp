/*
 * Checks the edit node that shows a running composition and its candidate list, both alone and as
 * the input window of a parent edit node. Recording subclasses replace the drawing hooks, so
 * positions, colours and paging are compared as numbers without a graphics device. A test fills
 * the window's input context, then sends the IME message that makes the attached node read it, and
 * last asks for a position or a draw. The node has to be attached to the window first, or the
 * messages do not reach it.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/app/ime_text_edit_node.h"
#include "platform/window/ime.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

using namespace bren;

namespace {

// Stands in for the visible candidate list: the base class works out lines, page and rectangles,
// and these overrides only store what they are given.
class RecordingCandidates : public CImeCandidateNode {
public:
    using CImeCandidateNode::CImeCandidateNode;
    // Sets the cell size the base class computes with, which a drawing subclass would take from
    // its font.
    void Sizes(int w, int h)
    {
        charWidth_ = w;
        lineHeight_ = h;
    }
    void AddLine(DWORD, DWORD, const char*, const std::string& line) override { lines.push_back(line); }
    void DrawBackground(CImeTextEditNode&) override { ++backgrounds; }
    void ShowPage(CImeTextEditNode&, DWORD first, DWORD count) override { page = {first, count}; }
    void DrawPageIndicator(CImeTextEditNode&, const POINT& at) override { indicator = at; }
    void DrawSelection(CImeTextEditNode&, const RECT& rect) override { selection = rect; }
    std::vector<std::string> lines;
    int backgrounds = 0;
    // Starts at a page that no test produces, so a ShowPage call that never came is noticed.
    std::pair<DWORD, DWORD> page{99, 99};
    POINT indicator{};
    RECT selection{};
};

class RecordingImeNode : public CImeTextEditNode {
public:
    // The background goes into the same list as the runs, under attribute -1, so the comparison
    // also fixes the drawing order.
    void DrawCompositionBackground(const RECT& r) override { calls.push_back({-1, r.left, r.top, r.right, r.bottom}); }
    void DrawCompositionRun(const ImeAttributeRun& run, const RECT& r) override
    {
        calls.push_back({run.attribute, r.left, r.top, r.right, r.bottom});
    }
    // Attribute, left, top, right, bottom of each call, in call order.
    std::vector<std::array<LONG, 5>> calls;
};

class Parent : public CTextEditNode {
public:
    // True lets the node start with an input window; SetInputWindow later puts the recording one
    // in its place.
    Parent() : CTextEditNode(true) {}
    void DrawText(const GuiPair&) override {}
    void DrawCaret(const GuiPair&) override {}
    void DrawSelection(const RECT&) override {}
};

class ImeNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ImeReset();
        platform::ClearMessageQueue();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = "thvImeNodeTest";
        RegisterClassExA(&wc); // may exist from an earlier test
        window = CreateWindowExA(0, "thvImeNodeTest", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        himc = ImmGetContext(window);
    }
    void TearDown() override
    {
        ::DestroyWindow(window);
        platform::ClearMessageQueue();
        platform::ImeReset();
    }
    // Sets the context first and sends the message second, since the node reads the context while
    // handling it. SendMessageA returns only when that is done, so callers can check at once. The
    // attributes need one entry per byte of text.
    void Compose(const std::string& text, std::vector<std::uint8_t> attributes, int cursor)
    {
        platform::ImeComposition c;
        c.text = text;
        c.attributes = std::move(attributes);
        c.cursor = cursor;
        platform::ImeSetComposition(himc, c);
        SendMessageA(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
    }
    HWND window = nullptr;
    HIMC himc = nullptr;
};

TEST_F(ImeNodeTest, AttachAndDetachCancelTheComposition)
{
    RecordingImeNode node;
    platform::ImeComposition running;
    running.text = "ab";
    platform::ImeSetComposition(himc, running);
    // Attaching focuses this node at once and drops a composition begun earlier, so text meant for
    // another field does not turn up here.
    ASSERT_TRUE(node.AttachWindow(window));
    EXPECT_TRUE(node.IsFocused());
    EXPECT_EQ(platform::ImeGetComposition(himc).text, "");
    // Set again because attaching cleared it; otherwise the check after detaching would pass
    // without proving anything.
    platform::ImeSetComposition(himc, running);
    node.DetachWindow();
    EXPECT_FALSE(node.IsFocused());
    EXPECT_EQ(platform::ImeGetComposition(himc).text, "");
}

TEST_F(ImeNodeTest, CompositionSetsTheTextAndCaret)
{
    RecordingImeNode node;
    ASSERT_TRUE(node.AttachWindow(window));
    // Input clause first: the caret follows the cursor.
    Compose("abcd", {0, 0, 1, 1}, 1);
    EXPECT_EQ(node.GetDrawBuffer(), "abcd");
    // The first byte has attribute 0, so the caret takes the context's cursor, 1.
    EXPECT_EQ(node.GetBuffer().GetCaret(true), 1);
    // A converted clause first: the caret goes to the end.
    Compose("abcd", {1, 1, 0, 0}, 1);
    // The first byte now has attribute 1, so the cursor value 1 is ignored and the caret goes
    // behind the fourth byte.
    EXPECT_EQ(node.GetBuffer().GetCaret(true), 4);
    // A cursor beyond the text is kept inside it.
    Compose("ab", {0, 0}, 9);
    EXPECT_EQ(node.GetBuffer().GetCaret(true), 2);
    node.DetachWindow();
}

TEST_F(ImeNodeTest, AttributeColoursAndUnderlines)
{
    RecordingImeNode node;
    const D3DCOLOR defaults[] = {0xFF000000u, 0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0xFFFF0000u};
    for (int a = 0; a <= 5; ++a)
        EXPECT_EQ(node.GetAttributeColor(a), defaults[a]) << a;
    // An index outside the table falls on entry 4, in writing as in reading: the colour set for 7
    // comes back for 4 and for -1.
    node.SetAttributeColor(7, 0x12345678u);
    EXPECT_EQ(node.GetAttributeColor(4), 0x12345678u);
    EXPECT_EQ(node.GetAttributeColor(-1), 0x12345678u);
    const int widths[] = {1, 2, 1, 2, 1};
    for (int a = 0; a <= 4; ++a)
        EXPECT_EQ(node.GetUnderlineWidthFor(a), widths[a]) << a;
}

TEST_F(ImeNodeTest, CandidatePositionBelowTheTargetClauseAndInsideTheClip)
{
    RecordingImeNode node;
    node.SetCellSize({8, 16});
    const RECT content{100, 200, 300, 216};
    node.SetContentRect(&content);
    // Nothing is composed yet, so there is no clause to place the list under and x stays 0.
    EXPECT_EQ(node.GetCandidatePosition(SIZE{50, 40}, nullptr).x, 0) << "no target clause";
    ASSERT_TRUE(node.AttachWindow(window));
    // The target clause is the run with attribute 1, bytes 2 and 3.
    Compose("abcd", {0, 0, 1, 1}, 2);

    struct Case {
        const char* what;
        RECT clip;
        SIZE size;
        POINT expected;
    };
    // The free position is (84, 218), two pixels below the content's bottom at 216. Sideways the
    // list is pushed inside the clip: 90 at the left edge, 120 - 50 = 70 at the right. With the
    // clip ending at 250, 218 + 40 = 258 does not fit, so the list goes above the node, to 200 -
    // 40 = 160. If that is over the clip's top, 190, the top wins and the list may cover the node.
    const Case cases[] = {
        {"free", {0, 0, 640, 480}, {50, 40}, {84, 218}},
        {"left edge", {90, 0, 640, 480}, {50, 40}, {90, 218}},
        {"right edge", {0, 0, 120, 480}, {50, 40}, {70, 218}},
        {"no room below: above the node", {0, 0, 640, 250}, {50, 40}, {84, 160}},
        {"no room either way: top", {0, 190, 640, 250}, {50, 40}, {84, 190}},
    };
    for (const auto& c : cases) {
        const POINT p = node.GetCandidatePosition(c.size, &c.clip);
        EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(c.expected.x, c.expected.y)) << c.what;
    }
    // Without a clip rectangle no limit applies and the free position comes back.
    const POINT unclipped = node.GetCandidatePosition(SIZE{50, 40}, nullptr);
    EXPECT_EQ(std::make_pair(unclipped.x, unclipped.y), std::make_pair(LONG{84}, LONG{218}));
    node.DetachWindow();
}

TEST_F(ImeNodeTest, CandidatePagingAndSelectionLine)
{
    RecordingImeNode node;
    node.SetCellSize({8, 16});
    // The node takes a counted reference below. This plain pointer is only for reading the records
    // and is good for as long as the node holds the view.
    auto* view = new RecordingCandidates(&node.GetImeHandle());
    view->Sizes(8, 16);
    node.SetCandidateView(ref_object<CImeCandidateNode>(view));
    ASSERT_TRUE(node.AttachWindow(window));

    std::vector<std::string> candidates;
    // Entry 4 is two kanji, four bytes, and so the longest; "c19" has only three. The maximum
    // length below thus shows that bytes are counted.
    for (int i = 0; i < 20; ++i)
        candidates.push_back(i == 4 ? "\x8A\xBF\x8E\x9A" : "c" + std::to_string(i));
    platform::ImeSetCandidates(himc, candidates, 19, 9);
    SendMessageA(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    ASSERT_EQ(view->lines.size(), 20u);
    // The label is the place within the page, counted from 1: entry 9 opens the second page and
    // gets 1, entry 19 is 19 - 18 + 1 = 2.
    EXPECT_EQ(view->lines[0], "1 c0");
    EXPECT_EQ(view->lines[9], "1 c9");
    EXPECT_EQ(view->lines[19], "2 c19");
    EXPECT_EQ(view->GetMaxCandidateLength(), 4);
    GuiPair size;
    view->GetContentSize(size);
    // Width: four cells for the longest entry and two for the digit and space before it. Height:
    // nine lines for a full page, one more row and 4 pixels, 164 in all, even though the current
    // page has two entries.
    EXPECT_EQ(size, GuiPair(8 * 6, 16 * 9 + 16 + 4));

    view->SetContentPosition(10, 20);
    node.UpdateCandidateView();
    EXPECT_EQ(view->backgrounds, 1);
    // The last page starts at 18 and has 20 - 18 = 2 entries left, not nine.
    EXPECT_EQ(view->page, std::make_pair(DWORD{18}, DWORD{2}));
    EXPECT_EQ(view->selection.top, 20 + 16) << "selection 19 is the second line of its page";
    // The bar starts after the two cells of the label and is as wide as the longest entry, four
    // cells, not as the selected one, which has three.
    EXPECT_EQ(view->selection.left, 10 + 16);
    EXPECT_EQ(view->selection.right, 10 + 16 + 8 * 4);
    // The indicator sits in the bottom row, five cells of 8 pixels in from the right edge: x = 18,
    // y = 168.
    EXPECT_EQ(std::make_pair(view->indicator.x, view->indicator.y), std::make_pair(LONG{10 + 48 - 40}, LONG{20 + 164 - 16}));

    SendMessageA(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
    // Set back to zero, so that only a draw made after the list closed could be counted.
    view->backgrounds = 0;
    node.UpdateCandidateView();
    EXPECT_EQ(view->backgrounds, 0) << "an empty list draws nothing";
    node.DetachWindow();
}

TEST_F(ImeNodeTest, CompositionDrawnAtTheParentsCaret)
{
    Parent parent;
    // The parent owns the node through its reference; the plain pointer stays for reading the
    // calls.
    auto* ime = new RecordingImeNode();
    parent.SetInputWindow(ref_object<CTextEditNode>(ime));
    parent.SetCellSize({8, 16});
    ime->SetCellSize({8, 16});
    const RECT content{10, 20, 210, 68};
    parent.SetContentRect(&content);
    parent.SetText("xy");
    // The parent needs its window before it gets the focus, because the input window attaches to
    // that same window.
    ASSERT_TRUE(parent.AttachWindow(window));
    parent.SetFocus(); // the input method is open: the input window attaches
    EXPECT_TRUE(parent.IsInputWindowFocused());
    Compose("abc", {0, 1, 1}, 1);
    // The input window was given no rectangle of its own: the parent places it at its caret. Each
    // run starts one pixel in from its left edge, which leaves a gap between neighbouring
    // underlines, and reaches 2 pixels below the 16-pixel line. Run 0 covers 26 to 34 and is drawn
    // from 27; run 1 covers 34 to 50 and is drawn from 35.
    parent.Draw();
    // Caret after "xy": x0 = 10 + 16, y0 = 20; three bytes wide plus the caret width 2.
    EXPECT_EQ(ime->calls, (std::vector<std::array<LONG, 5>>{
                              {-1, 26, 20, 26 + 24 + 2, 36},
                              {0, 27, 20, 26 + 8, 38},
                              {1, 35, 20, 34 + 16, 38},
                          }));
    parent.KillFocus();
    EXPECT_FALSE(parent.IsInputWindowFocused());
    parent.DetachWindow();
}

} // namespace
