#include "framework/gfx/colour_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace bren {

namespace {

// 1/255 as the single-precision value 0x3B808083.
const float kWeight = std::bit_cast<float>(0x3B808083u);
// 0.01 as the single-precision value 0x3C23D70A.
const float kPercent = std::bit_cast<float>(0x3C23D70Au);

std::uint8_t ClampByte(std::int32_t v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// Truncation toward zero, kept in range before the conversion.
std::int32_t Truncate(float v)
{
    if (!(v > -2147483520.0f))
        return v != v ? 0 : INT32_MIN;
    if (v > 2147483520.0f)
        return INT32_MAX;
    return std::int32_t(v);
}

} // namespace

HsvColour RgbToHsv(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const float R = float(r) / 255.0f, G = float(g) / 255.0f, B = float(b) / 255.0f;
    const std::uint8_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    HsvColour out{0, 0.0f, float(mx) / 255.0f};
    if (mx == 0)
        return out;
    const float delta = float(mx) / 255.0f - float(mn) / 255.0f;
    out.s = delta / out.v;
    if (mx == mn)
        return out;
    if (mx == r)
        out.h = Truncate((G - B) / delta * 60.0f);
    else if (mx == g)
        out.h = Truncate((B - R) / delta * 60.0f + 120.0f);
    else
        out.h = Truncate((R - G) / delta * 60.0f + 240.0f);
    return out;
}

void HsvToRgb(std::int32_t h, float s, float v, std::uint8_t out[3])
{
    if (s < 1.1920929e-7f) {
        out[0] = out[1] = out[2] = std::uint8_t(Truncate(v * 255.0f));
        return;
    }
    if (h > 359)
        h -= 360;
    else if (h < 0)
        h += 360;
    const float hf = float(h) / 60.0f;
    const std::int32_t i = Truncate(hf) % 6;
    const float f = hf - float(i);
    const std::int32_t p = Truncate((1.0f - s) * v * 255.0f);
    const std::int32_t q = Truncate((1.0f - f * s) * v * 255.0f);
    const std::int32_t t = Truncate((1.0f - (1.0f - f) * s) * v * 255.0f);
    const std::int32_t w = Truncate(v * 255.0f);
    std::int32_t r, g, b;
    switch (i) {
    case 0: r = w; g = t; b = p; break;
    case 1: r = q; g = w; b = p; break;
    case 2: r = p; g = w; b = t; break;
    case 3: r = p; g = q; b = w; break;
    case 4: r = t; g = p; b = w; break;
    default: r = w; g = p; b = q; break;
    }
    out[0] = std::uint8_t(r);
    out[1] = std::uint8_t(g);
    out[2] = std::uint8_t(b);
}

std::uint8_t LerpToByte(float a, float b, float w) { return ClampByte(Truncate(b + (a - b) * w)); }

void ApplyColourMask(std::uint8_t type, std::int32_t p1, std::int32_t p2, std::int32_t p3, std::uint8_t* work,
                     std::size_t workSize, const std::uint8_t* mask, std::size_t maskSize)
{
    if (!work || !mask)
        return;
    const std::size_t pixels = std::min(workSize, maskSize) / 3;
    switch (type) {
    case TML_MASK_HSV: {
        if (p1 == 0 && p2 == 0 && p3 == 0)
            return;
        const std::int32_t dh = std::clamp(p1, -180, 180);
        const float sf = std::fabs(float(p2) / 100.0f), vf = std::fabs(float(p3) / 100.0f);
        const float ts = p2 > 0 ? 1.0f : 0.0f, tv = p3 > 0 ? 1.0f : 0.0f;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t m = mask[i * 3];
            if (m == 0)
                continue;
            std::uint8_t* px = work + i * 3;
            const HsvColour c = RgbToHsv(px[0], px[1], px[2]);
            std::uint8_t shifted[3];
            HsvToRgb(c.h + dh, c.s + (ts - c.s) * sf, c.v + (tv - c.v) * vf, shifted);
            const float w = float(m) * kWeight;
            for (int k = 0; k < 3; ++k)
                px[k] = ClampByte(Truncate(float(px[k]) * (1.0f - w) + float(shifted[k]) * w));
        }
        return;
    }
    case TML_MASK_CONTRAST: {
        if (p1 == 0)
            return;
        const std::int32_t pivot = p2 & 0xFF;
        const float k = std::fabs(float(p1) * kPercent);
        const float scale =
            p1 > 0 ? 256.0f / ((255.0f - float(255 - pivot) * k) - float(pivot) * k + 1.0f) : 0.0f;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t m = mask[i * 3];
            if (m == 0)
                continue;
            std::uint8_t* px = work + i * 3;
            if (p1 > 0) {
                const float w = float(m) * scale * kWeight;
                for (int c = 0; c < 3; ++c)
                    px[c] = LerpToByte(float(px[c]), float(pivot), w);
            } else {
                const float w = float(m) * k * kWeight;
                for (int c = 0; c < 3; ++c)
                    px[c] = LerpToByte(float(pivot), float(px[c]), w);
            }
        }
        return;
    }
    case TML_MASK_BRIGHTNESS: {
        if (p1 == 0 && p2 == 0 && p3 == 0)
            return;
        const std::int32_t offsets[3] = {p1, p2, p3};
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t m = mask[i * 3];
            if (m == 0)
                continue;
            std::uint8_t* px = work + i * 3;
            for (int c = 0; c < 3; ++c) {
                const auto product = std::int32_t(std::uint32_t(std::int64_t(m) * 256 * offsets[c]));
                px[c] = ClampByte(std::int32_t(std::int64_t(px[c]) + (product >> 16)));
            }
        }
        return;
    }
    default: // "color" changes nothing
        return;
    }
}

} // namespace bren
