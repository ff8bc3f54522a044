/*
 * Tests the stopwatch and the timer service it shares, on a fake clock that moves only when a test
 * advances it. Pauses nest by a depth count, and the return values of Pause and Resume change
 * meaning with that depth. The last test follows the service as stopwatches come and go.
 */
#include <gtest/gtest.h>

#include "framework/core/stopwatch.h"
#include "framework/core/timer.h"
#include "platform/win32/clock.h"

namespace {

class StopwatchTest : public ::testing::Test {
protected:
    // The wrap is 256 ms away. The nested test reaches 300 ms before its last Resume, so the
    // paused span itself crosses zero.
    platform::FakeClock clock{0xFFFFFF00u}; // readings wrap during the tests
    platform::ScopedClock use{&clock};
};

TEST_F(StopwatchTest, NestedPausesFreezeOnceAndSkipThePausedSpan)
{
    bren::CStopwatch sw;
    clock.Advance(40);
    EXPECT_EQ(sw.Pause(), 0xFFFFFF28u); // now
    clock.Advance(100);
    EXPECT_EQ(sw.Pause(), 1u); // depth before
    EXPECT_EQ(sw.Elapsed(), 40u);
    clock.Advance(100);
    EXPECT_EQ(sw.Resume(), 1u); // still paused, depth after
    EXPECT_EQ(sw.Elapsed(), 40u);
    clock.Advance(60);
    // Only the Resume that brings the depth to 0 returns a time: 100 + 100 + 60 = 260.
    EXPECT_EQ(sw.Resume(), 260u); // the whole paused span
    EXPECT_EQ(sw.Elapsed(), 40u);
    clock.Advance(5);
    EXPECT_EQ(sw.Elapsed(), 45u);
}

TEST_F(StopwatchTest, SetElapsedAndRestart)
{
    bren::CStopwatch sw;
    sw.Pause();
    sw.SetElapsed(500);
    clock.Advance(70);
    EXPECT_EQ(sw.Elapsed(), 500u);
    sw.Resume();
    clock.Advance(30);
    // The 70 ms passed while paused and are left out: 500 + 30 = 530.
    EXPECT_EQ(sw.Elapsed(), 530u);
    sw.SetElapsed(10);
    EXPECT_EQ(sw.Elapsed(), 10u);
    sw.Pause();
    EXPECT_EQ(sw.Restart(), clock.NowMs());
    EXPECT_EQ(sw.GetPauseDepth(), 0);
    clock.Advance(3);
    EXPECT_EQ(sw.Elapsed(), 3u);
}

TEST_F(StopwatchTest, UnmatchedResumeLeavesItRunning)
{
    bren::CStopwatch sw;
    sw.Resume();
    sw.Pause(); // back to depth 0: does not freeze
    clock.Advance(8);
    EXPECT_EQ(sw.Elapsed(), 8u);
}

TEST_F(StopwatchTest, SharedServiceLivesWhileStopwatchesDo)
{
    const auto before = bren::CTimerService::GetUserCount();
    {
        bren::CStopwatch a;
        bren::CTimerService* service = bren::CTimerService::Current();
        ASSERT_NE(service, nullptr);
        EXPECT_TRUE(service->IsHighResolution());
        EXPECT_EQ(service->GetMinPeriod(), 1u);
        {
            bren::CStopwatch b;
            EXPECT_EQ(bren::CTimerService::Current(), service);
            EXPECT_EQ(bren::CTimerService::GetUserCount(), before + 2);
        }
        EXPECT_EQ(bren::CTimerService::GetUserCount(), before + 1);
        EXPECT_EQ(service->Now(), clock.NowMs());
    }
    EXPECT_EQ(bren::CTimerService::GetUserCount(), before);
    // Other users may exist when the test starts, so the service is expected to be gone only if
    // there were none.
    if (before == 0) {
        EXPECT_EQ(bren::CTimerService::Current(), nullptr);
    }
}

} // namespace
