/*
 * Exercises the plain edit node through its key and character handlers: selection, clipboard,
 * scrolling, caret blink, focus and attachment to a window. Most tests call the handlers directly
 * with a null window, while modifier keys are set in the platform's keyboard state, where the node
 * looks them up. Drawing is caught by a recording subclass with a fixed grid of 8 x 16 cells.
 * Offsets count bytes, so a Shift-JIS character takes two. The fixture gives the node the focus,
 * without which it ignores typing.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "framework/app/ime.h"
#include "framework/app/text_edit_node.h"
#include "framework/core/exception.h"
#include "framework/core/utility.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

using namespace bren;

namespace {

// Records what the node asks to draw.
class RecordingEdit : public CTextEditNode {
public:
    RecordingEdit() : CTextEditNode(true)
    {
        SetCellSize({8, 16});
        // Ten columns by three lines, placed away from the origin so that a forgotten offset shows
        // in the expected numbers.
        const RECT r{10, 20, 10 + 8 * 10, 20 + 16 * 3};
        SetContentRect(&r);
    }
    void DrawText(const GuiPair& origin) override { texts.push_back(origin); }
    void DrawCaret(const GuiPair& position) override { carets.push_back(position); }
    void DrawSelection(const RECT& rect) override { selections.push_back({rect.left, rect.top, rect.right, rect.bottom}); }
    std::vector<GuiPair> texts, carets;
    std::vector<std::array<LONG, 4>> selections;
};

// Holds a modifier key down for as long as the object lives. Only the platform's key state
// changes; the node gets no message. The destructor releases the key even when a failed assertion
// leaves the test early.
struct Held {
    explicit Held(int vk) : vk_(vk) { platform::ApplyKeyMessage(WM_KEYDOWN, vk, 0); }
    ~Held() { platform::ApplyKeyMessage(WM_KEYUP, vk_, 0); }
    int vk_;
};

// Delivers one key press straight to the handler; combine it with Held for Shift and Ctrl.
void Key(CTextEditNode& n, int vk)
{
    WPARAM wp = static_cast<WPARAM>(vk);
    LPARAM lp = 0;
    LRESULT r = 0;
    n.OnKeyDown(nullptr, WM_KEYDOWN, wp, lp, r);
}

// Delivers one WM_CHAR per byte, as a window does for Shift-JIS text. The unsigned char keeps
// bytes above 0x7F from being sign-extended.
void Type(CTextEditNode& n, const std::string& text)
{
    for (unsigned char c : text) {
        WPARAM wp = c;
        LPARAM lp = 1;
        LRESULT r = 0;
        n.OnChar(nullptr, WM_CHAR, wp, lp, r);
    }
}

class TextEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ClearKeyboardState();
        // The reset comes before SetFocus, so the focus count starts afresh and the node's own
        // focus makes it 1.
        platform::ImeReset();
        edit.SetFocus();
    }
    void TearDown() override
    {
        platform::ClearKeyboardState();
        platform::ImeReset();
    }
    RecordingEdit edit;
};

TEST_F(TextEditTest, KeysReachTheBufferOnlyWhenFocused)
{
    edit.KillFocus();
    Type(edit, "ab");
    EXPECT_EQ(edit.GetBuffer().GetText(), "");
    edit.SetFocus();
    Type(edit, "ab");
    EXPECT_EQ(edit.GetBuffer().GetText(), "ab");
}

TEST_F(TextEditTest, ShiftArrowsSelectAndPlainArrowsClear)
{
    // The literal is split because a "d" right after \xA0 would be read as another hex digit. The
    // text is six bytes: three letters, one two-byte kana and "d".
    edit.SetText("abc\x82\xA0" "d");
    edit.GetLineBuffer().SetCaret(0, true);
    {
        Held shift(VK_SHIFT);
        for (int i = 0; i < 3; ++i)
            Key(edit, VK_RIGHT);
        EXPECT_EQ(edit.GetSelectionStart(), 0);
        EXPECT_EQ(edit.GetSelectionEnd(), 3);
        Key(edit, VK_RIGHT);
        EXPECT_EQ(edit.GetSelectionEnd(), 5) << "a two-byte character extends by two bytes";
    }
    // With Shift released the arrow drops the selection and still moves the caret, from 5 to 6.
    Key(edit, VK_RIGHT);
    EXPECT_FALSE(edit.HasSelection());
    EXPECT_EQ(edit.GetBuffer().GetCaret(true), 6);
}

TEST_F(TextEditTest, TypingReplacesTheSelectionAndBackspaceDeletesOnlyIt)
{
    edit.SetText("abcdef");
    // Anchor 1 and end 4 cover "bcd"; "X" takes their place and the caret stands behind it, at 2.
    edit.SetSelectionAnchor(1);
    edit.SetSelectionEnd(4);
    Type(edit, "X");
    EXPECT_EQ(edit.GetBuffer().GetText(), "aXef");
    EXPECT_EQ(edit.GetBuffer().GetCaret(true), 2);

    // The anchor lies after the end, as when selecting backwards. The same bytes 1 and 2, "Xe",
    // are removed and the caret goes to the lower end.
    edit.SetSelectionAnchor(3);
    edit.SetSelectionEnd(1);
    Type(edit, "\x08");
    EXPECT_EQ(edit.GetBuffer().GetText(), "af");
    EXPECT_EQ(edit.GetBuffer().GetCaret(true), 1);
    Type(edit, "\x08");
    EXPECT_EQ(edit.GetBuffer().GetText(), "f") << "without a selection Backspace reaches the buffer";
}

TEST_F(TextEditTest, ClipboardShortcuts)
{
    // A known clipboard text, so that a copy made without a selection would be noticed.
    SetClipboardText("zz");
    edit.SetText("hello");
    {
        Held ctrl(VK_CONTROL);
        Key(edit, 'C');
        EXPECT_EQ(GetClipboardText(), "zz") << "no selection: nothing copied";
        // Ctrl+B has to leave the text alone: the copy after Ctrl+A still yields "hello".
        Key(edit, 'B');
        Key(edit, 'A');
        EXPECT_EQ(edit.GetSelectionEnd(), 5);
        Key(edit, 'C');
        EXPECT_EQ(GetClipboardText(), "hello");
        Key(edit, 'X');
        EXPECT_EQ(edit.GetBuffer().GetText(), "");
        // The cut text can be pasted twice in a row, since pasting leaves the clipboard filled.
        Key(edit, 'V');
        Key(edit, 'V');
        EXPECT_EQ(edit.GetBuffer().GetText(), "hellohello");
    }
    edit.SetSelectionAnchor(0);
    edit.SetSelectionEnd(5);
    {
        Held shift(VK_SHIFT);
        Key(edit, VK_DELETE);
        EXPECT_EQ(edit.GetBuffer().GetText(), "hello") << "Shift+Delete cuts";
        edit.GetLineBuffer().CaretToEnd();
        Key(edit, VK_INSERT);
        EXPECT_EQ(edit.GetBuffer().GetText(), "hellohello") << "Shift+Insert pastes";
    }
}

TEST_F(TextEditTest, StaleSelectionAfterSetTextOrDeleteRangeDoesNotThrow)
{
    edit.SetText("abcdef");
    edit.SetSelectionAnchor(2);
    edit.SetSelectionEnd(6);
    // New text drops the selection, whose end at 6 would lie beyond the two bytes left.
    edit.SetText("ab");
    EXPECT_FALSE(edit.HasSelection());
    edit.SetSelectionAnchor(1);
    // The end, 9, is past the text. Typing limits it to the real length, so just "b" is replaced
    // and "ax" remains.
    edit.SetSelectionEnd(9);
    EXPECT_NO_THROW(Type(edit, "x"));
    EXPECT_EQ(edit.GetBuffer().GetText(), "ax");
    // A range that starts behind the text removes nothing.
    EXPECT_NO_THROW(edit.DeleteRange(50, 3));
    EXPECT_EQ(edit.GetBuffer().GetText(), "ax");
}

TEST_F(TextEditTest, CaretBlinksInDrawnFrames)
{
    edit.SetCaretBlinkInterval(15);
    std::vector<bool> shown;
    // The blink counts Draw calls, not time. At interval 15 the caret shows in frames 1 to 14,
    // hides in 15 to 29 and is back from 30.
    for (int frame = 1; frame <= 31; ++frame) {
        const auto before = edit.carets.size();
        edit.Draw();
        shown.push_back(edit.carets.size() > before);
    }
    for (int frame = 1; frame <= 31; ++frame)
        EXPECT_EQ(shown[frame - 1], frame < 15 || frame >= 30) << "frame " << frame;

    edit.carets.clear();
    // Setting the interval starts the count again: of the next 16 draws 14 show the caret and two
    // do not. The draw after Shift is still in the hidden phase, while End restarts the blink and
    // brings the fifteenth caret.
    edit.SetCaretBlinkInterval(15);
    for (int i = 0; i < 16; ++i)
        edit.Draw();
    Key(edit, VK_SHIFT);
    edit.Draw();
    EXPECT_EQ(edit.carets.size(), 14u) << "Shift does not restart the blink";
    Key(edit, VK_END);
    edit.Draw();
    EXPECT_EQ(edit.carets.size(), 15u);

    // Without the focus no caret is drawn, whatever the blink phase.
    edit.KillFocus();
    edit.carets.clear();
    edit.Draw();
    EXPECT_TRUE(edit.carets.empty());
}

TEST_F(TextEditTest, PageDownPutsTheCaretLineOnTop)
{
    std::string text;
    // Twelve lines, each ended by a newline, are far more than the three that fit, so there is
    // room to scroll.
    for (int i = 0; i < 12; ++i)
        text += "l" + std::to_string(i % 10) + "\n";
    edit.SetText(text);
    edit.GetLineBuffer().CaretToStart();
    EXPECT_EQ(edit.GetBuffer().GetPageLines(), 3);
    Key(edit, VK_NEXT);
    EXPECT_EQ(edit.GetScroll(), GuiPair(0, 3 * 16));
    Key(edit, VK_DOWN);
    EXPECT_EQ(edit.GetScroll(), GuiPair(0, 3 * 16)) << "line 4 is still in view";
    Key(edit, VK_DOWN);
    Key(edit, VK_DOWN);
    EXPECT_EQ(edit.GetScroll(), GuiPair(0, 16 * 6 + 16 + 2 - 48)) << "caret bottom plus the target underline";
}

TEST_F(TextEditTest, MultiLineSelectionDrawsOneRectanglePerLine)
{
    // The lines start at offsets 0, 5 and 8, newlines included, so offset 10 is column 2 of the
    // last line. A line whose newline is selected gets one extra cell, which makes even an empty
    // line visible in a selection; the last line stops exactly at the selection's end.
    edit.SetText("abcd\nxy\nhijk");
    edit.SetSelectionAnchor(2);  // line 0, column 2
    edit.SetSelectionEnd(10);    // line 2, column 2
    edit.Draw();
    EXPECT_EQ(edit.selections, (std::vector<std::array<LONG, 4>>{
                                   {10 + 16, 20, 10 + 40, 36},   // columns 2 to 5 (line end 4, plus one)
                                   {10, 36, 10 + 24, 52},        // the middle line reaches one past its end
                                   {10, 52, 10 + 16, 68},
                               }));
    // The text is drawn by one call for all lines, at the content's corner.
    ASSERT_EQ(edit.texts.size(), 1u);
    EXPECT_EQ(edit.texts[0], GuiPair(10, 20));
}

TEST_F(TextEditTest, DigitFieldsCloseTheInputMethod)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "thvEditTest";
    RegisterClassExA(&wc); // may exist from an earlier test
    HWND window = CreateWindowExA(0, "thvEditTest", "edit", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(edit.AttachWindow(window));
    HIMC himc = ImmGetContext(window);
    ImmSetOpenStatus(himc, TRUE);
    // Kind 3 is a digit field. The input method was opened just before, so the check after
    // SetFocus proves that the node closed it.
    edit.SetInputKind(3);
    edit.SetFocus();
    EXPECT_FALSE(ImmGetOpenStatus(himc)) << "closed on focus";
    ImmSetOpenStatus(himc, TRUE);
    // Plays the user opening the input method in a focused field: the state is set first, then the
    // window is notified, and the node closes it again while handling that.
    SendMessageA(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    EXPECT_FALSE(ImmGetOpenStatus(himc)) << "closed when the user opens it";

    // Messages of the window reach the node; set-context is consumed.
    edit.SetInputKind(0);
    edit.SetText("");
    SendMessageA(window, WM_CHAR, 'q', 1);
    EXPECT_EQ(edit.GetBuffer().GetText(), "q");
    EXPECT_EQ(SendMessageA(window, WM_IME_SETCONTEXT, 1, 0xF), 0);
    edit.DetachWindow();
    // The node still has the focus, so only the detaching can keep "r" out of the buffer.
    SendMessageA(window, WM_CHAR, 'r', 1);
    EXPECT_EQ(edit.GetBuffer().GetText(), "q");
    ::DestroyWindow(window);
}

TEST_F(TextEditTest, TextInputRunsWhileAFieldHasTheFocus)
{
    // The count is shared by all nodes; this 1 comes from the SetFocus in SetUp.
    EXPECT_EQ(platform::ImeFocusCount(), 1);
    edit.SetFocus();
    EXPECT_EQ(platform::ImeFocusCount(), 1) << "focusing twice counts once";
    {
        // A second focused node adds its own count. It goes out of scope without KillFocus, so its
        // destructor has to give the count back.
        RecordingEdit other;
        other.SetFocus();
        EXPECT_EQ(platform::ImeFocusCount(), 2);
    }
    EXPECT_EQ(platform::ImeFocusCount(), 1) << "a destroyed field gives its focus back";
    edit.KillFocus();
    // The second call must not lower the count again, or it would fall below zero and a later
    // focus would not bring it back to 1.
    edit.KillFocus();
    EXPECT_EQ(platform::ImeFocusCount(), 0);
}

TEST(TextEditNode, OperationsThatNeedAnInputWindowThrowWithoutOne)
{
    struct Bare : CTextEditNode {
        // False leaves the node without an input window, not even a placeholder.
        Bare() : CTextEditNode(false) {}
        void DrawText(const GuiPair&) override {}
        void DrawCaret(const GuiPair&) override {}
        void DrawSelection(const RECT&) override {}
    } bare;
    EXPECT_FALSE(bare.HasInputWindow());
    // Caught by hand, because the text of the exception is checked as well as its type.
    try {
        bare.FitToText(0, 0, -1, -1);
        FAIL() << "no exception";
    } catch (const Common::CNullPointerException& e) {
        EXPECT_NE(std::string(e.what()).find("null"), std::string::npos) << e.what();
    }
    EXPECT_THROW(bare.IsInputWindowFocused(), Common::CNullPointerException);
    // Auto-scroll has to be off: following the caret is the part of typing that asks the input
    // window.
    bare.SetAutoScroll(false);
    bare.SetFocus();
    Type(bare, "ok");
    EXPECT_EQ(bare.GetBuffer().GetText(), "ok") << "without auto-scroll typing needs no input window";
    // Gives the shared focus count back; this works without an input window too.
    bare.KillFocus();
}

TEST(TextEditNode, DestroyedWhileAttachedLeavesTheWindow)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "thvEditLifeTest";
    RegisterClassExA(&wc); // may exist from an earlier test
    HWND window = CreateWindowExA(0, "thvEditLifeTest", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        // The node dies attached, with no DetachWindow call, so its destructor must take it off
        // the window.
        RecordingEdit edit;
        ASSERT_TRUE(edit.AttachWindow(window));
    }
    EXPECT_TRUE(IsWindow(window));
    // If the window still led to the destroyed node, this message would run into freed memory;
    // instead it goes to the default procedure, which answers 0.
    EXPECT_EQ(SendMessageA(window, WM_CHAR, 'a', 1), 0);
    ::DestroyWindow(window);
}

} // namespace
