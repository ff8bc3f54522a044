/*
 * Checks sounds that are loaded whole into one buffer, from wave parsing to the samples that come
 * out. Tests put file bytes in place, load them through CSoundFileInfo into a CStaticSound8,
 * advance a virtual device by a number of output frames and compare its interleaved stereo output
 * with computed values. Broken files and failing device calls are covered as well: LoadWave throws
 * when called directly, while the constructor logs the failure and leaves a sound that can still
 * be called. Volume and pan are in hundredths of a decibel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/exception.h"
#include "framework/io/stream.h"
#include "framework/sound/pcm_format.h"
#include "framework/sound/static_sound.h"
#include "tests/framework/sound/sound_fixture.h"

using namespace bren;
using namespace soundtest;

namespace {

class StaticSoundTest : public SoundTest {
protected:
    // The sound of the named file, loaded as the device would.
    std::unique_ptr<CStaticSound8> Load(const std::string& name)
    {
        CSoundFileInfo info(name, false);
        return std::make_unique<CStaticSound8>(info);
    }
    // LoadWave on the bytes; the failure text, empty on success.
    std::string LoadWaveError(const Bytes& bytes)
    {
        CSoundFileInfo none;
        CStaticSound8 sound(none); // no buffer; logs UnknownFormat
        CMemoryStream s(bytes.data(), DWORD(bytes.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
        try {
            sound.LoadWave(s);
        } catch (const Common::CException& e) {
            const std::string text = e.what();
            // Keeps what follows the last "error:" in the message, so the checks do not depend on
            // the text in front of it.
            return text.substr(text.rfind("error:") + 6);
        }
        return std::string();
    }
    // Output frames [from, to) of one channel.
    std::vector<std::int16_t> Channel(std::size_t from, std::size_t to, int channel)
    {
        std::vector<std::int16_t> v;
        // Output is interleaved, left then right: sample 2 * i + channel belongs to frame i.
        for (std::size_t i = from; i < to; ++i)
            v.push_back(virtual_.Output()[2 * i + channel]);
        return v;
    }
};

TEST_F(StaticSoundTest, PlaysAWaveAtItsVolumeAndPan)
{
    Put("hit.wav", Wave16(1, 44100, 4410, 10000));
    auto sound = Load("hit.wav");
    ASSERT_TRUE(sound->HasBuffer());
    // 4410 frames at 44100 Hz last 100 ms.
    EXPECT_FLOAT_EQ(sound->GetLength(), 100.0f);
    EXPECT_EQ(sound->SetVolume(-602), -602);
    sound->SetPan(-2000); // right side down by 20 dB
    sound->Play();
    EXPECT_TRUE(sound->IsPlaying());
    virtual_.Advance(1000);
    // Hundredths of a decibel become a factor by 10^(v / 2000): -602 gives about 0.5, so 10000
    // comes out near 5000 on the left. The pan of -2000 takes a further factor of 0.1 on the
    // right, which gives about 500.
    const float gain = std::pow(10.0f, -602.0f / 2000.0f);
    for (std::int16_t s : Channel(0, 1000, 0))
        ASSERT_NEAR(s, 10000 * gain, 1.0);
    for (std::int16_t s : Channel(0, 1000, 1))
        ASSERT_NEAR(s, 10000 * gain * 0.1f, 1.0);
    // 5000 frames have now gone out in all, 590 more than the sound holds; those must be silent.
    virtual_.Advance(4000);
    EXPECT_FALSE(sound->IsPlaying()); // ended after 4410 frames
    EXPECT_EQ(Channel(4410, 5000, 0), std::vector<std::int16_t>(590, 0));
}

TEST_F(StaticSoundTest, EightBitMonoIsResampledToTheOutputRate)
{
    // Eight-bit samples are unsigned with 0x80 as silence, so this is +64, or 64 * 256 = 16384 in
    // 16 bits. 2205 frames at 22050 Hz fill 4410 frames at the output rate of 44100.
    Bytes samples(2205, 0x80 + 64); // a quarter of full scale
    Put("click.wav", Riff({{"fmt ", FmtBody(1, 22050, 8)}, {"data", samples}}));
    auto sound = Load("click.wav");
    sound->Play();
    virtual_.Advance(4410 + 100);
    for (std::int16_t s : Channel(0, 4400, 0))
        ASSERT_EQ(s, 64 * 256);
    EXPECT_EQ(Channel(4410, 4510, 1), std::vector<std::int16_t>(100, 0));
}

TEST_F(StaticSoundTest, DataBeforeTheFormatLoads)
{
    Put("late.wav", Riff({{"data", Pcm16(441, 2, 500)}, {"LIST", {'I', 'N', 'F', 'O'}}, {"fmt ", FmtBody(2, 44100, 16)}}));
    // The stream and kind are filled in by hand instead of by the probing constructor, so the test
    // rests on the loader's own reading of the chunks.
    CSoundFileInfo info;
    info.stream = CDSound8::GetInstance().OpenSoundFile("late.wav");
    info.kind = SoundFileKind::Wave;
    CStaticSound8 sound(info);
    ASSERT_TRUE(sound.HasBuffer());
    EXPECT_FLOAT_EQ(sound.GetLength(), 10.0f);
    sound.Play();
    virtual_.Advance(10);
    EXPECT_EQ(Channel(0, 10, 1), std::vector<std::int16_t>(10, 500));
    EXPECT_EQ(Log(), "");
}

TEST_F(StaticSoundTest, LoadWaveFailures)
{
    const Bytes fmt = FmtBody(1, 22050, 16);
    const Bytes onlyFmt = Riff({{"fmt ", fmt}});
    Bytes badSkip = Riff({{"fmt ", fmt}, {"LIST", {1, 2, 3, 4}}});
    // Byte 40 is the low byte of the LIST size, after 12 bytes of RIFF header, 24 of format chunk
    // and 4 of chunk name. The size becomes 255 instead of 4, so skipping the chunk runs past the
    // end of the file.
    badSkip[40] = 0xFF;
    const struct {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"not riff", Bytes(40, 'x'), "File is not RIFF WAVE"},
        {"no fmt", Riff({{"LIST", {}}}), "Nothing \"FMT0\" Chunk"},
        {"no data", Riff({{"fmt ", fmt}}), "Nothing \"DATA\" Chunk"},
        {"cut fmt", Bytes(onlyFmt.begin(), onlyFmt.end() - 4), "Read \"FMT0\" Chunk"},
        {"48000 Hz", Riff({{"fmt ", FmtBody(1, 48000, 16)}, {"data", Pcm16(4, 1, 0)}}), "Unsupported Format"},
        {"cut size", Riff({{"fmt ", fmt}, {"dat", {}}}), "Read ChunkSize"},
        {"A-law", Riff({{"fmt ", FmtBody(1, 22050, 8, 16, 6)}, {"data", Bytes(4, 0)}}), "Unsupported Format"},
        {"extensible ADPCM", Riff({{"fmt ", FmtBody(1, 22050, 16, 40, 0xFFFE, 2)}, {"data", Pcm16(4, 1, 0)}}),
         "Unsupported Format"},
        {"empty early data", Riff({{"data", {}}, {"fmt ", fmt}}), "null"},
        {"skip past the end", badSkip, "SeekChunk"},
    };
    for (const auto& c : cases) {
        Bytes file = c.file;
        if (std::string(c.name) == "cut size") { // "data" with only two bytes of its size
            // Riff writes complete chunk headers, so the file with a size cut short is put
            // together here and replaces the one in the table.
            file = Riff({{"fmt ", fmt}});
            file.insert(file.end(), {'d', 'a', 't', 'a', 1, 0});
        }
        const std::string error = LoadWaveError(file);
        // The expected text only has to occur in the message, which may hold more than that.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(StaticSoundTest, AFailedLoadLeavesNoBufferAndActsAsANullSound)
{
    // 48000 Hz is a rate the loader refuses, so the constructor ends without a buffer.
    Put("wide.wav", Riff({{"fmt ", FmtBody(1, 48000, 16)}, {"data", Pcm16(4, 1, 0)}}));
    CSoundFileInfo info;
    info.stream = CDSound8::GetInstance().OpenSoundFile("wide.wav");
    info.kind = SoundFileKind::Wave;
    CStaticSound8 sound(info);
    EXPECT_FALSE(sound.HasBuffer());
    EXPECT_NE(Log().find("exception CatchHandler\n"), std::string::npos);
    EXPECT_NE(Log().find("Unsupported Format"), std::string::npos);
    sound.Play();
    sound.SetLoop(true);
    sound.Stop(true);
    sound.SetPan(100);
    // With no buffer there is no volume to set: the call returns 0 and not the -100 asked for, and
    // the range calls below change nothing either.
    EXPECT_EQ(sound.SetVolume(-100), 0);
    sound.SetMinVolume(-200);
    sound.SetMaxVolume(-50);
    EXPECT_EQ(sound.GetVolume(), 0);
    EXPECT_EQ(sound.GetPan(), 0);
    EXPECT_EQ(sound.GetStatus(), 0u);
    EXPECT_EQ(sound.GetLength(), 0.0f);
    EXPECT_FALSE(sound.IsPlaying());
}

// The probe takes the samples a cut file still holds; the loader must take the same.
TEST_F(StaticSoundTest, DataLongerThanTheFilePlaysTheSamplesPresent)
{
    Bytes file = Wave16(1, 44100, 441, 2500);
    // Byte 42 is the third byte of the data size, so 0x7F there adds 127 * 65536 = 8323072 to the
    // true 882 bytes. The length must still come from the 441 samples present, which is 10 ms.
    file[42] = 0x7F; // the data size claims far more than the file holds
    Put("cut.wav", file);
    auto sound = Load("cut.wav");
    ASSERT_TRUE(sound->HasBuffer()) << Log();
    EXPECT_FLOAT_EQ(sound->GetLength(), 10.0f);
    sound->Play();
    virtual_.Advance(500);
    EXPECT_EQ(Channel(0, 441, 0), std::vector<std::int16_t>(441, 2500));
    EXPECT_EQ(Channel(441, 500, 0), std::vector<std::int16_t>(59, 0));
}

TEST_F(StaticSoundTest, ACopyThatFailsLeavesSilenceAfterWhatWasRead)
{
    Bytes file = Wave16(1, 44100, 100, 3000);
    Put("short.wav", file);
    // Makes the device's Unlock call fail while the constructor copies the samples in.
    virtual_.Fail("Unlock", DSERR_INVALIDCALL);
    auto sound = Load("short.wav");
    ASSERT_TRUE(sound->HasBuffer()); // made before the copy failed
    EXPECT_NE(Log().find("CDSound8::CopySoundBufferFromFile"), std::string::npos);
    sound->Play();
    virtual_.Advance(100);
    EXPECT_EQ(Channel(0, 100, 0), std::vector<std::int16_t>(100, 0)); // silent, never stale
}

TEST_F(StaticSoundTest, VolumeRangeAndLooping)
{
    Put("loop.wav", Wave16(2, 44100, 441, 1000));
    auto sound = Load("loop.wav");
    // Requests are clamped to the range, which starts as -10000 to 0, and the value really set is
    // returned.
    EXPECT_EQ(sound->SetVolume(-12000), -10000);
    EXPECT_EQ(sound->SetVolume(500), 0);
    sound->SetMaxVolume(-3000);
    EXPECT_EQ(sound->GetVolume(), -3000);
    EXPECT_EQ(sound->SetVolume(0), -3000);
    sound->SetMinVolume(-2000); // moved first within the old range, so it stays at -3000
    EXPECT_EQ(sound->GetVolume(), -3000);
    EXPECT_EQ(sound->SetVolume(-2500), -3000); // the maximum is tested first
    // The minimum now lies above the maximum. Both limits are kept as they were given; neither is
    // moved to fit the other.
    EXPECT_EQ(sound->GetMinVolume(), -2000);
    EXPECT_EQ(sound->GetMaxVolume(), -3000);

    EXPECT_FALSE(sound->IsPlaying());
    sound->SetLoop(true); // starts it, looping
    EXPECT_TRUE(sound->IsLooping());
    EXPECT_EQ(sound->GetStatus(), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Three whole passes of 441 frames and 5 frames of a fourth, so a sound that did not loop
    // would have ended.
    virtual_.Advance(441 * 3 + 5);
    EXPECT_TRUE(sound->IsPlaying());
    sound->Stop(true);
    EXPECT_EQ(sound->GetStatus(), 0u);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    DWORD play = 1;
    sound->GetBuffer()->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
}

TEST_F(StaticSoundTest, OggDecodesWholeIntoItsBuffer)
{
    thvtest::TempDir dir;
    Put("tone.ogg", OggTone(dir, 1.0, 22050, 1));
    auto sound = Load("tone.ogg");
    ASSERT_TRUE(sound->HasBuffer());
    EXPECT_FLOAT_EQ(sound->GetLength(), 1000.0f);
    sound->Play();
    // The first 4410 output frames are a tenth of a second of the one-second tone. Ogg Vorbis is
    // lossy, so the test looks for a loud peak and not for exact samples.
    virtual_.Advance(4410);
    int peak = 0;
    for (std::int16_t s : Channel(0, 4410, 0))
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 10000);
}

// Uses no fixture: a CNullSound8 has to answer every call here without a device being set up.
TEST(NullSound, DoesNothing)
{
    CNullSound8 s;
    s.Play();
    s.SetLoop(true);
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_FALSE(s.IsLooping());
    EXPECT_EQ(s.SetVolume(-100), 0);
    EXPECT_EQ(s.GetVolume(), 0);
    EXPECT_EQ(s.GetMinVolume(), 0);
    EXPECT_EQ(s.GetMaxVolume(), 0);
    EXPECT_EQ(s.GetPan(), 0);
    EXPECT_EQ(s.GetStatus(), 0u);
    EXPECT_EQ(s.GetLength(), 0.0f);
}

} // namespace
