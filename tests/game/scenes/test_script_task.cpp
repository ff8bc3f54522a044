#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scenes/scene_tasks.h"
#include "game/scenes/script_task.h"
#include "game/script/script_hosts.h"
#include "platform/window/messages.h"
#include "tests/game/scenes/scene_fixture.h"

namespace {

using thv::CScriptTask;

class ScriptTaskTest : public scenetest::SceneTest {
protected:
    // A script task at the front of the task list.
    CScriptTask& Make(const std::vector<std::string>& args)
    {
        auto* task = new CScriptTask(args);
        bren::GetTaskManager().Push(bren::MakeTaskHandle(task));
        return *task;
    }
    // The lines the scripts logged with sys.log (their first value), in order.
    std::string Lines()
    {
        std::string log = Log(), out;
        for (std::size_t at = log.find("1 string="); at != std::string::npos; at = log.find("1 string=", at)) {
            at += 9;
            std::size_t end = log.find('\n', at);
            out += log.substr(at, end - at) + ";";
        }
        return out;
    }
    static bool EscapeHandled(CScriptTask& task)
    {
        LRESULT result = 1;
        return task.OnMessage(result, nullptr, WM_KEYDOWN, VK_ESCAPE, 0) && result == 0;
    }
};

TEST_F(ScriptTaskTest, ArgumentsQueueScriptsAndSetTheEscapeMode)
{
    const struct {
        std::vector<std::string> args;
        bool escape;
        std::size_t queued;
    } cases[] = {
        {{"logo.lua", "esc:off"}, false, 1},
        {{"logo.lua", "esc:ON"}, true, 1},
        {{"esc:off", "esc: on"}, true, 0},
        {{"esc:off", "esc:"}, false, 0}, // no word: unchanged
        {{"a.LUA", ".lua", "b.txt", "c.lua"}, true, 2},
    };
    for (const auto& c : cases) {
        CScriptTask task(c.args);
        EXPECT_EQ(task.escapeMode, c.escape) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(task.GetQueue().size(), c.queued) << c.args[0];
        EXPECT_EQ(EscapeHandled(task), !c.escape) << c.args[0];
    }
}

TEST_F(ScriptTaskTest, AnEmptyQueueFinishesInTheFirstStepAndIsRemovedInTheSecond)
{
    CScriptTask task({"esc:off"});
    EXPECT_EQ(task.GetFlags(), 8u);
    EXPECT_TRUE(task.IsFinished());
    EXPECT_EQ(task.GetFlags(), 12u);
}

TEST_F(ScriptTaskTest, ScriptsThatDoNotYieldRunInOneFrameEachInItsOwnState)
{
    scripttest::g_files["a.lua"] = "shared = 1 sys.log('a')";
    scripttest::g_files["b.lua"] = "sys.log('b', shared)";
    CScriptTask& task = Make({"a.lua", "b.lua"});
    EXPECT_EQ(task.GetFlags(), 8u);
    EXPECT_EQ(Lines(), "a;b;");
    EXPECT_NE(Log().find("1 string=b\n2 nil=nil\n"), std::string::npos);
    EXPECT_EQ(task.GetFlags(), 12u);
}

TEST_F(ScriptTaskTest, APushedFrontScriptRunsBeforeTheEarlierQueue)
{
    scripttest::g_files["a.lua"] = "sys.log('a') task.push_back_script('d.lua') task.push_front_script('b.lua')";
    scripttest::g_files["b.lua"] = "sys.log('b')";
    scripttest::g_files["c.lua"] = "sys.log('c')";
    scripttest::g_files["d.lua"] = "sys.log('d')";
    CScriptTask& task = Make({"a.lua", "c.lua"});
    task.GetFlags();
    EXPECT_EQ(Lines(), "a;b;c;d;");
}

TEST_F(ScriptTaskTest, NestedInterruptsAreTakenBackFirstInFirstOut)
{
    scripttest::g_files["a.lua"] =
        "sys.log('a start') task.interrupt('b.lua') sys.log('a resumed') sys.wait(sys.timer_f(0)) sys.log('a end')";
    scripttest::g_files["b.lua"] = "sys.log('b start') task.interrupt('c.lua') sys.wait(sys.timer_f(0)) sys.log('b end')";
    scripttest::g_files["c.lua"] = "sys.log('c start') sys.wait(sys.timer_f(1)) sys.log('c end')";
    CScriptTask& task = Make({"a.lua"});
    EXPECT_EQ(task.GetFlags(), 8u);
    EXPECT_EQ(Lines(), "a start;b start;c start;a resumed;");
    EXPECT_EQ(task.GetSuspendedCount(), 2u);
    for (int frame = 0; frame < 6 && !task.IsFinished(); ++frame)
        task.GetFlags();
    EXPECT_EQ(Lines(), "a start;b start;c start;a resumed;c end;a end;b end;");
    EXPECT_TRUE(task.IsFinished());
}

TEST_F(ScriptTaskTest, TaskChangeInsertsTheChangeAfterTheSceneAndFinishesIt)
{
    scripttest::g_files["go.lua"] =
        "task.taskChange(0, 'map', 'm01.mpml', 'gate') sys.log('after') task.push_back_script('never.lua')";
    scripttest::g_files["never.lua"] = "sys.log('never')";
    CScriptTask& task = Make({"go.lua"});
    EXPECT_EQ(task.GetFlags(), 8u);
    EXPECT_EQ(Lines(), "after;");
    ASSERT_EQ(bren::GetTaskManager().Count(), 2u);
    auto* change = dynamic_cast<thv::CTaskChange*>(bren::GetTaskManager().Bottom().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), 100);
    EXPECT_EQ(change->Arguments(), (std::vector<std::string>{"m01.mpml", "gate"}));
    EXPECT_EQ(task.GetFlags(), 12u);
    EXPECT_EQ(Lines(), "after;");
}

TEST_F(ScriptTaskTest, TaskBindingsCheckTheirArguments)
{
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"task.push_back_script(5)", "Failedl:push_back_script 1"},
        {"task.push_front_script()", "Failedl:push_front_script 1"},
        {"task.interrupt(true)", "Failedl:interrupt 1"},
        {"task.escmode(0)", "Failedl:escmode 1"},
        {"task.taskChange(0, 5)", "Failedl:taskChange 2"},
        {"task.taskChange(0, 'map', 'm01.mpml', 7)", "Failedl:taskChange 4"},
    };
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        // Caught by pcall with the binding's message, the script goes on; uncaught, it ends the
        // script and is logged.
        scripttest::g_files["caught.lua"] = std::string("local ok, e = pcall(function() ") + c.script +
                                            " end) sys.log(tostring(ok) .. ' ' .. e)";
        scripttest::g_files["bad.lua"] = std::string(c.script) + " sys.log('never')";
        CScriptTask& task = Make({"caught.lua", "bad.lua"});
        thvtest::ScriptLogCapture log;
        const std::string before = Lines();
        EXPECT_EQ(task.GetFlags(), 8u) << c.script;
        EXPECT_EQ(Lines(), before + "false " + c.error + ";") << c.script;
        EXPECT_EQ(log.Text(), std::string("Failed Script:") + c.error + "\n") << c.script;
        // No change was asked for: the task's own way back to the title follows it.
        ASSERT_EQ(bren::GetTaskManager().Count(), 2u) << c.script;
        auto* change = dynamic_cast<thv::CTaskChange*>(bren::GetTaskManager().Bottom().get());
        ASSERT_NE(change, nullptr) << c.script;
        EXPECT_EQ(change->GetTargetId(), thv::kTaskIdTitle) << c.script;
    }
}

TEST_F(ScriptTaskTest, EscModeSwitchesTheEscapeKey)
{
    scripttest::g_files["calm.lua"] = "task.escmode(false) sys.wait(sys.timer_f(0)) task.escmode(true)";
    CScriptTask& task = Make({"calm.lua"});
    task.GetFlags();
    EXPECT_TRUE(EscapeHandled(task));
    task.GetFlags();
    EXPECT_FALSE(EscapeHandled(task));
    LRESULT result = 0;
    EXPECT_FALSE(task.OnMessage(result, nullptr, WM_KEYUP, VK_ESCAPE, 0));
}

TEST_F(ScriptTaskTest, TaskBindingsWithoutGTaskLogAndDoNothing)
{
    bren::CScriptState state;
    thv::OpenHostLibraries(state, thv::ScriptHost::SceneScript);
    thvtest::ScriptLogCapture log;
    ASSERT_EQ(Run(state, "task.push_back_script('x.lua') task.escmode(1)"), 0);
    EXPECT_EQ(log.Text(), "Failedg:push_back_script g_task\nFailedg:escmode g_task\n");
}

TEST_F(ScriptTaskTest, TheButtonCallbackHearsOnlyNewButtonPresses)
{
    scripttest::g_files["cb.lua"] = "presses = 0 function cb_input_button_any() presses = presses + 1 end\n"
                                    "while true do sys.wait(sys.timer_f(0)) end";
    CScriptTask& task = Make({"cb.lua"});
    task.GetFlags();
    bren::CScriptState& state = *task.GetCurrent();
    const struct {
        int vk;
        bool down;
        const char* presses;
    } steps[] = {
        {'Z', true, "1"},        // button 1 (bit 4) goes down
        {'Z', true, "1"},        // held: no new edge
        {'Z', false, "1"},       // released
        {VK_UP, true, "1"},      // a direction (bit 0) does not count
        {'X', true, "2"},        // button 2
    };
    for (const auto& s : steps) {
        platform::SetKeyDown(s.vk, 0, s.down);
        task.GetFlags();
        EXPECT_EQ(Global(state, "presses"), s.presses) << s.vk << " " << s.down;
    }
}

TEST_F(ScriptTaskTest, ACallbackThatIsNoFunctionOrFailsLeavesTheStateAsItWas)
{
    thvtest::ScriptLogCapture log;
    for (const char* callback : {"cb_input_button_any = 5", "function cb_input_button_any() error('bad press', 0) end"}) {
        bren::GetTaskManager().Clear();
        scripttest::g_files["cb.lua"] = std::string(callback) + " sys.wait(sys.timer_f(1)) after = true";
        CScriptTask& task = Make({"cb.lua"});
        task.GetFlags();
        bren::CScriptState& state = *task.GetCurrent();
        int top = state.GetTop();
        platform::SetKeyDown('Z', 0, true);
        task.GetFlags(); // the press; the script still waits
        platform::SetKeyDown('Z', 0, false);
        EXPECT_EQ(state.GetTop(), top) << callback;
        task.GetFlags();
        EXPECT_EQ(Global(state, "after"), "true") << callback;
    }
    EXPECT_EQ(log.Text(), "Failed Call:bad press\n");
}

// The callback runs while the run waits in sys.wait: a binding's error or a yield in it is
// logged, and the suspended run goes on untouched.
TEST_F(ScriptTaskTest, ABindingErrorOrAYieldInTheCallbackIsLoggedAndTheRunGoesOn)
{
    const struct {
        const char* body;
        const char* line;
    } cases[] = {
        {"sys.timer_f('x')", "Failed Call:Failedl:timer_f 1\n"},
        {"coroutine.yield()", "Failed Call:attempt to yield across metamethod/C-call boundary\n"},
        {"sys.wait(sys.timer_f(0))", ""}, // only the run itself waits
    };
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        scripttest::g_files["cb.lua"] = std::string("function cb_input_button_any() ") + c.body +
                                        " end sys.wait(sys.timer_f(2)) sys.log('after')";
        CScriptTask& task = Make({"cb.lua"});
        thvtest::ScriptLogCapture log;
        const std::string before = Lines();
        task.GetFlags();
        platform::SetKeyDown('Z', 0, true);
        task.GetFlags();
        platform::SetKeyDown('Z', 0, false);
        EXPECT_EQ(log.Text(), c.line) << c.body;
        for (int frame = 0; frame < 4 && !task.IsFinished(); ++frame)
            task.GetFlags();
        EXPECT_EQ(Lines(), before + "after;") << c.body;
    }
}

// A script that does not load is logged with its file's name and why; the next one runs.
TEST_F(ScriptTaskTest, AScriptThatDoesNotLoadIsLoggedWithItsNameAndTheQueueGoesOn)
{
    bren::CScriptChunk compiled("r = 1");
    ASSERT_EQ(compiled.Compile(), 0);
    const std::string good(reinterpret_cast<const char*>(compiled.GetBytecode().get()), compiled.GetBytecode().size());
    std::string otherVersion = good, bigEndian = good, smallNumbers = good;
    otherVersion[4] = '\x52';
    bigEndian[6] = 0;
    smallNumbers[10] = 4;
    const struct {
        std::string bytes; // none: no such file
        const char* line;
    } cases[] = {
        {"", "Failed Load:bad.lua file too short"},
        {"r=", "Failed Load:bad.lua file too short"},
        {"this is not lua", "Failed Load:bad.lua [string \"\"]:1: '=' expected near 'is'"},
        {good.substr(0, good.size() / 2), "Failed Load:bad.lua : unexpected end in precompiled chunk"},
        {otherVersion, "Failed Load:bad.lua : bad header in precompiled chunk"},
        {bigEndian, "Failed Load:bad.lua : bad header in precompiled chunk"},
        {smallNumbers, "Failed Load:bad.lua : bad header in precompiled chunk"},
        {"none", "Failed Load:bad.lua NotFound:bad.lua"},
    };
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        scripttest::g_files.erase("bad.lua");
        if (c.bytes != "none")
            scripttest::g_files["bad.lua"] = c.bytes;
        scripttest::g_files["next.lua"] = "sys.log('next')";
        CScriptTask& task = Make({"bad.lua", "next.lua"});
        thvtest::ScriptLogCapture log;
        const std::string before = Lines();
        EXPECT_EQ(task.GetFlags(), 8u) << c.line;
        EXPECT_EQ(log.Text(), std::string(c.line) + "\n");
        EXPECT_EQ(Lines(), before + "next;") << c.line;
    }
}

// A yield with no wait set waits one frame; at the top of the logo the script goes on.
TEST_F(ScriptTaskTest, ABareYieldWaitsOneFrame)
{
    scripttest::g_files["logo.lua"] = "coroutine.yield() sys.log('one') coroutine.yield() sys.log('two')";
    CScriptTask& task = Make({"logo.lua"});
    task.GetFlags();
    EXPECT_EQ(Lines(), "");
    task.GetFlags();
    EXPECT_EQ(Lines(), "one;");
    task.GetFlags();
    EXPECT_EQ(Lines(), "one;two;");
}

// A scene script that ends with no scene change asked for, as a logo that only logs: the title
// follows rather than an empty task list. A script scene above another scene just ends.
TEST_F(ScriptTaskTest, AScriptSceneEndingWithoutANextSceneGoesBackToTheTitle)
{
    scripttest::g_files["logo.lua"] = "sys.log('logo')";
    CScriptTask& task = Make({"logo.lua"});
    EXPECT_EQ(task.GetFlags(), 8u);
    ASSERT_EQ(bren::GetTaskManager().Count(), 2u);
    auto* change = dynamic_cast<thv::CTaskChange*>(bren::GetTaskManager().Bottom().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdTitle);
    EXPECT_NE(Log().find("Script task: no next scene, back to the title\n"), std::string::npos) << Log();
    EXPECT_EQ(task.GetFlags(), 12u);

    bren::GetTaskManager().Clear();
    auto* below = new CScriptTask({"esc:on"});
    bren::GetTaskManager().Push(bren::MakeTaskHandle(below));
    CScriptTask& above = Make({"logo.lua"});
    above.GetFlags();
    EXPECT_EQ(bren::GetTaskManager().Count(), 2u);
    EXPECT_EQ(bren::GetTaskManager().Bottom().get(), static_cast<bren::ITask*>(below));
}

// A finalizer that runs when the task's states close calls the sprite library: the monitor is
// still there.
TEST_F(ScriptTaskTest, FinalizersOfTheScriptsRunBeforeTheSpriteMonitorGoes)
{
    scripttest::g_files["gc.lua"] = "local p = newproxy(true) getmetatable(p).__gc = function() sprite.load('white') "
                                    "task.escmode(false) end keep = p task.taskChange(0, 'title')";
    CScriptTask& task = Make({"gc.lua"});
    EXPECT_EQ(task.GetFlags(), 8u);
    EXPECT_EQ(task.GetFlags(), 12u);
    bren::GetTaskManager().Clear(); // the task goes, and its states with it
    EXPECT_EQ(bren::GetTaskManager().Count(), 0u);
}

TEST_F(ScriptTaskTest, TheLogoScriptsChangeToTheNextSceneInOrder)
{
    MountSystemSave();
    // The sample's logo and opening scripts, run through the scene change at start-up.
    scripttest::g_files["logo.lua"] = "sys.log('logo') sys.wait(sys.timer_f(2)) task.push_back_script('next.lua')";
    // The front-end scenes need the sample (their own tests build them): the last change quits.
    scripttest::g_files["next.lua"] = "sys.log('next') task.taskChange(0, 'quit')";
    auto* change = new thv::CTaskChange(thv::kTaskIdScript);
    change->Arguments().push_back("logo.lua");
    bren::GetTaskManager().Push(bren::MakeTaskHandle(change));
    bool quit = false;
    for (int frame = 0; frame < 10 && !quit; ++frame)
        quit = (bren::GetTaskManager().Step() & bren::kTaskQuit) != 0;
    EXPECT_TRUE(quit);
    EXPECT_EQ(Lines(), "logo;next;");
}

} // namespace
