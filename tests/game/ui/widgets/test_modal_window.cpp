/*
 * Drives a caution window through simulated key presses and a small frame loop, and checks when it
 * closes, its defaults, its size and what it draws. Key changes the keyboard state, WindowHost
 * updates the window and then drops or draws it, and FramesUntilClosed counts how long that takes.
 * The keyboard state lives outside the fixture, so it is cleared before and after a test; a key
 * left down would otherwise leak into the next one.
 */
#include <gtest/gtest.h>

#include "framework/core/utility.h"
#include "game/ui/windows/modal_window.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "tests/support/ui_harness.h"

namespace {

using thv::CCautionWindow;
using uitest::SpriteRecorder;

// The key state is set before the message goes out, so code reacting to the message already sees
// the new state.
void Key(int vk, bool down)
{
    platform::SetKeyDown(vk, 0, down);
    platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
}

// Stands in for the head-up display's current window: one window, updated and drawn each frame
// and dropped once it reports itself finished.
class WindowHost {
public:
    void Open(const thv::WindowRef& window) { current = window; }
    // The frame in which the window reports itself finished drops it without drawing it. The
    // test's own reference still allows questions to the window afterwards.
    void Frame()
    {
        if (!current)
            return;
        current->Update();
        if (current->IsFinished())
            current.release();
        else
            current->Draw(0, 0);
    }
    thv::WindowRef current;
};

class CautionTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        platform::ClearKeyboardState();
    }
    void TearDown() override
    {
        platform::ClearKeyboardState();
        UiTest::TearDown();
    }
    // Frames until the host dropped the window (at most `limit`).
    int FramesUntilClosed(int limit)
    {
        // Counts from 1, so a result of 4 means the fourth frame dropped the window. With no
        // window open the first frame already returns 1, and -1 means it outlived the limit.
        for (int n = 1; n <= limit; ++n) {
            host_.Frame();
            if (!host_.current)
                return n;
        }
        return -1;
    }
    // The host and the caller both hold the window; opening another replaces the one in the host.
    bren::ref_object<CCautionWindow> Open(const std::string& text)
    {
        auto window = CCautionWindow::Create(this, owner_, text);
        host_.Open(thv::WindowRef(window));
        return window;
    }

    bren::CInputDevice owner_{8};
    WindowHost host_;
};

TEST_F(CautionTest, OpenedWithDecideHeldItClosesOnlyAfterAReleaseAndANewPress)
{
    // The key must go down before the window exists, otherwise the press would count as a new one.
    Key(VK_RETURN, true);
    auto window = Open("Saved.");
    for (int i = 0; i < 5; ++i)
        host_.Frame();
    EXPECT_FALSE(window->IsClosing()) << "the press that opened it does not act";
    Key(VK_RETURN, false);
    host_.Frame();
    EXPECT_FALSE(window->IsClosing());
    Key(VK_RETURN, true);
    host_.Frame();
    EXPECT_TRUE(window->IsClosing());
    // Finished four frames after the command, once the label's fade is done.
    EXPECT_EQ(FramesUntilClosed(10), 4);
    EXPECT_TRUE(window->IsFinished());
    EXPECT_EQ(owner_.GetState(), bren::CInputDevice(8).GetState()) << "the owner's device is not touched";
}

TEST_F(CautionTest, CancelClosesItLikeDecideAndFurtherInputIsIgnored)
{
    auto window = Open("Saved.");
    host_.Frame();
    Key(VK_BACK, true);
    host_.Frame();
    EXPECT_TRUE(window->IsClosing());
    Key(VK_BACK, false);
    host_.Frame();
    Key(VK_RETURN, true);
    host_.Frame();
    EXPECT_TRUE(window->IsClosing());
    // The frame that took the cancel command is followed by two more above, so two of the four
    // fade frames are left. A restarted fade would give 4 here.
    EXPECT_EQ(FramesUntilClosed(10), 2) << "the fade runs on undisturbed";
}

TEST_F(CautionTest, DefaultsAreTheTopLayerAndTheDefaultSkin)
{
    auto window = Open("Saved.");
    EXPECT_EQ(window->GetLayer(), 2147483647);
    EXPECT_EQ(window->GetLabel().GetSkin(), "wnd00");
    EXPECT_EQ(window->GetOwner(), this);
    EXPECT_EQ(window->GetInput().GetState(), 7u);
    // This one never enters the host, so it is updated by hand below.
    auto low = CCautionWindow::Create(this, owner_, "Saved.", "wnd03", 5);
    EXPECT_EQ(low->GetLayer(), 5);
    EXPECT_EQ(low->GetLabel().GetSkin(), "wnd03");
    thv::WindowRef(low)->RequestClose();
    low->Update();
    EXPECT_FALSE(low->IsFinished()) << "a caution ignores close requests";
}

// The longest line sets the width and the number of lines the height: the second text has lines of
// 19 and 15 characters, giving 19 * 6 + 8 = 122 by 2 * 12 + 8 = 32.
TEST_F(CautionTest, TheBoxGrowsWithItsTextAndStaysCentred)
{
    const struct {
        const char* text;
        std::int32_t width;
        std::int32_t height;
    } cases[] = {{"Saved.", 6 * 6 + 8, 12 + 8}, {"The game was saved.\nPress a button.", 19 * 6 + 8, 24 + 8}};
    for (const auto& c : cases) {
        auto window = Open(c.text);
        thv::CGuiLabel& label = window->GetLabel();
        EXPECT_EQ(label.GetContentWidth(), c.width) << c.text;
        EXPECT_EQ(label.GetContentHeight(), c.height) << c.text;
        // Centring uses the outer width with the frame, not the content width.
        EXPECT_EQ(label.GetX(), bren::CenterOffset(640, label.GetWidth())) << c.text;
        EXPECT_EQ(label.GetY(), bren::CenterOffset(480, label.GetHeight())) << c.text;
        EXPECT_GT(label.GetWidth(), label.GetContentWidth()) << "the frame lies outside";
    }
}

TEST_F(CautionTest, TheFramedTextFadesInCentred)
{
    Open("The game was saved.\nPress a button.");
    for (int i = 0; i < 5; ++i)
        host_.Frame();
    // Throws away the sprites of the first five frames, so that the golden file holds the sixth
    // alone.
    SpriteRecorder::Take();
    host_.Frame();
    SpriteRecorder::ExpectGolden("game/ui/widgets", "caution", SpriteRecorder::Take());
}

} // namespace
