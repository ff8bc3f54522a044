/*
 * Drives the periodic loop thread, the wait list and the wait guard. The interval tests replace
 * the clock with a fake one and override the loop's wait, so a task's scripted durations turn into
 * exact waits and overruns without real sleeping. The join tests use real threads and tasks that
 * block on atomic flags, to reach the states where a join fails or a second start is refused. The
 * wait tests run on one thread with events that are set or clear beforehand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/core/event.h"
#include "framework/core/periodic_thread.h"
#include "platform/win32/clock.h"
#include "tests/framework/core/thread_test_support.h"

namespace {

using bren::CPeriodicTask;
using bren::CPeriodicThread;
using bren::ref_object;

// Each run takes the next of its durations on the fake clock; the last one ends the loop.
struct ScriptedTask : CPeriodicTask {
    platform::FakeClock* clock;
    std::vector<DWORD> durations;
    size_t runs = 0;
    ScriptedTask(platform::FakeClock* c, std::vector<DWORD> d) : clock(c), durations(std::move(d)) {}
    void Run() override
    {
        // Needs at least one duration. The last entry clears keepRunning, which ends the loop
        // before runs can index past the end.
        clock->Advance(durations[runs++]);
        if (runs == durations.size())
            keepRunning = false;
    }
};

// Records what the loop asks of it instead of waiting for real.
class RecordingThread : public CPeriodicThread {
public:
    using CPeriodicThread::CPeriodicThread;
    // Joins here and not in the base, because the loop calls the overrides below and writes these
    // vectors. Once this destructor has finished, the vectors are gone and virtual calls would
    // reach the base versions.
    ~RecordingThread() override { Join(); }
    std::vector<DWORD> waits, overruns;
    int exits = 0;
    DWORD WaitInterval(DWORD ms) override
    {
        waits.push_back(ms);
        // Reports that the interval ran out, so the loop goes on to its next run. The fake clock
        // is not moved, so only the task's durations count as elapsed time.
        return WAIT_TIMEOUT;
    }
    void OnOverrun(DWORD elapsed) override { overruns.push_back(elapsed); }
    void OnExit() override { ++exits; }
};

class PeriodicTest : public ::testing::Test {
protected:
    // The start lies 128 ms before the wrap. In the first case, run one ends 30 ms later and the
    // 150 ms run crosses zero, so elapsed time must come from unsigned subtraction.
    platform::FakeClock clock{0xFFFFFF80u}; // cycles cross the 32-bit wrap
    // Declared after clock so that it is destroyed first and the fake is uninstalled while it
    // still exists.
    platform::ScopedClock use{&clock};
};

TEST_F(PeriodicTest, IntervalRunsFromStartToStartWithoutCatchingUp)
{
    // A wait is the interval less the run's duration, or 0 if nothing is left: at 100, a run of 30
    // waits 70 and a run of 150 waits 0. Only a run longer than the interval is an overrun, so 100
    // is none and 101 is one. The last run has no wait after it, hence one wait fewer than
    // durations.
    struct Case {
        const char* name;
        DWORD interval;
        std::vector<DWORD> durations, waits, overruns;
    } cases[] = {
        {"interval 100", 100, {30, 150, 100, 0, 99, 101, 0}, {70, 0, 0, 100, 1, 0}, {150, 101}},
        {"interval 0", 0, {0, 1, 0, 5, 0}, {0, 0, 0, 0}, {1, 5}},
        {"ends after the first run", 100, {30}, {}, {}},
    };
    for (const Case& c : cases) {
        RecordingThread t(c.interval);
        ASSERT_TRUE(t.Start(ref_object<CPeriodicTask>(new ScriptedTask(&clock, c.durations))));
        // The join comes before the vectors are read, since the loop thread fills them without a
        // lock.
        EXPECT_EQ(t.Join(), 0u);
        EXPECT_EQ(t.waits, c.waits) << c.name;
        EXPECT_EQ(t.overruns, c.overruns) << c.name;
        EXPECT_EQ(t.exits, 1) << c.name;
        EXPECT_FALSE(t.ShouldRun()) << c.name;
    }
}

// Without a task the loop asks KeepRunning.
class CountingThread : public RecordingThread {
public:
    using RecordingThread::RecordingThread;
    int calls = 0;
    // True for calls one and two, false for the third, so there are three cycles with two waits
    // between them.
    bool KeepRunning() override { return ++calls < 3; }
};

TEST_F(PeriodicTest, WithoutATaskKeepRunningDecides)
{
    CountingThread t(50);
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_EQ(t.calls, 3);
    EXPECT_EQ(t.waits, (std::vector<DWORD>{50, 50}));
    EXPECT_EQ(t.exits, 1);
}

class ExitCounter : public CPeriodicThread {
public:
    using CPeriodicThread::CPeriodicThread;
    ~ExitCounter() override { Join(); }
    // Atomic because the tests read them while the loop thread may still be counting.
    std::atomic<int> exits{0}, cycles{0};
    bool KeepRunning() override
    {
        ++cycles;
        // Never ends the loop by itself, so a run without a task lasts until Join stops it.
        return true;
    }
    void OnExit() override { ++exits; }
};

TEST(PeriodicThread, JoinEndsALongWaitAtOnce)
{
    ExitCounter t(1000000);
    ASSERT_TRUE(t.Start());
    // Waits for the first cycle, so that the join meets a loop with the 1000 second interval ahead
    // of it. The 5 second bound below can then hold only if the join cuts that wait short.
    ASSERT_TRUE(thvtest::WaitUntil([&] { return t.cycles.load() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(t.exits.load(), 1);
    // The cut wait must lead to the exit and not to another cycle.
    EXPECT_EQ(t.cycles.load(), 1);
}

// Blocks inside Run until released, whatever the loop is asked to do meanwhile, which makes a join
// time out. The three flags belong to the test and must outlive the task, as its destructor still
// writes one.
struct StuckTask : CPeriodicTask {
    std::atomic<bool>* release;
    std::atomic<bool>* entered;
    std::atomic<bool>* destroyed;
    StuckTask(std::atomic<bool>* r, std::atomic<bool>* e, std::atomic<bool>* d) : release(r), entered(e), destroyed(d) {}
    void Run() override
    {
        *entered = true;
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StuckTask() override { *destroyed = true; }
};

TEST(PeriodicThread, FailedJoinIsLoggedAndTheLoopEndsWithoutItsObject)
{
    thvtest::LogCapture log;
    std::atomic<bool> release{false}, entered{false}, destroyed{false};
    auto* t = new ExitCounter(10, 50);
    ASSERT_TRUE(t->Start(ref_object<CPeriodicTask>(new StuckTask(&release, &entered, &destroyed))));
    ASSERT_TRUE(thvtest::WaitUntil([&] { return entered.load(); }));
    // Read once the task has been entered, so the loop's own use of the timer service is already
    // in the count.
    const auto usersBefore = bren::CTimerService::GetUserCount();
    // The destructor's join fails because the task is stuck. The loop thread carries on without
    // the object and still holds its task, so destroyed stays false.
    delete t;
    EXPECT_EQ(log.Text(), "Failed Terminate\n");
    EXPECT_FALSE(destroyed.load());
    EXPECT_EQ(bren::CTimerService::GetUserCount(), usersBefore - 1); // the loop's own use remains
    release = true;
    // Also keeps the flags on this stack alive until the task has made its last write to them.
    EXPECT_TRUE(thvtest::WaitUntil([&] { return destroyed.load(); }));
}

TEST(PeriodicThread, StartWhileTheOldLoopStillRunsIsRefusedAndKeepsItsTask)
{
    thvtest::LogCapture log;
    std::atomic<bool> release{false}, entered{false}, destroyed{false};
    // release2 starts true, so the second task would not block if it were run. Its destruction
    // shows that the refused Start kept no reference to it.
    std::atomic<bool> release2{true}, entered2{false}, destroyed2{false};
    ExitCounter t(10, 50);
    ASSERT_TRUE(t.Start(ref_object<CPeriodicTask>(new StuckTask(&release, &entered, &destroyed))));
    ASSERT_TRUE(thvtest::WaitUntil([&] { return entered.load(); }));
    EXPECT_EQ(t.Join(), WAIT_TIMEOUT);
    EXPECT_FALSE(t.Start(ref_object<CPeriodicTask>(new StuckTask(&release2, &entered2, &destroyed2))));
    EXPECT_EQ(log.Text(), "Failed CThread::Start: the previous run has not ended\n");
    EXPECT_FALSE(destroyed.load()); // the running loop's task is left alone
    EXPECT_TRUE(destroyed2.load());
    release = true;
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_EQ(t.exits.load(), 1);
}

// A waitable over an event that counts its unlocks.
class CountingWaitable : public bren::CWaitable {
public:
    // The event is manual-reset, so a wait does not consume the signal and the same waitable can
    // be acquired again without being set.
    explicit CountingWaitable(bool set) : event(true, set) {}
    bren::CEvent event;
    int unlocks = 0;
    DWORD Lock(DWORD timeout) override { return event.Lock(timeout); }
    BOOL Unlock() override
    {
        ++unlocks;
        return TRUE;
    }
    HANDLE GetHandle() override { return event.GetHandle(); }
    bool IsOwner() override { return false; }
};

TEST(WaitList, AnyModeReleasesOnlyTheEntryThatEndedTheWait)
{
    CountingWaitable *a = new CountingWaitable(false), *b = new CountingWaitable(true), *c = new CountingWaitable(true);
    bren::CWaitList list;
    ASSERT_TRUE(list.Add(ref_object<bren::CWaitable>(a)));
    ASSERT_TRUE(list.Add(ref_object<bren::CWaitable>(b)));
    ASSERT_TRUE(list.Add(ref_object<bren::CWaitable>(c)));
    // b at index 1 is the lowest signalled entry. c is signalled too, but it did not end the wait
    // and so must not be unlocked.
    EXPECT_EQ(list.WaitMultiple(false, 0), 1u);
    EXPECT_TRUE(list.Release());
    EXPECT_EQ(a->unlocks + c->unlocks, 0);
    EXPECT_EQ(b->unlocks, 1);
    EXPECT_TRUE(list.Release()); // nothing acquired any more
    EXPECT_EQ(b->unlocks, 1);

    EXPECT_EQ(list.Acquire(0), WAIT_TIMEOUT); // all mode: a is not signalled
    list.Release();
    // The failed wait acquired nothing, so its Release adds no unlock: the sum is still the one
    // from b above.
    EXPECT_EQ(a->unlocks + b->unlocks + c->unlocks, 1);
    a->event.Set();
    EXPECT_EQ(list.Acquire(0), 0u);
    list.Release();
    EXPECT_EQ(a->unlocks, 1);
    EXPECT_EQ(b->unlocks, 2);
    EXPECT_EQ(c->unlocks, 1);
}

TEST(WaitList, RefusesWhatItCannotWaitOn)
{
    bren::CWaitList list;
    EXPECT_EQ(list.WaitMultiple(false, 0), WAIT_FAILED);
    EXPECT_FALSE(list.Add(ref_object<bren::CWaitable>()));
    EXPECT_FALSE(list.Add(ref_object<bren::CWaitable>(new bren::CCriticalSection()))); // no handle
    EXPECT_FALSE(list.AddHandle(nullptr));
    std::vector<std::unique_ptr<bren::CEvent>> events;
    // One event more than a list can hold. Event 0 goes in first and its repeat is refused, events
    // 1 to 63 fill the list to 64, and event 64 no longer fits.
    for (int i = 0; i < 65; ++i)
        events.push_back(std::make_unique<bren::CEvent>(true, true));
    EXPECT_TRUE(list.AddHandle(events[0]->GetHandle()));
    EXPECT_FALSE(list.AddHandle(events[0]->GetHandle())); // listed already
    for (int i = 1; i < 64; ++i)
        ASSERT_TRUE(list.AddHandle(events[i]->GetHandle()));
    EXPECT_FALSE(list.AddHandle(events[64]->GetHandle()));
    EXPECT_EQ(list.GetCount(), 64u);
    EXPECT_EQ(list.Acquire(0), 0u);
}

TEST(WaitGuard, AcquiresAndGivesBackItsTarget)
{
    bren::CWaitGuard none(nullptr);
    EXPECT_EQ(none.Acquire(0), WAIT_FAILED);
    EXPECT_FALSE(none.IsAcquired());

    bren::CEvent e(false, true); // an automatic-reset event used as a lock
    {
        bren::CWaitGuard guard(&e);
        EXPECT_EQ(guard.Acquire(0), 0u);
        EXPECT_TRUE(guard.IsAcquired());
        EXPECT_EQ(e.Lock(0), WAIT_TIMEOUT); // taken
    } // released: the signal is back
    // This lock consumes the signal that the guard's destructor gave back, so the next guard finds
    // the event clear.
    EXPECT_EQ(e.Lock(0), 0u);
    bren::CWaitGuard guard(&e);
    EXPECT_EQ(guard.Acquire(10), WAIT_TIMEOUT);
    EXPECT_FALSE(guard.IsAcquired());
    // Release without an acquisition succeeds but must not set the event; the lock below would
    // otherwise get through.
    EXPECT_TRUE(guard.Release());
    EXPECT_EQ(e.Lock(0), WAIT_TIMEOUT);
}

} // namespace
