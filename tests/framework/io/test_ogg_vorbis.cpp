/*
 * Checks Ogg Vorbis decoding through COggVorbisFile, plus two stream helpers, CompareStreams and
 * ThrowIfNotFound. The decoder is opened on a file, on memory and on a window inside a larger
 * stream; DecodeAll then pulls PCM until the end and ExpectTone judges the samples by length,
 * pitch and loudness. Open has to come before ReadPcm, which otherwise yields 0 bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

#include "framework/core/exception.h"
#include "framework/io/file_stream.h"
#include "framework/io/ogg_vorbis.h"
#include "framework/io/stream_util.h"
#include "tests/framework/io/io_test_util.h"

using namespace bren;

namespace {

// The sample media's test tone: 0.5 s of 440 Hz, mono, 22050 Hz, amplitude 0.5.
std::string TonePath() {
    return (thvtest::SampleMedia() / "bgm" / "tone.ogg").string();
}

std::vector<std::int16_t> DecodeAll(COggVorbisFile& ogg) {
    std::vector<std::int16_t> pcm;
    std::vector<char> chunk(4096);
    for (;;) {
        // As with ov_read, false, 2 and true ask for little-endian, 16-bit, signed samples, which
        // the cast to int16_t below relies on.
        const std::int32_t n = ogg.ReadPcm(chunk.data(), 4096, false, 2, true, nullptr);
        EXPECT_GE(n, 0);
        // Zero is the end of the stream. A negative result has already been recorded as a failure
        // and must also stop the loop.
        if (n <= 0)
            break;
        const auto* s = reinterpret_cast<const std::int16_t*>(chunk.data());
        // n counts bytes, so n / 2 is the number of 16-bit samples.
        pcm.insert(pcm.end(), s, s + n / 2);
    }
    return pcm;
}

void ExpectTone(const std::vector<std::int16_t>& pcm) {
    // 0.5 s at 22050 Hz gives 11025 samples.
    ASSERT_EQ(pcm.size(), 11025u);
    int crossings = 0;
    int peak = 0;
    for (std::size_t i = 1; i < pcm.size(); ++i) {
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    }
    // 440 Hz for 0.5 s is 220 periods with two sign changes each, so 440 crossings. Half of full
    // scale is 16384. Both get a tolerance because Vorbis is lossy.
    EXPECT_NEAR(crossings, 440, 10);
    EXPECT_NEAR(peak, 16384, 2500);
}

} // namespace

TEST(OggVorbis, DecodesTheTestToneFromAFile) {
    StreamRef file = OpenFileForReading(TonePath());
    ASSERT_TRUE(file) << TonePath();
    COggVorbisFile ogg;
    ASSERT_EQ(ogg.Open(file), 0);
    const vorbis_info* info = ov_info(ogg.GetFile(), -1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->rate, 22050);
    ExpectTone(DecodeAll(ogg));
    EXPECT_EQ(ogg.Close(), 0);
    EXPECT_EQ(ogg.GetFile(), nullptr);
    // Closing twice is allowed and again answers 0.
    EXPECT_EQ(ogg.Close(), 0);
}

TEST(OggVorbis, DecodesFromMemoryAndFromAWindow) {
    const std::string bytes = iotest::ReadFile(TonePath());
    ASSERT_FALSE(bytes.empty());
    StreamRef memory(new CMemoryStream(bytes.data(), static_cast<DWORD>(bytes.size()), GENERIC_READ, 0));
    COggVorbisFile a;
    ASSERT_EQ(a.Open(memory), 0);
    // A whole read in one call stops at the end of the stream.
    std::vector<std::int16_t> pcm(20000);
    // The buffer has room for 40000 bytes but the tone holds only 11025 * 2 = 22050. One ov_read
    // call may return far less than asked, so ReadPcm has to keep reading until the buffer is full
    // or the stream ends.
    EXPECT_EQ(a.ReadPcm(pcm.data(), 40000, false, 2, true, nullptr), 22050);

    // The same bytes inside a larger stream: decoding starts at the window's position.
    const std::string padded = "0123456789" + bytes + "trailing";
    StreamRef outer(new CMemoryStream(padded.data(), static_cast<DWORD>(padded.size()), GENERIC_READ, 0));
    // Offset 10 skips the digits, and the length keeps "trailing" out of the decoder's sight.
    StreamRef window(new CSubStream(outer, 10, static_cast<LONG>(bytes.size())));
    COggVorbisFile b;
    ASSERT_EQ(b.Open(window), 0);
    ExpectTone(DecodeAll(b));
}

TEST(OggVorbis, BadInputAndNoStream) {
    COggVorbisFile ogg;
    // A null stream is not an error: Open answers 0 but leaves no file, so a zero result alone
    // does not mean there is something to decode.
    EXPECT_EQ(ogg.Open(StreamRef()), 0);
    EXPECT_EQ(ogg.GetFile(), nullptr);
    char buffer[16];
    EXPECT_EQ(ogg.ReadPcm(buffer, 16, false, 2, true, nullptr), 0);
    const std::string junk(5000, 'j');
    StreamRef s(new CMemoryStream(junk.data(), 5000, GENERIC_READ, 0));
    EXPECT_LT(ogg.Open(s), 0);
    EXPECT_EQ(ogg.ReadPcm(buffer, 16, false, 2, true, nullptr), 0);
}

TEST(StreamUtil, CompareStreams) {
    auto mem = [](const std::string& s) {
        return StreamRef(new CMemoryStream(s.data(), static_cast<DWORD>(s.size()), GENERIC_READ, 0));
    };
    struct Case {
        std::string a, b;
        std::uint32_t count, chunk;
        bool equal;
    };
    const std::string ten = "0123456789", twelve = "0123456789AB";
    // Chunk size must not affect the answer: 10 bytes in chunks of 3 are read as 3, 3, 3 and 1. In
    // the "0123456780" row only the last byte differs, inside the short final chunk of 2. A count
    // of 0 is never equal.
    const Case cases[] = {
        {ten, twelve, COMPARE_ALL, 4096, false}, // remaining counts differ
        {ten, twelve, 10, 4096, true},
        {ten, twelve, 10, 3, true},
        {ten, twelve, 11, 4, false},              // more than a has
        {ten, "0123456780", COMPARE_ALL, 4, false},
        {ten, ten, COMPARE_ALL, 0, true},         // a zero chunk still ends
        {ten, ten, 0, 4096, false},
    };
    for (const Case& c : cases) {
        StreamRef a = mem(c.a), b = mem(c.b);
        EXPECT_EQ(CompareStreams(*a, *b, c.count, c.chunk), c.equal) << c.count << "/" << c.chunk;
    }
    StreamRef a = mem(ten), b = mem(twelve);
    ASSERT_TRUE(CompareStreams(*a, *b, 4, 4096));
    // Both streams move on by the compared count, so a later call continues from there.
    EXPECT_EQ(a->Tell(), 4u);
    EXPECT_EQ(b->Tell(), 4u);
    EXPECT_FALSE(CompareStreams(*a, *b, 0, 4096));

    // Two empty streams: equal for all remaining bytes, unequal for a count of 0.
    CMemoryStream e1(0, GENERIC_READ, 0), e2(0, GENERIC_READ, 0);
    EXPECT_TRUE(CompareStreams(e1, e2, COMPARE_ALL, 4096));
    EXPECT_FALSE(CompareStreams(e1, e2, 0, 4096));
}

TEST(StreamUtil, ThrowIfNotFoundLogsAndThrows) {
    iotest::LogCapture log;
    StreamRef some(new CMemoryStream("x", 1, GENERIC_READ, 0));
    EXPECT_NO_THROW(ThrowIfNotFound(some, "present.tbl"));
    EXPECT_EQ(log.Text(), "");
    try {
        ThrowIfNotFound(StreamRef(), "hero.tbl");
        FAIL() << "no exception";
    } catch (const Common::CException& e) {
        const std::string text = e.what();
        // Only the end of the text is compared, which leaves whatever precedes it open.
        EXPECT_EQ(text.substr(text.size() - std::string("error:NotFound:hero.tbl").size()), "error:NotFound:hero.tbl");
    }
    // The log line lacks the "error:" part of the exception text and ends in \r\n.
    EXPECT_EQ(log.Text(), "NotFound:hero.tbl\r\n");
}
