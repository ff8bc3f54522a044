/*
 * Exercises a software mixer through the DirectSound interfaces, on a virtual output that the
 * tests step by hand. Advance renders a given number of frames, which lets samples, play cursors
 * and status flags be compared exactly. MixerTest opens a device at priority level and offers
 * helpers that make buffers and fill them through Lock and Unlock. The gain functions and the
 * scripted failures of the virtual output are tested without that fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sound/dsound.h"
#include "platform/sound/mixer.h"
#include "platform/sound/virtual_device.h"

using namespace platform::sound;

namespace {

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits)
{
    // Bytes per frame, e.g. 2 * 16 / 8 = 4, which at 22050 Hz makes a byte rate of 88200. The
    // product is an int, and the braces below accept no narrowing, hence the cast.
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A device on the virtual output and buffers made on it.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override
    {
        // Null if creation failed or if a test has already released the device. The virtual output
        // is a member, so it is destroyed only after this release.
        if (device_)
            device_->Release();
    }
    IDirectSoundBuffer* Make(const WAVEFORMATEX& f, DWORD bytes, DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN)
    {
        WAVEFORMATEX copy = f;
        DSBUFFERDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &copy;
        IDirectSoundBuffer* b = nullptr;
        // EXPECT and not ASSERT: gtest's fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_EQ(device_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        return b;
    }
    static void Fill16(IDirectSoundBuffer* b, const std::vector<std::int16_t>& samples)
    {
        void* p = nullptr;
        DWORD n = 0;
        const DWORD bytes = DWORD(samples.size() * 2);
        // The samples must fit in the buffer from offset 0, as no second region is asked for. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(b->Lock(0, bytes, &p, &n, nullptr, nullptr, 0), DS_OK);
        std::memcpy(p, samples.data(), n);
        ASSERT_EQ(b->Unlock(p, n, nullptr, 0), DS_OK);
    }

    VirtualSoundDevice virtual_;
    IDirectSound8* device_ = nullptr;
};

TEST(MixerGain, VolumeAndPanLaw)
{
    // Volumes are hundredths of a decibel: -2000 is -20 dB, a factor of 0.1. The bottom value must
    // be exactly zero, where the formula alone would give 0.00001.
    EXPECT_EQ(VolumeGain(-10000), 0.0f);
    EXPECT_FLOAT_EQ(VolumeGain(0), 1.0f);
    EXPECT_NEAR(VolumeGain(-2000), 0.1f, 1e-6f);
    float l, r;
    PanGains(0, 2000, &l, &r);
    EXPECT_NEAR(l, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(r, 1.0f);
    // Volume and pan add up: -602 halves both sides, and a full left pan must then silence the
    // right. Mere attenuation by -10602 would leave about 5e-6, outside the tolerance.
    PanGains(-602, -10000, &l, &r);
    EXPECT_NEAR(l, 0.5f, 1e-3f);
    EXPECT_NEAR(r, 0.0f, 1e-6f);
}

TEST_F(MixerTest, SumsClampsAndLoops)
{
    // Eight bytes of 16-bit mono are four frames, so six frames run past the end of both buffers.
    IDirectSoundBuffer* a = Make(Pcm(1, 44100, 16), 8);
    IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), 8);
    Fill16(a, {30000, 30000, -30000, 100});
    Fill16(b, {30000, -1000, -30000, 100});
    a->Play(0, 0, DSBPLAY_LOOPING);
    b->Play(0, 0, 0);
    DWORD status = 0;
    a->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    virtual_.Advance(6);
    // Frame 0 sums to 60000 and clamps to 32767, frame 2 to -60000 and clamps to -32768. From
    // frame 4 on only the looping buffer sounds, starting over at its first sample.
    const std::vector<std::int16_t> left{32767, 29000, -32768, 200, 30000, 30000};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(virtual_.Output()[2 * i], left[i]) << i;
        EXPECT_EQ(virtual_.Output()[2 * i + 1], left[i]) << i;
    }
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u); // ended, cursor back at the start
    DWORD play = 9;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    a->GetCurrentPosition(&play, nullptr);
    // Six frames in a loop of four leave the cursor at frame 2, which is byte 4.
    EXPECT_EQ(play, 4u);
    a->Release();
    b->Release();
}

TEST_F(MixerTest, LockWrapsIntoTwoStagingRegions)
{
    IDirectSoundBuffer* b = Make(Pcm(1, 44100, 8), 10);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // From offset 7 of 10 bytes, three bytes reach the end and the other three continue at offset
    // 0.
    ASSERT_EQ(b->Lock(7, 6, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 3u);
    EXPECT_EQ(n2, 3u);
    void* other = nullptr;
    DWORD otherBytes = 0;
    EXPECT_EQ(b->Lock(0, 1, &other, &otherBytes, nullptr, nullptr, 0), DSERR_INVALIDCALL); // one at a time
    std::memset(p1, 1, n1);
    std::memset(p2, 2, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, 2), DS_OK); // only two bytes of the second region written
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    // Byte 2 was set in the staging region but not reported to Unlock, so it keeps 0x80, the
    // silence of 8-bit samples that a new buffer holds.
    const std::uint8_t want[10] = {2, 2, 0x80, 0x80, 0x80, 0x80, 0x80, 1, 1, 1};
    ASSERT_EQ(n1, 10u);
    EXPECT_EQ(std::memcmp(p1, want, 10), 0);
    // A refused Unlock leaves the lock in place, which is why the next Unlock with the right
    // pointer still succeeds.
    EXPECT_EQ(b->Unlock(p2, 1, nullptr, 0), DSERR_INVALIDPARAM); // not the region handed out
    EXPECT_EQ(b->Unlock(p1, 0, nullptr, 0), DS_OK);
    EXPECT_EQ(b->Lock(10, 1, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(MixerTest, RefusesWhatTheBufferCannotDo)
{
    IDirectSoundBuffer* plain = Make(Pcm(2, 22050, 16), 400, 0);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
    // The offset must be below the buffer size; 400 is one past the last byte.
    EXPECT_EQ(plain->SetCurrentPosition(400), DSERR_INVALIDPARAM);
    plain->Release();
    IDirectSoundBuffer* b = Make(Pcm(2, 22050, 16), 400);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);
    WAVEFORMATEX f{};
    DWORD written = 0;
    EXPECT_EQ(b->GetFormat(&f, sizeof f, &written), DS_OK);
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(f.nAvgBytesPerSec, 22050u * 4);
    void* iface = nullptr;
    EXPECT_EQ(b->QueryInterface(IID_IDirectSoundBuffer8, &iface), DS_OK);
    // QueryInterface added a reference, which has to be given back apart from the buffer's own.
    static_cast<IDirectSoundBuffer8*>(iface)->Release();
    b->Release();

    // 600 bytes are exactly 100 frames of 6 bytes, so only the 24-bit depth can be the reason for
    // the refusal.
    WAVEFORMATEX bad = Pcm(2, 22050, 24);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwBufferBytes = 600;
    d.lpwfxFormat = &bad;
    IDirectSoundBuffer* none = nullptr;
    EXPECT_EQ(device_->CreateSoundBuffer(&d, &none, nullptr), DSERR_BADFORMAT);
    // The refused format is still in place, so the different error shows that dwSize is checked
    // first.
    d.dwSize = 36;
    EXPECT_EQ(device_->CreateSoundBuffer(&d, &none, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(none, nullptr);
}

TEST_F(MixerTest, PrimaryBufferFormatNeedsThePriorityLevel)
{
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    WAVEFORMATEX f = Pcm(2, 44100, 16);
    EXPECT_EQ(primary->SetFormat(&f), DS_OK);
    WAVEFORMATEX got{};
    EXPECT_EQ(primary->GetFormat(&got, sizeof got, nullptr), DS_OK);
    EXPECT_EQ(got.nSamplesPerSec, 44100u);
    // The level is looked up at each SetFormat call: the primary buffer made under priority loses
    // the right as soon as the device drops to normal.
    device_->SetCooperativeLevel(nullptr, DSSCL_NORMAL);
    EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
    primary->Release();
}

// A buffer released or played while another thread renders, and the device ended while its
// buffers live on: run under the address and thread sanitizers.
TEST_F(MixerTest, BuffersComeAndGoWhileTheMixerRuns)
{
    std::atomic<bool> stop{false};
    std::thread output([&] {
        VirtualSoundDevice* v = &virtual_;
        // The flag is tested only at the top, so every Advance is followed by ClearOutput and no
        // samples are left over when the thread ends.
        while (!stop.load()) {
            v->Advance(64);
            v->ClearOutput();
        }
    });
    std::vector<IDirectSoundBuffer*> live;
    for (int round = 0; round < 300; ++round) {
        IDirectSoundBuffer* b = Make(Pcm(round % 2 ? 2 : 1, round % 3 ? 22050 : 44100, round % 2 ? 16 : 8), 512);
        b->SetVolume(-(round % 5) * 500);
        b->SetPan((round % 7 - 3) * 1000);
        b->Play(0, 0, round % 2 ? DSBPLAY_LOOPING : 0);
        void* p = nullptr;
        DWORD n = 0;
        if (b->Lock(0, 256, &p, &n, nullptr, nullptr, 0) == DS_OK) {
            std::memset(p, round, n);
            b->Unlock(p, n, nullptr, 0);
        }
        live.push_back(b);
        // Keeps sixteen buffers alive and releases the oldest, which may still be playing in the
        // other thread.
        if (live.size() > 16) {
            live.front()->Release();
            live.erase(live.begin());
        }
    }
    // The device goes first; its buffers stay usable objects and the output stops.
    device_->Release();
    // Keeps TearDown from releasing the device a second time.
    device_ = nullptr;
    stop.store(true);
    output.join();
    EXPECT_FALSE(virtual_.HasDevice());
    for (IDirectSoundBuffer* b : live) {
        EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
        EXPECT_EQ(b->Stop(), DS_OK);
        b->Release();
    }
    virtual_.Advance(10);
    // Ten stereo frames are 20 samples, all silent although looping buffers were alive when the
    // device went.
    EXPECT_EQ(virtual_.Output(), std::vector<std::int16_t>(20, 0));
}

TEST(VirtualDevice, ScriptedFailuresAndCounts)
{
    VirtualSoundDevice v;
    // The last argument is the number of calls let through first: the first succeeds, the second
    // fails, and the third works again.
    v.Fail("DirectSoundCreate8", DSERR_NODRIVER, 1);
    IDirectSound8* d = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &d, nullptr), DS_OK);
    d->Release();
    EXPECT_EQ(DirectSoundCreate8(nullptr, &d, nullptr), DSERR_NODRIVER);
    // The pointer still held the released device from the first call, so null here was written by
    // the failing call.
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(v.Count("DirectSoundCreate8"), 2);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &d, nullptr), DS_OK);
    EXPECT_EQ(d->TakeOutputNotice(), "");
    d->Release();
}

} // namespace
