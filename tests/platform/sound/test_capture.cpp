/*
 * Checks the DirectSound capture interfaces to the byte, mostly against a virtual device that
 * captures only when a test calls Produce, so nothing depends on real time. The fixture builds a
 * chain in which each step needs the one before: capture device, buffer, notification interface,
 * then the four positions, set while the buffer is still stopped. A test then starts the buffer,
 * produces bytes and compares positions, events and locked memory with what that amount must give.
 * The last two tests create no virtual device and go through SDL instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/capture.h"
#include "platform/sound/virtual_capture.h"
#include "platform/win32/sync.h"
#include "tests/support/test_support.h"

using namespace platform::sound;

namespace {

// Four segments of 65536 bytes make 262144, about 1.5 seconds at the 176400 bytes per second of
// Stereo16.
constexpr DWORD kSize = 4 * 65536;

// A block is 2 channels of 2 bytes, so the block align is 4 and the byte rate 4 * 44100.
WAVEFORMATEX Stereo16() { return {WAVE_FORMAT_PCM, 2, 44100, 4 * 44100, 4, 16, 0}; }

// Owns one COM reference and releases it at the end of the scope, also when an ASSERT leaves the
// test early. The pointer is public so that creation calls can fill it through &p.
template <class T>
struct Released {
    T* p = nullptr;
    ~Released()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
};

// An event that closes itself.
struct Event {
    // An auto-reset event that starts unsignalled: a successful wait clears it.
    HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~Event() { CloseHandle(h); }
    // A timeout of 0 only polls. Because the wait also resets the event, a signal is reported
    // once, and several signals between two polls count as one.
    bool Fired() const { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }
};

// A buffer of 4 x 65536 bytes on the virtual device, an event at each segment's last byte.
class CaptureBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectSoundCaptureCreate8(nullptr, &device_.p, nullptr), DS_OK);
        WAVEFORMATEX format = Stereo16();
        DSCBUFFERDESC desc{sizeof(DSCBUFFERDESC), 0, kSize, 0, &format, 0, nullptr};
        ASSERT_EQ(device_->CreateCaptureBuffer(&desc, &buffer_.p, nullptr), DS_OK);
        // QueryInterface hands the interface out as a void pointer together with a reference,
        // which notify_ takes over.
        void* notify = nullptr;
        ASSERT_EQ(buffer_->QueryInterface(IID_IDirectSoundNotify8, &notify), DS_OK);
        notify_.p = static_cast<IDirectSoundNotify8*>(notify);
        DSBPOSITIONNOTIFY positions[4];
        // The offsets are 65535, 131071, 196607 and 262143.
        for (DWORD i = 0; i < 4; ++i)
            positions[i] = {(i + 1) * 65536 - 1, events_[i].h};
        ASSERT_EQ(notify_->SetNotificationPositions(4, positions), DS_OK);
    }

    // Which segment events fired since the last call, as a string of 0 and 1.
    std::string Fired()
    {
        std::string s;
        for (Event& e : events_)
            s += e.Fired() ? '1' : '0';
        return s;
    }

    // Declared first, so it exists before SetUp creates the capture device and is destroyed after
    // the interfaces below it.
    VirtualCaptureDevice virtual_;
    Released<IDirectSoundCapture8> device_;
    Released<IDirectSoundCaptureBuffer> buffer_;
    Released<IDirectSoundNotify8> notify_;
    Event events_[4];
};

TEST_F(CaptureBufferTest, NotificationFiresOnceItsByteIsCaptured)
{
    ASSERT_EQ(buffer_->Start(DSCBSTART_LOOPING), DS_OK);
    struct Step {
        DWORD bytes;
        const char* fired;
        DWORD position;
    };
    // The first two steps stop one byte short of the first offset and then reach it. The fourth
    // wraps: 196608 + 70000 - 262144 = 4464. A full turn fires all four and ends where it began.
    // The last step passes offset 65535 twice, yet its event shows a single 1.
    const Step steps[] = {
        {65535, "0000", 65535}, {1, "1000", 65536},     {131072, "0110", 196608},         {70000, "0001", 4464},
        {0, "0000", 4464},      {kSize, "1111", 4464}, {kSize + 61072, "1111", 65536},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(virtual_.Produce(s.bytes), s.bytes);
        EXPECT_EQ(Fired(), s.fired) << "after " << s.bytes;
        DWORD capture = 0, read = 0;
        ASSERT_EQ(buffer_->GetCurrentPosition(&capture, &read), DS_OK);
        EXPECT_EQ(read, s.position);
        EXPECT_EQ(capture, s.position);
    }
    // The offsets come back in ascending order, as they were set.
    EXPECT_EQ(virtual_.NotificationOffsets(), (std::vector<DWORD>{65535, 131071, 196607, 262143}));
}

TEST_F(CaptureBufferTest, CapturesOnlyWhileStartedAndContinuesWhereItStopped)
{
    // Starts at a value other than the expected 0, so the check proves that GetStatus wrote to it.
    DWORD status = 7;
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    // Bytes offered to a stopped buffer are not taken, and Produce returns how many were.
    EXPECT_EQ(virtual_.Produce(100), 0u);

    ASSERT_EQ(buffer_->Start(DSCBSTART_LOOPING), DS_OK);
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING);
    EXPECT_EQ(virtual_.Produce(1000), 1000u);
    ASSERT_EQ(buffer_->Stop(), DS_OK);
    EXPECT_EQ(virtual_.Produce(100), 0u);
    // Stopping keeps the position, and the 100 refused bytes did not move it.
    EXPECT_EQ(virtual_.ReadPosition(), 1000u);

    // Without looping the capture ends at the buffer's end.
    ASSERT_EQ(buffer_->Start(0), DS_OK);
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSCBSTATUS_CAPTURING);
    // The capture resumes at 1000, so only 261144 of the offered 262144 bytes fit before the end.
    // The buffer then stops by itself, as the status 0 shows.
    EXPECT_EQ(virtual_.Produce(kSize), kSize - 1000);
    ASSERT_EQ(buffer_->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    // 1000 + 261144: the total spans both starts.
    EXPECT_EQ(virtual_.Recorded(), kSize);
}

TEST_F(CaptureBufferTest, LockCopiesTheCapturedBytesSplitAtTheEnd)
{
    ASSERT_EQ(buffer_->Start(DSCBSTART_LOOPING), DS_OK);
    virtual_.Produce(kSize + 100); // stream bytes 100 .. kSize + 99 stay in the ring
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // The range begins 10 bytes before the end, so 10 bytes come in the first part and the other
    // 20 from the start of the buffer.
    ASSERT_EQ(buffer_->Lock(kSize - 10, 30, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    ASSERT_EQ(firstBytes, 10u);
    ASSERT_EQ(secondBytes, 20u);
    for (DWORD i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<std::uint8_t*>(first)[i], VirtualCaptureDevice::PatternByte(kSize - 10 + i));
    // Offsets 0 to 19 were overwritten on the second turn, so they hold stream bytes from kSize
    // on, not the first ones.
    for (DWORD i = 0; i < 20; ++i)
        EXPECT_EQ(static_cast<std::uint8_t*>(second)[i], VirtualCaptureDevice::PatternByte(kSize + i));
    EXPECT_TRUE(virtual_.IsLocked());

    void* other = nullptr;
    DWORD otherBytes = 0;
    // Only one range can be locked at a time.
    EXPECT_EQ(buffer_->Lock(0, 10, &other, &otherBytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);
    // Unlock takes only the pointer that Lock gave out. The refused call leaves the lock in place,
    // so the correct one after it still succeeds.
    EXPECT_EQ(buffer_->Unlock(&otherBytes, 10, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    EXPECT_FALSE(virtual_.IsLocked());
    // Valid offsets end at kSize - 1, and a length of 0 is refused as well.
    EXPECT_EQ(buffer_->Lock(kSize, 10, &other, &otherBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->Lock(0, 0, &other, &otherBytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(CaptureBufferTest, NotificationsAreSetOnlyWhileStoppedAndKeepTheirOwnEvents)
{
    HANDLE own = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // One past the last valid offset.
    DSBPOSITIONNOTIFY bad[] = {{kSize, own}};
    EXPECT_EQ(notify_->SetNotificationPositions(1, bad), DSERR_INVALIDPARAM);
    DSBPOSITIONNOTIFY notAnEvent[] = {{0, nullptr}};
    EXPECT_EQ(notify_->SetNotificationPositions(1, notAnEvent), DSERR_INVALIDPARAM);
    DSBPOSITIONNOTIFY one[] = {{9, own}};
    ASSERT_EQ(buffer_->Start(DSCBSTART_LOOPING), DS_OK);
    // Refused because of the buffer's state, hence another code than for the bad arguments above.
    // The same array is accepted once the buffer is stopped.
    EXPECT_EQ(notify_->SetNotificationPositions(1, one), DSERR_INVALIDCALL);
    ASSERT_EQ(buffer_->Stop(), DS_OK);
    ASSERT_EQ(notify_->SetNotificationPositions(1, one), DS_OK);
    // The caller's handle may go: the buffer signals its own.
    HANDLE watch = DuplicateKernelHandle(own);
    CloseHandle(own);
    ASSERT_EQ(buffer_->Start(DSCBSTART_LOOPING), DS_OK);
    // Nothing was captured before, so these are bytes 0 to 9 and the last one reaches the offset 9
    // set above.
    virtual_.Produce(10);
    EXPECT_EQ(WaitForSingleObject(watch, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Fired(), "0000"); // the earlier set was replaced
    CloseHandle(watch);
}

TEST_F(CaptureBufferTest, ScriptedFailuresAnswerTheirCode)
{
    // The scripted code is used up by one call, so the second call succeeds. Both calls are
    // counted.
    virtual_.Fail("GetCurrentPosition", DSERR_GENERIC);
    DWORD capture = 0, read = 0;
    EXPECT_EQ(buffer_->GetCurrentPosition(&capture, &read), DSERR_GENERIC);
    EXPECT_EQ(buffer_->GetCurrentPosition(&capture, &read), DS_OK);
    EXPECT_EQ(virtual_.Count("GetCurrentPosition"), 2);
}

TEST(CaptureDevice, RefusesWhatItCannotRecord)
{
    VirtualCaptureDevice virtual_;
    Released<IDirectSoundCapture8> device;
    ASSERT_EQ(DirectSoundCaptureCreate8(nullptr, &device.p, nullptr), DS_OK);
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expected;
    };
    // Each refused case breaks one rule: a format tag other than PCM, a block align of 2 where 2
    // channels of 16 bits need 4, a rate of 96000, a size that is no multiple of the 4-byte block
    // (1001), and a size of 0.
    const Case cases[] = {
        {"stereo 16", Stereo16(), kSize, DS_OK},
        {"mono 8", {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0}, 1000, DS_OK},
        {"float", {3, 2, 44100, 8 * 44100, 8, 32, 0}, kSize, DSERR_BADFORMAT},
        {"block align", {WAVE_FORMAT_PCM, 2, 44100, 4 * 44100, 2, 16, 0}, kSize, DSERR_BADFORMAT},
        {"rate", {WAVE_FORMAT_PCM, 2, 96000, 4 * 96000, 4, 16, 0}, kSize, DSERR_BADFORMAT},
        {"partial block", Stereo16(), 1001, DSERR_INVALIDPARAM},
        {"empty", Stereo16(), 0, DSERR_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        // The description takes a pointer to a format that is not const, so the case's format is
        // copied.
        WAVEFORMATEX format = c.format;
        DSCBUFFERDESC desc{sizeof(DSCBUFFERDESC), 0, c.bytes, 0, &format, 0, nullptr};
        Released<IDirectSoundCaptureBuffer> buffer;
        EXPECT_EQ(device->CreateCaptureBuffer(&desc, &buffer.p, nullptr), c.expected) << c.name;
        // The out pointer is filled exactly when creation succeeds.
        EXPECT_EQ(buffer.p != nullptr, c.expected == DS_OK) << c.name;
    }
    // An identifier that matches no device is refused; the null used elsewhere asks for the
    // default one.
    GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    IDirectSoundCapture8* none = nullptr;
    EXPECT_EQ(DirectSoundCaptureCreate8(&other, &none, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(none, nullptr);
}

// Without the virtual device: SDL's recording device. Headless runs use SDL's dummy driver,
// which records silence.
TEST(CaptureDevice, OpensSdlsRecordingDevice)
{
    // No VirtualCaptureDevice is alive here, which is what sends the creation to SDL.
    Released<IDirectSoundCapture8> device;
    ASSERT_EQ(DirectSoundCaptureCreate8(nullptr, &device.p, nullptr), DS_OK);
    WAVEFORMATEX format = Stereo16();
    DSCBUFFERDESC desc{sizeof(DSCBUFFERDESC), 0, kSize, 0, &format, 0, nullptr};
    Released<IDirectSoundCaptureBuffer> buffer;
    ASSERT_EQ(device->CreateCaptureBuffer(&desc, &buffer.p, nullptr), DS_OK);
    EXPECT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSCBSTATUS_CAPTURING | DSCBSTATUS_LOOPING);
    EXPECT_EQ(buffer->Stop(), DS_OK);
}

// No recording device: creation fails instead of recording nothing.
TEST(CaptureDevice, WithoutARecordingDeviceCreationFails)
{
    // Must be set before the creation call: SDL picks its audio driver by this variable, and no
    // driver has that name.
    thvtest::ScopedEnv noDriver("SDL_AUDIODRIVER", "no-such-driver");
    IDirectSoundCapture8* device = nullptr;
    EXPECT_EQ(DirectSoundCaptureCreate8(nullptr, &device, nullptr), DSERR_NODRIVER);
    // Nothing was created, so there is nothing to release.
    EXPECT_EQ(device, nullptr);
}

} // namespace
