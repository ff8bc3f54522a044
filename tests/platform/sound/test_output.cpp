// SDL's output (the dummy driver in headless runs): its device is closed on a thread of its own,
// so these check that nothing of a released device is rendered again and that the next device,
// or a recording device, opens at once after it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sound/capture.h"
#include "platform/sound/dsound.h"

using namespace platform::sound;

namespace {

WAVEFORMATEX OutputStereo16() { return {WAVE_FORMAT_PCM, 2, 44100, 4 * 44100, 4, 16, 0}; }

IDirectSoundBuffer* PlayingBuffer(IDirectSound8* device)
{
    WAVEFORMATEX format = OutputStereo16();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = 4 * 4410;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* buffer = nullptr;
    if (device->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK)
        return nullptr;
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    return buffer;
}

DWORD PlayPosition(IDirectSoundBuffer* buffer)
{
    DWORD play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);
    return play;
}

TEST(SdlOutput, ADeviceReleasedWhilePlayingIsMadeAgainAtOnceAndSoIsARecordingDevice)
{
    for (int i = 0; i < 8; ++i) {
        IDirectSound8* device = nullptr;
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK) << i;
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        IDirectSoundBuffer* buffer = PlayingBuffer(device);
        ASSERT_NE(buffer, nullptr);
        buffer->Release();
        device->Release();
    }
    IDirectSoundCapture8* capture = nullptr;
    ASSERT_EQ(DirectSoundCaptureCreate8(nullptr, &capture, nullptr), DS_OK);
    WAVEFORMATEX format = OutputStereo16();
    DSCBUFFERDESC desc{sizeof(DSCBUFFERDESC), 0, 4 * 65536, 0, &format, 0, nullptr};
    IDirectSoundCaptureBuffer* recording = nullptr;
    ASSERT_EQ(capture->CreateCaptureBuffer(&desc, &recording, nullptr), DS_OK);
    EXPECT_EQ(recording->Start(DSCBSTART_LOOPING), DS_OK);
    EXPECT_EQ(recording->Stop(), DS_OK);
    recording->Release();
    capture->Release();
}

// The buffer keeps the mixer; the device's output, gone with the device, no longer plays it.
TEST(SdlOutput, ABufferOutlivingItsDeviceIsPlayedNoMore)
{
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    IDirectSoundBuffer* buffer = PlayingBuffer(device);
    ASSERT_NE(buffer, nullptr);
    const DWORD start = PlayPosition(buffer);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (PlayPosition(buffer) == start && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(PlayPosition(buffer), start) << "the output never played the buffer";
    device->Release();
    const DWORD after = PlayPosition(buffer);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(PlayPosition(buffer), after);
    buffer->Release();
}

} // namespace
