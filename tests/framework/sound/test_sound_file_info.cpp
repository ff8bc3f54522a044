/*
 * Tests the probe that looks at a sound file before it is loaded and reports its kind, sample
 * format, data size, data offset and intro part. The files are built in memory chunk by chunk, so
 * each expected size and offset can be worked out from the chunks. Files that cannot be played
 * must be told apart by their kind alone, as the tests expect an empty log.
 */
#include <gtest/gtest.h>

#include "framework/sound/pcm_format.h"
#include "framework/sound/sound_file_info.h"
#include "tests/framework/sound/sound_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

class SoundFileInfoTest : public SoundTest {};

TEST_F(SoundFileInfoTest, ProbesWaveFiles)
{
    // 100 frames of two 16-bit channels give the 400 data bytes expected below.
    const Bytes samples = Pcm16(100, 2, 7);
    // A whole header with no samples is 44 bytes. Cut to 34, it ends two bytes before its fmt
    // chunk does.
    const Bytes small = Riff({{"fmt ", FmtBody(1, 22050, 8)}, {"data", {}}});
    // The name is 3 bytes long and padded to 4, which makes the body 16 bytes and the chunk 24
    // with its header. The fact chunk takes 12, hence the offset of 44 + 24 + 12.
    const Bytes list{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'h', 'i', 0, 0};
    // A plain file has its samples at 12 + 24 + 8 = 44: the RIFF header, the fmt chunk, then the
    // data chunk's header. A 40-byte fmt body in place of 16 moves that to 68.
    const struct {
        const char* name;
        Bytes file;
        SoundFileKind kind;
        std::uint32_t dataBytes;
        std::int32_t dataOffset;
    } cases[] = {
        {"plain", Riff({{"fmt ", FmtBody(2, 22050, 16)}, {"data", samples}}), SoundFileKind::Wave, 400, 44},
        {"8000 Hz", Riff({{"fmt ", FmtBody(1, 8000, 8)}, {"data", samples}}), SoundFileKind::Unknown, 0, 0},
        {"48000 Hz", Riff({{"fmt ", FmtBody(2, 48000, 16)}, {"data", samples}}), SoundFileKind::Unknown, 0, 0},
        {"3 channels", Riff({{"fmt ", FmtBody(3, 22050, 16)}, {"data", samples}}), SoundFileKind::Unknown, 0, 0},
        {"24 bits", Riff({{"fmt ", FmtBody(2, 22050, 24)}, {"data", samples}}), SoundFileKind::Unknown, 0, 0},
        {"extensible fmt", Riff({{"fmt ", FmtBody(2, 22050, 16, 40, 0xFFFE)}, {"data", samples}}),
         SoundFileKind::Wave, 400, 68},
        // Only PCM samples are played: coded ones would sound as noise.
        {"A-law", Riff({{"fmt ", FmtBody(1, 22050, 8, 16, 6)}, {"data", samples}}), SoundFileKind::Unknown, 0, 0},
        {"mu-law", Riff({{"fmt ", FmtBody(1, 22050, 8, 16, 7)}, {"data", samples}}), SoundFileKind::Unknown, 0, 0},
        {"ADPCM", Riff({{"fmt ", FmtBody(1, 22050, 16, 20, 2)}, {"data", samples}}), SoundFileKind::Unknown, 0, 0},
        {"extensible A-law", Riff({{"fmt ", FmtBody(2, 22050, 16, 40, 0xFFFE, 6)}, {"data", samples}}),
         SoundFileKind::Unknown, 0, 0},
        {"LIST and fact skipped",
         Riff({{"LIST", list}, {"fmt ", FmtBody(2, 22050, 16)}, {"fact", {1, 0, 0, 0}}, {"data", samples}}),
         SoundFileKind::Wave, 400, 44 + 24 + 12},
        {"cut before data", Riff({{"fmt ", FmtBody(2, 22050, 16)}, {"LIST", list}}), SoundFileKind::Invalid, 0, 0},
        {"34 bytes", Bytes(small.begin(), small.begin() + 34), SoundFileKind::Unknown, 0, 0},
        {"not a sound", Bytes(100, 'x'), SoundFileKind::Unknown, 0, 0},
    };
    for (const auto& c : cases) {
        Put("t.wav", c.file);
        CSoundFileInfo info("t.wav", false);
        EXPECT_EQ(info.kind, c.kind) << c.name;
        EXPECT_EQ(info.dataBytes, c.dataBytes) << c.name;
        EXPECT_EQ(info.dataOffset, c.dataOffset) << c.name;
        // An unknown file gives its stream up, while one that is cut before its data is Invalid
        // and still holds it.
        EXPECT_EQ(info.stream.empty(), c.kind != SoundFileKind::Wave && c.kind != SoundFileKind::Invalid) << c.name;
        if (c.kind == SoundFileKind::Wave) {
            // An extensible file with PCM samples is also reported with the plain PCM tag.
            EXPECT_EQ(info.format.wFormatTag, 1) << c.name;
            // Holds because each Wave row above is 22050 Hz, stereo, 16 bits. A row with another
            // format would need its own expected rate.
            EXPECT_EQ(info.format.nAvgBytesPerSec, 22050u * 4) << c.name;
            // The probe has read the header, so it must have moved the stream back to the start.
            EXPECT_EQ(info.stream->Tell(), 0u) << c.name;
        }
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(SoundFileInfoTest, AFormatAfterTheDataIsNotRecognised)
{
    Put("late.wav", Riff({{"data", Pcm16(50, 1, 0x1234)}, {"fmt ", FmtBody(1, 22050, 16)}}));
    CSoundFileInfo info("late.wav", false);
    EXPECT_NE(info.kind, SoundFileKind::Wave);
    EXPECT_EQ(Log(), "");
}

TEST_F(SoundFileInfoTest, ADamagedDataSizeIsBoundedByTheFile)
{
    Bytes file = Wave16(1, 22050, 10, 0);
    // Bytes 40 to 43 hold the data size, lowest byte first, and the last of them stays 0. The file
    // really has 10 mono 16-bit frames, so the size must come out as 20.
    file[40] = 0xFF; // data size 0x00FFFFFF
    file[41] = 0xFF;
    file[42] = 0xFF;
    Put("big.wav", file);
    CSoundFileInfo info("big.wav", false);
    EXPECT_EQ(info.kind, SoundFileKind::Wave);
    EXPECT_EQ(info.dataBytes, 20u);
}

TEST_F(SoundFileInfoTest, ProbesOggVorbis)
{
    thvtest::TempDir dir;
    Put("music.ogg", OggTone(dir, 10, 22050, 2));
    CSoundFileInfo info("music.ogg", false);
    EXPECT_EQ(info.kind, SoundFileKind::Ogg);
    // The size is that of the decoded samples: 10 seconds * 22050 * 2 channels * 2 bytes.
    EXPECT_EQ(info.dataBytes, 882000u);
    EXPECT_EQ(info.dataOffset, 0);
    EXPECT_EQ(info.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(info.format.wBitsPerSample, 16);
    // The rates refused for wave files are refused here too.
    for (int rate : {8000, 48000}) {
        Put("odd.ogg", OggTone(dir, 0.2, rate, 1));
        EXPECT_EQ(CSoundFileInfo("odd.ogg", false).kind, SoundFileKind::Unknown) << rate;
    }
}

TEST_F(SoundFileInfoTest, IntroPartAndMissingFiles)
{
    Put("bgm.wav", Wave16(1, 22050, 10, 0));
    // The intro part is the file of the same name with an underscore in front. Its 5 frames make
    // the 10 bytes checked below.
    Put("_bgm.wav", Wave16(1, 22050, 5, 0));
    CSoundFileInfo with("bgm.wav", true);
    ASSERT_FALSE(with.intro.empty());
    EXPECT_EQ(with.intro->dataBytes, 10u);
    EXPECT_TRUE(with.intro->intro.empty());
    Put("solo.wav", Wave16(1, 22050, 10, 0));
    // An intro file that is not a sound counts as no intro.
    Put("_solo.wav", Bytes(50, 'x'));
    EXPECT_TRUE(CSoundFileInfo("solo.wav", true).intro.empty());
    EXPECT_TRUE(CSoundFileInfo("bgm.wav", false).intro.empty());
    EXPECT_EQ(CSoundFileInfo("nothing.wav", true).kind, SoundFileKind::Invalid);
    // Has to come last: once the device has ended, even the good bgm.wav is Invalid.
    CDSound8::GetInstance().Terminate();
    EXPECT_EQ(CSoundFileInfo("bgm.wav", false).kind, SoundFileKind::Invalid); // device not started
    EXPECT_EQ(Log(), "");
}

} // namespace
