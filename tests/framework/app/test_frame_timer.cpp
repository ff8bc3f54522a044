// The frame timer on the fake clock: sleeping advances the clock at once, work is an Advance.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/app/frame_timer.h"
#include "platform/win32/clock.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    platform::FakeClock clock{0xFFFFFFF0u}; // the schedule crosses the 32-bit wrap
    platform::ScopedClock use{&clock};

    // One frame: `work` ms of work, then Tick. Returns how long the frame took in all.
    DWORD Frame(bren::CFrameTimer& t, DWORD work)
    {
        const DWORD start = clock.NowMs();
        clock.Advance(work);
        t.Tick();
        return clock.NowMs() - start;
    }
};

TEST_F(FrameTimerTest, ThirtyFpsCarriesTheSixteenBitFraction)
{
    bren::CFrameTimer t(30);
    EXPECT_EQ(t.GetInterval(), 2184533u);
    std::vector<DWORD> lengths;
    DWORD total = 0;
    for (int i = 0; i < 30; ++i) {
        lengths.push_back(Frame(t, 5));
        total += lengths.back();
    }
    const std::vector<DWORD> head(lengths.begin(), lengths.begin() + 7);
    EXPECT_EQ(head, (std::vector<DWORD>{33, 33, 33, 34, 33, 33, 34}));
    EXPECT_EQ(total, 999u); // 30 x 2184533 / 65536, fractions carried
    EXPECT_FALSE(t.IsSkipFrame());
    EXPECT_EQ(t.GetBusyTotal(), 150u);
}

TEST_F(FrameTimerTest, LatenessIsCarriedSkipsMarkedAndLargeOnesDropped)
{
    struct Case {
        const char* name;
        DWORD work;                // of the late frame
        bool skip;                 // right after it
        DWORD nextFrame;           // length of the following frame without work
    } cases[] = {
        {"small lateness shortens the next frame", 50, false, 33 - 17},
        {"under three frames, no skip", 98, false, 0},  // late 65: next frame is late too
        {"three frames late skips", 132, true, 0},      // late 99
        {"just under 250 ms still carried", 282, true, 0},
        {"250 ms late is dropped", 283, false, 33},
        {"a stall is dropped", 2000, false, 33},
    };
    for (const Case& c : cases) {
        bren::CFrameTimer t(30);
        Frame(t, 0); // first frame: 33 ms
        EXPECT_EQ(Frame(t, c.work), c.work) << c.name; // late: no sleep
        EXPECT_EQ(t.IsSkipFrame(), c.skip) << c.name;
        EXPECT_EQ(Frame(t, 0), c.nextFrame) << c.name;
    }
}

TEST_F(FrameTimerTest, SkipFlagsFollowTheCarriedLateness)
{
    bren::CFrameTimer t(30);
    Frame(t, 150 + 33); // 150 late
    std::vector<bool> skips{t.IsSkipFrame()};
    for (int i = 0; i < 5; ++i) {
        Frame(t, 0);
        skips.push_back(t.IsSkipFrame());
    }
    // lateness 150, 117, 84, 50 (a 34 ms frame), 17, then on time
    EXPECT_EQ(skips, (std::vector<bool>{true, true, false, false, false, false}));
}

TEST_F(FrameTimerTest, SkipsMoveToLastSecondEveryRateFrames)
{
    bren::CFrameTimer t(30);
    Frame(t, 183); // 150 late: skip
    for (int i = 1; i < 30; ++i)
        Frame(t, 1); // 118 late: skip; then 86, 53, 21, on time

    EXPECT_EQ(t.GetFrameCount(), 30u);
    EXPECT_EQ(t.GetSkipsLastSecond(), 0u);
    Frame(t, 1); // frame count 30 before this tick
    EXPECT_EQ(t.GetSkipsLastSecond(), 2u);
    t.Reset();
    EXPECT_EQ(t.GetSkipsLastSecond(), 0u);
    EXPECT_FALSE(t.IsSkipFrame());
}

TEST_F(FrameTimerTest, RateZeroNeverSleepsOrSkips)
{
    bren::CFrameTimer t(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Frame(t, 500), 500u);
    EXPECT_FALSE(t.IsSkipFrame());
    EXPECT_EQ(t.GetFrameCount(), 5u);
    t.ResetFrameCount();
    EXPECT_EQ(t.GetFrameCount(), 0u);
}

TEST_F(FrameTimerTest, MeasuredFpsOverFifteenThenThirtyOneIntervals)
{
    bren::CFrameTimer t(0);
    // ticks 0..9 every 10 ms, then every 20 ms
    auto run = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            t.Tick();
            clock.Advance(k < 9 ? 10 : 20);
        }
    };
    run(0, 15);
    EXPECT_EQ(t.GetMeasuredFps(), 0u);
    run(15, 20);
    EXPECT_EQ(t.GetMeasuredFps(), 60u); // d = 290 - 40 over 15 intervals
    run(20, 40);
    EXPECT_EQ(t.GetMeasuredFps(), 51u); // d = 690 - 80 over 31 intervals
}

TEST_F(FrameTimerTest, IdlePercentFromTheFirstSixteenSlots)
{
    bren::CFrameTimer t(30);
    for (int i = 0; i < 15; ++i)
        Frame(t, 10);
    EXPECT_EQ(t.GetIdlePercent(), 0u);
    Frame(t, 10);
    EXPECT_EQ(t.GetIdlePercent(), 72u); // slot 0 not written yet: 150 ms busy
    for (int i = 16; i < 40; ++i)
        Frame(t, 10);
    EXPECT_EQ(t.GetIdlePercent(), 70u);
    t.SetFps(30);
    EXPECT_EQ(t.GetBusyTotal(), 0u);
    EXPECT_EQ(t.GetFrameCount(), 0u);
    EXPECT_EQ(t.GetMeasuredFps(), 0u);
}

TEST_F(FrameTimerTest, GameTimerAsksTheCaptureBeforeSkipping)
{
    bren::CGameFrameTimer t;
    EXPECT_EQ(t.GetFps(), 30u);
    Frame(t, 200);
    EXPECT_TRUE(t.IsSkipFrame());
    bren::SetCaptureSkipQuery([] { return false; });
    EXPECT_FALSE(t.IsSkipFrame());
    bren::SetCaptureSkipQuery(nullptr);
    EXPECT_TRUE(t.IsSkipFrame());
}

} // namespace

// The clock of repeatable runs: frames last exactly their length whatever other threads do, and
// time stamps count from its fixed date.
TEST(FixedFrameClock, FramesLastTheirLengthAndOtherThreadsDoNotMoveIt)
{
    platform::FrameClock clock;
    platform::ScopedClock use{&clock};
    bren::CFrameTimer t(30);
    const DWORD start = clock.NowMs();
    for (int i = 0; i < 30; ++i) {
        std::thread worker([] { Sleep(2); }); // a worker pacing itself really sleeps
        worker.join();
        t.Tick();
    }
    EXPECT_EQ(clock.NowMs() - start, 999u);
    EXPECT_FALSE(t.IsSkipFrame());
    EXPECT_EQ(platform::CalendarSeconds(), platform::FrameClock::kStartDate);
    Sleep(1500);
    EXPECT_EQ(platform::CalendarSeconds(), platform::FrameClock::kStartDate + 2);
}
