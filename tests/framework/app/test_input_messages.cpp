/*
 * Checks how injected keyboard input turns into Win32-style messages and key state, then how the
 * message queue orders and delivers on its own. The keyboard tests register callbacks on a
 * headless app, inject events at a chosen frame, and read the outcome from the messages a scripted
 * task saw or from the key state one frame later. Callbacks and the closing frame have to be set
 * before Run, which drives the frames. The queue tests need no app: they post, peek and get on the
 * test's own thread, and clear the queue so that leftovers can't change a result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "platform/win32/thread.h"
#include "platform/window/window.h"
#include "tests/support/app_harness.h"

namespace {

using thvtest::HeadlessApp;
using thvtest::ScriptedTask;
using thvtest::SeenMessage;

// SDL scancodes (USB HID usage ids).
enum Sc {
    kA = 4, kC = 6, kZ = 29, k1 = 30, k0 = 39, kReturn = 40, kEscape = 41, kBackspace = 42, kTab = 43,
    kSpace = 44, kMinus = 45, kEquals = 46, kLeftBracket = 47, kRightBracket = 48, kBackslash = 49,
    kNonUsHash = 50, kSemicolon = 51, kApostrophe = 52, kComma = 54, kPeriod = 55, kSlash = 56, kCapsLock = 57,
    kF1 = 58, kF10 = 67, kF12 = 69, kInsert = 73, kHome = 74, kPageUp = 75, kDelete = 76, kEnd = 77,
    kPageDown = 78, kRight = 79, kLeft = 80, kDown = 81, kUp = 82, kKpDivide = 84, kKp1 = 89, kKp0 = 98,
    kNonUsBackslash = 100, kIntl1 = 135, kIntl3 = 137, kLCtrl = 224, kLShift = 225, kLAlt = 226, kRCtrl = 228,
};

TEST(Keyboard, ScancodesMapToVirtualKeys)
{
    // The punctuation codes follow the Japanese key layout, so kEquals gives 222 and kLeftBracket
    // 192. Several scancodes may share a key code: kBackslash and kNonUsHash both give 221, and
    // the left and right Ctrl keys both give 0x11. Scancode 0 stands for no key and must give 0.
    struct Case {
        int sc;
        int vk;
    } cases[] = {
        {kA, 'A'}, {kZ, 'Z'}, {k1, '1'}, {k0, '0'}, {kReturn, 0x0D}, {kEscape, 0x1B}, {kBackspace, 0x08},
        {kTab, 0x09}, {kSpace, 0x20}, {kMinus, 189}, {kEquals, 222}, {kIntl3, 220}, {kLeftBracket, 192},
        {kRightBracket, 219}, {kSemicolon, 187}, {kApostrophe, 186}, {kBackslash, 221}, {kNonUsHash, 221},
        {kComma, 188}, {kPeriod, 190}, {kSlash, 191}, {kIntl1, 226}, {kNonUsBackslash, 226}, {kF1, 0x70},
        {kF12, 0x7B}, {kPageUp, 0x21}, {kPageDown, 0x22}, {kEnd, 0x23}, {kHome, 0x24}, {kLeft, 0x25},
        {kUp, 0x26}, {kRight, 0x27}, {kDown, 0x28}, {kInsert, 0x2D}, {kDelete, 0x2E}, {kKp0, 0x60},
        {kKp1, 0x61}, {kKpDivide, 0x6F}, {kLShift, 0x10}, {kLCtrl, 0x11}, {kRCtrl, 0x11}, {kLAlt, 0x12},
        {kCapsLock, 0x14}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::VirtualKeyFromScancode(c.sc), c.vk) << c.sc;
}

// The range runs from 0x100 to 0x105, so WM_CHAR (0x102) is kept beside the plain and system key
// messages, in the order the task saw them.
std::vector<SeenMessage> KeyMessages(const ScriptedTask* t)
{
    std::vector<SeenMessage> v;
    for (const auto& m : t->MessagesSeen())
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP)
            v.push_back(m);
    return v;
}

TEST(Keyboard, KeyEventsBecomeKeyAndCharMessages)
{
    thvtest::ShellScope scope;
    HeadlessApp app;
    ScriptedTask* task = app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    app.AtFrame(1, [](HeadlessApp&) {
        platform::InjectKey(kA, true);
        // The third argument marks an auto-repeat. The second WM_KEYDOWN therefore carries 0x2,
        // the bit that says the key was already down.
        platform::InjectKey(kA, true, true);
        platform::InjectKey(kA, false);
        platform::InjectKey(kReturn, true);
        platform::InjectKey(kReturn, false);
        platform::InjectKey(kLCtrl, true);
        // With Ctrl held, C yields a control character straight from the key: 'C' is 0x43, and
        // 0x43 - 0x40 = 0x03. The plain A above yields no WM_CHAR, because printable characters
        // arrive through InjectText.
        platform::InjectKey(kC, true);
        platform::InjectKey(kC, false);
        platform::InjectKey(kLCtrl, false);
        // F10 is sent as a system key even without Alt, so its bit 29 stays clear. Alt itself sets
        // that bit.
        platform::InjectKey(kF10, true);
        platform::InjectKey(kF10, false);
        platform::InjectKey(kLAlt, true);
        platform::InjectKey(kLAlt, false);
        platform::InjectText("a\xE3\x81\x82\xC3\xA9"); // a, HIRAGANA A (CP932 82 A0), e acute (none)
    });
    app.CloseAfterFrames(2);
    app.Run(bren::kRunModeGame);
    // From the lowest, the three bits mean Alt held, key already down, and key going up. An
    // ordinary release is 0x2 + 0x4 = 0x6, and the release of Alt adds 0x1 to make 0x7.
    struct Want {
        UINT message;
        WPARAM wParam;
        LPARAM lParamHigh; // bits 29..31
    } want[] = {
        {WM_KEYDOWN, 'A', 0x0}, {WM_KEYDOWN, 'A', 0x2}, {WM_KEYUP, 'A', 0x6},
        {WM_KEYDOWN, 0x0D, 0x0}, {WM_CHAR, 0x0D, 0x0}, {WM_KEYUP, 0x0D, 0x6},
        {WM_KEYDOWN, 0x11, 0x0}, {WM_KEYDOWN, 'C', 0x0}, {WM_CHAR, 0x03, 0x0}, {WM_KEYUP, 'C', 0x6},
        {WM_KEYUP, 0x11, 0x6}, {WM_SYSKEYDOWN, 0x79, 0x0}, {WM_SYSKEYUP, 0x79, 0x6},
        {WM_SYSKEYDOWN, 0x12, 0x1}, {WM_SYSKEYUP, 0x12, 0x7},
        {WM_CHAR, 'a', 0x0}, {WM_CHAR, 0x82, 0x0}, {WM_CHAR, 0xA0, 0x0},
        {WM_CHAR, '?', 0x0}, // as Windows hands an ANSI window a character its code page lacks
    };
    auto seen = KeyMessages(task);
    // The loop indexes want by the length of seen, so a differing count has to end the test here.
    ASSERT_EQ(seen.size(), std::size(want));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].message, want[i].message) << i;
        EXPECT_EQ(seen[i].wParam, want[i].wParam) << i;
        // The cast to 32 unsigned bits comes before the shift, so a set bit 31 can't spread as a
        // sign: 0xC0000000 >> 29 is 6.
        EXPECT_EQ((static_cast<std::uint32_t>(seen[i].lParam) >> 29) & 7u, static_cast<std::uint32_t>(want[i].lParamHigh))
            << i;
    }
}

TEST(Keyboard, StateFollowsKeysAndFocusLossClearsIt)
{
    thvtest::ShellScope scope;
    HeadlessApp app;
    app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    std::vector<int> checks;
    // The toggle bit of Caps Lock outlives a single test, so the expected value is the opposite of
    // what was found here and not a fixed 1.
    int capsBefore = GetKeyState(VK_CAPITAL) & 1;
    app.AtFrame(1, [](HeadlessApp&) {
        platform::InjectKey(kA, true);
        platform::InjectKey(kLShift, true);
        platform::InjectKey(kCapsLock, true);
        platform::InjectKey(kCapsLock, false);
    });
    // Keys injected in frame 1 are read one frame later, once the app has processed them.
    app.AtFrame(2, [&](HeadlessApp&) {
        checks.push_back(GetAsyncKeyState('A'));
        checks.push_back(GetKeyState('A'));
        checks.push_back(GetKeyState(VK_SHIFT) < 0);
        checks.push_back(GetKeyState(VK_LSHIFT) < 0);
        BYTE table[256];
        GetKeyboardState(table);
        checks.push_back(table['A']);
        checks.push_back(GetKeyState(VK_CAPITAL) & 1);
        platform::InjectKey(kA, false);
    });
    app.AtFrame(3, [&](HeadlessApp& a) {
        checks.push_back(GetAsyncKeyState('A'));
        platform::InjectWindowEvent(a.GetHwnd(), platform::HostWindowEvent::FocusLost);
    });
    // Shift was pressed in frame 1 and no release was injected, so a zero here can only come from
    // the focus loss.
    app.AtFrame(4, [&](HeadlessApp&) { checks.push_back(GetKeyState(VK_SHIFT)); });
    app.CloseAfterFrames(4);
    // The app is inactive after the focus loss: give the focus back so frame 4 runs.
    app.AtFrame(3, [](HeadlessApp& a) {
        platform::InjectWindowEvent(a.GetHwnd(), platform::HostWindowEvent::FocusGained);
    });
    app.Run(bren::kRunModeGame);
    // Six checks come from frame 2 and one each from frames 3 and 4. A count of 7 would mean that
    // frame 4 did not run.
    ASSERT_EQ(checks.size(), 8u);
    // The results were widened from SHORT to int, so the expected values need the same sign
    // extension: 0x8000 becomes -32768 and 0xFF80 becomes -128. The table entry is an unsigned
    // BYTE and stays 0x80.
    EXPECT_EQ(checks[0], static_cast<SHORT>(0x8000));
    EXPECT_EQ(checks[1], static_cast<SHORT>(0xFF80));
    EXPECT_EQ(checks[2], 1);
    EXPECT_EQ(checks[3], 1);
    EXPECT_EQ(checks[4], 0x80);
    EXPECT_EQ(checks[5], capsBefore ^ 1);
    EXPECT_EQ(checks[6], 0);
    EXPECT_EQ(checks[7], 0);
    EXPECT_EQ(GetFocus(), nullptr); // the window is gone
}

TEST(MessageQueue, PostedMessagesThenQuit)
{
    platform::ClearMessageQueue();
    PostMessageA(nullptr, WM_USER + 1, 1, 0);
    PostMessageA(nullptr, WM_USER + 2, 2, 0);
    PostQuitMessage(7);
    // Posted after the quit, yet it must still be delivered before it: WM_QUIT appears only when
    // no posted message is left.
    PostMessageA(nullptr, WM_USER + 3, 3, 0);
    MSG m{};
    // A filter picks a later message first and the others stay.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    // PM_NOREMOVE leaves the message queued, which is why the loop below meets WM_USER + 1 again.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1);
    std::vector<UINT> order;
    // GetMessageA returns 0 for WM_QUIT, which ends the loop with the quit message and its exit
    // code still in m.
    while (GetMessageA(&m, nullptr, 0, 0))
        order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    // The quit is handed out once. After that the queue is empty again.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST(MessageQueue, MessageFromAnotherThreadWakesWaiter)
{
    platform::ClearMessageQueue();
    // The id has to be taken on the receiving thread. Inside the lambda the call would name the
    // poster.
    DWORD me = GetCurrentThreadId();
    std::thread poster([me] {
        // The pause gives the test thread time to block in GetMessageA. Should the post come
        // first, the message waits in the queue and the result is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostThreadMessageA(me, WM_USER + 9, 9, 0);
    });
    MSG m{};
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    poster.join();
    EXPECT_EQ(m.message, WM_USER + 9);
    EXPECT_EQ(m.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageA(&m), 0); // no window: nothing to call
}

TEST(MessageQueue, PostToDestroyedWindowFails)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = "thvQueueTest";
    RegisterClassExA(&wc);
    HWND w = CreateWindowExA(0, "thvQueueTest", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(PostMessageA(w, WM_USER, 0, 0));
    DestroyWindow(w);
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(w));
    // Sending to a dead handle returns 0 and calls no procedure.
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
    platform::ClearMessageQueue();
}

} // namespace
