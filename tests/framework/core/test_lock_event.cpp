/*
 * Exercises the recursive lock, the scope guards built on it, the event wrapper and a
 * reference-counted holder that carries its own lock. Steps mostly run on one thread and read
 * depth, owner or return codes; where a second thread takes part, atomics or a signal tell how far
 * it has come and join ends it. The order of calls inside a test matters, because an expectation
 * often rests on the depth or signal left by the calls before it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/core/event.h"
#include "framework/core/exception.h"
#include "framework/core/lock.h"
#include "framework/core/locked_ref_object.h"
#include "tests/framework/core/thread_test_support.h"

namespace {

using bren::CCriticalSection;
using bren::Common::CRuntimeException;
// The comparison starts at the error part, since the module path and date that precede it in the
// exception text vary from run to run.
constexpr const char* kLeaveError = "error:CRuntimeException\r\nLeave is done though Enter is not done.";

TEST(CriticalSection, NestedEntriesTrackDepthAndOwner)
{
    CCriticalSection cs;
    EXPECT_EQ(cs.GetOwner(), bren::kNoThread);
    EXPECT_EQ(cs.Enter(), 1);
    // Lock nests like Enter when this thread already holds the lock: depth goes from 1 to 2 and 0
    // means success.
    EXPECT_EQ(cs.Lock(5), 0u);
    EXPECT_EQ(cs.GetDepth(), 2);
    EXPECT_EQ(cs.GetOwner(), GetCurrentThreadId());
    EXPECT_TRUE(cs.IsOwner());
    // join keeps cs alive until the other thread has asked.
    std::thread([&] { EXPECT_FALSE(cs.IsOwner()); }).join();
    cs.Leave();
    EXPECT_EQ(cs.GetDepth(), 1);
    EXPECT_EQ(cs.GetOwner(), GetCurrentThreadId());
    EXPECT_TRUE(cs.Unlock());
    EXPECT_EQ(cs.GetDepth(), 0);
    EXPECT_EQ(cs.GetOwner(), bren::kNoThread);
    EXPECT_EQ(cs.GetHandle(), nullptr);
}

TEST(CriticalSection, LeavingWhatWasNotEnteredThrows)
{
    CCriticalSection cs;
    // Both ways of leaving must fail at depth 0 without driving the depth below zero.
    EXPECT_EQ(thvtest::ThrownError<CRuntimeException>([&] { cs.Leave(); }), kLeaveError);
    EXPECT_EQ(thvtest::ThrownError<CRuntimeException>([&] { cs.Unlock(); }), kLeaveError);
    EXPECT_EQ(cs.GetDepth(), 0);
    // Another thread cannot leave a lock this one holds; the lock stays held.
    cs.Enter();
    // The exception has to be caught inside the thread, because one that escapes a thread function
    // ends the process.
    std::thread([&] { EXPECT_EQ(thvtest::ThrownError<CRuntimeException>([&] { cs.Leave(); }), kLeaveError); })
        .join();
    EXPECT_EQ(cs.GetDepth(), 1);
    EXPECT_TRUE(cs.IsOwner());
    cs.Leave();
}

TEST(CriticalSection, LockWaitsForTheHolderWhateverTheTimeOut)
{
    CCriticalSection cs;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        cs.Enter();
        held = true;
        while (!release)
            std::this_thread::yield();
        cs.Leave();
    });
    // Without this wait the main thread could take the lock first, and Lock would return at once
    // without having waited for anybody.
    ASSERT_TRUE(thvtest::WaitUntil([&] { return held.load(); }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release = true;
    });
    // The time-out of 1 ms is far shorter than the 30 ms before the release, so a result of 0 with
    // release already true shows that the argument does not cut the wait short.
    EXPECT_EQ(cs.Lock(1), 0u);
    EXPECT_TRUE(release.load());
    cs.Unlock();
    holder.join();
    releaser.join();
}

TEST(CriticalSection, DestroyingAHeldLockIsLogged)
{
    thvtest::LogCapture log;
    auto* cs = new CCriticalSection();
    cs->Enter();
    // A destructor that threw would end the process, so the held lock is reported through the log
    // alone.
    EXPECT_NO_THROW(delete cs);
    EXPECT_EQ(log.Text(), "not unlocked\n");
}

TEST(LockGuards, GuardCounterAndProcessLocks)
{
    bren::CLockGuard nothing(nullptr);
    nothing.Release();

    CCriticalSection cs;
    {
        bren::CLockGuard guard(&cs);
        EXPECT_EQ(cs.GetDepth(), 1);
        // The constructor enters once by itself: guard 1, counter 1 and the explicit Enter 1 make
        // depth 3.
        bren::CLockCounter counter(&cs);
        counter.Enter();
        EXPECT_EQ(cs.GetDepth(), 3);
        counter.Leave();
        counter.Leave();
        counter.Leave(); // nothing more to leave
        EXPECT_EQ(counter.GetCount(), 0);
        counter.Enter();
        counter.Enter();
        EXPECT_EQ(cs.GetDepth(), 3);
    } // the counter leaves its two levels, then the guard its one
    EXPECT_EQ(cs.GetDepth(), 0);

    {
        bren::CLockGuard guard(&cs);
        // Leaves behind the guard's back, so the guard's own Release finds depth 0. The end of the
        // scope must then pass without a second throw.
        cs.Leave();
        EXPECT_EQ(thvtest::ThrownError<CRuntimeException>([&] { guard.Release(); }), kLeaveError);
    }

    CCriticalSection* first = bren::g_singletonLock1;
    EXPECT_EQ(first, bren::g_singletonLock1.get());
    EXPECT_NE(first, bren::g_singletonLock2.get());
    bren::CLockGuard guard(bren::g_singletonLock3);
    EXPECT_TRUE(bren::g_singletonLock3->IsOwner());
}

TEST(Event, AutomaticResetGivesItsSignalToOneTaker)
{
    bren::CEvent e(false, false);
    EXPECT_FALSE(e.IsSet());
    EXPECT_TRUE(e.Set());
    // Asking takes the signal on an automatic-reset event, so two calls in a row give true, then
    // false.
    EXPECT_TRUE(e.IsSet());
    EXPECT_FALSE(e.IsSet());
    e.Set();
    EXPECT_TRUE(e.TryLock());
    EXPECT_FALSE(e.TryLock());
    // Unlike the critical section, an event honours the time-out.
    EXPECT_EQ(e.Lock(10), WAIT_TIMEOUT);
    // As a lock: the wait takes the signal, Unlock gives it back.
    e.Set();
    EXPECT_EQ(e.Lock(0), 0u);
    EXPECT_TRUE(e.IsOwner());
    EXPECT_TRUE(e.Unlock());
    EXPECT_EQ(e.Lock(0), 0u);
}

TEST(Event, ManualResetKeepsItsStateUntilReset)
{
    bren::CEvent e(true, true);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.IsSet());
    EXPECT_EQ(e.Lock(0), 0u);
    EXPECT_EQ(e.Lock(0), 0u);
    EXPECT_EQ(e.Release(), TRUE);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Reset());
    EXPECT_FALSE(e.IsSet());
    EXPECT_EQ(e.Lock(0), WAIT_TIMEOUT);
    // True although the wait has just timed out, so IsOwner on an event does not tell who took the
    // signal.
    EXPECT_TRUE(e.IsOwner());
    EXPECT_TRUE(e.Unlock()); // Release: nothing changes
    EXPECT_FALSE(e.IsSet());
}

TEST(Event, WakesAWaiterOnAnotherThreadAndCloses)
{
    bren::CEvent e(false, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        e.Set();
    });
    // Works in either order: if Set comes before the wait, the signal stays until this call takes
    // it.
    EXPECT_EQ(e.Lock(INFINITE), 0u);
    setter.join();
    EXPECT_NE(e.GetHandle(), nullptr);
    EXPECT_TRUE(e.Close());
    // The first Close drops the handle, so a second has nothing to close and a later wait fails
    // instead of blocking.
    EXPECT_FALSE(e.Close());
    EXPECT_EQ(e.GetHandle(), nullptr);
    EXPECT_EQ(e.Lock(0), WAIT_FAILED);
}

} // namespace

namespace {

struct Counted {
    // A plain int, so objects may be made and destroyed on one thread at a time only.
    static inline int alive = 0;
    int value = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

TEST(LockedRefObject, CountsCopiesAndChecksAccess)
{
    bren::locked_ref_object<Counted> empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.element_size(), 0u);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(thvtest::ThrownError<bren::Common::CNullPointerException>([&] { empty[0]; }),
              "error:CNullPointerException\r\nnull");
    EXPECT_EQ(empty.GetDepth(), 0); // the lock was left

    {
        bren::locked_ref_object<Counted> a(new Counted());
        EXPECT_EQ(a.size(), 1u);
        EXPECT_EQ(a.element_size(), sizeof(Counted));
        a[0]->value = 4;
        bren::locked_ref_object<Counted> b(a);
        bren::locked_ref_object<Counted> c;
        c = b;
        EXPECT_EQ(c.get()->value, 4);
        EXPECT_EQ(a.handle().use_count(), 4); // a, b, c and the copy
        EXPECT_EQ(thvtest::ThrownError<bren::Common::CIndexOutOfBoundsException>([&] { a[1]; }),
                  "error:CIndexOutOfBoundsException\r\nout of Index");
        EXPECT_EQ(a.GetDepth(), 0);
        // Two of the three owners let go; c still holds the object, so alive stays 1 until the
        // scope ends.
        a.reset();
        b.reset();
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}

} // namespace
