/*
 * Runs whole applications through the HeadlessApp harness and checks how the main loop starts,
 * pauses and ends. Most tests create a ShellScope first, then the app, add tasks or start-up
 * steps, script actions with AtFrame, limit the run with CloseAfterFrames and call Run. The window
 * is gone once Run returns, so window state is read inside a frame callback and compared
 * afterwards. ShellScope gives the log text and message boxes that the failure tests inspect.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/application.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "platform/window/keyboard.h"
#include "platform/window/window.h"
#include "tests/support/app_harness.h"

namespace {

using namespace bren;
using thvtest::HeadlessApp;
using thvtest::ScriptedTask;
using thvtest::ShellScope;

// Position of the first message m at or after from; npos when missing.
std::size_t Find(const std::vector<UINT>& v, UINT m, std::size_t from = 0)
{
    auto it = std::find(v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())), v.end(), m);
    return it == v.end() ? std::string::npos : static_cast<std::size_t>(it - v.begin());
}

TEST(Application, RunsFramesUntilClosedThenDestroysAndQuits)
{
    ShellScope scope;
    HeadlessApp app;
    ScriptedTask* task = app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    app.CloseAfterFrames(5);
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_EQ(app.Frames(), 5u);
    EXPECT_EQ(app.GetExitCode(), 0);
    auto seen = app.MessageNumbers();
    std::size_t close = Find(seen, WM_CLOSE);
    ASSERT_NE(close, std::string::npos);
    // Searching from the close position proves the order: the destroy message must follow the
    // close message.
    EXPECT_NE(Find(seen, WM_DESTROY, close), std::string::npos);
    EXPECT_EQ(app.GetHwnd(), nullptr); // detached when its window went
    EXPECT_FALSE(app.IsRunning());
    (void)task;
}

TEST(Application, QuitBitClosesWindowAfterThatFrame)
{
    ShellScope scope;
    HeadlessApp app;
    // On its third run the task answers 0xA, which is 0x2 plus 0x8.
    // QuitBitOfUpperTaskIsLostWithoutStop returns 0x2 alone, and there the second task's 0 lets
    // the loop go on.
    app.AddTask([](ScriptedTask& self) { return self.Runs() == 3 ? DWORD{0xA} : DWORD{0}; });
    app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_EQ(app.Frames(), 3u);
    const auto& seen = app.Messages();
    auto close = std::find_if(seen.begin(), seen.end(), [](auto& m) { return m.message == WM_CLOSE; });
    ASSERT_NE(close, seen.end());
    // The close message carries frame 3, so it was sent after the third frame ran and before a
    // fourth could start.
    EXPECT_EQ(close->frame, 3u);
    auto destroy = std::find_if(close, seen.end(), [](auto& m) { return m.message == WM_DESTROY; });
    EXPECT_NE(destroy, seen.end());
}

// Nothing left to run or draw: the loop must not spin on an empty list.
TEST(Application, ATaskListThatRunsEmptyClosesTheWindowWithALogLine)
{
    ShellScope scope;
    HeadlessApp app;
    app.AddTask([](ScriptedTask& self) { return self.Runs() == 3 ? DWORD{kTaskRemove | kTaskStop} : DWORD{0}; });
    // A backstop: if the empty list did not end the run, it would stop at 50 frames and the count
    // of 3 would fail instead of the test hanging.
    app.CloseAfterFrames(50);
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_EQ(app.Frames(), 3u);
    EXPECT_NE(scope.LogText().find("No task left: the application closes\n"), std::string::npos) << scope.LogText();
}

TEST(Application, QuitBitOfUpperTaskIsLostWithoutStop)
{
    ShellScope scope;
    HeadlessApp app;
    app.AddTask([](ScriptedTask&) { return DWORD{0x2}; });
    app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    // The quit request has no effect here, so the run needs this limit to end, and reaching all 4
    // frames is the proof.
    app.CloseAfterFrames(4);
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_EQ(app.Frames(), 4u);
}

// A minimized application runs no frames, so no frame callback could restore it. A second thread
// does so after 150 ms, and the elapsed time shows that the loop waited.
TEST(Application, MinimizePausesAndRestoreResumes)
{
    ShellScope scope;
    HeadlessApp app;
    ScriptedTask* task = app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    std::thread restorer;
    std::atomic<bool> restored{false};
    app.AtFrame(2, [&](HeadlessApp& a) {
        ShowWindow(a.GetHwnd(), SW_MINIMIZE);
        // The handle is read here and copied into the thread, which then has no need to touch the
        // application object.
        HWND w = a.GetHwnd();
        restorer = std::thread([w, &restored] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            restored = true;
            platform::InjectWindowEvent(w, platform::HostWindowEvent::Restored);
        });
    });
    app.CloseAfterFrames(4);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    // The thread must be joined before its object is destroyed, or the program terminates.
    restorer.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_EQ(app.Frames(), 4u);
    EXPECT_EQ(task->Pauses(), 1u);
    EXPECT_GE(task->Resumes(), 2u); // pushed, then restored
    // Both size messages came between frames 2 and 3: nothing ran while minimized.
    std::vector<std::pair<WPARAM, unsigned>> sizes;
    for (const auto& m : app.Messages())
        if (m.message == WM_SIZE)
            sizes.emplace_back(m.wParam, m.frame);
    ASSERT_GE(sizes.size(), 2u);
    // Only the last two size messages are compared, because others may have come earlier, for
    // example while the window was created.
    EXPECT_EQ(sizes[sizes.size() - 2], (std::pair<WPARAM, unsigned>{SIZE_MINIMIZED, 2u}));
    EXPECT_EQ(sizes.back(), (std::pair<WPARAM, unsigned>{SIZE_RESTORED, 2u}));
    EXPECT_EQ(app.Deactivations(), 1u);
}

TEST(Application, FocusLossPausesAndRegainResumes)
{
    ShellScope scope;
    HeadlessApp app;
    ScriptedTask* task = app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    // Both events come from one callback, so no second thread is needed, unlike in the minimize
    // test.
    app.AtFrame(2, [](HeadlessApp& a) {
        platform::InjectWindowEvent(a.GetHwnd(), platform::HostWindowEvent::FocusLost);
        platform::InjectWindowEvent(a.GetHwnd(), platform::HostWindowEvent::FocusGained);
    });
    app.CloseAfterFrames(3);
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_EQ(task->Pauses(), 1u);
    // One resume comes from pushing the task and one from the regained focus. The activations also
    // count one from start-up.
    EXPECT_EQ(task->Resumes(), 2u);
    EXPECT_EQ(app.Activations(), 2u);
    EXPECT_EQ(app.Deactivations(), 1u);
}

TEST(Application, HostCloseAndQuitEndTheRunCleanly)
{
    for (bool quit : {false, true}) {
        ShellScope scope;
        HeadlessApp app;
        app.AddTask([](ScriptedTask&) { return DWORD{0}; });
        app.AtFrame(2, [quit](HeadlessApp& a) {
            if (quit)
                platform::InjectQuit();
            else
                platform::InjectWindowEvent(a.GetHwnd(), platform::HostWindowEvent::Close);
        });
        // A limit far above the expected count: a request that was ignored would show up as 1000
        // frames.
        app.CloseAfterFrames(1000);
        EXPECT_EQ(app.Run(kRunModeGame), 0);
        // The request is made in frame 2; the bound leaves room for one more frame before the loop
        // notices it.
        EXPECT_LE(app.Frames(), 3u) << quit;
    }
}

// A refusal is not treated as an error: the result is -1 and no box appears, whereas a failed
// start-up step gives 1 and a box.
TEST(Application, PreCreateRefusalReturnsMinusOne)
{
    struct Refusing : HeadlessApp {
        bool PreCreate() override { return false; }
    };
    ShellScope scope;
    Refusing app;
    EXPECT_EQ(app.Run(kRunModeGame), -1);
    EXPECT_EQ(app.GetHwnd(), nullptr);
    EXPECT_TRUE(scope.Boxes().empty());
}

TEST(Application, FailingMiddleStepEndsEarlierOnesInReverse)
{
    ShellScope scope;
    HeadlessApp app;
    app.AddStep("First", [] { return true; });
    app.AddStep("Second", [] { return true; });
    app.AddStep("Broken", [] { return false; });
    app.AddStep("Later", [] { return true; });
    EXPECT_EQ(app.Run(kRunModeGame), 1);
    EXPECT_EQ(app.Frames(), 0u);
    // A plus marks a step being started and a minus one being ended. The failed step gets no
    // minus, and the step after it is not started at all.
    EXPECT_EQ(app.StepJournal(), (std::vector<std::string>{"+First", "+Second", "+Broken", "-Second", "-First"}));
    EXPECT_NE(scope.LogText().find("Failed Initialize:Broken\n"), std::string::npos) << scope.LogText();
    ASSERT_EQ(scope.Boxes().size(), 1u);
    const auto& box = scope.Boxes()[0];
    EXPECT_EQ(box.caption, "exception CatchHandler");
    EXPECT_EQ(box.style, 0x40010u);
    const std::string tail = "CRuntimeException\r\nInitialization failure";
    // Guards the subtraction below, which would wrap around for a text shorter than the tail.
    ASSERT_GE(box.text.size(), tail.size());
    EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
    EXPECT_TRUE(app.GetInitializers().empty());
}

TEST(Application, AlwaysTerminatedFailingStepStillEnds)
{
    ShellScope scope;
    HeadlessApp app;
    app.AddStep("First", [] { return true; });
    // The third argument asks for the step to be ended even when its start fails, so "-Resources"
    // appears where "-Broken" did not in the test before.
    app.AddStep("Resources", [] { return false; }, true);
    EXPECT_EQ(app.Run(kRunModeGame), 1);
    EXPECT_EQ(app.StepJournal(), (std::vector<std::string>{"+First", "+Resources", "-Resources", "-First"}));
}

TEST(Application, StepThatThrowsIsLoggedAndFails)
{
    ShellScope scope;
    HeadlessApp app;
    // The return type is spelled out because a body that only throws would deduce void, not the
    // bool a step returns.
    app.AddStep("Thrower", []() -> bool { throw std::string("no device"); });
    EXPECT_EQ(app.Run(kRunModeGame), 1);
    std::string log = scope.LogText();
    // The thrown string is logged first, then the step is reported like one that returned false.
    EXPECT_NE(log.find("_STL::string CatchHandler\nno device\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed Initialize:Thrower\n"), std::string::npos) << log;
}

TEST(Application, StepsEndInReverseAfterANormalRun)
{
    ShellScope scope;
    HeadlessApp app;
    app.AddStep("A", [] { return true; });
    app.AddStep("B", [] { return true; });
    app.CloseAfterFrames(1);
    EXPECT_EQ(app.Run(kRunModeGame), 0);
    EXPECT_EQ(app.StepJournal(), (std::vector<std::string>{"+A", "+B", "-B", "-A"}));
}

// In full screen the application answers five of the seven commands with 1 and keeps them from the
// task, so 2 reach it; in a window all 7 do. SC_KEYMENU | 1 gets through, so the low bits take
// part in the match.
TEST(Application, FullScreenSwallowsWindowCommands)
{
    struct Case {
        WPARAM command;
        bool swallowedInFullScreen;
    } cases[] = {{SC_SIZE, true}, {SC_MOVE, true}, {SC_MAXIMIZE, true}, {SC_KEYMENU, true},
        {SC_MONITORPOWER, true}, {SC_KEYMENU | 1, false}, {0xF180, false}};
    for (bool fullScreen : {false, true}) {
        ShellScope scope;
        HeadlessApp app;
        ScriptedTask* task = app.AddTask([](ScriptedTask&) { return DWORD{0}; });
        // The query lambda captures nothing, so the flag it reads has to be static. It is set
        // again for each pass of the loop.
        static bool s_full;
        s_full = fullScreen;
        SetFullscreenQuery([] { return s_full; });
        std::vector<LRESULT> answers;
        app.AtFrame(1, [&](HeadlessApp& a) {
            for (const Case& c : cases)
                answers.push_back(SendMessageA(a.GetHwnd(), WM_SYSCOMMAND, c.command, 0));
        });
        app.CloseAfterFrames(1);
        app.Run(kRunModeGame);
        // The query is not tied to this application object, so it is removed before later tests
        // can see it.
        SetFullscreenQuery(nullptr);
        std::size_t reached = 0;
        for (const auto& m : task->MessagesSeen())
            if (m.message == WM_SYSCOMMAND)
                ++reached;
        std::size_t swallowed = 0;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            bool expect = fullScreen && cases[i].swallowedInFullScreen;
            if (expect) {
                ++swallowed;
                EXPECT_EQ(answers[i], 1) << std::hex << cases[i].command;
            }
        }
        EXPECT_EQ(reached, std::size(cases) - swallowed) << fullScreen;
    }
}

TEST(Application, ImeContextIsAnsweredAndOtherMessagesReachTopTask)
{
    ShellScope scope;
    HeadlessApp app;
    ScriptedTask* task = app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    task->answers[WM_USER + 1] = 77;
    // Each start value differs from the expected answer, so a callback that did not run cannot
    // pass.
    LRESULT ime = 0, user = 0, unhandled = -1;
    app.AtFrame(1, [&](HeadlessApp& a) {
        ime = SendMessageA(a.GetHwnd(), WM_IME_SETCONTEXT, 1, static_cast<LPARAM>(0xC000000F));
        user = SendMessageA(a.GetHwnd(), WM_USER + 1, 0, 0);
        // The task has no answer stored for this message, so it falls through and gives 0.
        unhandled = SendMessageA(a.GetHwnd(), WM_USER + 2, 0, 0);
    });
    app.CloseAfterFrames(1);
    app.Run(kRunModeGame);
    EXPECT_EQ(ime, 1);
    EXPECT_EQ(user, 77);
    EXPECT_EQ(unhandled, 0); // on to the default procedure
    for (const auto& m : task->MessagesSeen())
        EXPECT_NE(m.message, WM_IME_SETCONTEXT);
}

TEST(Application, WindowHasClassTitleAndClientSize)
{
    ShellScope scope;
    HeadlessApp app("Thornvast", "brenTHV", 640, 480);
    std::string title, cls;
    RECT client{};
    bool visible = false;
    app.AtFrame(1, [&](HeadlessApp& a) {
        char buf[64] = {};
        GetWindowTextA(a.GetHwnd(), buf, sizeof buf);
        title = buf;
        GetClassNameA(a.GetHwnd(), buf, sizeof buf);
        cls = buf;
        GetClientRect(a.GetHwnd(), &client);
        visible = IsWindowVisible(a.GetHwnd());
        EXPECT_NE(platform::GetSdlWindow(a.GetHwnd()), nullptr);
    });
    app.CloseAfterFrames(1);
    app.Run(kRunModeGame);
    EXPECT_EQ(title, "Thornvast");
    EXPECT_EQ(cls, "brenTHV");
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_TRUE(visible);
}

TEST(Application, EmptyClassNameTakesTitle)
{
    HeadlessApp app("OnlyTitle", "");
    EXPECT_EQ(app.GetClassName(), "OnlyTitle");
    // Wrapped in a string so that the characters are compared and not the pointers.
    EXPECT_EQ(std::string(app.GetCreateRecord().lpszClass), "OnlyTitle");
    EXPECT_EQ(app.GetKindFlags(), kAppWindow | kAppMainLoop);
}

TEST(Application, GetTaskManagerReachesTheApplications)
{
    // Created on the heap so that the test chooses when it dies. While it lives, the free function
    // returns its manager; after the delete it returns the process-wide one.
    auto* app = new HeadlessApp();
    EXPECT_EQ(&GetTaskManager(), &app->GetTaskManager());
    delete app;
    EXPECT_TRUE(GetTaskManager().IsEmpty()); // the process-wide one
}

TEST(Application, RunInThreadReturnsOnceWindowExistsAndStopEndsIt)
{
    ShellScope scope;
    HeadlessApp app;
    app.AddTask([](ScriptedTask&) { return DWORD{0}; });
    // The handle can be checked straight after this call, because it does not return before the
    // window exists.
    ASSERT_TRUE(app.RunInThread(kRunModeGame, nullptr));
    EXPECT_NE(app.GetHwnd(), nullptr);
    app.Stop();
    EXPECT_EQ(app.GetExitCode(), 0);
}

TEST(Application, AFailedReportOnTheFailurePathIsReportedAsUnknown)
{
    // Start-up fails; the end step throws too, and the box of that report fails.
    struct Failing : HeadlessApp {
        bool OnCreate() override { return false; }
        void OnTerminate() override { throw Common::CRuntimeException("bad end"); }
    };
    ShellScope scope;
    // The second box throws. The first reports the failed creation, the second the exception from
    // OnTerminate, and the failure of that box is reported in a third as unknown. Run still
    // returns 1.
    thvtest::ThrowingBoxes::Install({2});
    Failing app;
    EXPECT_EQ(app.Run(kRunModeGame), 1);
    EXPECT_EQ(thvtest::ThrowingBoxes::captions, (std::vector<std::string>{"exception CatchHandler", "exception CatchHandler",
                                                    "unknown CatchHandler"}));
}

// The caller must not wait for a window that will not come. The start still counts as successful,
// and Join hands over the -1 that Run gives for a refusal.
TEST(Application, RunInThreadReturnsWhenTheRunEndsBeforeAnyWindow)
{
    struct Refusing : HeadlessApp {
        bool PreCreate() override { return false; }
    };
    ShellScope scope;
    Refusing app;
    ASSERT_TRUE(app.RunInThread(kRunModeGame, nullptr));
    EXPECT_EQ(app.GetHwnd(), nullptr);
    EXPECT_EQ(app.Join(), -1);
}

} // namespace

namespace {

// Both switches happen inside a frame, while the window exists. A null handle is answered with
// false.
TEST(Application, WindowGoesFullScreenAndBack)
{
    thvtest::ShellScope scope;
    thvtest::HeadlessApp app;
    bool on = false, off = false;
    app.AtFrame(1, [&](thvtest::HeadlessApp& a) {
        on = platform::SetWindowFullscreen(a.GetHwnd(), true);
        off = platform::SetWindowFullscreen(a.GetHwnd(), false);
    });
    app.CloseAfterFrames(1);
    EXPECT_EQ(app.Run(bren::kRunModeGame), 0);
    EXPECT_TRUE(on);
    EXPECT_TRUE(off);
    EXPECT_FALSE(platform::SetWindowFullscreen(nullptr, true));
}

} // namespace
