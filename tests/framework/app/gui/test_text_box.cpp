/*
 * Checks the finished text box, its composition window and its candidate list, by visibility,
 * label texts and the sprites queued for drawing. The sprite fixture supplies the device side, and
 * a plain child window with an input context supplies the IME side. The box finds its font by
 * name, so the font is registered before a box is built. The composition window depends on two
 * things together, the box's focus and the input method's open state, and several tests step
 * through their combinations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gfx/text_box.h"
#include "platform/window/ime.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "tests/framework/gfx/sprite_fixture.h"

using namespace bren;

namespace {

class TextBoxTest : public gfxtest::SpriteTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first here and last in TearDown, so the font registration and the
        // tests run while it is up.
        SpriteTest::SetUp();
        platform::ImeReset();
        platform::ClearMessageQueue();
        CGdiFont font(8, 16, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
        ASSERT_NE(RegisterFont(font, "box", 256, 256), nullptr) << Log();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcA;
        wc.lpszClassName = "thvTextBoxTest";
        RegisterClassExA(&wc); // may exist from an earlier test
        window = CreateWindowExA(0, "thvTextBoxTest", "", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        himc = ImmGetContext(window);
    }
    void TearDown() override
    {
        ::DestroyWindow(window);
        platform::ClearMessageQueue();
        platform::ImeReset();
        SpriteTest::TearDown();
    }
    HWND window = nullptr;
    HIMC himc = nullptr;
};

// One line high and 25 cells wide in the 8 x 16 font.
const RECT kRect{100, 100, 300, 116};

TEST_F(TextBoxTest, UnknownFontFailsTheConstruction)
{
    // The constructor throws for an unknown font name, so no box without a font can come into
    // being.
    EXPECT_THROW(CTextBox("nofont", 0, &kRect, false), Common::CNullPointerException);
}

TEST_F(TextBoxTest, BoxWithoutCompositionWindowKeepsThePlaceholder)
{
    // The last argument decides whether a composition window is made. Without one the box still
    // holds an input window object, a placeholder, so focusing and measuring work as usual.
    CTextBox box("box", 3, &kRect, false);
    EXPECT_EQ(box.GetCellSize(), GuiPair(8, 16));
    EXPECT_NE(dynamic_cast<CNullInputWindow*>(&box.GetInputWindow()), nullptr);
    EXPECT_EQ(box.GetCaretSprite().vertices[0].diffuse, 0xFF000000u) << "black caret";
    ASSERT_TRUE(box.AttachWindow(window));
    box.SetFocus();
    // Focus goes to the box alone; the placeholder never reports itself as focused.
    EXPECT_FALSE(box.IsInputWindowFocused());
    box.SetText("ab\nxyz");
    box.FitToText(10, 20, -1, -1);
    RECT r{};
    box.GetContentRect(r);
    // The longest line, "xyz", gives 3 * 8 = 24 and the two lines give 2 * 16 = 32; each direction
    // gets 2 pixels more. The old rectangle has no influence on the size.
    EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{10, 20, 10 + 24 + 2, 20 + 32 + 2}));
    box.DetachWindow();
}

TEST_F(TextBoxTest, CompositionWindowShowsOnlyWhileTheInputMethodIsOpenAndTheBoxFocused)
{
    CTextBox box("box", 3, &kRect, true);
    auto* composition = dynamic_cast<CCompositionWindow*>(&box.GetInputWindow());
    ASSERT_NE(composition, nullptr);
    EXPECT_FALSE(composition->IsVisible());
    ASSERT_TRUE(box.AttachWindow(window));

    // Closed before the focus arrives, to show that focus alone does not bring up the composition
    // window.
    ImmSetOpenStatus(himc, FALSE);
    box.SetFocus();
    EXPECT_FALSE(composition->IsVisible());
    ImmSetOpenStatus(himc, TRUE);
    // The notification is sent by hand; the box looks at the open state again while handling it.
    SendMessageA(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    EXPECT_TRUE(composition->IsVisible());
    EXPECT_TRUE(box.IsInputWindowFocused());
    ImmSetOpenStatus(himc, FALSE);
    SendMessageA(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    EXPECT_FALSE(composition->IsVisible());

    ImmSetOpenStatus(himc, TRUE);
    box.SetInputKind(3);
    // The box already has the focus here. Calling SetFocus again still applies the input kind and
    // the open state anew, and this part of the test relies on that.
    box.SetFocus();
    EXPECT_FALSE(composition->IsVisible()) << "a digit field closes the input method";
    box.SetInputKind(0);
    ImmSetOpenStatus(himc, TRUE);
    box.SetFocus();
    EXPECT_TRUE(composition->IsVisible());
    box.KillFocus();
    EXPECT_FALSE(composition->IsVisible());
    box.DetachWindow();
}

TEST_F(TextBoxTest, CompositionDrawsOverTheBoxWithClauseUnderlines)
{
    CTextBox box("box", 3, &kRect, true);
    ASSERT_TRUE(box.AttachWindow(window));
    box.SetText("ab");
    box.SetFocus();
    // Position and length count characters, so the second kana is the target: bytes 0 and 1 get
    // attribute 0, bytes 2 and 3 get attribute 1. That makes two runs and so two underlines.
    platform::ImeOnTextEditing(window, "\xE3\x81\x8B\xE3\x81\xAA", 1, 1); // "かな", "な" the target clause
    MSG msg;
    // The event only posts messages. Until they are dispatched the composition window has no text
    // to draw.
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    auto& composition = dynamic_cast<CCompositionWindow&>(box.GetInputWindow());
    EXPECT_EQ(composition.GetDrawBuffer(), "\x82\xA9\x82\xC8");

    // Drops whatever was queued before, so the counts below belong to this one draw.
    ClearQueuedSprites();
    box.Draw();
    // Underlines are counted as mode 1 sprites in batch 0, highlights as mode 5 sprites in batch
    // 4, one above the box's priority of 3.
    int underlines = 0, targets = 0;
    for (const auto& s : Batch(0))
        if (s.mode == 1)
            ++underlines;
    for (const auto& s : Batch(4))
        if (s.mode == 5)
            ++targets;
    EXPECT_EQ(underlines, 2) << "one underline per clause";
    EXPECT_EQ(targets, 0) << "attribute 1 is underlined, not highlighted";
    EXPECT_FALSE(Batch(4).empty()) << "the composition text is drawn one priority above the box";
    box.DetachWindow();
}

TEST_F(TextBoxTest, CandidateListCounterAndItems)
{
    CTextBox box("box", 3, &kRect, true);
    ASSERT_TRUE(box.AttachWindow(window));
    box.SetFocus();
    std::vector<std::string> candidates;
    for (int i = 0; i < 12; ++i)
        candidates.push_back("c" + std::to_string(i));
    // The selection counts from 0 and the counter from 1, with the first number padded to two
    // places: selection 4 reads " 5/12" and 9 reads "10/12".
    const std::pair<DWORD, const char*> cases[] = {{0, " 1/12"}, {4, " 5/12"}, {9, "10/12"}};
    for (auto [selection, counter] : cases) {
        platform::ImeSetCandidates(himc, candidates, selection, 9);
        SendMessageA(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
        EXPECT_EQ(box.GetCandidateList().GetCounter().GetText(), counter);
        // The items cover the whole list, not just the page of nine.
        EXPECT_EQ(box.GetCandidateList().GetItems().size(), 12u * 1) << "open replaces the lines";
        SendMessageA(window, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
        EXPECT_TRUE(box.GetCandidateList().GetItems().empty());
    }
    platform::ImeSetCandidates(himc, candidates, 10, 9);
    SendMessageA(window, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    // A change notification after the open one updates the counter for selection 10 and leaves the
    // lines usable.
    SendMessageA(window, WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    EXPECT_EQ(box.GetCandidateList().GetCounter().GetText(), "11/12");
    // Entry 9 is the first on the second page, so its label starts again at 1.
    EXPECT_EQ(box.GetCandidateList().GetItems()[9]->GetText(), "1 c9");
    box.DetachWindow();
}

} // namespace
