/*
 * Drives CScriptState the way a host does: Run starts a script, and if it suspends, repeated
 * Update calls carry it to its end. Run answers 0 when the script finished, 1 when it is waiting,
 * 3 for a syntax error and 2 for a runtime error or a refused run. An Update first ticks the
 * waiting objects and then resumes the script if its wait is over. The library w supplies timers
 * and waits, while h counts steps in g_steps, which shows how far a script has come, or throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/script/script_state.h"
#include "script_test_support.h"

using namespace bren;

namespace {

int ThrowFramework(lua_State*)
{
    throw Common::CException("binding failed");
}

int g_steps = 0;
int Step(lua_State*)
{
    ++g_steps;
    return 0;
}

const luaL_Reg kHostLib[] = {{"fail", ThrowFramework}, {"step", Step}, {nullptr, nullptr}};

class ScriptStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        luaL_openlibs(state.GetState());
        // The two library tables are left on the stack, so tests compare with a height they read
        // first, not with 0.
        state.Register("w", thvtest::kWaitLib);
        state.Register("h", kHostLib);
        g_steps = 0;
    }
    // The chunk is gone when this returns even if the script is suspended, so a waiting run must
    // not depend on it.
    int Run(const std::string& source, const ref_object<CScriptCallback>& callback = {})
    {
        CScriptChunk chunk(source);
        return state.Run(chunk, callback);
    }
    CScriptState state;
};

TEST_F(ScriptStateTest, ResultIsTheLastReturnedBooleanElseTrue)
{
    // Only the last value counts, and only if it is a boolean: "return false, 1" ends in a number
    // and so gives true.
    struct Case {
        const char* source;
        bool result;
    } cases[] = {
        {"return false", false}, {"return 1, false", false}, {"return false, 1", true},
        {"return", true},        {"return true", true},      {"return nil", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // A new state for each case, as a result stays stored and could otherwise come from the
        // case before.
        CScriptState fresh;
        CScriptChunk chunk(c.source);
        int top = fresh.GetTop();
        EXPECT_EQ(fresh.Run(chunk), 0);
        EXPECT_EQ(fresh.GetResult(), c.result);
        EXPECT_TRUE(fresh.IsIdle());
        EXPECT_EQ(fresh.GetTop(), top);
    }
}

TEST_F(ScriptStateTest, ScriptWaitingOnTimersRunsToItsEndFrameByFrame)
{
    ASSERT_EQ(Run("h.step() w.wait(w.timer(3)) h.step() w.wait(w.timer(0)) h.step() return false"), 1);
    EXPECT_FALSE(state.IsIdle());
    EXPECT_EQ(g_steps, 1);
    // A timer of n frames is done on the (n + 1)-th update.
    for (int frame = 1; frame <= 3; ++frame) {
        state.Update();
        EXPECT_EQ(g_steps, 1) << "frame " << frame;
        EXPECT_EQ(state.GetFrameCount(), frame);
    }
    // This fourth update ends the 3-frame timer, and the script then makes its 0-frame timer.
    // Ticking is already over for this update, so that timer finishes in the fifth.
    state.Update();
    EXPECT_EQ(g_steps, 2);
    EXPECT_EQ(state.GetRunState(), CScriptState::Yielded);
    state.Update();
    EXPECT_EQ(g_steps, 3);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_FALSE(state.GetResult());
    // The frame count belongs to the run and returns to 0 when it ends.
    EXPECT_EQ(state.GetFrameCount(), 0);
    // The finished timers leave the waiting list on the next update.
    EXPECT_EQ(state.GetWaitingCount(), 1u);
    state.Update();
    EXPECT_EQ(state.GetWaitingCount(), 0u);
}

TEST_F(ScriptStateTest, IdsCountFromZeroAndAreNeverReused)
{
    ref_object<CHandleObject> a(new thvtest::FrameTimer(0));
    ref_object<CHandleObject> b(new thvtest::FrameTimer(5));
    state.AddWaiting(a);
    state.AddWaiting(b);
    EXPECT_EQ(state.RegisterObject(a->GetHandle()), 0);
    EXPECT_EQ(state.RegisterObject(b->GetHandle()), 1);
    EXPECT_EQ(state.FindObjectTarget(0), a.get());
    state.Update(); // a finishes in its tick
    // The id stays taken but its object is finished, so the lookup comes back empty instead of
    // giving a stale pointer.
    EXPECT_TRUE(state.FindObject(0).empty());
    EXPECT_EQ(state.FindObjectTarget(0), nullptr);
    EXPECT_EQ(state.FindObjectTarget(1), b.get());
    ref_object<CHandleObject> c(new thvtest::FrameTimer(5));
    // Slot 0 is free by now, yet the new object gets 2: an id held by a script can never come to
    // mean another object.
    EXPECT_EQ(state.RegisterObject(c->GetHandle()), 2);
    EXPECT_TRUE(state.FindObject(7).empty());
    EXPECT_TRUE(state.FindObject(-1).empty());
}

TEST_F(ScriptStateTest, ObjectReleasedBeforeItsFirstUpdateIsDroppedUnticked)
{
    auto* timer = new thvtest::FrameTimer(5);
    // This reference keeps the timer alive after the state drops it, so its ticks can still be
    // read.
    ref_object<CHandleObject> held(timer);
    state.AddWaiting(held);
    timer->Cancel();
    state.Update();
    EXPECT_EQ(timer->ticks, 0);
    EXPECT_EQ(state.GetWaitingCount(), 0u);
}

TEST_F(ScriptStateTest, ObjectsAreTickedBeforeTheWaitIsChecked)
{
    // A timer of 0 frames finishes in the first update's tick; the run resumes in that update.
    ASSERT_EQ(Run("w.wait(w.timer(0)) h.step()"), 1);
    // If the wait were checked before the tick, the step would need a second update.
    state.Update();
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(state.IsIdle());
}

TEST_F(ScriptStateTest, WaitOnCancelledObjectResumesAtTheNextUpdate)
{
    ASSERT_EQ(Run("id = w.timer(100) w.wait(id) h.step()"), 1);
    // Ids start at 0 in a new state, so 0 is the script's timer. Left alone it would take 101
    // updates; cancelled, it ends the wait at the next one.
    state.FindObjectTarget(0)->Cancel();
    state.Update();
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(state.IsIdle());
}

TEST_F(ScriptStateTest, YieldWithoutAWaitConditionWaitsOneFrame)
{
    // Each bare yield costs one update, so the three of them need three.
    ASSERT_EQ(Run("coroutine.yield() h.step() coroutine.yield() coroutine.yield() h.step()"), 1);
    EXPECT_EQ(g_steps, 0);
    state.Update();
    EXPECT_EQ(g_steps, 1);
    EXPECT_FALSE(state.IsIdle());
    state.Update();
    state.Update();
    EXPECT_EQ(g_steps, 2);
    EXPECT_TRUE(state.IsIdle());
}

TEST_F(ScriptStateTest, SyntaxErrorLeavesTheStateIdleAndUsable)
{
    int top = state.GetTop();
    // Nothing has run yet when compiling fails, so the state stays usable, unlike after the
    // runtime error in the next test.
    EXPECT_EQ(Run("this is not lua"), 3);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_EQ(state.GetTop(), top);
    EXPECT_EQ(Run("h.step()"), 0);
    EXPECT_EQ(g_steps, 1);
}

TEST_F(ScriptStateTest, RuntimeErrorEndsTheRunAndKillsTheState)
{
    int top = state.GetTop();
    // Stores false first: true is also the result without a boolean, so a kept result could not be
    // told from a reset one.
    EXPECT_EQ(Run("return false"), 0);
    EXPECT_EQ(Run("error('x')"), 2);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_EQ(state.GetTop(), top);
    EXPECT_FALSE(state.GetResult()); // the result of the last finished run stays
    // After the failed run even a correct script is refused and its step never happens.
    EXPECT_EQ(Run("h.step()"), 2);
    EXPECT_EQ(g_steps, 0);
    EXPECT_EQ(state.GetTop(), top);
}

TEST_F(ScriptStateTest, BindingErrorEndsOnlyTheRunWithItsMessageInTheLog)
{
    thvtest::ScriptLogCapture log;
    int top = state.GetTop();
    EXPECT_EQ(Run("h.step() h.fail() h.step()"), LUA_ERRRUN);
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_EQ(state.GetTop(), top);
    EXPECT_EQ(log.Text(), "Failed Script:binding failed\n");
    // After a wait too: Update ends the run, the state stays usable for the host.
    CScriptState other;
    other.Register("w", thvtest::kWaitLib);
    other.Register("h", kHostLib);
    CScriptChunk chunk("w.wait(w.timer(0)) h.fail() h.step()");
    ASSERT_EQ(other.Run(chunk), 1);
    other.Update();
    EXPECT_TRUE(other.IsIdle());
    EXPECT_EQ(g_steps, 1);
    // The same capture is still open, so it holds the lines of both failed runs.
    EXPECT_EQ(log.Text(), "Failed Script:binding failed\nFailed Script:binding failed\n");
}

TEST_F(ScriptStateTest, ABindingErrorCaughtByPcallStaysCaught)
{
    thvtest::ScriptLogCapture log;
    // The pcall is over before the wait begins, so the yield does not have to cross it. Returning
    // ok makes the caught failure visible as a false result.
    ASSERT_EQ(Run("local ok, e = pcall(h.fail) r = e w.wait(w.timer(0)) h.step() return ok"), 1);
    state.Update();
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_FALSE(state.GetResult());
    lua_getglobal(state.GetState(), "r");
    EXPECT_STREQ(state.ToString(-1), "binding failed");
    state.Pop(1);
    EXPECT_EQ(log.Text(), "");
}

// A finalizer that runs when the state closes calls bindings that use the state's objects.
TEST_F(ScriptStateTest, FinalizersAtCloseStillFindTheStatesObjects)
{
    auto* closing = new CScriptState();
    luaL_openlibs(closing->GetState());
    closing->Register("w", thvtest::kWaitLib);
    // newproxy(true) gives a userdata with a metatable of its own for __gc. The global keep holds
    // it until the state closes, so the finalizer runs during the delete and adds two timers; the
    // waiting list and ids must still exist then.
    CScriptChunk chunk("local p = newproxy(true) getmetatable(p).__gc = function() w.timer(1) w.timer(2) end "
                       "keep = p w.timer(5)");
    ASSERT_EQ(closing->Run(chunk), 0);
    // One timer means that the finalizer has not run yet.
    EXPECT_EQ(closing->GetWaitingCount(), 1u);
    delete closing;
}

class RecordingCallback : public CScriptCallback {
public:
    void OnScriptFinished(CScriptState& s, int stackBase) override
    {
        ++calls;
        base = stackBase;
        // The base is the stack height beneath the results, so the first lies at base + 1 and a
        // script returning nothing records none. The texts are copied because the results leave
        // the stack after the call.
        for (int i = stackBase + 1; i <= s.GetTop(); ++i)
            values.push_back(s.ToString(i) ? s.ToString(i) : "?");
    }
    int calls = 0;
    int base = -1;
    std::vector<std::string> values;
};

TEST_F(ScriptStateTest, CallbackSeesTheResultsAboveItsBase)
{
    auto* callback = new RecordingCallback();
    // The state releases its callback after calling it; this reference keeps the object readable
    // through the raw pointer.
    ref_object<CScriptCallback> held(callback);
    int top = state.GetTop();
    ASSERT_EQ(Run("w.wait(w.timer(0)) return 'a', 2", held), 1);
    EXPECT_EQ(callback->calls, 0);
    state.Update();
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(callback->base, top);
    EXPECT_EQ(callback->values, (std::vector<std::string>{"a", "2"}));
    EXPECT_EQ(state.GetTop(), top);
    // Released after the call: a later run does not call it again.
    EXPECT_EQ(Run("return 1"), 0);
    EXPECT_EQ(callback->calls, 1);
}

TEST_F(ScriptStateTest, RunWhileSuspendedIsRefusedAndEmptyChunkRunsNothing)
{
    ASSERT_EQ(Run("w.wait(w.timer(1)) h.step()"), 1);
    // The refusal must not disturb the waiting script, which still takes its step on the second
    // update.
    EXPECT_EQ(Run("h.step()"), 2);
    EXPECT_EQ(g_steps, 0);
    state.Update();
    state.Update();
    EXPECT_EQ(g_steps, 1);
    auto* callback = new RecordingCallback();
    ref_object<CScriptCallback> held(callback);
    CScriptChunk empty;
    // An empty chunk counts as a run that finished at once, so its callback is called too.
    EXPECT_EQ(state.Run(empty, held), 0);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(Run("h.step()"), 0);
    EXPECT_EQ(g_steps, 2);
}

TEST_F(ScriptStateTest, BindingsInCoroutinesFindTheScriptState)
{
    // The timer is made on the coroutine's thread but belongs to the script state: it gets the
    // state's first id, 0, and stays in the waiting list after the coroutine ends.
    EXPECT_EQ(Run("local co = coroutine.wrap(function() return w.timer(1) end) return co() == 0"), 0);
    EXPECT_TRUE(state.GetResult());
    EXPECT_EQ(state.GetWaitingCount(), 1u);
}

} // namespace
