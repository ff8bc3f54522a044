#pragma once
// PCM format records, play time of byte counts, the silent sample, and the conversion between
// linear gains (0..1, as the volume settings hold them) and volumes in hundredths of a decibel.
#include <cstdint>

#include "platform/sound/dsound.h"

namespace bren {

WAVEFORMATEX MakePcmFormat(std::uint16_t channels, std::uint32_t samplesPerSec, std::uint16_t bitsPerSample);
// Codes 0..15: rate 8000/11025/22050/44100 by code / 4; mono 8, mono 16, stereo 8, stereo 16
// bits by code % 4.
WAVEFORMATEX PcmFormatFromCode(int code);
// Bytes of a fmt chunk's head that tell its sample coding: up to the extensible sub-format.
inline constexpr std::uint32_t kFormatChunkHead = 40;
// The head of a fmt chunk (its first `size` bytes): whether its samples are PCM, by the tag 1
// or by the extensible tag 0xFFFE with the PCM sub-format. Coded samples (A-law, mu-law,
// ADPCM) are not, and would play as noise.
bool IsPcmFormatChunk(const std::uint8_t* head, std::uint32_t size);
// PCM, 1 or 2 channels, 11025, 22050 or 44100 Hz, 8 or 16 bits.
bool IsSupportedPcmFormat(const WAVEFORMATEX& format);
float PcmBytesToMs(const WAVEFORMATEX& format, std::uint32_t bytes);
std::uint8_t SilenceByte(std::uint16_t bitsPerSample);
// Gains below 0.05 are silence (-10000); the rest 2000 x log10, truncated toward zero.
std::int32_t GainToVolume(float gain);
float VolumeToGain(std::int32_t volume);

} // namespace bren
