#include <gtest/gtest.h>

#include <vector>

#include "platform/sound/dsound.h"
#include "platform/sound/virtual_device.h"
#include "platform/win32/sync.h"

using namespace platform::sound;

namespace {

// A 44100 Hz mono 16-bit buffer of 4 x 1000 frames with a position at each quarter.
class NotifyTest : public ::testing::Test {
protected:
    static constexpr DWORD kQuarter = 2000; // bytes

    void SetUp() override
    {
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
        DSBUFFERDESC d{};
        d.dwSize = sizeof d;
        d.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME;
        d.dwBufferBytes = 4 * kQuarter;
        d.lpwfxFormat = &f;
        ASSERT_EQ(device_->CreateSoundBuffer(&d, &buffer_, nullptr), DS_OK);
        void* n = nullptr;
        ASSERT_EQ(buffer_->QueryInterface(IID_IDirectSoundNotify8, &n), DS_OK);
        notify_ = static_cast<IDirectSoundNotify8*>(n);
        std::vector<DSBPOSITIONNOTIFY> positions;
        for (DWORD i = 0; i < 4; ++i) {
            events_.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
            positions.push_back({i * kQuarter, events_.back()});
        }
        ASSERT_EQ(notify_->SetNotificationPositions(4, positions.data()), DS_OK);
    }
    void TearDown() override
    {
        notify_->Release();
        buffer_->Release();
        device_->Release();
        // The buffer kept its own references: closing ours after it went is fine too.
        for (HANDLE e : events_)
            CloseHandle(e);
    }
    // Which events are signalled (each taken).
    std::vector<int> Fired()
    {
        std::vector<int> fired;
        for (int i = 0; i < 4; ++i)
            if (WaitForSingleObject(events_[i], 0) == 0)
                fired.push_back(i);
        return fired;
    }

    VirtualSoundDevice virtual_;
    IDirectSound8* device_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
    IDirectSoundNotify8* notify_ = nullptr;
    std::vector<HANDLE> events_;
};

TEST_F(NotifyTest, EachStepSignalsThePositionsItPassed)
{
    virtual_.Advance(500);
    EXPECT_EQ(Fired(), std::vector<int>{}); // not playing
    ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    virtual_.Advance(1); // offset 0 fires on the first step after Play
    EXPECT_EQ(Fired(), std::vector<int>{0});
    virtual_.Advance(999); // up to frame 1000: [1, 1000) holds no position
    EXPECT_EQ(Fired(), std::vector<int>{});
    virtual_.Advance(1500); // [1000, 2500) passes quarters 1 and 2
    EXPECT_EQ(Fired(), (std::vector<int>{1, 2}));
    virtual_.Advance(1000); // [2500, 3500): 3 and, wrapping, 0
    EXPECT_EQ(Fired(), (std::vector<int>{3}));
    virtual_.Advance(600); // [3500, 100): wraps past 0
    EXPECT_EQ(Fired(), (std::vector<int>{0}));
    virtual_.Advance(8000); // more than the whole buffer: every position
    EXPECT_EQ(Fired(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(NotifyTest, PositionsAreRefusedWhilePlayingAndWhenOutOfRange)
{
    DSBPOSITIONNOTIFY past{4 * kQuarter, events_[0]};
    EXPECT_EQ(notify_->SetNotificationPositions(1, &past), DSERR_INVALIDPARAM);
    DSBPOSITIONNOTIFY none{0, nullptr};
    EXPECT_EQ(notify_->SetNotificationPositions(1, &none), DSERR_INVALIDPARAM);
    buffer_->Play(0, 0, DSBPLAY_LOOPING);
    DSBPOSITIONNOTIFY ok{0, events_[0]};
    EXPECT_EQ(notify_->SetNotificationPositions(1, &ok), DSERR_INVALIDCALL);
    // A buffer without the capability has no notify interface.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwBufferBytes = 100;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* plain = nullptr;
    ASSERT_EQ(device_->CreateSoundBuffer(&d, &plain, nullptr), DS_OK);
    void* n = nullptr;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSoundNotify8, &n), DSERR_NOINTERFACE);
    plain->Release();
}

} // namespace
