#pragma once
// Streaming tests: 44100 Hz stereo 16-bit samples that the mixer passes through unchanged, so
// the output can be compared frame for frame; the play cursor moves one segment per step and
// each step waits until the stream's thread has handled the notification it raised.
#include <chrono>
#include <thread>

#include "framework/sound/stream_sound.h"
#include "tests/framework/sound/sound_fixture.h"

namespace soundtest {

constexpr std::uint32_t kSegmentFrames = bren::CStreamSound8::kSegmentSize / 4;

// Frame k of a marked run: left and right distinct, never silent, different per tag.
inline std::int16_t Mark(int tag, std::size_t k) { return static_cast<std::int16_t>(1 + tag * 7919 + (k * 13) % 9973); }

inline std::vector<std::int16_t> MarkedFrames(int tag, std::size_t frames)
{
    std::vector<std::int16_t> v;
    for (std::size_t k = 0; k < frames; ++k) {
        v.push_back(Mark(tag, k));
        v.push_back(static_cast<std::int16_t>(-Mark(tag, k)));
    }
    return v;
}

inline Bytes SampleBytes(const std::vector<std::int16_t>& samples)
{
    Bytes b;
    for (std::int16_t s : samples)
        Add16(b, static_cast<std::uint16_t>(s));
    return b;
}

// A 44100 Hz stereo 16-bit WAVE of the samples, with optional chunks after the data.
inline Bytes StereoWave(const std::vector<std::int16_t>& samples,
                        const std::vector<std::pair<const char*, Bytes>>& after = {})
{
    std::vector<std::pair<const char*, Bytes>> chunks{{"fmt ", FmtBody(2, 44100, 16)}, {"data", SampleBytes(samples)}};
    chunks.insert(chunks.end(), after.begin(), after.end());
    return Riff(chunks);
}

class StreamTest : public SoundTest {
protected:
    std::unique_ptr<bren::CStreamSound8> Open(const std::string& name, bool withIntro = true, bool loop = false)
    {
        bren::CSoundFileInfo info(name, withIntro);
        auto sound = std::make_unique<bren::CStreamSound8>(info);
        sound->SetLoop(loop);
        return sound;
    }
    // One segment of output; waits for the thread when the step raised a notification.
    void Step(bren::CStreamSound8& sound)
    {
        const std::uint32_t before = sound.GetNotifyCount();
        const bool playing = sound.IsPlaying();
        virtual_.Advance(kSegmentFrames);
        if (playing)
            WaitHandled(sound, before + 1);
    }
    // Steps while the stream plays, at most `limit` times; the steps taken.
    int PlayToEnd(bren::CStreamSound8& sound, int limit)
    {
        int steps = 0;
        while (sound.IsPlaying() && steps < limit) {
            Step(sound);
            ++steps;
        }
        return steps;
    }
    static void WaitHandled(bren::CStreamSound8& sound, std::uint32_t count)
    {
        // A guard against a lost notification, not a timing: the handling takes microseconds.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sound.GetNotifyCount() < count) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "notification not handled";
            std::this_thread::yield();
        }
    }
    // Output samples [from, from + count) frames.
    std::vector<std::int16_t> Out(std::size_t fromFrame, std::size_t frames) const
    {
        const auto& o = virtual_.Output();
        return std::vector<std::int16_t>(o.begin() + 2 * fromFrame, o.begin() + 2 * (fromFrame + frames));
    }
};

} // namespace soundtest
