// One 33 ms frame of output (1470 frames at 44100 Hz stereo) with 32 static sounds playing:
// half 22050 Hz mono 8-bit (resampled), half 44100 Hz stereo 16-bit, at various volumes and
// pans. The baseline sums 32 ready float streams of the same length into 16 bits, the least a
// mixer must do; compare the two CPU times (goal: the mix under 0.3 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound/dsound.h"
#include "platform/sound/virtual_device.h"

namespace {

constexpr DWORD kFrameOutput = 1470;
constexpr int kSounds = 32;

IDirectSoundBuffer* MakeSound(IDirectSound8* device, int i)
{
    const bool small = i % 2 == 0;
    const WORD channels = small ? 1 : 2;
    const WORD bits = small ? 8 : 16;
    const DWORD rate = small ? 22050 : 44100;
    const WORD align = static_cast<WORD>(channels * bits / 8);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
    d.dwBufferBytes = rate * align; // one second
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    device->CreateSoundBuffer(&d, &b, nullptr);
    void* p = nullptr;
    DWORD n = 0;
    b->Lock(0, d.dwBufferBytes, &p, &n, nullptr, nullptr, 0);
    auto* bytes = static_cast<std::uint8_t*>(p);
    for (DWORD k = 0; k < n; ++k)
        bytes[k] = static_cast<std::uint8_t>((k * (7 + i)) ^ (k >> 3));
    b->Unlock(p, n, nullptr, 0);
    b->SetVolume(-(i % 8) * 300);
    b->SetPan((i % 9 - 4) * 1200);
    b->Play(0, 0, DSBPLAY_LOOPING);
    return b;
}

void MixThirtyTwoSounds(benchmark::State& state)
{
    platform::sound::VirtualSoundDevice output;
    IDirectSound8* device = nullptr;
    DirectSoundCreate8(nullptr, &device, nullptr);
    device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    std::vector<IDirectSoundBuffer*> sounds;
    for (int i = 0; i < kSounds; ++i)
        sounds.push_back(MakeSound(device, i));
    for (auto _ : state) {
        output.Advance(kFrameOutput);
        benchmark::DoNotOptimize(output.Output().data());
        output.ClearOutput();
    }
    for (IDirectSoundBuffer* b : sounds)
        b->Release();
    device->Release();
}
BENCHMARK(MixThirtyTwoSounds)->Unit(benchmark::kMicrosecond);

void BaselineSumOfReadyStreams(benchmark::State& state)
{
    std::vector<std::vector<float>> streams(kSounds, std::vector<float>(2 * kFrameOutput));
    for (int i = 0; i < kSounds; ++i)
        for (DWORD k = 0; k < 2 * kFrameOutput; ++k)
            streams[i][k] = static_cast<float>(static_cast<int>((k * (7 + i)) & 0xFFFF) - 32768) * 0.5f;
    std::vector<float> sum(2 * kFrameOutput);
    std::vector<std::int16_t> out(2 * kFrameOutput);
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const auto& s : streams)
            for (DWORD k = 0; k < 2 * kFrameOutput; ++k)
                sum[k] += s[k];
        for (DWORD k = 0; k < 2 * kFrameOutput; ++k)
            out[k] = static_cast<std::int16_t>(std::lrint(std::clamp(sum[k], -32768.0f, 32767.0f)));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BaselineSumOfReadyStreams)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
