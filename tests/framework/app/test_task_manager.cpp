/*
 * Checks the task list that drives a frame, and the task class that runs in it. Step runs the
 * tasks from top to bottom, and the flag word each one returns decides who is removed, whether the
 * pass goes on and what Step returns. The tests build a list of journal-writing tasks, clear the
 * journal, act, and compare the letters written. The journal has to be read before Listed is
 * called, because Listed empties and refills the manager, which writes to the journal too. The
 * last tests run CTask with a recording timer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/app/frame_timer.h"
#include "framework/app/task.h"
#include "framework/app/task_manager.h"

namespace {

using namespace bren;

// A task that returns a fixed flag word and writes its name to a journal when it runs.
class FlagTask : public ITask {
public:
    FlagTask(char name, DWORD flags, std::string* journal) : name_(name), flags_(flags), journal_(journal) {}
    ~FlagTask() override
    {
        if (destroyed)
            *destroyed = true;
    }
    DWORD Run() override
    {
        *journal_ += name_;
        // Runs in the middle of Run, so a test can change the list while its own task is
        // executing.
        if (during)
            during(*this);
        return flags_;
    }
    bool IsPaused() override { return paused; }
    void Pause() override
    {
        paused = true;
        *journal_ += std::string("p") + name_;
    }
    void Resume() override
    {
        paused = false;
        *journal_ += std::string("r") + name_;
    }
    float GetMeasuredFps() override { return 0.0f; }
    char Name() const { return name_; }

    bool paused = false;
    // Points at a bool in the test, which must outlive the task because the destructor writes to
    // it.
    bool* destroyed = nullptr;
    std::function<void(FlagTask&)> during;

private:
    char name_;
    DWORD flags_;
    std::string* journal_;
};

struct Fixture {
    CTaskManager manager;
    std::string journal;
    std::vector<FlagTask*> tasks;

    // The manager gets the handle, so the returned raw pointer is good only while the task stays
    // listed. The first task added also writes an "r" entry, which is why most tests clear the
    // journal afterwards.
    FlagTask* Add(char name, DWORD flags)
    {
        auto* t = new FlagTask(name, flags, &journal);
        tasks.push_back(t);
        manager.PushBack(MakeTaskHandle(t));
        return t;
    }
    // The names of the tasks still listed, top to bottom.
    std::string Listed()
    {
        std::string s;
        std::vector<ref_object<ITask>> kept;
        while (!manager.IsEmpty()) {
            // The kept handle holds the task alive while it is off the list. A non-negative
            // argument to PopTop is the number of tasks to leave, so a list of three is taken down
            // with 2, 1 and 0.
            kept.push_back(manager.Top());
            s += static_cast<FlagTask*>(kept.back().get())->Name();
            manager.PopTop(static_cast<std::int32_t>(manager.Count()) - 1);
        }
        // Tasks come off from the top and go back on at the bottom, which restores the order they
        // had.
        for (auto& k : kept)
            manager.PushBack(k);
        return s;
    }
};

// One row of the table: the flags each task returns, the letters Step should write, the tasks left
// afterwards and the value of Step.
struct StepCase {
    const char* name;
    std::vector<DWORD> flags; // tasks A, B, C... top to bottom
    const char* ran;
    const char* left;
    DWORD result;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTable, AppliesFlags)
{
    const StepCase& c = GetParam();
    Fixture f;
    char name = 'A';
    for (DWORD fl : c.flags)
        f.Add(name++, fl);
    f.journal.clear();
    DWORD r = f.manager.Step();
    EXPECT_EQ(f.journal, c.ran);
    EXPECT_EQ(r, c.result);
    f.journal.clear();
    // Taken last, since the pops and pushes inside Listed would spoil the journal checked above.
    std::string left = f.Listed();
    EXPECT_EQ(left, c.left);
}

// 0x4 removes the task itself, 0x8 ends the pass, 0x40 drops the whole list, 0x80 removes the
// tasks above and 0x100 those below. Step returns the word of the last task run without 0x4 and
// 0x8, so {0x2, 0, 0} gives 0 while {0xA, 0, 0} gives 0x2. An empty list gives 0x1. In {0, 0x84,
// 0}, B removes A and itself, C is left without having run, and 0x80 is returned. With 0x180 the
// removal above wins and C stays.
INSTANTIATE_TEST_SUITE_P(TaskManager, StepTable,
    ::testing::Values(
        StepCase{"Empty", {}, "", "", 0x1},
        StepCase{"AllRun", {0, 0, 0}, "ABC", "ABC", 0},
        StepCase{"RemoveGoesOn", {0, 0x4, 0}, "ABC", "AC", 0},
        StepCase{"RemoveAndStop", {0, 0xC, 0}, "AB", "AC", 0},
        StepCase{"StopAtTop", {0x8, 0, 0}, "A", "ABC", 0},
        StepCase{"TopRemovesBelow", {0x100, 0, 0}, "A", "A", 0x100},
        StepCase{"BottomRemovesAbove", {0, 0, 0x80}, "ABC", "C", 0x80},
        StepCase{"AboveWinsOverBelow", {0, 0x180, 0}, "AB", "BC", 0x180},
        StepCase{"RemoveAboveAndSelf", {0, 0x84, 0}, "AB", "C", 0x80},
        StepCase{"DropAllAtBottom", {0, 0, 0x40}, "ABC", "", 0x1},
        StepCase{"DropAllWithStop", {0x48, 0, 0}, "A", "", 0x1},
        StepCase{"QuitOverriddenByNext", {0x2, 0, 0}, "ABC", "ABC", 0},
        StepCase{"QuitAndStop", {0xA, 0, 0}, "A", "ABC", 0x2},
        StepCase{"QuitAtBottom", {0, 0, 0x2}, "ABC", "ABC", 0x2},
        StepCase{"RemoveAndQuitAtBottom", {0, 0, 0x6}, "ABC", "AB", 0x2},
        StepCase{"OtherBitsPassThrough", {0x8 | 0x200, 0}, "A", "AB", 0x200}),
    [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

TEST(TaskManager, SceneChangeInsertsAfterItselfAndLeaves)
{
    Fixture f;
    FlagTask* a = f.Add('A', 0xC);
    f.Add('B', 0);
    // D is placed below A while A is still listed. A then returns 0xC, so it leaves and the pass
    // ends before D or B runs.
    a->during = [&f](FlagTask& self) { f.manager.InsertAfter(&self, MakeTaskHandle(new FlagTask('D', 0, &f.journal))); };
    f.journal.clear();
    EXPECT_EQ(f.manager.Step(), 0u);
    // There is no "rD" either: Step removes A without resuming the task that is now on top.
    EXPECT_EQ(f.journal, "A");
    EXPECT_EQ(f.Listed(), "DB");
}

TEST(TaskManager, TaskRemovedDuringItsRunLivesUntilRunReturns)
{
    Fixture f;
    bool destroyed = false;
    // Starts as true, so the test also fails if the callback never runs.
    bool destroyedDuringRun = true;
    FlagTask* a = f.Add('A', 0x4);
    f.Add('B', 0);
    a->destroyed = &destroyed;
    a->during = [&](FlagTask&) {
        // The list is now empty, so only a handle held by Step keeps A alive until Run returns.
        // The 0x4 that A returns afterwards then refers to a task no longer listed.
        f.manager.PopTop(0); // drops every handle the list holds, A's own included
        destroyedDuringRun = destroyed;
    };
    f.journal.clear();
    f.manager.Step();
    EXPECT_FALSE(destroyedDuringRun);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(f.journal, "A");
    EXPECT_TRUE(f.manager.IsEmpty());
}

TEST(TaskManager, TaskRemovedByItsFlagIsDestroyedAfterRun)
{
    Fixture f;
    bool destroyed = false;
    FlagTask* a = f.Add('A', 0x4);
    a->destroyed = &destroyed;
    a->during = [&](FlagTask&) { EXPECT_FALSE(destroyed); };
    f.manager.Step();
    EXPECT_TRUE(destroyed);
}

TEST(TaskManager, ReleaseHookRunsAfterTaskGoes)
{
    static int calls = 0;
    // The counter has to be static because the hook lambda captures nothing, so it is reset here
    // in case the test is repeated.
    calls = 0;
    SetTaskReleaseHook([] { ++calls; });
    std::string journal;
    {
        ref_object<ITask> h = MakeTaskHandle(new FlagTask('A', 0, &journal));
        ref_object<ITask> copy = h;
        // Letting go of one handle isn't enough. The hook waits for the last one, which is dropped
        // at the end of the block.
        h.release();
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
    // The hook is global and would go on counting the tasks of later tests.
    SetTaskReleaseHook(nullptr);
}

TEST(TaskManager, PushPausesOldTopAndResumesNew)
{
    Fixture f;
    f.Add('A', 0);
    EXPECT_EQ(f.journal, "rA"); // PushBack on an empty list is a Push
    f.journal.clear();
    f.manager.Push(MakeTaskHandle(new FlagTask('B', 0, &f.journal)));
    // The old top is paused before the new one is resumed.
    EXPECT_EQ(f.journal, "pArB");
    f.journal.clear();
    f.manager.PushBack(MakeTaskHandle(new FlagTask('C', 0, &f.journal)));
    // C goes to the bottom, so the top doesn't change and nobody is paused or resumed.
    EXPECT_EQ(f.journal, "");
    EXPECT_EQ(f.Listed(), "BAC");
}

TEST(TaskManager, PopTopResumesOnlyANewTop)
{
    Fixture f;
    f.Add('A', 0);
    f.Add('B', 0);
    f.Add('C', 0);
    f.journal.clear();
    // A negative argument takes that many tasks away, here A alone. A positive one says how many
    // may stay, so 5 leaves a list of two as it is.
    f.manager.PopTop(-1);
    EXPECT_EQ(f.journal, "rB");
    EXPECT_EQ(f.manager.Count(), 2u);
    f.journal.clear();
    f.manager.PopTop(5); // nothing goes: the top stays, no resume
    EXPECT_EQ(f.journal, "");
    f.manager.PopBottom(-1);
    EXPECT_EQ(f.journal, "");
    EXPECT_EQ(f.Listed(), "B");
}

TEST(TaskManager, InsertAtPlacesByIndex)
{
    // The index counts from the top. Anything at or beyond the number of tasks, here 3, appends at
    // the bottom.
    struct Case {
        std::uint32_t index;
        const char* listed;
    } cases[] = {{0, "DABC"}, {1, "ADBC"}, {3, "ABCD"}, {4, "ABCD"}, {99, "ABCD"}};
    for (const Case& c : cases) {
        Fixture f;
        f.Add('A', 0);
        f.Add('B', 0);
        f.Add('C', 0);
        f.manager.InsertAt(c.index, MakeTaskHandle(new FlagTask('D', 0, &f.journal)));
        EXPECT_EQ(f.Listed(), c.listed) << c.index;
    }
    Fixture empty;
    empty.manager.InsertAt(3, MakeTaskHandle(new FlagTask('D', 0, &empty.journal)));
    EXPECT_EQ(empty.journal, "rD"); // a Push
}

TEST(TaskManager, InsertBeforeAfterAndFind)
{
    Fixture f;
    FlagTask* a = f.Add('A', 0);
    FlagTask* b = f.Add('B', 0);
    EXPECT_TRUE(f.manager.InsertBefore(b, MakeTaskHandle(new FlagTask('X', 0, &f.journal))));
    EXPECT_TRUE(f.manager.InsertAfter(b, MakeTaskHandle(new FlagTask('Y', 0, &f.journal))));
    // This task is never given a handle, so it may live on the stack. The manager only compares
    // its address.
    FlagTask stranger('Z', 0, &f.journal);
    EXPECT_FALSE(f.manager.InsertAfter(&stranger, MakeTaskHandle(new FlagTask('Q', 0, &f.journal))));
    EXPECT_FALSE(f.manager.InsertBefore(&stranger, MakeTaskHandle(new FlagTask('Q', 0, &f.journal))));
    EXPECT_EQ(f.manager.Find(a).get(), a);
    EXPECT_TRUE(f.manager.Find(&stranger).empty());
    // Q is absent: an insert next to an unknown task fails and adds nothing.
    EXPECT_EQ(f.Listed(), "AXBY");
}

TEST(TaskManager, TopCodeAndMessagesGoToTop)
{
    Fixture f;
    // An empty list answers 1, which sets it apart from a listed task whose code is 0.
    EXPECT_EQ(f.manager.GetTopCode(), 1u);
    LRESULT r = 7;
    EXPECT_FALSE(f.manager.OnMessage(r, nullptr, 0x100, 0, 0));
    f.Add('A', 0);
    EXPECT_EQ(f.manager.GetTopCode(), 0u);
    EXPECT_TRUE(f.manager.Top());
    EXPECT_TRUE(f.manager.Bottom());
    f.manager.Clear();
    EXPECT_TRUE(f.manager.Top().empty());
}

// A frame timer that only records.
class StubTimer : public CFrameTimer {
public:
    StubTimer() : CFrameTimer(30) {}
    void Tick() override { ++ticks; }
    bool IsSkipFrame() override { return skip; }
    bool skip = false;
    int ticks = 0;
};

class FixedFlags final : public result_delegate<DWORD> {
public:
    explicit FixedFlags(DWORD f) : f_(f) {}
    DWORD Call() override { return result_ = f_; }

private:
    DWORD f_;
};

class CountWork final : public delegate {
public:
    explicit CountWork(int* n) : n_(n) {}
    void Invoke() override { ++*n_; }

private:
    int* n_;
};

TEST(Task, RunHonoursSkipAndFrameFlags)
{
    // 0x10 runs the frame even when the timer says skip, 0x20 suppresses it, and 0x20 wins when
    // both are set. Both bits are for the task alone and are taken out of the result, so 0x3C
    // comes back as 0xC.
    struct Case {
        DWORD flags;
        bool skip;
        bool frameRuns;
        DWORD result;
    } cases[] = {
        {0x0, false, true, 0x0}, {0x0, true, false, 0x0}, {0x10, true, true, 0x0}, {0x20, false, false, 0x0},
        {0x30, true, false, 0x0}, {0x30, false, false, 0x0}, {0x3C, false, false, 0xC}, {0x4, false, true, 0x4},
    };
    for (const Case& c : cases) {
        // The task's handle owns the timer. The raw pointer stays good for the ticks check because
        // the task lives to the end of the iteration.
        auto* timer = new StubTimer();
        timer->skip = c.skip;
        CTask task{ref_object<CFrameTimer>(static_cast<CFrameTimer*>(timer))};
        int frames = 0;
        task.SetFlagsProvider(ref_object<CTask::FlagsProvider>(new FixedFlags(c.flags)));
        task.SetFrameHandler(ref_object<delegate>(new CountWork(&frames)));
        EXPECT_EQ(task.Run(), c.result) << std::hex << c.flags;
        EXPECT_EQ(frames, c.frameRuns ? 1 : 0) << std::hex << c.flags << " skip " << c.skip;
        // The timer ticks once per Run, even when the frame is dropped.
        EXPECT_EQ(timer->ticks, 1);
    }
}

TEST(Task, DefaultsAndEmptyProvidersAndPause)
{
    auto* timer = new StubTimer();
    CTask task{ref_object<CFrameTimer>(static_cast<CFrameTimer*>(timer))};
    EXPECT_EQ(task.GetFlags(), 0u);
    EXPECT_EQ(task.GetTaskCode(), 0u);
    task.SetFlagsProvider(ref_object<CTask::FlagsProvider>(new FixedFlags(0x8)));
    EXPECT_EQ(task.GetFlags(), 0x8u);
    // An empty provider brings back the default flags of 0 instead of keeping the former provider.
    task.SetFlagsProvider({});
    EXPECT_EQ(task.GetFlags(), 0u);
    task.RunFrame(); // the default work does nothing
    EXPECT_FALSE(task.IsPaused());
    task.Pause();
    EXPECT_TRUE(task.IsPaused());
    task.Resume();
    EXPECT_FALSE(task.IsPaused());
}

} // namespace
