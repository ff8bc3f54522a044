// The capture's worker thread and its frame pool, and the size cap of a movie: the pool
// growing from 20 to 50 buffers and then holding the game back, every queued frame written
// when the capture stops, and a movie stopped before its size limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/core/log.h"
#include "game/ui/capture/movie_capture.h"
#include "platform/win32/clock.h"
#include "platform/win32/module.h"
#include "tests/game/ui/capture/capture_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace thv;
using capturetest::Today;

// Waits (yielding) until the condition holds; false after ten seconds.
template <class Condition>
bool Eventually(Condition&& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class CaptureWorkerTest : public capturetest::InstallRootTest {
protected:
    MovieCaptureParams Params(bool thread)
    {
        MovieCaptureParams p;
        p.thread = thread;
        p.skip = false;
        p.logo = false;
        p.path = dir_.str();
        p.backWidth = 64;
        p.backHeight = 48;
        p.width = 32;
        p.height = 24;
        return p;
    }
    std::size_t MovieFrames(const char* name = "000.avi")
    {
        CAviReader reader;
        if (!reader.Open((dir_.path() / Today() / name).string()))
            return 0;
        return reader.Chunks(kVideoChunk).size();
    }
    platform::FakeClock clock_;
    platform::ScopedClock scoped_{&clock_};
};

TEST_F(CaptureWorkerTest, ThePoolGrowsToFiftyThenTheGameWaits)
{
    std::atomic<bool> open{false};
    MovieCaptureParams p = Params(true);
    p.workerHook = [&] { Eventually([&] { return open.load(); }); };
    auto capture = std::make_unique<CMovieCapture>(p);
    ASSERT_TRUE(capture->IsReady());
    EXPECT_EQ(capture->PoolSize(), 20u);
    for (int i = 0; i < 20; ++i)
        capture->Grab(1);
    EXPECT_EQ(capture->PoolSize(), 21u) << "every buffer queued: one more";
    for (int i = 20; i < 49; ++i)
        capture->Grab(1);
    EXPECT_EQ(capture->PoolSize(), 50u);
    EXPECT_FALSE(capture->IsThrottled());
    capture->Grab(2);
    EXPECT_EQ(capture->PoolSize(), 50u) << "never more than 50";
    EXPECT_EQ(capture->QueuedJobs(), 50u);
    EXPECT_TRUE(capture->IsThrottled()) << "the next grab waits for the worker";
    EXPECT_EQ(capture->FrameCount(), 51);

    open = true;
    ASSERT_TRUE(Eventually([&] { return capture->QueuedJobs() == 0; }));
    EXPECT_FALSE(capture->IsThrottled());
    capture->Grab(1);
    capture.reset();
    EXPECT_EQ(MovieFrames(), 52u);
}

TEST_F(CaptureWorkerTest, StoppingWritesTheFramesStillQueued)
{
    for (const char* format : {"avi", "bmp"}) {
        SCOPED_TRACE(format);
        CMovieCapture* running = nullptr;
        MovieCaptureParams p = Params(true);
        p.format = format;
        // The worker holds back until the stop has been asked for.
        p.workerHook = [&] { Eventually([&] { return running->IsStopRequested(); }); };
        auto capture = std::make_unique<CMovieCapture>(p);
        running = capture.get();
        for (int i = 0; i < 12; ++i)
            capture->Grab(i == 5 ? 3 : 1);
        EXPECT_EQ(capture->QueuedJobs(), 12u);
        capture.reset();
    }
    EXPECT_EQ(MovieFrames(), 14u);
    const fs::path bitmaps = dir_.path() / Today() / "000";
    EXPECT_TRUE(fs::exists(bitmaps / "0013.bmp"));
    EXPECT_FALSE(fs::exists(bitmaps / "0014.bmp"));
}

TEST_F(CaptureWorkerTest, AMovieStopsBeforeItsSizeLimit)
{
    for (bool thread : {false, true}) {
        SCOPED_TRACE(thread);
        MovieCaptureParams p = Params(thread);
        // Room for the headers, three frames of 32 x 24 and their index, not a fourth.
        p.sizeLimit = CAviWriter::kHeaderSpace + 3 * (8 + 2304) + 8 + 4 * 16 + 8;
        auto capture = std::make_unique<CMovieCapture>(p);
        int steps = 0;
        while (steps < 10 && capture->Step()) {
            ++steps;
            clock_.Advance(33);
            // The worker's verdict reaches the next step.
            if (thread) {
                ASSERT_TRUE(Eventually([&] { return capture->QueuedJobs() == 0; }));
            }
        }
        // On the worker the refusal reaches the step that queued the fourth frame or the next.
        EXPECT_GE(steps, 3);
        EXPECT_LE(steps, thread ? 4 : 3);
        const std::string name = capture->OutputName();
        capture.reset();
        EXPECT_LE(fs::file_size(dir_.path() / Today() / (thread ? "001.avi" : "000.avi")), p.sizeLimit);
        EXPECT_NE(Log().find("Movie capture stopped before 1 GiB:" + name), std::string::npos);
    }
    EXPECT_EQ(MovieFrames("000.avi"), 3u);
    EXPECT_EQ(MovieFrames("001.avi"), 3u);
}

} // namespace
