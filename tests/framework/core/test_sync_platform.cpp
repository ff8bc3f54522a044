// Events, multiple-object waits, system threads and the clock of the platform layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

namespace {

// Owns the handles it creates and closes them at the end of the test. The index in h is the index
// that a wait on h.data() reports.
struct Events {
    std::vector<HANDLE> h;
    explicit Events(std::initializer_list<std::pair<bool, bool>> kinds) // (manual, initial)
    {
        for (auto [manual, initial] : kinds)
            h.push_back(CreateEventA(nullptr, manual, initial, nullptr));
    }
    ~Events()
    {
        for (HANDLE e : h)
            CloseHandle(e);
    }
    bool Signalled(size_t i) const
    {
        // A manual probe would consume an auto event: look under the sync lock instead.
        std::lock_guard<std::mutex> lock(platform::SyncMutex());
        // The state may be read only with the sync mutex held, and reading it this way leaves an
        // automatic event set.
        return platform::AsWaitable(h[i])->IsSignalledLocked(GetCurrentThreadId());
    }
};

constexpr std::pair<bool, bool> kAutoSet{false, true}, kAutoClear{false, false}, kManualSet{true, true},
    kManualClear{true, false};

TEST(PlatformWait, AnyModeReturnsLowestSignalledAndResetsOnlyThatAutoEvent)
{
    Events e({kAutoClear, kAutoSet, kManualSet});
    // Index 1 is the lowest signalled entry. Being automatic it is used up, so the next wait falls
    // through to index 2, which is manual and keeps answering until it is reset.
    EXPECT_EQ(WaitForMultipleObjects(3, e.h.data(), FALSE, 0), 1u);
    EXPECT_FALSE(e.Signalled(1));
    EXPECT_TRUE(e.Signalled(2));
    EXPECT_EQ(WaitForMultipleObjects(3, e.h.data(), FALSE, 0), 2u);
    EXPECT_EQ(WaitForMultipleObjects(3, e.h.data(), FALSE, 0), 2u); // manual stays signalled
    ResetEvent(e.h[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, e.h.data(), FALSE, 0), WAIT_TIMEOUT);
}

TEST(PlatformWait, AllModeTakesNothingUntilEveryObjectIsSignalled)
{
    Events e({kAutoSet, kManualClear, kManualSet});
    EXPECT_EQ(WaitForMultipleObjects(3, e.h.data(), TRUE, 0), WAIT_TIMEOUT);
    // The clear event at index 1 blocked the wait. Had the set automatic event been taken on the
    // way, its signal would be lost to other waiters.
    EXPECT_TRUE(e.Signalled(0)); // not consumed by the failed wait
    SetEvent(e.h[1]);
    // Success in all mode reports WAIT_OBJECT_0 and no particular index. Only the automatic event
    // is used up; the two manual ones stay set.
    EXPECT_EQ(WaitForMultipleObjects(3, e.h.data(), TRUE, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(e.Signalled(0));
    EXPECT_TRUE(e.Signalled(1));
    EXPECT_TRUE(e.Signalled(2));
}

TEST(PlatformWait, BadArgumentsFail)
{
    Events e({kManualSet});
    // The same handle is repeated, so only the count decides: 65 is over the limit, while 64
    // passes, even in all mode.
    std::vector<HANDLE> many(65, e.h[0]);
    HANDLE bad[2] = {e.h[0], nullptr};
    EXPECT_EQ(WaitForMultipleObjects(0, e.h.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(65, many.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(64, many.data(), TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(nullptr));
}

TEST(PlatformWait, TimedWaitExpiresAndOtherThreadWakesAnInfiniteOne)
{
    Events e({kAutoClear});
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e.h[0], 30), WAIT_TIMEOUT);
    // One millisecond of slack, so that rounding between the wait and this clock does not fail the
    // test.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));

    // Either order works. If the event is set before the wait begins, it stays set until the wait
    // takes it.
    std::thread setter([&] { SetEvent(e.h[0]); });
    EXPECT_EQ(WaitForSingleObject(e.h[0], INFINITE), WAIT_OBJECT_0);
    setter.join();
    EXPECT_FALSE(e.Signalled(0));
}

// Spins until the gate is nonzero and returns that value, so one store both releases the thread
// and chooses its exit code.
unsigned ReturnArgument(void* arg)
{
    auto* gate = static_cast<std::atomic<int>*>(arg);
    while (gate->load() == 0)
        std::this_thread::yield();
    return static_cast<unsigned>(gate->load());
}

TEST(PlatformThread, HandleSignalsAtExitWithTheFunctionsResult)
{
    std::atomic<int> gate{0};
    DWORD id = 0;
    HANDLE t = BeginThreadEx(nullptr, 0, &ReturnArgument, &gate, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The gate is still 0, so the thread is certain to be running and has no result yet.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    gate = 7;
    // Must finish before the test returns, because the thread reads gate, which is on this stack.
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(t));
}

unsigned Mark(void* arg)
{
    static_cast<std::atomic<bool>*>(arg)->store(true);
    return 0;
}

TEST(PlatformThread, SuspendedThreadBeginsOnlyWhenResumedToZero)
{
    std::atomic<bool> ran{false};
    // Starts with a suspend count of 1. SuspendThread and ResumeThread return the count before the
    // call: the suspend gives 1 and makes it 2, the first resume gives 2 and leaves 1, so the
    // thread is still held. The second resume gives 1, reaches 0 and lets it begin.
    HANDLE t = BeginThreadEx(nullptr, 0, &Mark, &ran, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(SuspendThread(t), 0xFFFFFFFFu); // begun threads cannot be held
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(t, 2));
    CloseHandle(t);
}

TEST(PlatformCriticalSection, RecursiveWithOwnerAndDepth)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EXPECT_EQ(cs.depth, 2);
    EXPECT_EQ(cs.owner, GetCurrentThreadId());
    // Needs a second thread, since the owner itself would simply enter once more. The join comes
    // before the section is left, so the attempt is made while it is held.
    std::thread other([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); });
    other.join();
    LeaveCriticalSection(&cs);
    // Each entry needs its own leave; only the second one brings the depth to 0 and clears the
    // owner.
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.depth, 0);
    EXPECT_EQ(cs.owner, 0u);
    DeleteCriticalSection(&cs);
}

TEST(PlatformClock, FakeClockDrivesTimersAndWrapsLikeTimeGetTime)
{
    platform::FakeClock fake(0xFFFFFFF0u);
    platform::ScopedClock use(&fake);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // On the fake clock Sleep moves the time forward: 0xFFFFFFF0 + 0x20 wraps to 0x10.
    Sleep(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    fake.Advance(5);
    EXPECT_EQ(GetTickCount(), 0x15u);
    // Unsigned subtraction gives the true distance across the wrap, 0x20 + 5 = 0x25.
    EXPECT_EQ(timeGetTime() - 0xFFFFFFF0u, 0x25u);
}

TEST(PlatformClock, RealClockIsRestoredAndMoves)
{
    {
        platform::FakeClock fake(1);
        platform::ScopedClock use(&fake);
    }
    // SetClock returns the clock that was installed before. Null means none was, so the scope
    // above has removed its fake.
    EXPECT_EQ(platform::SetClock(nullptr), nullptr);
    const DWORD a = timeGetTime();
    Sleep(5);
    const DWORD b = timeGetTime();
    // Allows 4 for a sleep of 5, because both readings are cut to whole milliseconds. The upper
    // bound is wide enough for a busy machine.
    EXPECT_GE(b - a, 4u);
    EXPECT_LT(b - a, 5000u);
    TIMECAPS caps{};
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof(caps)), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
}

} // namespace
