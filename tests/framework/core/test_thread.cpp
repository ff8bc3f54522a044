/*
 * Runs CThread, its registry and its per-thread storage on real system threads. Small CThread
 * subclasses and CRunnable jobs store what they see in atomics, which the test body reads after
 * Join or once thvtest::WaitUntil has seen a flag change. Cases that expect a logged failure
 * create a LogCapture first, so the text they compare holds their own lines. Registry counts are
 * compared with exact numbers, so a thread left listed by one case would upset another. A case
 * that leaves a worker behind waits until that worker has made its last write to the test's
 * locals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "framework/core/exception.h"
#include "framework/core/thread.h"
#include "platform/win32/thread.h"
#include "tests/framework/core/thread_test_support.h"

namespace {

using bren::CThread;
using bren::Common::CInterruptedException;
using Clock = std::chrono::steady_clock;

// Run returns 0 but sets 7, so reading 7 afterwards shows that SetExitCode wins over the return
// value.
class ExitSeven : public CThread {
public:
    std::int32_t Run() override
    {
        SetExitCode(7);
        return 0;
    }
};

TEST(Thread, ExitCodeIsSeenAfterJoin)
{
    ExitSeven t;
    ASSERT_TRUE(t.Start(0, 0));
    // Join drops the object's own handle, so a duplicate is taken first; it keeps the ended
    // thread's status readable until it is closed.
    HANDLE system = DuplicateKernelHandle(t.GetHandle());
    EXPECT_EQ(t.Join(), 0u);
    // The object still answers with the code after the join, although its handle and thread id are
    // reset.
    EXPECT_EQ(t.GetExitCode(), 7);
    DWORD status = 0;
    EXPECT_TRUE(GetExitCodeThread(system, &status));
    EXPECT_EQ(status, 7u);
    CloseHandle(system);
    EXPECT_EQ(t.GetHandle(), nullptr);
    EXPECT_EQ(t.GetThreadId(), bren::kNoThread);

    // With neither a Run override nor a runnable the thread ends by itself, and the system sees
    // exit code 0.
    CThread plain;
    ASSERT_TRUE(plain.Start());
    system = DuplicateKernelHandle(plain.GetHandle());
    EXPECT_EQ(plain.Join(), 0u);
    EXPECT_TRUE(GetExitCodeThread(system, &status));
    EXPECT_EQ(status, 0u);
    CloseHandle(system);
}

// Sleeps in the thread's own exit, after its function has returned: a join that comes back
// before the system thread is gone still finds it listed.
struct SlowThreadExit {
    ~SlowThreadExit() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
};

// The kernel's id of the calling thread, which is the number /proc/self/task lists it under.
long SystemThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// Linux keeps one directory here for each live thread of the process, so a missing entry means the
// thread is gone.
bool SystemThreadListed(long tid) { return std::filesystem::exists("/proc/self/task/" + std::to_string(tid)); }

unsigned SlowExitFunction(void* tid)
{
    // A thread_local is built when its thread first reaches this line and destroyed while that
    // thread exits, which puts the 200 ms delay after the return below.
    static thread_local SlowThreadExit slow;
    (void)slow;
    // The id has to be stored before the exit begins, because nobody can ask the thread for it
    // after the join.
    static_cast<std::atomic<long>*>(tid)->store(SystemThreadId());
    return 0;
}

// Uses the same function as the platform half of the test, so both kinds of join face the same
// delay.
class SlowExitThread : public CThread {
public:
    std::atomic<long> tid{0};
    std::int32_t Run() override { return static_cast<std::int32_t>(SlowExitFunction(&tid)); }
};

TEST(Thread, AJoinedThreadIsGoneFromTheSystem)
{
    // The platform's handle, waited for and closed.
    std::atomic<long> tid{0};
    HANDLE handle = BeginThreadEx(nullptr, 0, &SlowExitFunction, &tid, 0, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
    CloseHandle(handle);
    // Zero would mean that the function never ran, and the check below would then pass without
    // proving anything.
    ASSERT_NE(tid.load(), 0);
    EXPECT_FALSE(SystemThreadListed(tid.load()));

    // The framework's thread, joined.
    SlowExitThread t;
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(t.Join(), 0u);
    ASSERT_NE(t.tid.load(), 0);
    EXPECT_FALSE(SystemThreadListed(t.tid.load()));
}

// Notes from inside Run what the object says about itself. The results are atomic because the test
// may poll them while the worker lives; joinSelf can be a plain bool because it is written only
// while no run is under way.
class Recorder : public CThread {
public:
    std::atomic<bool> ran{false};
    std::atomic<bool> runningInside{false};
    // Starts out true, so a false afterwards must have been written by Run.
    std::atomic<bool> shouldRunAfterJoin{true};
    std::atomic<DWORD> runThread{0};
    std::atomic<CThread*> current{nullptr};
    bool joinSelf = false;
    std::int32_t Run() override
    {
        runThread = GetCurrentThreadId();
        runningInside = IsRunning();
        current = CThread::GetCurrent();
        if (joinSelf) {
            // Waiting for itself could never end, so this Join returns 0 at once and leaves only a
            // stop request, which the next line reads.
            EXPECT_EQ(Join(), 0u);
            shouldRunAfterJoin = ShouldRun();
        }
        // Set last, so that a test that sees it true can rely on the other results.
        ran = true;
        return 0;
    }
};

TEST(Thread, StartedSuspendedBeginsOnResume)
{
    Recorder t;
    ASSERT_TRUE(t.Start(0, CREATE_SUSPENDED));
    // Gives a thread that was wrongly started unsuspended time to show itself before the two
    // checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_FALSE(t.ran.load());
    // The result is the suspend count before the call, as with ResumeThread: 1 means that this
    // call let the thread go.
    EXPECT_EQ(t.Resume(), 1u);
    ASSERT_TRUE(thvtest::WaitUntil([&] { return t.ran.load(); }));
    EXPECT_TRUE(t.runningInside.load());
    EXPECT_EQ(t.current.load(), &t);
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_TRUE(t.IsRunning()); // a system thread leaves it raised until the next start
    // The test's own thread was not started by a CThread, so it has no current object.
    EXPECT_EQ(CThread::GetCurrent(), nullptr);
}

TEST(Thread, RunHereRunsOnTheCallingThread)
{
    Recorder t;
    EXPECT_TRUE(t.RunHere());
    EXPECT_EQ(t.runThread.load(), GetCurrentThreadId());
    EXPECT_TRUE(t.runningInside.load());
    // Unlike a run on a system thread, RunHere lowers the flag again when Run returns.
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.GetThreadId(), bren::kNoThread);
    EXPECT_EQ(t.current.load(), nullptr); // g_currentThread untouched
}

TEST(Thread, JoinFromInsideRunOnlyRequestsTheStop)
{
    Recorder t;
    t.joinSelf = true;
    ASSERT_TRUE(t.Start());
    // This Join comes from another thread, so it does wait for the run to end, even though the
    // worker has already joined itself.
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_TRUE(t.ran.load());
    EXPECT_FALSE(t.shouldRunAfterJoin.load());
    // A new start clears the stop request.
    t.joinSelf = false;
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_NE(t.runThread.load(), GetCurrentThreadId());
}

// Reports through pointers to the test's flags, since the job itself is gone by the time the test
// looks.
struct Job : bren::CRunnable {
    std::atomic<bool>* ran;
    std::atomic<bool>* destroyed;
    Job(std::atomic<bool>* r, std::atomic<bool>* d) : ran(r), destroyed(d) {}
    void Run() override { *ran = true; }
    ~Job() override { *destroyed = true; }
};

TEST(Thread, RunnableRunsInsteadOfRunAndIsDroppedAfterwards)
{
    std::atomic<bool> ran{false}, destroyed{false};
    Recorder t;
    // The test keeps no reference of its own, so destroyed can turn true only when the thread
    // object and its run have let go of the job.
    ASSERT_TRUE(t.Start(bren::ref_object<bren::CRunnable>(new Job(&ran, &destroyed))));
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(t.ran.load());
    EXPECT_TRUE(destroyed.load());
}

// The first sleep is the one to be cut short; the second shows that the stop request is still in
// force and was not used up by the first.
class Sleeper : public CThread {
public:
    std::atomic<DWORD> first{0}, second{0};
    std::atomic<bool> asleep{false};
    std::atomic<bool> shouldRun{true};
    std::int32_t Run() override
    {
        // Raised just before the sleep, so Stop may arrive a moment early; Sleep has to return
        // early in that case too.
        asleep = true;
        first = Sleep(100000);
        second = Sleep(100000);
        shouldRun = ShouldRun();
        return 0;
    }
};

TEST(Thread, SleepReturnsEarlyOnStopAndStaysStopped)
{
    Sleeper t;
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(thvtest::WaitUntil([&] { return t.asleep.load(); }));
    const auto t0 = Clock::now();
    t.Stop();
    EXPECT_EQ(t.Join(), 0u);
    // Either sleep would take 100 s if it ran in full, so 5 s tells the two outcomes apart even on
    // a slow machine.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
    // Sleep returns 0 when a stop ends it and WAIT_TIMEOUT when the time has run out.
    EXPECT_EQ(t.first.load(), 0u);
    EXPECT_EQ(t.second.load(), 0u);
    EXPECT_FALSE(t.shouldRun.load());
    EXPECT_FALSE(t.ShouldRun());
}

// Covers both orders of events: an interrupt already pending when Sleep is called, and one that
// arrives during an endless Sleep.
class Interruptible : public CThread {
public:
    std::atomic<int> stage{0};
    std::atomic<bool> threwAtOnce{false}, threwWhileAsleep{false};
    std::atomic<DWORD> normal{0};
    std::atomic<bool> clearedAfter{false};
    std::int32_t Run() override
    {
        // Requested before any sleep, so the next Sleep must throw instead of waiting 100 s.
        Interrupt();
        try {
            Sleep(100000);
        } catch (const CInterruptedException&) {
            threwAtOnce = true;
        }
        normal = Sleep(10); // the interrupt was cleared
        // Tells the test that the first interrupt is dealt with; an interrupt sent earlier could
        // merge with that one and leave the endless sleep below without an end.
        stage = 1;
        try {
            Sleep(INFINITE);
        } catch (const CInterruptedException& e) {
            threwWhileAsleep = std::string(e.what()).find("error:CInterruptedException\r\nna") != std::string::npos;
        }
        clearedAfter = !IsInterrupted();
        return 0;
    }
};

TEST(Thread, InterruptMakesSleepThrowAndIsCleared)
{
    Interruptible t;
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(thvtest::WaitUntil([&] { return t.stage.load() == 1; }));
    // Stage 1 is visible slightly before the worker enters its endless sleep, so this pause makes
    // it likely to be asleep. An interrupt that came sooner would stay pending and still make
    // Sleep throw, so the test cannot hang on the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t.Interrupt();
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_TRUE(t.threwAtOnce.load());
    EXPECT_EQ(t.normal.load(), WAIT_TIMEOUT);
    EXPECT_TRUE(t.threwWhileAsleep.load());
    EXPECT_TRUE(t.clearedAfter.load());
}

// The request lives in the object, so no thread has to be started: IsInterrupted leaves it raised,
// while Interrupted reads and clears it.
TEST(Thread, InterruptRequestIsReadWithOrWithoutClearing)
{
    CThread t;
    EXPECT_FALSE(t.IsInterrupted());
    t.Interrupt();
    EXPECT_TRUE(t.IsInterrupted());
    EXPECT_TRUE(t.IsInterrupted());
    EXPECT_TRUE(t.Interrupted());
    EXPECT_FALSE(t.Interrupted());
    EXPECT_FALSE(t.IsInterrupted());
}

// Spins until released: a Run that outlives its join time-out.
struct Stuck : bren::CRunnable {
    // These point at locals of the test, which must not return before destroyed is set: that is
    // the job's last write.
    std::atomic<bool>* release;
    std::atomic<bool>* destroyed;
    std::atomic<bool>* entered;
    Stuck(std::atomic<bool>* r, std::atomic<bool>* d, std::atomic<bool>* e) : release(r), destroyed(d), entered(e) {}
    void Run() override
    {
        *entered = true;
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Stuck() override { *destroyed = true; }
};

TEST(Thread, FailedJoinIsLoggedAndTheThreadOutlivesItsObjectSafely)
{
    thvtest::LogCapture log;
    std::atomic<bool> release{false}, destroyed{false}, entered{false};
    // On the heap, so that the object can be destroyed while its worker is still spinning.
    auto* t = new CThread(50);
    ASSERT_TRUE(t->Start(bren::ref_object<bren::CRunnable>(new Stuck(&release, &destroyed, &entered))));
    ASSERT_TRUE(thvtest::WaitUntil([&] { return entered.load(); }));
    EXPECT_EQ(bren::CThreadRegistry::Instance().GetCount(), 1u);
    delete t; // the join gives up after 50 ms
    EXPECT_EQ(log.Text(), "Failed Terminate\n");
    // The entry goes with the object, although the system thread is still running.
    EXPECT_EQ(bren::CThreadRegistry::Instance().GetCount(), 0u);
    EXPECT_FALSE(destroyed.load());
    release = true; // the thread now finishes on the state it kept
    // Besides checking the release of the runnable, this wait keeps the three flags alive until
    // the worker is done with them.
    EXPECT_TRUE(thvtest::WaitUntil([&] { return destroyed.load(); }));
}

// Sleeps past its object's join limit, then asks for its thread and waits on a monitor.
struct Late : bren::CRunnable {
    // Both results go to locals of the test; waited is written last and so marks the end of their
    // use.
    std::atomic<CThread*>* seen;
    std::atomic<DWORD>* waited;
    Late(std::atomic<CThread*>* s, std::atomic<DWORD>* w) : seen(s), waited(w) {}
    void Run() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *seen = CThread::GetCurrent();
        bren::CMonitor monitor;
        bren::CLockGuard guard(&monitor);
        *waited = monitor.Wait(10);
    }
};

TEST(Thread, AWorkerThatOutlivesItsObjectNeverReachesIt)
{
    thvtest::LogCapture log;
    // A valid address to start from: seen can become null only if the worker itself read null from
    // GetCurrent.
    CThread sentinel;
    std::atomic<CThread*> seen{&sentinel};
    std::atomic<DWORD> waited{0};
    auto* t = new CThread(50);
    ASSERT_TRUE(t->Start(bren::ref_object<bren::CRunnable>(new Late(&seen, &waited))));
    delete t; // the join gives up after 50 ms, long before the worker wakes
    EXPECT_EQ(log.Text(), "Failed Terminate\n");
    // The monitor wait yields WAIT_TIMEOUT, which is not zero, so leaving zero means that both
    // results are in.
    ASSERT_TRUE(thvtest::WaitUntil([&] { return waited.load() != 0; }));
    EXPECT_EQ(seen.load(), nullptr);
    EXPECT_EQ(waited.load(), WAIT_TIMEOUT);
}

TEST(Thread, StartIsRefusedWhileThePreviousRunHasNotEnded)
{
    thvtest::LogCapture log;
    std::atomic<bool> release{false}, destroyed{false}, entered{false};
    std::atomic<bool> ran{false}, jobDestroyed{false};
    auto& registry = bren::CThreadRegistry::Instance();
    CThread t(50);
    ASSERT_TRUE(t.Start(bren::ref_object<bren::CRunnable>(new Stuck(&release, &destroyed, &entered))));
    ASSERT_TRUE(thvtest::WaitUntil([&] { return entered.load(); }));
    EXPECT_EQ(t.Join(), WAIT_TIMEOUT);
    // The handle is given up even though the join timed out, so a null handle does not prove that
    // the run has ended.
    EXPECT_EQ(t.GetHandle(), nullptr);

    // Neither a second system thread nor the runnable's replacement under the running one.
    EXPECT_FALSE(t.Start(bren::ref_object<bren::CRunnable>(new Job(&ran, &jobDestroyed))));
    EXPECT_FALSE(t.RunHere());
    // One line for each refusal: the Start with a new runnable and the RunHere.
    EXPECT_EQ(log.Text(), "Failed CThread::Start: the previous run has not ended\n"
                          "Failed CThread::Start: the previous run has not ended\n");
    EXPECT_FALSE(destroyed.load());
    EXPECT_FALSE(ran.load());
    // The old run stays listed because its object still exists, unlike after a delete.
    EXPECT_EQ(registry.GetCount(), 1u);

    // Once the old run is over, the kept runnable starts; the registry lists the new run alone.
    release = true;
    // The count falls to zero when the old run ends, and from then on Start is accepted again.
    ASSERT_TRUE(thvtest::WaitUntil([&] { return registry.GetCount() == 0; }));
    // Passes no runnable: the Job handed over in the refused Start was kept and runs now.
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(t.Join(), 0u);
    EXPECT_TRUE(destroyed.load());
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(jobDestroyed.load());
    EXPECT_EQ(registry.GetCount(), 0u);
}

TEST(ThreadRegistry, WaitAllReturnsAtOnceWithoutThreadsAndGivesUpOnStuckOnes)
{
    thvtest::LogCapture log;
    auto& registry = bren::CThreadRegistry::Instance();
    const auto t0 = Clock::now();
    EXPECT_TRUE(registry.WaitAll());
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));

    // Declared outside the block, so the flags outlive both the thread object and the runnable
    // that writes to them.
    std::atomic<bool> release{false}, destroyed{false}, entered{false};
    {
        CThread t;
        ASSERT_TRUE(t.Start(bren::ref_object<bren::CRunnable>(new Stuck(&release, &destroyed, &entered))));
        EXPECT_FALSE(registry.WaitAll(30));
        EXPECT_EQ(log.Text(), "Failed WaitAll: 1 thread(s) still running\n");
        // Releases the worker after 20 ms, so that the second WaitAll most likely has to wait
        // rather than find the registry empty.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
        EXPECT_TRUE(registry.WaitAll(10000));
        releaser.join();
    }
    EXPECT_TRUE(destroyed.load());
}

TEST(ThreadLocal, OneCellPerThread)
{
    bren::CThreadLocal<int> local;
    // Find only looks and gives null when the thread has no cell, while Get in the second thread
    // below yields a zero cell without a Set.
    EXPECT_EQ(local.Find(), nullptr);
    local.Set(5);
    EXPECT_EQ(*local.Get(), 5);
    std::thread([&] {
        EXPECT_EQ(*local.Get(), 0);
        local.Set(9);
        EXPECT_EQ(*local.Find(), 9);
    }).join();
    EXPECT_EQ(*local.Find(), 5);
    // The second thread has ended, yet its cell still counts; cells go through RemoveCurrent or
    // Clear.
    EXPECT_EQ(local.GetCount(), 2u);
    local.RemoveCurrent();
    EXPECT_EQ(local.Find(), nullptr);
    local.Clear();
    EXPECT_EQ(local.GetCount(), 0u);
}

} // namespace
