/*
 * Runs the scene that plays a queue of Lua scripts, and checks its queue, interrupts, escape key,
 * button callback and errors. Scripts are given as text in scripttest::g_files, a task is put at
 * the front of the task list, and each direct GetFlags call advances it by one frame. An answer of
 * 8 keeps the task and 12 asks for its removal. What the scripts did is read back from the log,
 * from their globals or from the change they inserted into the list. The last test steps the task
 * manager itself, so the whole way from scene change to quit is covered.
 */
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
        // The task has to be in the list for tests that look for an inserted change, since the
        // change lands behind it. GetFlags called directly does not take the task out, so the
        // reference outlives an answer of 12, but not a Clear of the list.
        auto* task = new CScriptTask(args);
        bren::GetTaskManager().Push(bren::MakeTaskHandle(task));
        return *task;
    }
    // The lines the scripts logged with sys.log (their first value), in order.
    std::string Lines()
    {
        std::string log = Log(), out;
        // The marker is 9 characters long, so adding 9 lands on the value, which runs to the
        // line's end. A log of "1 string=b\n2 nil=nil\n" gives "b;": second and later values carry
        // another index and are passed over.
        for (std::size_t at = log.find("1 string="); at != std::string::npos; at = log.find("1 string=", at)) {
            at += 9;
            std::size_t end = log.find('\n', at);
            out += log.substr(at, end - at) + ";";
        }
        return out;
    }
    static bool EscapeHandled(CScriptTask& task)
    {
        // Starts at 1 so that a 0 afterwards must have been written by OnMessage.
        LRESULT result = 1;
        return task.OnMessage(result, nullptr, WM_KEYDOWN, VK_ESCAPE, 0) && result == 0;
    }
};

// The word after "esc:" is read without regard to case or a leading space, and a later one
// overrides an earlier one. With no such argument the mode is on, as the last case shows, where
// two of the four names are queued.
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
        // The failure text reads args[1], so each case needs at least two arguments.
        EXPECT_EQ(task.escapeMode, c.escape) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(task.GetQueue().size(), c.queued) << c.args[0];
        // With the mode off the task swallows the key; with it on the message is left unhandled.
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
    // The global set by a.lua is nil in b.lua, although both ran within one GetFlags call.
    EXPECT_NE(Log().find("1 string=b\n2 nil=nil\n"), std::string::npos);
    EXPECT_EQ(task.GetFlags(), 12u);
}

TEST_F(ScriptTaskTest, APushedFrontScriptRunsBeforeTheEarlierQueue)
{
    // The queue holds c when a.lua runs; the back push makes it c, d and the front push b, c, d.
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
    // An interrupt starts the new script at once and returns to its caller when that script waits,
    // so a.lua still logs "a resumed" in this frame. Now c.lua is current, with a.lua and b.lua
    // suspended in that order.
    EXPECT_EQ(Lines(), "a start;b start;c start;a resumed;");
    EXPECT_EQ(task.GetSuspendedCount(), 2u);
    for (int frame = 0; frame < 6 && !task.IsFinished(); ++frame)
        task.GetFlags();
    // Once c.lua ends, a.lua is taken back before b.lua because it was suspended first.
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
    // taskChange does not stop the calling script: the rest of go.lua runs, but the script it
    // queues afterwards never does.
    EXPECT_EQ(Lines(), "after;");
    ASSERT_EQ(bren::GetTaskManager().Count(), 2u);
    auto* change = dynamic_cast<thv::CTaskChange*>(bren::GetTaskManager().Bottom().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), 100);
    EXPECT_EQ(change->Arguments(), (std::vector<std::string>{"m01.mpml", "gate"}));
    EXPECT_EQ(task.GetFlags(), 12u);
    EXPECT_EQ(Lines(), "after;");
}

// The number at the end of each error is the position of the bad argument, counted from 1: in the
// last case the 7 is the fourth.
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
        // Drops the previous case's task, so that the count of 1 below means this task alone.
        bren::GetTaskManager().Clear();
        scripttest::g_files["bad.lua"] = c.script;
        CScriptTask& task = Make({"bad.lua"});
        try {
            task.GetFlags();
            ADD_FAILURE() << c.script << ": no exception";
        } catch (const std::exception& e) {
            EXPECT_TRUE(thvtest::EndsWith(e.what(), c.error)) << c.script << ": " << e.what();
        }
        EXPECT_EQ(bren::GetTaskManager().Count(), 1u) << c.script; // no change was inserted
    }
}

TEST_F(ScriptTaskTest, EscModeSwitchesTheEscapeKey)
{
    // A wait of 0 frames still yields until the next step, which lets the test see the mode off
    // after the first step and on after the second.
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
    // The missing task is noticed before the arguments are checked: escmode(1) logs g_task here,
    // where a wrong type inside a task throws.
    ASSERT_EQ(Run(state, "task.push_back_script('x.lua') task.escmode(1)"), 0);
    EXPECT_EQ(log.Text(), "Failedg:push_back_script g_task\nFailedg:escmode g_task\n");
}

TEST_F(ScriptTaskTest, TheButtonCallbackHearsOnlyNewButtonPresses)
{
    // The endless loop keeps the script, and with it the state that holds the counter, alive
    // through all the steps.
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
    // The number is passed over silently, while the failing function is logged once, hence the
    // single line expected at the end. Level 0 keeps Lua from putting a position before the
    // message.
    for (const char* callback : {"cb_input_button_any = 5", "function cb_input_button_any() error('bad press', 0) end"}) {
        bren::GetTaskManager().Clear();
        scripttest::g_files["cb.lua"] = std::string(callback) + " sys.wait(sys.timer_f(1)) after = true";
        CScriptTask& task = Make({"cb.lua"});
        task.GetFlags();
        bren::CScriptState& state = *task.GetCurrent();
        int top = state.GetTop();
        platform::SetKeyDown('Z', 0, true);
        task.GetFlags(); // the press; the script still waits
        // Releases the key so that the next round's press is a new edge.
        platform::SetKeyDown('Z', 0, false);
        // An unchanged stack top shows that the callback left nothing on the waiting script's
        // stack.
        EXPECT_EQ(state.GetTop(), top) << callback;
        task.GetFlags();
        EXPECT_EQ(Global(state, "after"), "true") << callback;
    }
    EXPECT_EQ(log.Text(), "Failed Call:bad press\n");
}

// Unlike a Lua error(), which is logged, an exception thrown by a binding passes through the
// callback and out of GetFlags.
TEST_F(ScriptTaskTest, ABindingExceptionInTheCallbackReachesTheHost)
{
    scripttest::g_files["cb.lua"] = "function cb_input_button_any() sys.timer_f('x') end sys.wait(sys.timer_f(5))";
    CScriptTask& task = Make({"cb.lua"});
    task.GetFlags();
    platform::SetKeyDown('Z', 0, true);
    try {
        task.GetFlags();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_TRUE(thvtest::EndsWith(e.what(), "Failedl:timer_f 1")) << e.what();
    }
}

// A scene whose script file is missing (a mod lost it) goes back to the title, said in the log,
// rather than ending the game; the names queued behind it are dropped with it.
TEST_F(ScriptTaskTest, AMissingQueuedScriptGoesBackToTheTitle)
{
    CScriptTask& task = Make({"absent.lua", "after.lua"});
    // Removal is asked for in the very first step, whereas a script's own taskChange answers 8
    // first.
    EXPECT_EQ(task.GetFlags(), bren::kTaskRemove | bren::kTaskStop);
    // The whole log is compared, so an attempt to open after.lua would show up as another line.
    EXPECT_EQ(Log(), "NotFound:absent.lua\nFailed Run:absent.lua (back to the title)\n");
    ASSERT_EQ(bren::GetTaskManager().Count(), 2u);
    auto* change = dynamic_cast<thv::CTaskChange*>(bren::GetTaskManager().Bottom().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdTitle);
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
    // Ten steps leave room for the logo's wait and the two changes, and keep a lost quit from
    // looping forever.
    for (int frame = 0; frame < 10 && !quit; ++frame)
        quit = (bren::GetTaskManager().Step() & bren::kTaskQuit) != 0;
    EXPECT_TRUE(quit);
    EXPECT_EQ(Lines(), "logo;next;");
}

} // namespace
