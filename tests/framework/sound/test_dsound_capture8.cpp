/*
 * Checks sound capture against a virtual source that writes a known byte pattern into a ring of
 * four segments. Produce moves the source on; passing a segment's last byte wakes the capture's
 * thread, which hands the finished bytes to OnCaptureBuffer, where RecordingCapture stores them.
 * Tests wait for a number of calls, then compare offsets, sizes and bytes with the pattern. A
 * source must exist before the capture that opens it and outlive it. Deliveries come from another
 * thread, so what they record is read under a lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/exception.h"
#include "framework/sound/dsound_capture8.h"
#include "platform/sound/virtual_capture.h"
#include "tests/support/app_harness.h"
#include "tests/support/test_support.h"

using namespace bren;
using platform::sound::VirtualCaptureDevice;

namespace {

// One notification step of the ring: 65536 bytes are 16384 frames of 4 bytes, about 0.37 s at
// 44100 Hz.
constexpr DWORD kSegment = 65536;
constexpr DWORD kTotal = 4 * kSegment;

const WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 2, 44100, 4 * 44100, 4, 16, 0};

// One delivery as the callback saw it. The size may span several segments, or be less than one for
// the tail handed over by Stop.
struct Part {
    DWORD offset; // the read offset the part started at
    DWORD size;
};

// Keeps what it is handed; can be told to refuse the next deliveries.
class RecordingCapture : public CDSoundCapture8 {
public:
    // `delivered` counts the bytes taken, for a source thread that must not touch this object.
    explicit RecordingCapture(std::atomic<std::uint64_t>* delivered = nullptr)
        : CDSoundCapture8(&kFormat, nullptr), delivered_(delivered ? delivered : &ownCount_)
    {
    }
    // Release has to run here, while the members and the OnCaptureBuffer override still exist.
    // Left to the base destructor, it would come after the mutex and vectors were gone, with the
    // capture thread possibly still delivering.
    ~RecordingCapture() override { Release(); }

    using CDSoundCapture8::ProcessCapture;

    std::vector<Part> Parts()
    {
        // Returns a copy made under the lock, so the test can compare it while the thread goes on
        // adding.
        std::lock_guard<std::mutex> lock(mutex_);
        return parts_;
    }
    std::vector<std::uint8_t> Bytes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    // Counts refused deliveries too, so it can be larger than the number of parts.
    std::size_t Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Waits (at most 10 s, so a fault fails instead of hanging) until `n` calls were made.
    bool WaitForCalls(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so calls made before the wait count. False
        // means the time ran out.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_ >= n; });
    }
    // Call it before Start: the counter is written here without the lock under which the capture
    // thread reads it.
    void RefuseNext(int n) { refuse_ = n; }
    // Calls after this are faults.
    void Forbid(bool forbid) { forbidden_ = forbid; }
    bool SawForbiddenCall() const { return sawForbidden_; }

protected:
    std::int32_t OnCaptureBuffer(const std::uint8_t* data, DWORD size) override
    {
        if (forbidden_)
            sawForbidden_ = true;
        // During the call the read offset is still the start of this part; it moves on only after
        // the delivery is accepted. It is fetched before mutex_ is taken, so that lock is never
        // held while calling into the base class.
        const DWORD offset = GetReadOffset();
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        // Waiters are woken before the data is stored, but they need the mutex to go on, so they
        // see the finished record.
        changed_.notify_all();
        if (refuse_ > 0) {
            --refuse_;
            // A negative result refuses the data. Nothing is stored or counted as delivered, and
            // the same bytes are expected again later.
            return -1;
        }
        parts_.push_back({offset, size});
        bytes_.insert(bytes_.end(), data, data + size);
        *delivered_ += size;
        return 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Part> parts_;
    std::vector<std::uint8_t> bytes_;
    std::size_t calls_ = 0;
    int refuse_ = 0;
    // Atomic because the test thread sets it while the capture thread may be reading it outside
    // the mutex.
    std::atomic<bool> forbidden_{false};
    std::atomic<bool> sawForbidden_{false};
    std::atomic<std::uint64_t> ownCount_{0};
    // Points to the caller's counter or to ownCount_. A caller's counter must outlive this object.
    std::atomic<std::uint64_t>* delivered_;
};

bool operator==(const Part& a, const Part& b) { return a.offset == b.offset && a.size == b.size; }
// Found by GoogleTest through the argument's type, so a failed comparison prints offsets and sizes
// instead of raw bytes.
void PrintTo(const Part& p, std::ostream* os) { *os << "{" << p.offset << ", " << p.size << "}"; }

// The first `n` bytes of the source's pattern.
std::vector<std::uint8_t> Pattern(std::uint64_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::uint64_t i = 0; i < n; ++i)
        v[i] = VirtualCaptureDevice::PatternByte(i);
    return v;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    // Moves on by one character after each hit, so overlapping matches would count as well.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Polls for conditions that no delivery announces, such as a failed buffer call. Gives up after 10
// seconds and returns false.
template <class Predicate>
bool Eventually(Predicate p)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!p()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class SoundCaptureTest : public ::testing::Test {
protected:
    thvtest::ShellScope shell_;
    // Declared after the shell, so it is destroyed first, while the log still exists.
    VirtualCaptureDevice source_;
};

TEST_F(SoundCaptureTest, DeliversEachSegmentOnceItsLastByteIsCaptured)
{
    RecordingCapture capture;
    // Each notification sits on the last byte of a segment, for example 2 * 65536 - 1 = 131071.
    EXPECT_EQ(source_.NotificationOffsets(), (std::vector<DWORD>{65535, 131071, 196607, 262143}));
    EXPECT_FALSE(capture.IsCapturing());
    capture.Start();
    EXPECT_TRUE(capture.IsCapturing());
    EXPECT_EQ(capture.GetStatus(), DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING);

    source_.Produce(kSegment - 1);
    capture.ProcessCapture(); // less than one segment ahead: nothing
    EXPECT_TRUE(capture.Parts().empty());
    for (std::size_t i = 1; i <= 3; ++i) {
        // The first pass adds just the one byte missing from segment 0; the later passes add a
        // full segment each.
        source_.Produce(i == 1 ? 1 : kSegment);
        ASSERT_TRUE(capture.WaitForCalls(i));
    }
    EXPECT_EQ(capture.Parts(), (std::vector<Part>{{0, kSegment}, {kSegment, kSegment}, {2 * kSegment, kSegment}}));
    EXPECT_EQ(capture.GetReadOffset(), 3 * kSegment);

    // Wrapped: read offset 196608, read position 40000: the last segment, then offset 0.
    source_.Produce(kSegment + 40000);
    ASSERT_TRUE(capture.WaitForCalls(4));
    EXPECT_EQ(source_.ReadPosition(), 40000u);
    EXPECT_EQ(capture.Parts().back(), (Part{3 * kSegment, kSegment}));
    EXPECT_EQ(capture.GetReadOffset(), 0u);
    // The 40000 bytes after the wrap are less than a segment, so this makes no fifth call.
    capture.ProcessCapture();
    EXPECT_EQ(capture.Calls(), 4u);
    EXPECT_EQ(capture.Bytes(), Pattern(4 * kSegment));
}

TEST_F(SoundCaptureTest, ALateNotificationDeliversEveryCompletedSegmentSplitAtTheEnd)
{
    RecordingCapture capture;
    capture.Start();
    source_.Produce(2 * kSegment);
    ASSERT_TRUE(capture.WaitForCalls(1));
    while (capture.GetReadOffset() != 2 * kSegment) // one or two deliveries, as the thread woke
        ASSERT_TRUE(capture.WaitForCalls(capture.Calls() + 1));
    // The first two segments arrived in one or two parts depending on timing, so later parts are
    // compared from this index on.
    const std::size_t before = capture.Parts().size();

    // Three segment ends passed in one go (read position 70000).
    source_.Produce(2 * kSegment + 70000);
    ASSERT_TRUE(capture.WaitForCalls(before + 2));
    const std::vector<Part> parts = capture.Parts();
    // The source went from 131072 over the end at 262144 to 70000. The finished range is handed
    // over as 131072 bytes up to the end and 65536 from offset 0; the last 4464 bytes wait for
    // their segment to fill.
    EXPECT_EQ(std::vector<Part>(parts.begin() + before, parts.end()),
              (std::vector<Part>{{2 * kSegment, 2 * kSegment}, {0, kSegment}}));
    EXPECT_EQ(capture.GetReadOffset(), kSegment);
    EXPECT_EQ(capture.Bytes(), Pattern(5 * kSegment));
}

TEST_F(SoundCaptureTest, StopDeliversTheTailAndStartContinuesFromIt)
{
    RecordingCapture capture;
    capture.Start();
    source_.Produce(kSegment + 1000);
    ASSERT_TRUE(capture.WaitForCalls(1));
    capture.Stop();
    EXPECT_FALSE(capture.IsCapturing());
    // Compared without waiting, because the tail has been delivered by the time Stop returns.
    EXPECT_EQ(capture.Parts(), (std::vector<Part>{{0, kSegment}, {kSegment, 1000}}));
    EXPECT_EQ(capture.GetReadOffset(), kSegment + 1000);

    // Nothing more until the next start.
    EXPECT_EQ(source_.Produce(5000), 0u);
    capture.ProcessCapture();
    capture.Stop();
    EXPECT_EQ(capture.Calls(), 2u);

    // The next delivery completes the segment the tail began.
    capture.Start();
    // With the 1000 bytes already delivered, these 64536 reach the end of segment 1 and raise its
    // notification.
    source_.Produce(kSegment - 1000);
    ASSERT_TRUE(capture.WaitForCalls(3));
    EXPECT_EQ(capture.Parts().back(), (Part{kSegment + 1000, kSegment - 1000}));
    EXPECT_EQ(capture.GetReadOffset(), 2 * kSegment);

    // A stop with whole segments still undelivered hands them over with the tail, split at
    // the buffer's end when the range wraps.
    source_.Produce(2 * kSegment + 300);
    capture.Stop();
    // From 131072 the source wrote 131372 bytes, which passes the end by 300. The thread may have
    // taken some of the segments before Stop did, so only the final offset and the joined bytes
    // are checked, not the parts.
    EXPECT_EQ(capture.GetReadOffset(), 300u);
    EXPECT_EQ(capture.Bytes(), Pattern(4 * kSegment + 300));
    EXPECT_EQ(shell_.LogText(), "");
}

TEST_F(SoundCaptureTest, ARefusedDeliveryIsLoggedUnlockedAndOfferedAgain)
{
    RecordingCapture capture;
    capture.RefuseNext(1);
    capture.Start();
    source_.Produce(kSegment);
    ASSERT_TRUE(capture.WaitForCalls(1));
    EXPECT_EQ(capture.GetReadOffset(), 0u); // waits for the failed delivery to finish
    // The ring must be unlocked after a refusal too, or the next delivery could not lock it.
    EXPECT_FALSE(source_.IsLocked());
    const std::string log = shell_.LogText();
    EXPECT_NE(log.find("exception CatchHandler"), std::string::npos) << log;
    EXPECT_NE(log.find("OnCaptureBuffer"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "CatchHandler"), 1u) << log;

    source_.Produce(kSegment);
    ASSERT_TRUE(capture.WaitForCalls(2));
    // The refused segment kept the offset at 0, so both segments now arrive as one part of 131072
    // bytes.
    EXPECT_EQ(capture.Parts(), (std::vector<Part>{{0, 2 * kSegment}}));
    EXPECT_EQ(capture.Bytes(), Pattern(2 * kSegment));
}

TEST_F(SoundCaptureTest, AFailingBufferCallIsLoggedAndTheNextNotificationTriesAgain)
{
    for (const char* call : {"GetCurrentPosition", "Lock"}) {
        // A shell, source and capture of its own for each call name, so the log and the call
        // counts start from nothing.
        thvtest::ShellScope shell;
        VirtualCaptureDevice source;
        RecordingCapture capture;
        capture.Start();
        // Planned after Start, so that it is the thread's step that fails and not the start.
        source.Fail(call, DSERR_GENERIC);
        source.Produce(kSegment);
        // The failing step never reaches OnCaptureBuffer, so the test watches the source's call
        // count instead of waiting for a delivery.
        ASSERT_TRUE(Eventually([&] { return source.Count(call) == 1; })) << call;
        EXPECT_EQ(capture.GetReadOffset(), 0u); // waits for the failed step to finish
        const std::string log = shell.LogText();
        EXPECT_NE(log.find(call), std::string::npos) << call << ": " << log;
        EXPECT_EQ(Count(log, "exception CatchHandler"), 1u) << call << ": " << log;

        source.Produce(kSegment);
        ASSERT_TRUE(capture.WaitForCalls(1)) << call;
        EXPECT_EQ(capture.GetReadOffset(), 2 * kSegment) << call; // waits for the delivery to finish
        EXPECT_EQ(capture.Parts(), (std::vector<Part>{{0, 2 * kSegment}})) << call;
        EXPECT_FALSE(source.IsLocked()) << call;
    }
}

TEST_F(SoundCaptureTest, AFailedStepLeavesOneLogEntryAndAnInertObject)
{
    struct Case {
        const char* call;
        int skip;
        const char* logged;
    };
    const Case cases[] = {
        {"DirectSoundCaptureCreate8", 0, "DirectSoundCaptureCreate8"},
        {"CreateCaptureBuffer", 0, "CreateCaptureBuffer"},
        {"QueryInterface", 0, "IDirectSoundBuffer8::QueryInterface IID_IDirectSoundNotify8"},
        {"SetNotificationPositions", 0, "SetNotificationPositions"},
    };
    for (const Case& c : cases) {
        thvtest::ShellScope shell;
        VirtualCaptureDevice source;
        source.Fail(c.call, DSERR_NODRIVER, c.skip);
        // The constructor does not throw when a step fails; the log and the later exceptions are
        // the only signs.
        RecordingCapture capture;
        const std::string log = shell.LogText();
        EXPECT_EQ(Count(log, "CatchHandler"), 1u) << c.call << ": " << log;
        EXPECT_NE(log.find("exception CatchHandler"), std::string::npos) << c.call;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.call << ": " << log;
        EXPECT_FALSE(source.HasBuffer()) << c.call; // every interface let go
        // The plus sign turns each lambda into a plain function pointer. Without it the three
        // would have different types and could not share one list.
        for (auto call : {+[](RecordingCapture& r) { r.Start(); }, +[](RecordingCapture& r) { r.Stop(); },
                          +[](RecordingCapture& r) { r.GetStatus(); }}) {
            try {
                call(capture);
                ADD_FAILURE() << c.call << ": no exception";
            } catch (const Common::CNullPointerException& e) {
                EXPECT_NE(std::string(e.what()).find("null"), std::string::npos);
            }
        }
        // No buffer is left to write into, so the source takes nothing and no delivery can follow.
        EXPECT_EQ(source.Produce(kSegment), 0u);
        EXPECT_EQ(capture.Calls(), 0u);
    }
}

// Headless runs have SDL's dummy recording device; with the driver gone there is none.
TEST(SoundCaptureDevice, NoRecordingDeviceIsLoggedOnce)
{
    thvtest::ShellScope shell;
    {
        // The block ends the capture before the log is read, so an extra entry from its
        // destruction would be counted too.
        thvtest::ScopedEnv noDriver("SDL_AUDIODRIVER", "no-such-driver");
        RecordingCapture capture;
        EXPECT_THROW(capture.Start(), Common::CNullPointerException);
    }
    const std::string log = shell.LogText();
    EXPECT_EQ(Count(log, "CatchHandler"), 1u) << log;
    EXPECT_NE(log.find("DirectSoundCaptureCreate8"), std::string::npos) << log;
}

// The source keeps writing from its own thread while the owner stops, restarts and deletes
// the capture; the sanitizer builds watch this one.
TEST_F(SoundCaptureTest, StopAndDeleteWhileTheThreadDelivers)
{
    for (int round = 0; round < 8; ++round) {
        // Kept outside the capture because the feeder still reads it after the capture has been
        // deleted.
        std::atomic<std::uint64_t> delivered{0};
        auto* capture = new RecordingCapture(&delivered);
        std::atomic<bool> done{false};
        // The source goes on counting from round to round, so each round remembers where its own
        // bytes begin.
        const std::uint64_t start = source_.Recorded();
        std::thread feeder([&] {
            while (!done.load()) {
                // Stay less than a buffer ahead of the deliveries, so that nothing is overwritten.
                if (source_.Recorded() - start - delivered.load() < 2 * kSegment)
                    source_.Produce(4099);
                else
                    std::this_thread::yield();
            }
        });
        capture->Start();
        ASSERT_TRUE(capture->WaitForCalls(2));
        capture->Stop();
        // Once Stop has returned, a delivery from any thread is a fault, although the feeder is
        // still running.
        capture->Forbid(true);
        const std::size_t calls = capture->Calls();
        std::this_thread::yield();
        capture->ProcessCapture();
        EXPECT_EQ(capture->Calls(), calls);
        capture->Forbid(false);
        EXPECT_FALSE(capture->SawForbiddenCall());

        capture->Start();
        // The earlier count includes the tail from Stop, so this waits for two deliveries made
        // since the restart.
        ASSERT_TRUE(capture->WaitForCalls(calls + 2));
        capture->Stop();
        const std::vector<std::uint8_t> bytes = capture->Bytes();
        // Stop hands over all that was captured, and the source records nothing while stopped, so
        // both totals must agree.
        EXPECT_EQ(bytes.size(), source_.Recorded() - start);
        std::vector<std::uint8_t> expected(bytes.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i] = VirtualCaptureDevice::PatternByte(start + i);
        EXPECT_TRUE(bytes == expected) << "round " << round;

        // Deleted while capturing, with the source writing.
        capture->Start();
        // Makes sure the thread is delivering again before the object is deleted under it.
        capture->WaitForCalls(capture->Calls() + 1);
        delete capture;
        done.store(true);
        // The feeder uses this round's local variables, so it must be joined before they go out of
        // scope.
        feeder.join();
    }
    EXPECT_FALSE(source_.HasBuffer());
    EXPECT_EQ(shell_.LogText(), "");
}

} // namespace
