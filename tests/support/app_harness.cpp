/*
 * Lets tests run a window application without a screen and look at what happened afterwards.
 * ShellScope redirects the installation folder and the message boxes for one test. In HeadlessApp,
 * tasks wait in a pending list until a start-up step hands them to the task manager; from then on
 * OnIdle counts frames and fires the actions due, while HandleMessage records what arrives.
 * Shutting down empties the manager, but the app's own handles keep the tasks readable.
 */
#include "tests/support/app_harness.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "framework/core/log.h"
#include "platform/win32/module.h"

namespace thvtest {

namespace {
// One list serves the whole process because the hook is a plain function without a context
// argument. It is emptied when a scope starts, not when it ends.
std::vector<ShellScope::Box> g_boxes;

int CaptureBox(HWND, const char* text, const char* caption, UINT style)
{
    // A std::string must not be built from a null pointer, so null becomes empty text.
    g_boxes.push_back({text ? text : "", caption ? caption : "", style});
    return IDOK;
}
} // namespace

ShellScope::ShellScope()
{
    // The log is closed before the root moves, so a stream left open earlier does not go on
    // writing in the former folder.
    bren::detail::CloseLogStream();
    platform::SetInstallRoot(root_.str());
    g_boxes.clear();
    bren::SetMessageBoxHook(&CaptureBox);
    platform::ClearMessageQueue();
}

ShellScope::~ShellScope()
{
    // This body runs before root_ is destroyed, so the log is closed while its folder still
    // exists.
    bren::detail::CloseLogStream();
    bren::SetMessageBoxHook(nullptr);
    platform::SetInstallRoot("");
    platform::ClearMessageQueue();
}

std::string ShellScope::LogText() const
{
    bren::GetLogStream().flush();
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    std::ifstream in(root_.path() / "log" / (exe + ".log"), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    std::string out;
    // Only a carriage return directly before a line feed is dropped: "a\r\nb\rc" becomes
    // "a\nb\rc". The bounds check also keeps one that ends the text.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

const std::vector<ShellScope::Box>& ShellScope::Boxes() { return g_boxes; }

namespace {
class StepAction final : public bren::result_delegate<bool> {
public:
    explicit StepAction(std::function<bool()> f) : f_(std::move(f)) {}
    // The value is both stored in the inherited result_ and returned. An empty function would
    // throw here, so AddStep wraps a missing start in a lambda.
    bool Call() override { return result_ = f_(); }

private:
    std::function<bool()> f_;
};
} // namespace

ScriptedTask::ScriptedTask(Body body, std::string name)
    : bren::CTask(bren::ref_object<bren::CFrameTimer>(static_cast<bren::CFrameTimer*>(new bren::CGameFrameTimer(30)))),
      body_(std::move(body)), name_(std::move(name))
{
}

ScriptedTask::~ScriptedTask()
{
    // The flag is written during destruction, so the variable it points at must outlive the task.
    if (destroyedFlag)
        *destroyedFlag = true;
}

DWORD ScriptedTask::Run()
{
    // Counted before the body runs, so the body reads Runs() as 1 in its first frame. The timer
    // ticks after the body.
    ++runs_;
    DWORD flags = body_ ? body_(*this) : 0;
    GetFrameTimer()->Tick();
    return flags;
}

void ScriptedTask::Pause()
{
    ++pauses_;
    CTask::Pause();
}

void ScriptedTask::Resume()
{
    ++resumes_;
    CTask::Resume();
}

bool ScriptedTask::OnMessage(LRESULT& result, HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Here the frame field holds the number of Run calls begun. Messages without an entry in
    // answers are recorded too, then reported as not handled with result left alone.
    messages_.push_back({message, wParam, lParam, runs_});
    auto it = answers.find(message);
    if (it == answers.end())
        return false;
    result = it->second;
    return true;
}

HeadlessApp::HeadlessApp(const std::string& title, const std::string& className, int width, int height)
    : CWindowApplication(title, className, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, CW_USEDEFAULT, CW_USEDEFAULT, width,
                         height)
{
    platform::ClearMessageQueue();
}

HeadlessApp::~HeadlessApp()
{
    // StartUp empties this list once the handles own the tasks, so what is left here was never
    // handed over and has no other owner.
    for (ScriptedTask* t : pending_)
        delete t;
    platform::ClearMessageQueue();
}

void HeadlessApp::AddStep(const std::string& name, std::function<bool()> start, bool alwaysTerminate)
{
    auto startAction = [this, name, start] {
        // The entry is written before start is called, so a step whose start fails still shows its
        // "+name" in the journal.
        journal_.push_back("+" + name);
        return start ? start() : true;
    };
    auto endAction = [this, name] {
        journal_.push_back("-" + name);
        return true;
    };
    AddInitializer(bren::ref_object<bren::CInitializer>(new bren::CInitializer(alwaysTerminate, name,
        new StepAction(startAction), new StepAction(endAction), nullptr)));
}

ScriptedTask* HeadlessApp::AddTask(ScriptedTask::Body body, const std::string& name)
{
    auto* t = new ScriptedTask(std::move(body), name);
    pending_.push_back(t);
    // The first pending task registers the step that pushes them all, so their place among the
    // start-up steps is that of the first AddTask call.
    if (pending_.size() == 1) {
        AddInitializer(bren::ref_object<bren::CInitializer>(new bren::CInitializer(true, "HarnessTasks",
            new StepAction([this] { return StartUp(); }), new StepAction([this] { return ShutDown(); }), nullptr)));
    }
    return t;
}

bool HeadlessApp::StartUp()
{
    for (ScriptedTask* t : pending_) {
        kept_.push_back(bren::MakeTaskHandle(t));
        GetTaskManager().PushBack(kept_.back());
    }
    pending_.clear();
    return true;
}

bool HeadlessApp::OnCreate()
{
    // As the game's last start-up step does: frames may run once everything has started.
    bool ok = CWindowApplication::OnCreate();
    if (ok)
        SetRunning(true);
    return ok;
}

bool HeadlessApp::ShutDown()
{
    GetTaskManager().Clear();
    return true;
}

// Actions for the same frame run in the order they were added. Counting starts at 1, so an action
// for frame 0 or for a frame already past does not run.
void HeadlessApp::AtFrame(unsigned frame, Action action) { actions_.emplace(frame, std::move(action)); }

bool HeadlessApp::OnIdle()
{
    // The count rises first: an action set for frame 3 runs on the third call, before the base
    // class does that frame's work.
    ++frames_;
    auto range = actions_.equal_range(frames_);
    for (auto it = range.first; it != range.second; ++it)
        it->second(*this);
    bool go = CWindowApplication::OnIdle();
    // Zero means no automatic close. The test for equality posts the message once, after the
    // chosen frame has run.
    if (closeAfter_ && frames_ == closeAfter_)
        PostMessageA(GetHwnd(), WM_CLOSE, 0, 0);
    return go;
}

bool HeadlessApp::HandleMessage(HWND window, UINT message, WPARAM& wParam, LPARAM& lParam, LRESULT& result)
{
    // Recorded before the base class acts, so messages it triggers while handling this one are
    // listed after it.
    messages_.push_back({message, wParam, lParam, frames_});
    return CWindowApplication::HandleMessage(window, message, wParam, lParam, result);
}

std::vector<UINT> HeadlessApp::MessageNumbers() const
{
    std::vector<UINT> v;
    for (const auto& m : messages_)
        v.push_back(m.message);
    return v;
}

void HeadlessApp::OnActivate()
{
    ++activations_;
    CWindowApplication::OnActivate();
}

void HeadlessApp::OnDeactivate()
{
    ++deactivations_;
    CWindowApplication::OnDeactivate();
}

} // namespace thvtest
