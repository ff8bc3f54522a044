/*
 * Reads the WAVE and Ogg decoders directly, with no playing buffer between. Each test but the last
 * puts file bytes in the fixture's provider, opens them by name through CSoundFileInfo and
 * compares what the decoder returns with the known sound. Intro and main part are read by separate
 * calls, each with its own position.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/sound/decoder.h"
#include "tests/framework/sound/stream_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

class DecoderTest : public SoundTest {
protected:
    // Cuts the buffer to the count the decoder reported, so a short read gives a short result.
    // Zero and negative counts both come back as an empty vector.
    static Bytes Read(TDecoder& d, bool intro, std::uint32_t bytes)
    {
        Bytes b(bytes);
        const std::int32_t got = intro ? d.ReadIntro(b.data(), bytes) : d.ReadMain(b.data(), bytes);
        b.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return b;
    }
};

TEST_F(DecoderTest, WaveIntroThenMainAndRewindRestartsBoth)
{
    // A stereo 16-bit frame takes 4 bytes, so 100 frames give the 400 intro bytes and 300 frames
    // the 1200 main bytes checked below.
    const Bytes intro = SampleBytes(MarkedFrames(1, 100));
    const Bytes main = SampleBytes(MarkedFrames(2, 300));
    Put("w", StereoWave(MarkedFrames(2, 300)));
    Put("_w", StereoWave(MarkedFrames(1, 100)));
    CSoundFileInfo info("w", true);
    TwavDecoder d(info);
    EXPECT_TRUE(d.HasIntro());
    EXPECT_EQ(d.GetIntroSize(), 400u);
    EXPECT_EQ(d.GetMainSize(), 1200u);
    EXPECT_EQ(d.GetTotalSize(), 1600u);
    EXPECT_TRUE(d.IsInIntro());
    EXPECT_EQ(Read(d, true, 100), Bytes(intro.begin(), intro.begin() + 100));
    EXPECT_EQ(Read(d, true, 1000), Bytes(intro.begin() + 100, intro.end()));
    // A spent intro reads as empty; it does not run on into the main part.
    EXPECT_EQ(Read(d, true, 10).size(), 0u);
    d.SetIntroDone(true);
    EXPECT_FALSE(d.IsInIntro());
    EXPECT_EQ(Read(d, false, 500), Bytes(main.begin(), main.begin() + 500));
    d.Rewind();
    EXPECT_TRUE(d.IsInIntro());
    EXPECT_EQ(Read(d, true, 400), intro);
    // The main part was left at byte 500, so getting all 1200 bytes shows that Rewind moved it
    // too.
    EXPECT_EQ(Read(d, false, 5000), main);
}

TEST_F(DecoderTest, WithoutAnIntroOnlyTheMainPartRewinds)
{
    // No "_n.wav" is put, so asking for an intro finds none.
    Put("n.wav", StereoWave(MarkedFrames(3, 50)));
    CSoundFileInfo info("n.wav", true);
    TwavDecoder d(info);
    EXPECT_FALSE(d.HasIntro());
    EXPECT_FALSE(d.IsInIntro());
    EXPECT_EQ(d.GetIntroSize(), 0u);
    const Bytes first = Read(d, false, 200);
    d.Rewind();
    EXPECT_EQ(Read(d, false, 200), first);
}

// A chunk after the samples (a tag list) is never read as sound, so it cannot sound as noise
// at each loop of a streamed piece.
TEST_F(DecoderTest, AWaveTrailingChunkIsNotRead)
{
    const auto samples = MarkedFrames(4, 64);
    Put("t.wav", StereoWave(samples, {{"LIST", Bytes(40, 0x7F)}}));
    CSoundFileInfo info("t.wav", false);
    TwavDecoder d(info);
    // The samples take 256 bytes. The request for 4096 must stop there, though the LIST chunk's 48
    // bytes follow.
    EXPECT_EQ(Read(d, false, 4096), SampleBytes(samples));
    EXPECT_EQ(Read(d, false, 4096).size(), 0u);
    d.SeekMain(0);
    EXPECT_EQ(Read(d, false, 4096).size(), samples.size() * 2);
}

TEST_F(DecoderTest, OggReadsZeroAtTheEndAndTheFirstSamplesAgainAfterSeekingToZero)
{
    thvtest::TempDir dir;
    Put("tone.ogg", OggTone(dir, 0.5, 22050, 1));
    CSoundFileInfo info("tone.ogg", false);
    ASSERT_EQ(info.kind, SoundFileKind::Ogg);
    ToggDecoder d(info);
    EXPECT_EQ(d.GetMainSize(), 22050u); // 11025 frames of 16-bit mono
    const Bytes first = Read(d, false, 4096);
    ASSERT_EQ(first.size(), 4096u);
    std::uint32_t total = 4096;
    // Adds up the sizes really returned, since a read may give less than asked.
    for (;;) {
        const Bytes more = Read(d, false, 4096);
        if (more.empty())
            break;
        total += static_cast<std::uint32_t>(more.size());
    }
    EXPECT_EQ(total, d.GetMainSize());
    EXPECT_EQ(Read(d, false, 4096).size(), 0u);
    d.SeekMain(0);
    EXPECT_EQ(Read(d, false, 4096), first);
}

TEST_F(DecoderTest, MissingStreamAndBadOggRaise)
{
    CSoundFileInfo none;
    EXPECT_THROW(TwavDecoder{none}, Common::CException);
    EXPECT_THROW(ToggDecoder{none}, Common::CException);
    CSoundFileInfo fake;
    fake.kind = SoundFileKind::Ogg;
    // The stream exists but holds no Ogg data, so opening fails inside the decoder and the message
    // must name that step.
    Bytes junk(200, 1);
    fake.stream = StreamRef(new CMemoryStream(junk.data(), DWORD(junk.size()), STREAM_GENERIC_READ, GROWTH_FIXED));
    try {
        ToggDecoder d(fake);
        FAIL();
    } catch (const Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("ToggDecoder::Attach Main"), std::string::npos) << e.what();
    }
}

} // namespace
