#pragma once
// Masked colour adjustments over red-green-blue buffers: hue/saturation/value, contrast around a
// grey level and per-channel brightness, each weighted by the mask's red byte.
#include <cstddef>
#include <cstdint>

namespace bren {

// Mask type codes.
inline constexpr std::uint8_t TML_MASK_HSV = 0;
inline constexpr std::uint8_t TML_MASK_COLOR = 1;
inline constexpr std::uint8_t TML_MASK_CONTRAST = 2;
inline constexpr std::uint8_t TML_MASK_BRIGHTNESS = 3;

struct HsvColour {
    std::int32_t h;
    float s;
    float v;
};

HsvColour RgbToHsv(std::uint8_t r, std::uint8_t g, std::uint8_t b);
void HsvToRgb(std::int32_t h, float s, float v, std::uint8_t out[3]);
// clamp (truncate (b + (a - b) x w)).
std::uint8_t LerpToByte(double a, double b, double w);

// Changes work in place over the whole pixels within the smaller of the two sizes.
void ApplyColourMask(std::uint8_t type, std::int32_t p1, std::int32_t p2, std::int32_t p3, std::uint8_t* work,
                     std::size_t workSize, const std::uint8_t* mask, std::size_t maskSize);

} // namespace bren
