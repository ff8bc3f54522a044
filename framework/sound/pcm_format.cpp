/*
 * Builds and checks PCM format records, and converts byte counts to time and gains to volumes and
 * back. The functions work on their arguments alone and keep no state between calls.
 * PcmFormatFromCode goes through MakePcmFormat, which derives the block size and byte rate that
 * PcmBytesToMs divides by.
 */
#include "framework/sound/pcm_format.h"

#include <cmath>
#include <cstring>

namespace bren {

WAVEFORMATEX MakePcmFormat(std::uint16_t channels, std::uint32_t samplesPerSec, std::uint16_t bitsPerSample)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = samplesPerSec;
    f.wBitsPerSample = bitsPerSample;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * (bitsPerSample / 8));
    f.nAvgBytesPerSec = samplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

WAVEFORMATEX PcmFormatFromCode(int code)
{
    static const std::uint32_t rates[4] = {8000, 11025, 22050, 44100};
    // Higher bits are dropped, so 27 counts as 11: rates[2] is 22050, 11 % 4 = 3 gives stereo, and
    // the odd code gives 16 bits.
    const int c = code & 15;
    const std::uint16_t channels = (c % 4) >= 2 ? 2 : 1;
    const std::uint16_t bits = (c % 2) ? 16 : 8;
    return MakePcmFormat(channels, rates[c / 4], bits);
}

bool IsPcmFormatChunk(const std::uint8_t* head, std::uint32_t size)
{
    // The PCM sub-format GUID as stored: 00000001-0000-0010-8000-00AA00389B71.
    static const std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (size < 2)
        return false;
    const std::uint16_t tag = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
    if (tag == WAVE_FORMAT_PCM)
        return true;
    // The sub-format lies in bytes 24 to 39, so the size test must come before the compare.
    return tag == 0xFFFE && size >= kFormatChunkHead && std::memcmp(head + 24, kPcmSubFormat, 16) == 0;
}

bool IsSupportedPcmFormat(const WAVEFORMATEX& f)
{
    const std::uint32_t rate = f.nSamplesPerSec;
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (rate == 11025 || rate == 22050 || rate == 44100) && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
}

float PcmBytesToMs(const WAVEFORMATEX& f, std::uint32_t bytes)
{
    std::uint32_t rate = f.nAvgBytesPerSec;
    if (rate == 0)
        rate = static_cast<std::uint32_t>(f.nBlockAlign) * f.nSamplesPerSec;
    if (rate == 0)
        return 0.0f;
    return (static_cast<float>(bytes) / static_cast<float>(rate)) * 1000.0f;
}

// Eight-bit PCM is unsigned with its middle at 0x80; 16-bit samples are signed around 0.
std::uint8_t SilenceByte(std::uint16_t bitsPerSample) { return bitsPerSample == 8 ? 0x80 : 0; }

std::int32_t GainToVolume(float gain)
{
    // Gain 0.5 has the logarithm -0.30103, which times 2000 is cut to -602; the smallest audible
    // gain, 0.05, gives -2602.
    if (gain < 0.05f)
        return -10000;
    if (gain > 1.0f)
        gain = 1.0f;
    // In double: the single-precision 0.1 lies just above a tenth, so it gives -1999, not -2000.
    const auto v = static_cast<std::int32_t>(std::log10(static_cast<double>(gain)) * 20.0 * 100.0);
    return v < -10000 ? -10000 : v > 0 ? 0 : v;
}

float VolumeToGain(std::int32_t volume)
{
    // The formula would give 0.00001 here, so silence gets an exact 0; -2000 gives 0.1.
    if (volume == -10000)
        return 0.0f;
    if (volume < -10000)
        volume = -10000;
    if (volume > 0)
        volume = 0;
    const auto g = static_cast<float>(std::pow(10.0, static_cast<double>(volume) / 20.0 / 100.0));
    return g < 0.0f ? 0.0f : g > 1.0f ? 1.0f : g;
}

} // namespace bren
