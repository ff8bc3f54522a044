// One 33 ms frame of output (1470 frames at 44100 Hz stereo) with 32 static sounds playing:
// half 22050 Hz mono 8-bit (resampled), half 44100 Hz stereo 16-bit, at various volumes and
// pans. The baseline sums 32 ready float streams of the same length into 16 bits, the least a
// mixer must do; compare the two CPU times (goal: the mix under 0.3 ms).
//
// A game frame of sound: CSoundManager::Step, two streamed pieces of the sample's music (Ogg
// Vorbis 44100 Hz stereo) refilling on their threads and 16 effects mixing, in process CPU time
// (goal: under 1 ms per 33 ms frame). One segment refill (65536 bytes: the stream decoder into
// the locked buffer segment) against decoding the same bytes with vorbisfile alone (goal: at
// most 1.5 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vorbis/vorbisfile.h>

#include "framework/sound/decoder.h"
#include "framework/sound/sound_manager.h"
#include "framework/sound/stream_sound.h"
#include "platform/sound/dsound.h"
#include "platform/sound/virtual_device.h"
#include "tests/support/memory_provider.h"
#include "tests/support/test_support.h"

namespace {

// Output frames per iteration: 1470 / 44100 is 1/30 s. Both mixing benchmarks advance the virtual
// device by this much, and the float baseline sums 2 * 1470 = 2940 interleaved samples, so the
// times cover equal lengths of sound.
constexpr DWORD kFrameOutput = 1470;
constexpr int kSounds = 32;

// Even indices give 22050 Hz mono 8-bit (align 1, 22050 bytes), odd ones 44100 Hz stereo 16-bit
// (align 4, 176400 bytes). The returned buffer is already playing and belongs to the caller, who
// must release it.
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
    // SetVolume and SetPan below need these control flags on the buffer.
    d.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
    d.dwBufferBytes = rate * align; // one second
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    device->CreateSoundBuffer(&d, &b, nullptr);
    void* p = nullptr;
    DWORD n = 0;
    b->Lock(0, d.dwBufferBytes, &p, &n, nullptr, nullptr, 0);
    auto* bytes = static_cast<std::uint8_t*>(p);
    // The pattern depends on i, so the sounds differ from each other yet are the same on every
    // run.
    for (DWORD k = 0; k < n; ++k)
        bytes[k] = static_cast<std::uint8_t>((k * (7 + i)) ^ (k >> 3));
    b->Unlock(p, n, nullptr, 0);
    // Hundredths of a decibel: sound 0 plays at 0 and sound 7 at -2100, which is -21 dB.
    b->SetVolume(-(i % 8) * 300);
    // Runs from -4800 (left, i = 0) through 0 (i = 4) to 4800 (right, i = 8), then repeats.
    b->SetPan((i % 9 - 4) * 1200);
    // Looping keeps all the sounds in the mix: a one-second buffer is used up after 30 iterations
    // of 1470 frames.
    b->Play(0, 0, DSBPLAY_LOOPING);
    return b;
}

void MixThirtyTwoSounds(benchmark::State& state)
{
    // Declared before the device is created, so it outlives the buffers and the device released at
    // the end.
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
        // Drops the mixed frame so that output does not carry over from one iteration to the next.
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
    // Samples lie between -16384 and 16383.5. They are made before the timed loop, because the
    // baseline counts only summing and conversion.
    for (int i = 0; i < kSounds; ++i)
        for (DWORD k = 0; k < 2 * kFrameOutput; ++k)
            streams[i][k] = static_cast<float>(static_cast<int>((k * (7 + i)) & 0xFFFF) - 32768) * 0.5f;
    std::vector<float> sum(2 * kFrameOutput);
    std::vector<std::int16_t> out(2 * kFrameOutput);
    for (auto _ : state) {
        // The loop below accumulates, so the sums of the previous iteration must be cleared first.
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const auto& s : streams)
            for (DWORD k = 0; k < 2 * kFrameOutput; ++k)
                sum[k] += s[k];
        // Clamping has to come before the narrowing cast. At k = 0 every stream holds -16384, so
        // 32 of them sum to -524288, far outside 16 bits, and the result becomes -32768.
        for (DWORD k = 0; k < 2 * kFrameOutput; ++k)
            out[k] = static_cast<std::int16_t>(std::lrint(std::clamp(sum[k], -32768.0f, 32767.0f)));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BaselineSumOfReadyStreams)->Unit(benchmark::kMicrosecond);

// Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be opened
// yields an empty vector.
std::vector<unsigned char> ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sound device started on the virtual output with the sample's title music under two names
// and 16 short effects.
struct SoundScene {
    // The virtual output is a member, so it exists before Initialize runs here. The destructor
    // body calls Terminate before members are destroyed, so it also outlives the sound device.
    SoundScene()
    {
        bren::CDSound8::GetInstance().Initialize(nullptr, DSBCAPS_GLOBALFOCUS);
        provider = new thvtest::MemoryProvider();
        const auto music = ReadBytes(thvtest::SampleMedia() / "bgm" / "title.ogg");
        provider->files["a.ogg"] = music;
        provider->files["b.ogg"] = music;
        bren::CDSound8::GetInstance().SetResourceProvider(bren::ProviderRef(provider));
    }
    ~SoundScene() { bren::CDSound8::GetInstance().Terminate(); }

    platform::sound::VirtualSoundDevice output;
    // Plain pointer kept for adding files later, as the frame benchmark does with its effects; the
    // reference is handed to the sound device in the constructor.
    thvtest::MemoryProvider* provider;
};

// Builds a RIFF wave in memory: 11025 16-bit samples of a sine at amplitude 8000. The phase step
// is 0.05 * (i + 1) radians, so a higher i gives a higher pitch.
std::vector<unsigned char> EffectWave(int i)
{
    const std::uint32_t frames = 11025;
    std::vector<unsigned char> b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
    const std::uint32_t bytes = frames * 2;
    for (int k = 0; k < 4; ++k)
        b.push_back(static_cast<unsigned char>(bytes >> (8 * k)));
    for (std::uint32_t k = 0; k < frames; ++k) {
        const auto v = static_cast<std::int16_t>(std::lrint(8000.0 * std::sin(k * 0.05 * (i + 1))));
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    // The RIFF size leaves out its own 8-byte header and is known only now: 44 header bytes plus
    // 22050 data bytes, less 8, gives 22086. It is written over the zeros at offset 4, low byte
    // first.
    const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
    for (int k = 0; k < 4; ++k)
        b[4 + k] = static_cast<unsigned char>(riff >> (8 * k));
    return b;
}

void FrameWithManagerTwoStreamsAndSixteenEffects(benchmark::State& state)
{
    // Declared first and so destroyed last: Terminate runs only after the manager and the effect
    // references are gone.
    SoundScene scene;
    std::vector<bren::locked_ref_object<bren::CSound8>> effects;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "se" + std::to_string(i) + ".wav";
        // The file must be in the provider before LoadSound asks for it by name.
        scene.provider->files[name] = EffectWave(i);
        effects.push_back(bren::CDSound8::GetInstance().LoadSound(name, false, 524288));
        effects.back()[0]->SetVolume(-(i % 4) * 500);
        effects.back()[0]->SetLoop(true); // starts it
    }
    bren::CSoundManager manager(-300, 0, 0, 30, 0);
    std::vector<bren::CStreamSound8*> streams;
    for (const char* name : {"a.ogg", "b.ogg"}) {
        // Resolves the handle to its player to reach the stream itself, whose notify count the
        // timed loop watches. These pointers own nothing; the manager stays alive for the whole
        // loop.
        auto* player = static_cast<bren::CSoundPlayer*>(bren::GetSoundHandleTarget(manager.PlayBgm(name)));
        streams.push_back(dynamic_cast<bren::CStreamSound8*>(player->GetSound().get()));
    }
    // Total over all iterations, since it is compared with a running notify count.
    std::uint64_t played = 0;
    for (auto _ : state) {
        manager.Step();
        scene.output.Advance(kFrameOutput);
        played += kFrameOutput;
        // The refills this frame raised are part of its cost: wait (asleep) until they are done.
        const std::uint32_t due = static_cast<std::uint32_t>(1 + (played - 1) / (bren::CStreamSound8::kSegmentSize / 4));
        // One notification is expected at the start and one more per segment passed. With
        // 65536-byte segments of 4-byte frames, a segment is 16384 frames: after 11 iterations
        // (16170) one is due, after 12 (17640) two.
        for (bren::CStreamSound8* s : streams)
            while (s->GetNotifyCount() < due)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        scene.output.ClearOutput();
    }
}
// Process CPU time includes the streams' threads, where the refills are decoded; the default would
// count the main thread alone. This is also why the wait sleeps instead of spinning.
BENCHMARK(FrameWithManagerTwoStreamsAndSixteenEffects)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// What a refill does: the segment locked, the stream decoder reading into it, unlocked.
void SegmentRefill(benchmark::State& state)
{
    SoundScene scene;
    bren::CSoundFileInfo info("a.ogg", false);
    bren::ToggDecoder decoder(info);
    // Four segments, filled in turn as a ring by the loop below.
    IDirectSoundBuffer8* buffer = bren::CDSound8::GetInstance().CreateSoundBuffer(
        decoder.GetFormat(), 4 * bren::CStreamSound8::kSegmentSize, bren::CStreamSound8::kBufferFlags);
    DWORD segment = 0;
    for (auto _ : state) {
        void* region = nullptr;
        DWORD bytes = 0;
        // The offset is a whole multiple of the segment size, so the region never wraps and no
        // second pointer is needed.
        buffer->Lock(segment * bren::CStreamSound8::kSegmentSize, bren::CStreamSound8::kSegmentSize, &region, &bytes,
                     nullptr, nullptr, 0);
        DWORD done = 0;
        // A read may deliver less than was asked, so reading goes on until the segment is full. At
        // the end of the music the decoder rewinds, and one segment can then hold the tail
        // followed by the beginning.
        while (done < bytes) {
            const std::int32_t got = decoder.ReadMain(static_cast<char*>(region) + done, bytes - done);
            if (got <= 0)
                decoder.SeekMain(0);
            else
                done += static_cast<DWORD>(got);
        }
        buffer->Unlock(region, bytes, nullptr, 0);
        segment = (segment + 1) % 4;
    }
    buffer->Release();
}
BENCHMARK(SegmentRefill)->Unit(benchmark::kMicrosecond);

// The baseline: vorbisfile alone decoding 65536 bytes into a plain buffer.
void BaselineVorbisfileDecode(benchmark::State& state)
{
    const auto bytes = ReadBytes(thvtest::SampleMedia() / "bgm" / "title.ogg");
    // Read position over bytes owned by the function; it must stay in place until ov_clear,
    // because vorbisfile keeps its address.
    struct Memory {
        const std::vector<unsigned char>* data;
        std::size_t at = 0;
    } memory{&bytes};
    ov_callbacks callbacks{};
    // Follows fread: the copy is cut to what remains, and the return value counts whole items, 0
    // at the end.
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto* m = static_cast<Memory*>(source);
        const std::size_t n = std::min(size * count, m->data->size() - m->at);
        std::memcpy(out, m->data->data() + m->at, n);
        m->at += n;
        return size ? n / size : 0;
    };
    // The position is clamped to the data. Together with tell_func this makes the stream seekable,
    // which ov_pcm_seek needs for the rewind.
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        auto* m = static_cast<Memory*>(source);
        const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? std::int64_t(m->at) : std::int64_t(m->data->size());
        m->at = static_cast<std::size_t>(std::clamp<std::int64_t>(base + offset, 0, std::int64_t(m->data->size())));
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long { return static_cast<long>(static_cast<Memory*>(source)->at); };
    OggVorbis_File vf;
    ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
    std::vector<char> out(bren::CStreamSound8::kSegmentSize);
    for (auto _ : state) {
        std::size_t done = 0;
        while (done < out.size()) {
            int bitstream = 0;
            // Requests signed 16-bit little-endian samples. One call usually returns only part of
            // the request, hence the loop.
            const long got = ov_read(&vf, out.data() + done, static_cast<int>(out.size() - done), 0, 2, 1, &bitstream);
            if (got <= 0)
                ov_pcm_seek(&vf, 0);
            else
                done += static_cast<std::size_t>(got);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The callbacks hold no close function, so this frees only the decoder's state; the bytes go
    // with their vector.
    ov_clear(&vf);
}
BENCHMARK(BaselineVorbisfileDecode)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
