/*
 * Feeds bytes and key codes to CTextInputBuffer and checks the stored text, the caret and the line
 * arithmetic on Shift-JIS text. Type pushes bytes through InsertChar one at a time, so a two-byte
 * character arrives as a lead and a trail in separate calls. The flag given to GetCaret and
 * SetCaret selects byte offsets when true and character indexes when false. Movement keys go
 * through OnKeyDown, which also reads the platform's key state, so CtrlDown has to put that state
 * back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/text_input_buffer.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

using namespace bren;

namespace {

// Shift-JIS "あ" and "漢".
const std::string kA = "\x82\xA0";
const std::string kKan = "\x8A\xBF";

// The cast to an unsigned byte matters where char is signed: 0x82 would otherwise be negative
// before it reaches InsertChar.
void Type(CTextInputBuffer& b, const std::string& bytes)
{
    for (char c : bytes)
        b.InsertChar(static_cast<std::uint8_t>(c));
}

// Holds Ctrl for one scope. The destructor sends the key-up, so later tests don't inherit a
// pressed key.
struct CtrlDown {
    CtrlDown() { platform::ApplyKeyMessage(WM_KEYDOWN, VK_CONTROL, 0); }
    ~CtrlDown() { platform::ApplyKeyMessage(WM_KEYUP, VK_CONTROL, 0); }
};

} // namespace

TEST(TextInputBuffer, KindsFilterTypedBytes)
{
    struct Case {
        int kind;
        bool multiLine;
        std::string typed;
        std::string stored;
    };
    // Kind 1 drops both the two-byte character and the lone byte 0xB1, while kind 7 drops the
    // first and keeps the second. Kind 1 also keeps a line feed with multi-line off, where kinds 0
    // and 3 lose it. Literals such as "a\x7e" "b" are split because a hex escape swallows
    // following hex digits, and b is one.
    const std::vector<Case> cases = {
        {0, true, "a1 -\t" + kA + "\n", "a1 -\t" + kA + "\n"},
        {0, false, "a\nb", "ab"},
        {1, true, "a\x7e" + kA + "\xB1" + "b", "a\x7e" "b"},
        {1, false, "a\nb", "a\nb"},
        {2, true, "aZ9 -_.", "aZ9"},
        {3, true, "1a-2" + kA + "3", "123"},
        {3, false, "1\n2", "12"},
        {4, true, "aZ9+-.@ _\t\n" + kA, "aZ9+-.@"},
        {5, true, "1.5a-\n", "1.5"},
        {7, true, "a\xB1" + kA + "b", "a\xB1" "b"},
    };
    for (const auto& c : cases) {
        CTextInputBuffer b;
        // Kinds 4 and 5 switch multi-line off themselves, so the kind is set last and has the
        // final word.
        b.SetMultiLine(c.multiLine);
        b.SetInputKind(c.kind);
        Type(b, c.typed);
        EXPECT_EQ(b.GetText(), c.stored) << "kind " << c.kind;
        EXPECT_EQ(b.GetCaret(true), b.GetLength());
    }
}

TEST(TextInputBuffer, AddressAndNumberKindsMakeTheFieldSingleLine)
{
    for (int kind : {4, 5}) {
        CTextInputBuffer b;
        b.SetInputKind(kind);
        EXPECT_FALSE(b.IsMultiLine());
        EXPECT_FALSE(b.IsTabInput());
    }
}

// With a limit of 3, "ab" leaves one byte. The lead needs two, so it is refused and its trail is
// dropped with it, yet "c" still fits. With a limit of 4 the pair fits exactly and "c" is refused.
TEST(TextInputBuffer, TwoByteCharacterIsNeverSplit)
{
    CTextInputBuffer b;
    b.SetMaxLength(3);
    Type(b, "ab" + kA + "c");
    EXPECT_EQ(b.GetText(), "abc") << "lead refused for one byte of room, its trail swallowed";

    CTextInputBuffer full;
    full.SetMaxLength(2);
    Type(full, "ab" + kA);
    EXPECT_EQ(full.GetText(), "ab");

    CTextInputBuffer room;
    room.SetMaxLength(4);
    Type(room, "ab" + kA + "c");
    EXPECT_EQ(room.GetText(), "ab" + kA);
}

TEST(TextInputBuffer, CarriageReturnAndControlBytes)
{
    CTextInputBuffer b;
    Type(b, "a\rb\x01\x7f");
    EXPECT_EQ(b.GetText(), "a\nb");

    CTextInputBuffer single;
    single.SetMultiLine(false);
    Type(single, "a\rb");
    EXPECT_EQ(single.GetText(), "ab");

    CTextInputBuffer notabs;
    notabs.SetTabInput(false);
    Type(notabs, "a\tb");
    EXPECT_EQ(notabs.GetText(), "ab");

    CTextInputBuffer set;
    // The CR LF pair must collapse to one line feed, although a lone typed CR also becomes one.
    set.SetText("ab\r\ncd\x01" + kA);
    EXPECT_EQ(set.GetText(), "ab\ncd" + kA);
    EXPECT_EQ(set.GetCaret(true), set.GetLength());

    CTextInputBuffer initial("x\r\ny");
    EXPECT_EQ(initial.GetText(), "x\ny");
}

TEST(TextInputBuffer, SetTextKeepsTrailBytesThatAloneWouldBeRejected)
{
    // The trail byte 0x80 alone would be rejected; after a lead it is always fed.
    CTextInputBuffer b;
    b.SetText("\x81\x80" "a");
    EXPECT_EQ(b.GetText(), "\x81\x80" "a");
    EXPECT_EQ(b.CharCountOf(b.GetLength()), 2);
}

TEST(TextInputBuffer, BackspaceAndDeleteRemoveWholeCharacters)
{
    CTextInputBuffer b("a" + kA + "b");
    // Byte 3 is just behind the two-byte character at bytes 1 and 2, so one Backspace moves the
    // caret from 3 to 1.
    b.SetCaret(3, true);
    b.Backspace();
    EXPECT_EQ(b.GetText(), "ab");
    EXPECT_EQ(b.GetCaret(true), 1);

    b.SetText("a" + kKan + "b");
    b.SetCaret(1, true);
    b.Delete();
    EXPECT_EQ(b.GetText(), "ab");
    b.CaretToEnd();
    b.Delete();
    EXPECT_EQ(b.GetText(), "ab");
    b.CaretToStart();
    b.Backspace();
    EXPECT_EQ(b.GetText(), "ab");

    // A typed 0x08 acts as Backspace rather than as a dropped control byte: no effect at the
    // start, one character removed at the end.
    Type(b, "\x08");
    EXPECT_EQ(b.GetText(), "ab");
    b.CaretToEnd();
    Type(b, "\x08");
    EXPECT_EQ(b.GetText(), "a");
}

TEST(TextInputBuffer, CharactersAndOffsets)
{
    // The characters start at bytes 0, 1, 3, 4 and 5 and the length is 7, so character 2 is byte
    // 3.
    CTextInputBuffer b("a" + kA + "b\n" + kKan);
    EXPECT_EQ(b.CharCountOf(b.GetLength()), 5);
    EXPECT_EQ(b.CharCountOf(2), 2) << "a lead byte counts its character";
    EXPECT_EQ(b.ByteOffsetOf(2), 3);
    EXPECT_EQ(b.ByteOffsetOf(99), b.GetLength());
    const std::vector<std::string> chars = {"a", kA, "b", "\n", kKan};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.GetCharAt(i), chars[i]);
    EXPECT_EQ(b.GetCharAt(-1), "");
    EXPECT_EQ(b.GetCharAt(5), "");
    b.SetCaret(1, false);
    EXPECT_EQ(b.GetCharAtCaret(), kA);
    EXPECT_EQ(b.GetCaret(true), 1);
    EXPECT_EQ(b.GetCaret(false), 1);
    b.SetCaret(2, false);
    EXPECT_EQ(b.GetCaret(true), 3);
    EXPECT_EQ(b.Substring(1, 2), kA);
}

TEST(TextInputBuffer, SetCaretIsClampedToTheText)
{
    CTextInputBuffer b("abc");
    struct Case {
        int pos;
        bool isByte;
        int expected;
    };
    for (const Case& c : {Case{99, true, 3}, Case{-5, true, 0}, Case{99, false, 3}, Case{2, true, 2}}) {
        b.SetCaret(c.pos, c.isByte);
        EXPECT_EQ(b.GetCaret(true), c.expected) << c.pos;
    }
    // Typing at the clamped caret appends, and Delete at the end of the text changes nothing.
    b.SetCaret(99, true);
    Type(b, "d");
    b.Delete();
    EXPECT_EQ(b.GetText(), "abcd");
}

TEST(TextInputBuffer, LinesAndColumns)
{
    CTextInputBuffer b("ab\tc\n" + kA + "x\n\nlast");
    // Line starts: 0, 5, 9, 10.
    EXPECT_EQ(b.GetLineStart(0), 0);
    EXPECT_EQ(b.GetLineStart(1), 5);
    EXPECT_EQ(b.GetLineStart(3), 10);
    EXPECT_EQ(b.GetLineStart(4), -1);
    EXPECT_EQ(b.LineStartOf(4), 0) << "the line feed belongs to the line it ends";
    EXPECT_EQ(b.LineStartOf(5), 5);
    // A line's end is the offset of its line feed, here 4, or the text length for the last line,
    // here 14.
    EXPECT_EQ(b.LineEndOf(0), 4);
    EXPECT_EQ(b.LineEndOf(10), 14);
    EXPECT_EQ(b.LineStartOf(14), 10);
    EXPECT_EQ(b.LineIndexOf(4), 0);
    EXPECT_EQ(b.LineIndexOf(5), 1);
    EXPECT_EQ(b.LineIndexOf(14), 3);

    // Columns of a, b, tab, c.
    const int columns[] = {0, 1, 2, 4};
    // A goal of -1 asks for the column of the offset itself. With a goal of 0 or more, the result
    // is the offset and column reached in that offset's line.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.LocateColumn(i, -1).second, columns[i]);
    EXPECT_EQ(b.LocateColumn(0, 3), std::make_pair(3, 4)) << "inside the tab: the next boundary";
    EXPECT_EQ(b.LocateColumn(6, 1), std::make_pair(7, 2)) << "inside a two-byte character";
    EXPECT_EQ(b.LocateColumn(5, 10), std::make_pair(8, 3)) << "short line: its end";
}

TEST(TextInputBuffer, GoalColumnSurvivesUpAndDown)
{
    // The lines start at 0, 11 and 15. Column 6 does not exist in "abc", so the caret stops at 14,
    // but the goal stays 6 and the next step down gives 15 + 6 = 21. A sideways move clears the
    // goal.
    CTextInputBuffer b("0123456789\nabc\n0123456789");
    b.SetCaret(6, true);
    b.OnKeyDown(VK_DOWN);
    EXPECT_EQ(b.GetCaret(true), 14) << "end of the short line";
    b.OnKeyDown(VK_DOWN);
    EXPECT_EQ(b.GetCaret(true), 21) << "back at column 6";
    b.OnKeyDown(VK_UP);
    b.OnKeyDown(VK_LEFT);
    EXPECT_EQ(b.GetGoalColumn(), -1);
    EXPECT_EQ(b.GetCaret(true), 13);
    b.OnKeyDown(VK_DOWN);
    EXPECT_EQ(b.GetCaret(true), 17) << "the goal column is now 2";
    b.OnKeyDown(VK_DOWN);
    EXPECT_EQ(b.GetCaret(true), 17) << "down on the last line stays";
}

TEST(TextInputBuffer, PagesAndHomeEnd)
{
    std::string text;
    // Each line takes 6 bytes, so "end" starts at 60 and column 2 there is offset 62. A page is 4
    // lines until SetPageLines changes it.
    for (int i = 0; i < 10; ++i)
        text += "line" + std::to_string(i) + "\n";
    text += "end";
    CTextInputBuffer b(text);
    b.CaretToStart();
    b.SetCaret(2, true);
    b.OnKeyDown(VK_NEXT);
    EXPECT_EQ(b.LineIndexOf(b.GetCaret(true)), 4);
    EXPECT_EQ(b.LocateColumn(b.GetCaret(true), -1).second, 2);
    for (int i = 0; i < 3; ++i)
        b.OnKeyDown(VK_NEXT);
    EXPECT_EQ(b.LineIndexOf(b.GetCaret(true)), 10) << "the last line";
    EXPECT_EQ(b.GetCaret(true), 62) << "at the goal column";
    b.OnKeyDown(VK_PRIOR);
    EXPECT_EQ(b.LineIndexOf(b.GetCaret(true)), 6);
    b.SetPageLines(100);
    b.OnKeyDown(VK_PRIOR);
    EXPECT_EQ(b.GetCaret(true), 2);

    b.OnKeyDown(VK_END);
    EXPECT_EQ(b.GetCaret(true), 5);
    b.OnKeyDown(VK_HOME);
    EXPECT_EQ(b.GetCaret(true), 0);
    {
        CtrlDown ctrl;
        b.OnKeyDown(VK_END);
        EXPECT_EQ(b.GetCaret(true), b.GetLength());
        b.OnKeyDown(VK_HOME);
        EXPECT_EQ(b.GetCaret(true), 0);
    }
    b.OnKeyDown(VK_RIGHT);
    b.OnKeyDown(VK_DELETE);
    EXPECT_EQ(b.GetText().substr(0, 4), "lne0");
}

TEST(TextInputBuffer, MoveCaretCharsStepsOverTwoByteCharacters)
{
    CTextInputBuffer b(kA + "b" + kKan);
    b.CaretToStart();
    // The characters end at bytes 2, 3 and 5; the fourth step stays at the end.
    const int expected[] = {2, 3, 5, 5};
    for (int e : expected) {
        b.MoveCaretChars(1);
        EXPECT_EQ(b.GetCaret(true), e);
    }
    b.MoveCaretChars(-10);
    EXPECT_EQ(b.GetCaret(true), 0);
}

TEST(TextInputBuffer, AppendAndInsertAtCaret)
{
    CTextInputBuffer b("ad");
    b.SetCaret(1, true);
    b.InsertText("bc");
    EXPECT_EQ(b.GetText(), "abcd");
    EXPECT_EQ(b.GetCaret(true), 3);
    b.CaretToStart();
    // Appending ignores the caret at the start and leaves it behind the new text.
    b.AppendText("e");
    EXPECT_EQ(b.GetText(), "abcde");
    EXPECT_EQ(b.GetCaret(true), 5);
}
