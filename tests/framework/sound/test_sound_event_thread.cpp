#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/core/periodic_thread.h"
#include "framework/sound/sound_event_thread.h"
#include "tests/support/app_harness.h"

using namespace bren;

namespace {

// A thread that runs until it is asked to stop (or ends at once when told so).
class Worker : public CPeriodicThread {
public:
    explicit Worker(std::atomic<int>* destroyed = nullptr) : CPeriodicThread(5), destroyed_(destroyed) {}
    ~Worker() override
    {
        Join(GetJoinTimeout());
        if (destroyed_)
            ++*destroyed_;
    }

private:
    std::atomic<int>* destroyed_;
};

// A thread that ends on its own once the gate opens. Tests drop their handles before that:
// counted handles belong to one thread at a time, and the event thread drops its own.
class GatedThread : public CThread {
public:
    GatedThread(CEvent* gate, std::atomic<int>* destroyed) : gate_(gate), destroyed_(destroyed) {}
    ~GatedThread() override
    {
        Join(GetJoinTimeout());
        ++*destroyed_;
    }
    std::int32_t Run() override
    {
        gate_->Lock(INFINITE);
        return 0;
    }

private:
    CEvent* gate_;
    std::atomic<int>* destroyed_;
};

template <class Predicate>
bool Eventually(Predicate p)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (p())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return p();
}

TEST(SoundEventThread, StopsAtOnceWithNothingHeld)
{
    thvtest::ShellScope shell;
    auto* t = new CSoundEventThread(INFINITE);
    ASSERT_TRUE(t->Start());
    const auto start = std::chrono::steady_clock::now();
    delete t;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(shell.LogText(), "");
}

TEST(SoundEventThread, DropsAThreadThatEndedAndStopsTheRestAtItsStop)
{
    thvtest::ShellScope shell;
    std::atomic<int> destroyed{0};
    CEvent gate(true, false);
    CSoundEventThread events(INFINITE);
    ASSERT_TRUE(events.Start());
    {
        locked_ref_object<CThread> quick(new GatedThread(&gate, &destroyed));
        locked_ref_object<CThread> worker(new Worker(&destroyed));
        locked_ref_object<CThread> idle(new Worker(&destroyed)); // never started: no handle
        ASSERT_TRUE(worker.get()->Start());
        EXPECT_TRUE(events.AddThread(worker));
        EXPECT_TRUE(events.AddThread(idle));
        ASSERT_TRUE(quick.get()->Start());
        EXPECT_TRUE(events.AddThread(quick));
        EXPECT_FALSE(events.AddThread(locked_ref_object<CThread>()));
    }
    gate.Set();
    EXPECT_TRUE(Eventually([&] { return events.GetHeldCount() == 2; })); // the quick one ended
    EXPECT_EQ(destroyed.load(), 1);
    events.Join(INFINITE);
    EXPECT_EQ(events.GetHeldCount(), 0u);
    EXPECT_EQ(destroyed.load(), 3); // the worker was stopped and awaited, the idle one dropped
}

TEST(SoundEventThread, AThreadUnderAnIdHeldAlreadyReplacesIt)
{
    std::atomic<int> destroyed{0};
    CSoundEventThread events(INFINITE);
    locked_ref_object<CThread> a(new Worker(&destroyed));
    locked_ref_object<CThread> b(new Worker(&destroyed)); // both unstarted: the same id
    EXPECT_TRUE(events.AddThread(a));
    a.reset();
    EXPECT_TRUE(events.AddThread(b));
    EXPECT_EQ(events.GetHeldCount(), 1u);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(SoundEventThread, WatchesSixtyTwoAtATimeAndTheRestOnceEarlierOnesEnd)
{
    std::atomic<int> destroyed{0};
    CEvent gate(true, false);
    CSoundEventThread events(INFINITE);
    ASSERT_TRUE(events.Start());
    for (int i = 0; i < 70; ++i) {
        locked_ref_object<CThread> t(new GatedThread(&gate, &destroyed));
        ASSERT_TRUE(t.get()->Start());
        events.AddThread(t);
    }
    EXPECT_EQ(events.GetHeldCount(), 70u);
    // Every thread ends on its own; the ones past the first 62 are noticed in later ticks.
    gate.Set();
    EXPECT_TRUE(Eventually([&] { return events.GetHeldCount() == 0; }));
    EXPECT_EQ(destroyed.load(), 70);
}

} // namespace
