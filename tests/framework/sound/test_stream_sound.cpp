/*
 * Checks sounds that are streamed through a looping buffer, one segment at a time, from a main
 * file and an optional intro whose name starts with an underscore. A test opens a stream, plays it
 * and calls Step, which puts one segment of kSegmentFrames on the virtual output, where refills
 * show up as samples. The marked frames let a gap, a repeat or a wrong starting point appear as a
 * difference from the expected data. Later tests cover failures during construction and decoding,
 * and the last one lets a second thread drive the output while streams are stopped and destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/core/exception.h"
#include "framework/sound/stream_sound.h"
#include "tests/framework/sound/stream_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

// The first argument is taken by value, so the caller's vector stays as it was while the copy
// grows.
std::vector<std::int16_t> Concat(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts are in frames, and each stereo frame holds two samples.
std::vector<std::int16_t> Silence(std::size_t frames) { return std::vector<std::int16_t>(2 * frames, 0); }

TEST_F(StreamTest, IntroPlaysOnceThenTheMainPartLoopsWithoutAGap)
{
    const auto intro = MarkedFrames(1, 20000);
    const auto main = MarkedFrames(2, 30000);
    Put("bgm", StereoWave(main));
    Put("_bgm", StereoWave(intro));
    auto sound = Open("bgm", true, true);
    ASSERT_FALSE(sound->IsReleased());
    // The length covers the intro and one pass of the main part: 20000 + 30000 frames, about 1134
    // ms.
    EXPECT_FLOAT_EQ(sound->GetLength(), 50000 * 1000.0f / 44100.0f);
    sound->Play();
    for (int i = 0; i < 8; ++i)
        Step(*sound);
    std::vector<std::int16_t> expected = intro;
    // Appends whole passes of the main part until eight segments are covered, then cuts the
    // surplus. The factor 2 turns frames into samples.
    while (expected.size() < 2u * 8 * kSegmentFrames)
        expected = Concat(expected, main);
    expected.resize(2u * 8 * kSegmentFrames);
    EXPECT_TRUE(Out(0, 8 * kSegmentFrames) == expected);
    EXPECT_TRUE(sound->IsPlaying());
}

// A new stream starts where a rewinding stop puts it: silence but for the first segment, the
// intro, then the main part, from their first samples.
TEST_F(StreamTest, ANewStreamPlaysAsAfterARewindingStop)
{
    thvtest::TempDir dir;
    const struct {
        const char* name;
        Bytes main, intro;
    } cases[] = {
        {"tune.ogg", OggTone(dir, 1.0, 44100, 2), OggTone(dir, 0.4, 44100, 2)},
        {"tune.wav", StereoWave(MarkedFrames(3, 40000)), StereoWave(MarkedFrames(4, 15000))},
    };
    for (const auto& c : cases) {
        Put(c.name, c.main);
        Put(std::string("_") + c.name, c.intro);
        auto sound = Open(c.name, true, true);
        ASSERT_FALSE(sound->IsReleased()) << c.name;
        // The output is not cleared between cases, so each one notes the frame at which its own
        // part begins.
        const std::size_t start = virtual_.Output().size() / 2;
        const std::size_t frames = 5 * kSegmentFrames;
        sound->Play();
        for (int i = 0; i < 5; ++i)
            Step(*sound);
        const auto first = Out(start, frames);
        sound->Stop(true);
        sound->Play();
        for (int i = 0; i < 5; ++i)
            Step(*sound);
        EXPECT_TRUE(first == Out(start + frames, frames)) << c.name;
        // Without this check two silent runs would count as equal and the test would prove
        // nothing.
        EXPECT_FALSE(first == Silence(frames)) << c.name;
    }
}

// A name for the test listing and the length of the data in frames.
struct EndCase {
    const char* name;
    std::size_t frames;
};

class StreamEndTest : public StreamTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StreamEndTest, NonLoopingDataIsHeardInFullThenStopsRewound)
{
    const auto data = MarkedFrames(3, GetParam().frames);
    Put("once.wav", StereoWave(data));
    auto sound = Open("once.wav", false, false);
    sound->Play();
    const int steps = PlayToEnd(*sound, 8);
    ASSERT_FALSE(sound->IsPlaying());
    // Steps put out whole segments, so what was heard is a multiple of kSegmentFrames. With one
    // and a half segments of data, two or three steps satisfy both bounds below.
    const std::size_t heard = steps * kSegmentFrames;
    EXPECT_GE(heard, GetParam().frames);
    EXPECT_LT(heard, GetParam().frames + 2 * kSegmentFrames); // at most the silent end segment more
    EXPECT_TRUE(Out(0, heard) == Concat(data, Silence(heard - GetParam().frames)));
    // Rewound: the next play starts over.
    virtual_.ClearOutput();
    sound->Play();
    Step(*sound);
    // One step plays one segment at most, and data shorter than that can only be compared up to
    // its own end.
    const std::size_t first = std::min<std::size_t>(GetParam().frames, kSegmentFrames);
    EXPECT_TRUE(Out(0, first) == std::vector<std::int16_t>(data.begin(), data.begin() + 2 * first));
}

INSTANTIATE_TEST_SUITE_P(Lengths, StreamEndTest,
                         ::testing::Values(EndCase{"TwoSegments", 2 * kSegmentFrames},
                                           EndCase{"OneAndAHalf", kSegmentFrames * 3 / 2},
                                           EndCase{"BelowOneSegment", 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamTest, TwoSegmentsStopWhenTheCursorReachesSegmentTwo)
{
    Put("two.wav", StereoWave(MarkedFrames(4, 2 * kSegmentFrames)));
    auto sound = Open("two.wav", false, false);
    sound->Play();
    // Two steps bring the cursor to the end of the data, and the stream must have stopped by then
    // without a further silent segment.
    Step(*sound);
    Step(*sound);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(sound->GetStatus(), 0u);
}

TEST_F(StreamTest, StopWithoutRewindResumesAndWithRewindStartsOverWithTheIntro)
{
    const auto intro = MarkedFrames(5, 10000);
    const auto main = MarkedFrames(6, 3 * kSegmentFrames);
    Put("m", StereoWave(main));
    Put("_m", StereoWave(intro));
    auto sound = Open("m", true, true);
    const auto whole = Concat(intro, main);
    sound->Play();
    Step(*sound);
    sound->Stop(false);
    virtual_.Advance(1000); // paused: silence, the cursor stays
    sound->Play();
    Step(*sound);
    EXPECT_TRUE(Out(0, kSegmentFrames) == std::vector<std::int16_t>(whole.begin(), whole.begin() + 2 * kSegmentFrames));
    EXPECT_TRUE(Out(kSegmentFrames, 1000) == Silence(1000));
    // The pause shifts the output by 1000 frames but not the data: the second segment of the
    // source follows the silence with nothing lost or repeated.
    EXPECT_TRUE(Out(kSegmentFrames + 1000, kSegmentFrames) ==
                std::vector<std::int16_t>(whole.begin() + 2 * kSegmentFrames, whole.begin() + 4 * kSegmentFrames));

    sound->Stop(true);
    virtual_.ClearOutput();
    sound->Play();
    Step(*sound);
    EXPECT_TRUE(Out(0, kSegmentFrames) == std::vector<std::int16_t>(whole.begin(), whole.begin() + 2 * kSegmentFrames));
}

TEST_F(StreamTest, SetLoopMidStreamTakesEffectWhenTheMainPartNextRunsOut)
{
    // A little over one segment long, so the end of the main part falls inside the second segment.
    const auto main = MarkedFrames(7, kSegmentFrames + 4000);
    Put("s.wav", StereoWave(main));
    {
        auto sound = Open("s.wav", false, false);
        sound->Play();
        sound->SetLoop(true); // before the first refill reaches the end
        for (int i = 0; i < 4; ++i)
            Step(*sound);
        EXPECT_TRUE(sound->IsPlaying());
        const auto twice = Concat(main, main);
        // Out counts frames while main.size() counts samples, two to a frame, so this range spans
        // exactly two passes.
        EXPECT_TRUE(Out(0, main.size()) == twice);
    }
    virtual_.ClearOutput();
    {
        auto sound = Open("s.wav", false, true);
        sound->Play();
        // The stream was opened looping; with that turned off it must play the main part once and
        // then end.
        sound->SetLoop(false);
        PlayToEnd(*sound, 8);
        EXPECT_FALSE(sound->IsPlaying());
        EXPECT_TRUE(Out(0, main.size() / 2) == main); // one pass, then the end
    }
}

TEST_F(StreamTest, ABufferThatCannotBeMadeLeavesAReleasedStream)
{
    Put("x.wav", StereoWave(MarkedFrames(8, 1000)));
    virtual_.Fail("CreateSoundBuffer", E_FAIL);
    auto sound = Open("x.wav");
    EXPECT_TRUE(sound->IsReleased());
    EXPECT_NE(Log().find("exception CatchHandler"), std::string::npos) << Log();
    EXPECT_NE(Log().find("CDSound8::CreateSoundBuffer"), std::string::npos) << Log();
    // Unlike a static sound without a buffer, a released stream does not ignore calls but throws.
    EXPECT_THROW(sound->Play(), Common::CNullPointerException);
    EXPECT_THROW(sound->GetLength(), Common::CNullPointerException);
}

TEST_F(StreamTest, ConstructionFailuresAreLogged)
{
    Put("x.wav", StereoWave(MarkedFrames(8, 1000)));
    // Each pair holds the device call to fail and the text that must then be in the log.
    const std::pair<const char*, const char*> cases[] = {
        {"QueryInterface", "IDirectSoundBuffer8::QueryInterface IID_IDirectSoundNotify8"},
        {"SetNotificationPositions", "SetNotificationPositions"},
    };
    for (const auto& [call, text] : cases) {
        // The buffer's own query comes first.
        virtual_.Fail(call, E_FAIL, std::string(call) == "QueryInterface" ? 1 : 0);
        auto sound = Open("x.wav");
        EXPECT_TRUE(sound->IsReleased()) << call;
        EXPECT_NE(Log().find(text), std::string::npos) << call;
    }
}

TEST_F(StreamTest, AnEmptyLoopingMainPartEndsTheStreamAfterTheIntro)
{
    const auto intro = MarkedFrames(9, 10000);
    // A valid wave file with no frames: rewinding it to loop can never yield a sample, so the
    // stream has to end itself and not try for ever.
    Put("e", StereoWave({}));
    Put("_e", StereoWave(intro));
    auto sound = Open("e", true, true);
    sound->Play();
    PlayToEnd(*sound, 6);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_TRUE(Out(0, 10000) == intro);
    const std::string log = Log();
    const auto at = log.find("CStreamSound8: stream ended (empty loop)");
    ASSERT_NE(at, std::string::npos) << log;
    // Each rewind meets the empty main part again: still one line.
    sound->Play();
    Step(*sound);
    // The search starts 30 characters on, which is past "stream ended" in the line already found,
    // so only a second report could match.
    EXPECT_EQ(Log().find("stream ended", at + 30), std::string::npos);
}

// A WAVE decoder that reports an error, from then on, once `good` bytes of its main part were read.
class FailingDecoder final : public TwavDecoder {
public:
    FailingDecoder(const CSoundFileInfo& info, std::uint32_t good) : TwavDecoder(info), good_(good) {}
    std::int32_t ReadMain(void* destination, std::uint32_t bytes) override
    {
        // The read count no longer changes from here on, so every later call reports the error
        // too.
        if (read_ >= good_)
            return -3;
        // Cuts the request so that reading stops exactly at the limit: the last good read may be
        // short, and the error comes with the call after it.
        const std::int32_t got = TwavDecoder::ReadMain(destination, std::min(bytes, good_ - read_));
        read_ += static_cast<std::uint32_t>(got);
        return got;
    }

private:
    std::uint32_t good_;
    std::uint32_t read_ = 0;
};

TEST_F(StreamTest, ADecoderErrorEndsTheStreamAfterWhatWasDecoded)
{
    const auto data = MarkedFrames(12, 3 * kSegmentFrames);
    Put("bad.wav", StereoWave(data));
    CSoundFileInfo info("bad.wav", false);
    // A frame of 16-bit stereo takes 4 bytes.
    const std::uint32_t good = kSegmentFrames * 4 + 4000 * 4; // bytes: one segment and 4000 frames
    CStreamSound8 sound(ref_object<TDecoder>(new FailingDecoder(info, good)));
    // With looping on, reaching the end of the data would not stop the stream, so the stop has to
    // come from the error.
    sound.SetLoop(true);
    sound.Play();
    const int steps = PlayToEnd(sound, 8);
    EXPECT_FALSE(sound.IsPlaying());
    // The first step plays a full segment, the second the 4000 good frames and then silence.
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(Out(0, kSegmentFrames + 4000) ==
                std::vector<std::int16_t>(data.begin(), data.begin() + 2 * (kSegmentFrames + 4000)));
    EXPECT_TRUE(Out(kSegmentFrames + 4000, 1000) == Silence(1000));
    EXPECT_NE(Log().find("CStreamSound8: stream ended (decoder error)"), std::string::npos) << Log();
}

// The notify thread refills while the owner stops, rewinds and destroys the stream: run under
// the thread and address sanitizers, this catches a refill that outlives its stream.
TEST_F(StreamTest, StopAndDestroyWhileTheThreadRefills)
{
    Put("r.wav", StereoWave(MarkedFrames(10, 3 * kSegmentFrames + 777)));
    Put("_r.wav", StereoWave(MarkedFrames(11, 5000)));
    std::atomic<bool> done{false};
    // This thread takes the place of Step and advances the device without pause. Clearing the
    // output each time keeps it from growing for as long as the test runs.
    std::thread output([&] {
        while (!done.load()) {
            virtual_.Advance(4096);
            virtual_.ClearOutput();
        }
    });
    // The remainders by 2, 3 and 5 choose looping, the way of stopping and the number of volume
    // changes. They repeat after 30 rounds, so 40 rounds meet each combination at least once.
    // Where the remainder by 3 is 2, the stream is destroyed while still playing.
    for (int round = 0; round < 40; ++round) {
        auto sound = Open("r.wav", true, round % 2 == 0);
        sound->Play();
        for (int k = 0; k < round % 5; ++k) {
            std::this_thread::yield();
            sound->SetVolume(-100 * k);
        }
        if (round % 3 == 0)
            sound->Stop(true);
        if (round % 3 == 1) {
            sound->Stop(false);
            sound->Play();
            sound->Rewind();
            sound->Play();
        }
        sound.reset();
    }
    // Set only after the last stream is gone, so each destruction happens while the output is
    // still moving. The join must come before the end of the test, since the thread uses locals by
    // reference.
    done.store(true);
    output.join();
    EXPECT_EQ(Log().find("CatchHandler"), std::string::npos) << Log();
}

} // namespace
