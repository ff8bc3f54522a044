/*
 * Pins the arithmetic of the PCM helpers to worked numbers: building a format, decoding a format
 * code, accepting or refusing a format, and turning bytes into time and gain into volume and back.
 * Everything is computed from the arguments, with no sound file involved.
 */
#include <gtest/gtest.h>

#include "framework/sound/pcm_format.h"

using namespace bren;

TEST(PcmFormat, MakeComputesAlignmentAndRate)
{
    // Two channels of 8 bits make a block of 2 bytes, and 22050 blocks a second make 44100 bytes.
    const WAVEFORMATEX a = MakePcmFormat(2, 22050, 8);
    EXPECT_EQ(a.wFormatTag, 1);
    EXPECT_EQ(a.nBlockAlign, 2);
    EXPECT_EQ(a.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(a.cbSize, 0);
    const WAVEFORMATEX b = MakePcmFormat(2, 44100, 16);
    EXPECT_EQ(b.nBlockAlign, 4);
    EXPECT_EQ(b.nAvgBytesPerSec, 4u * 44100);
}

TEST(PcmFormat, CodesGiveRateChannelsAndBits)
{
    const struct {
        int code;
        std::uint32_t rate;
        std::uint16_t channels, bits;
    } cases[] = {{0, 8000, 1, 8}, {1, 8000, 1, 16}, {6, 11025, 2, 8}, {11, 22050, 2, 16}, {15, 44100, 2, 16}};
    for (const auto& c : cases) {
        const WAVEFORMATEX f = PcmFormatFromCode(c.code);
        EXPECT_EQ(f.nSamplesPerSec, c.rate) << c.code;
        EXPECT_EQ(f.nChannels, c.channels) << c.code;
        EXPECT_EQ(f.wBitsPerSample, c.bits) << c.code;
    }
}

TEST(PcmFormat, SupportedFormats)
{
    EXPECT_TRUE(IsSupportedPcmFormat(MakePcmFormat(1, 11025, 8)));
    EXPECT_TRUE(IsSupportedPcmFormat(MakePcmFormat(2, 44100, 16)));
    EXPECT_FALSE(IsSupportedPcmFormat(MakePcmFormat(1, 8000, 8)));
    EXPECT_FALSE(IsSupportedPcmFormat(MakePcmFormat(2, 48000, 16)));
    EXPECT_FALSE(IsSupportedPcmFormat(MakePcmFormat(3, 22050, 16)));
    EXPECT_FALSE(IsSupportedPcmFormat(MakePcmFormat(2, 22050, 24)));
    WAVEFORMATEX notPcm = MakePcmFormat(2, 22050, 16);
    notPcm.wFormatTag = 3;
    EXPECT_FALSE(IsSupportedPcmFormat(notPcm));
}

TEST(PcmFormat, BytesToMsAndSilence)
{
    EXPECT_FLOAT_EQ(PcmBytesToMs(MakePcmFormat(2, 22050, 8), 44100), 1000.0f);
    WAVEFORMATEX noRate = MakePcmFormat(2, 44100, 16);
    // Without a byte rate the block size and sample rate give the time: 176400 / 4 / 44100 is one
    // second. With no block size either, the result is 0.
    noRate.nAvgBytesPerSec = 0;
    EXPECT_FLOAT_EQ(PcmBytesToMs(noRate, 44100 * 4), 1000.0f);
    noRate.nBlockAlign = 0;
    EXPECT_FLOAT_EQ(PcmBytesToMs(noRate, 1234), 0.0f);
    EXPECT_EQ(SilenceByte(8), 0x80);
    EXPECT_EQ(SilenceByte(16), 0);
}

TEST(PcmFormat, GainToVolume)
{
    // Volume is 2000 * log10(gain) cut toward zero, so 0.8 gives -193.8 and then -193. Gains under
    // 0.05 drop to -10000, and gains above 1 are held at 0.
    const struct {
        float gain;
        std::int32_t volume;
    } cases[] = {{1.0f, 0},     {0.8f, -193},   {0.5f, -602},     {0.25f, -1204}, {0.1f, -1999},
                 {0.05f, -2602}, {0.0499f, -10000}, {2.0f, 0}, {-0.5f, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(GainToVolume(c.gain), c.volume) << c.gain;
}

TEST(PcmFormat, VolumeToGain)
{
    EXPECT_FLOAT_EQ(VolumeToGain(0), 1.0f);
    EXPECT_NEAR(VolumeToGain(-602), 0.50003f, 1e-5f);
    EXPECT_NEAR(VolumeToGain(-2000), 0.1f, 1e-7f);
    EXPECT_EQ(VolumeToGain(-10000), 0.0f);
    EXPECT_NEAR(VolumeToGain(-9999), 0.0000100115f, 1e-10f);
    EXPECT_FLOAT_EQ(VolumeToGain(500), 1.0f);
    // Raised to -10000 only after the test for exactly -10000.
    EXPECT_NEAR(VolumeToGain(-12000), 0.00001f, 1e-10f);
}
