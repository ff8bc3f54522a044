#pragma once
// A headless application for tests: a CWindowApplication whose frames are driven by a fake
// clock, with events injected at chosen frames and tasks whose work is a lambda.
//
// Use:
//   thvtest::HeadlessApp app;                 // fake clock installed, queue emptied
//   app.AddStep("Sound", [] { return true; }); // optional initializers, in order
//   auto* t = app.AddTask([](thvtest::ScriptedTask& self) { return DWORD{0}; });
//   app.AtFrame(3, [](thvtest::HeadlessApp& a) {
//       platform::InjectKey(41 /* Escape */, true); // or InjectWindowEvent / PostMessageA
//   });
//   app.CloseAfterFrames(10);                  // WM_CLOSE after the 10th frame
//   int code = app.Run(bren::kRunModeGame);
//   EXPECT_EQ(app.Frames(), 10u);  app.Messages() lists every message the window handled.
//
// Tasks are pushed in order at start-up (the first is the top) and live as long as the app, so
// they can be inspected after Run; the window is shown active
// (headless windows take focus), so frames run at once. The frame timer sleeps on the fake
// clock, which makes a frame cost no real time.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/app/application.h"
#include "framework/app/frame_timer.h"
#include "framework/app/task.h"
#include "framework/core/log.h"
#include "platform/win32/clock.h"
#include "platform/window/messages.h"

#include "tests/support/test_support.h"

namespace thvtest {

// For one test: the installation folder is a fresh temporary folder (so the log starts empty
// there) and message boxes are captured instead of shown. Everything is put back at the end.
class ShellScope {
public:
    struct Box {
        std::string text;
        std::string caption;
        UINT style;
    };
    ShellScope();
    ~ShellScope();
    ShellScope(const ShellScope&) = delete;
    ShellScope& operator=(const ShellScope&) = delete;

    // The log file's text so far (line feeds, as written through the log).
    std::string LogText() const;
    static const std::vector<Box>& Boxes();
    const TempDir& Root() const { return root_; }

private:
    TempDir root_;
};

class HeadlessApp;

struct SeenMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    unsigned frame; // frames run before it (HeadlessApp only)
};

// A task whose frame is a lambda; it keeps what happened to it.
class ScriptedTask : public bren::CTask {
public:
    using Body = std::function<DWORD(ScriptedTask&)>;
    explicit ScriptedTask(Body body, std::string name = std::string());
    ~ScriptedTask() override;

    DWORD Run() override;
    void Pause() override;
    void Resume() override;
    bool OnMessage(LRESULT& result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::string& Name() const { return name_; }
    unsigned Runs() const { return runs_; }
    unsigned Pauses() const { return pauses_; }
    unsigned Resumes() const { return resumes_; }
    const std::vector<SeenMessage>& MessagesSeen() const { return messages_; }
    // Set to find out when the task is destroyed.
    bool* destroyedFlag = nullptr;
    // Answers for OnMessage by message number (handled with the given result).
    std::map<UINT, LRESULT> answers;

private:
    Body body_;
    std::string name_;
    unsigned runs_ = 0;
    unsigned pauses_ = 0;
    unsigned resumes_ = 0;
    std::vector<SeenMessage> messages_;
};

class HeadlessApp : public bren::CWindowApplication {
public:
    using Action = std::function<void(HeadlessApp&)>;

    explicit HeadlessApp(const std::string& title = "Harness", const std::string& className = "thvHarness",
                         int width = 640, int height = 480);
    ~HeadlessApp() override;

    // A start-up step (not always terminated) named name; its end is recorded in Ended().
    void AddStep(const std::string& name, std::function<bool()> start, bool alwaysTerminate = false);
    // A task pushed at start-up below the ones added before.
    ScriptedTask* AddTask(ScriptedTask::Body body, const std::string& name = std::string());
    // Runs the action before the given frame (1 = the first).
    void AtFrame(unsigned frame, Action action);
    // WM_CLOSE is posted after that many frames.
    void CloseAfterFrames(unsigned frames) { closeAfter_ = frames; }

    bool OnCreate() override;
    bool OnIdle() override;
    bool HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result) override;
    void OnActivate() override;
    void OnDeactivate() override;

    unsigned Frames() const { return frames_; }
    const std::vector<SeenMessage>& Messages() const { return messages_; }
    // Just the numbers, in order.
    std::vector<UINT> MessageNumbers() const;
    // The order in which steps started and ended: "+name" and "-name".
    const std::vector<std::string>& StepJournal() const { return journal_; }
    unsigned Activations() const { return activations_; }
    unsigned Deactivations() const { return deactivations_; }
    platform::FakeClock& Clock() { return clock_; }

private:
    bool StartUp();
    bool ShutDown();

    platform::FakeClock clock_{0xFFFFF000u}; // near the wrap, as timeGetTime may be
    platform::ScopedClock scopedClock_{&clock_};
    unsigned frames_ = 0;
    unsigned closeAfter_ = 0;
    unsigned activations_ = 0;
    unsigned deactivations_ = 0;
    std::multimap<unsigned, Action> actions_;
    std::vector<ScriptedTask*> pending_;
    std::vector<bren::ref_object<bren::ITask>> kept_; // tasks outlive the run for inspection
    std::vector<SeenMessage> messages_;
    std::vector<std::string> journal_;
};

// A message box that records each caption and throws (an int) from the calls listed, counted
// from 1: for the paths where reporting itself fails.
struct ThrowingBoxes {
    static inline std::vector<std::string> captions;
    static inline std::vector<std::size_t> throwOn;
    static int Box(HWND, const char*, const char* caption, UINT)
    {
        captions.push_back(caption);
        for (std::size_t call : throwOn)
            if (call == captions.size())
                throw 5;
        return IDOK;
    }
    static void Install(std::vector<std::size_t> calls)
    {
        captions.clear();
        throwOn = std::move(calls);
        bren::SetMessageBoxHook(&Box);
    }
};

} // namespace thvtest
