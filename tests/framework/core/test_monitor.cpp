/*
 * Checks the monitor's contract: its operations need the lock, Wait gives the lock up while
 * blocked and has it back on return, and a wait ends by time-out, notification or interruption.
 * Tests with waiting threads first poll the size of the wait set and only then notify or
 * interrupt. Without that order a notification could come before the wait and be lost, leaving the
 * thread blocked for ever.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/core/exception.h"
#include "framework/core/monitor.h"
#include "framework/core/thread.h"
#include "tests/framework/core/thread_test_support.h"

namespace {

using bren::CLockGuard;
using bren::CMonitor;
using bren::Common::CIllegalMonitorStateException;
constexpr const char* kNotOwner = "error:CIllegalMonitorStateException\r\nna";

// Gets the lock only when the waiting thread has given it up, so a count of 1 means that thread is
// registered and inside Wait.
size_t Waiters(CMonitor& m)
{
    CLockGuard guard(&m);
    return m.GetWaiterCount();
}

TEST(Monitor, EveryOperationNeedsOwnership)
{
    CMonitor m;
    struct Op {
        const char* name;
        std::function<void()> call;
    } ops[] = {
        {"Wait", [&] { m.Wait(0); }},
        {"Notify", [&] { m.Notify(); }},
        {"NotifyAll", [&] { m.NotifyAll(); }},
        {"RemoveWaiter", [&] { m.RemoveWaiter(1); }},
        {"NotifyThread", [&] { m.NotifyThread(1); }},
    };
    // Nobody has entered the monitor here, so each call must throw before it does anything.
    for (const Op& op : ops)
        EXPECT_EQ(thvtest::ThrownError<CIllegalMonitorStateException>(op.call), kNotOwner) << op.name;
    // Held by another thread is not held either.
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        CLockGuard guard(&m);
        held = true;
        // Keeps the lock held while the main thread tries to notify, so that ownership by the
        // wrong thread is tested and not a free lock.
        while (!done)
            std::this_thread::yield();
    });
    ASSERT_TRUE(thvtest::WaitUntil([&] { return held.load(); }));
    EXPECT_EQ(thvtest::ThrownError<CIllegalMonitorStateException>([&] { m.Notify(); }), kNotOwner);
    done = true;
    holder.join();
}

TEST(Monitor, WaitTimesOutWithTheLockBackAtItsDepth)
{
    CMonitor m;
    CLockGuard outer(&m);
    EXPECT_EQ(m.Wait(30), WAIT_TIMEOUT);
    EXPECT_EQ(m.GetDepth(), 1);
    m.Notify(); // nobody waits: nothing happens
    // A second level: Wait must release both for the duration of the wait and restore depth 2, not
    // 1.
    m.Enter();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(m.Wait(20), WAIT_TIMEOUT);
    // The bound is 19 and not 20, which leaves one millisecond for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(19));
    EXPECT_EQ(m.GetDepth(), 2);
    EXPECT_EQ(m.GetWaiterCount(), 0u);
    m.Leave();
}

TEST(Monitor, NotifyWakesTheLastWaiterAndNotifyAllTheRest)
{
    CMonitor m;
    // Numbers the wake-ups, so that wokeA and wokeB show who came back first.
    std::atomic<int> order{0};
    DWORD resultA = 99, resultB = 99;
    int wokeA = 0, wokeB = 0;
    std::thread a([&] {
        CLockGuard guard(&m);
        resultA = m.Wait(INFINITE);
        wokeA = ++order;
    });
    // a must be in the wait set before b starts, or which of them is the last waiter would be left
    // to chance.
    ASSERT_TRUE(thvtest::WaitUntil([&] { return Waiters(m) == 1; }));
    std::thread b([&] {
        CLockGuard guard(&m);
        resultB = m.Wait(INFINITE);
        wokeB = ++order;
    });
    ASSERT_TRUE(thvtest::WaitUntil([&] { return Waiters(m) == 2; }));
    {
        CLockGuard guard(&m);
        // b needs the lock to return from Wait and this guard holds it, so b is still the last
        // waiter at the second call and a is not woken.
        m.Notify();
        m.Notify(); // the same last waiter twice
    }
    b.join();
    EXPECT_EQ(wokeB, 1);
    EXPECT_EQ(resultB, 0u); // a plain thread's wait on the waiter's event
    // Gives a time to show up if it had been woken by mistake.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(order.load(), 1); // the first waiter still waits
    EXPECT_EQ(Waiters(m), 1u);
    {
        CLockGuard guard(&m);
        m.NotifyAll();
    }
    a.join();
    EXPECT_EQ(wokeA, 2);
    EXPECT_EQ(resultA, 0u);
    EXPECT_EQ(Waiters(m), 0u);
}

// Waits on its own monitor; records how the wait ended.
class WaitingThread : public bren::CThread {
public:
    std::atomic<int> outcome{0}; // 1 returned, 2 interrupted
    std::atomic<DWORD> result{0};
    std::atomic<bool> heldAfter{false};
    std::int32_t Run() override
    {
        // Wait needs the lock, so the guard comes first; it also leaves the lock when Run returns.
        CLockGuard guard(&GetMonitor());
        try {
            result = Wait(INFINITE);
            outcome = 1;
        } catch (const bren::Common::CInterruptedException&) {
            outcome = 2;
        }
        // Reached after a normal return and after the exception, so it shows that the lock is held
        // again in both cases.
        heldAfter = GetMonitor().IsOwner();
        return 0;
    }
};

TEST(Monitor, FrameworkThreadIsNotifiedWithOneOrInterrupted)
{
    {
        WaitingThread t;
        ASSERT_TRUE(t.Start());
        ASSERT_TRUE(thvtest::WaitUntil([&] { return Waiters(t.GetMonitor()) == 1; }));
        {
            CLockGuard guard(&t.GetMonitor());
            t.Notify();
        }
        EXPECT_EQ(t.Join(), 0u);
        EXPECT_EQ(t.outcome.load(), 1);
        // A framework thread gets 1 from a notified wait, where a plain std::thread gets 0.
        EXPECT_EQ(t.result.load(), 1u);
        EXPECT_TRUE(t.heldAfter.load());
    }
    {
        WaitingThread t;
        ASSERT_TRUE(t.Start());
        ASSERT_TRUE(thvtest::WaitUntil([&] { return Waiters(t.GetMonitor()) == 1; }));
        t.Interrupt();
        {
            // The interrupted waiter left the wait set: a notification finds nobody.
            CLockGuard guard(&t.GetMonitor());
            // Read before Join, so the count must be 0 whether or not the thread has resumed yet.
            EXPECT_EQ(t.GetMonitor().GetWaiterCount(), 0u);
            t.Notify();
        }
        EXPECT_EQ(t.Join(), 0u);
        EXPECT_EQ(t.outcome.load(), 2);
        EXPECT_TRUE(t.heldAfter.load());
        // Throwing the exception uses up the interrupt, so the flag is clear afterwards.
        EXPECT_FALSE(t.IsInterrupted());
    }
}

} // namespace
