/*
 * Adjusts three-byte pixels in place, with the first byte of each mask pixel as the strength.
 * ApplyColourMask picks one of three adjustments by type; the hue one goes through RgbToHsv and
 * HsvToRgb and then blends, the contrast one uses LerpToByte, and the brightness one works in
 * integers. Results are truncated, not rounded, and clamped to a byte, so the order and precision
 * of the steps decide the last unit.
 */
#include "framework/gfx/colour_mask.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace bren {

namespace {

// The constants are the single-precision values; the steps between them run in double, as
// the loader threads' default floating-point precision does (a weight of 255 x 1/255 stays
// slightly above 1).
// 1/255 as the single-precision value 0x3B808083.
const double kWeight = double(std::bit_cast<float>(0x3B808083u));
// 0.01 as the single-precision value 0x3C23D70A.
const double kPercent = double(std::bit_cast<float>(0x3C23D70Au));

std::uint8_t ClampByte(std::int32_t v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// Truncation toward zero, kept in range before the conversion.
std::int32_t Truncate(double v)
{
    // Written as a negated test so that NaN enters too and becomes 0; converting NaN or an
    // out-of-range double to an integer is undefined in C++.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v > 2147483647.0)
        return INT32_MAX;
    return std::int32_t(v);
}

} // namespace

// Hue is in whole degrees from -60 to 300, negative when red leads and blue exceeds green: (255,
// 0, 128) gives -30. Black and greys return hue 0 and saturation 0 early, which avoids dividing by
// zero.
HsvColour RgbToHsv(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    const std::uint8_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double V = mx / 255.0;
    HsvColour out{0, 0.0f, float(V)};
    if (mx == 0)
        return out;
    const double delta = mx / 255.0 - mn / 255.0;
    out.s = float(delta / V);
    if (mx == mn)
        return out;
    if (mx == r)
        out.h = Truncate((G - B) / delta * 60.0);
    else if (mx == g)
        out.h = Truncate((B - R) / delta * 60.0 + 120.0);
    else
        out.h = Truncate((R - G) / delta * 60.0 + 240.0);
    return out;
}

void HsvToRgb(std::int32_t h, float sf, float vf, std::uint8_t out[3])
{
    const double s = sf, v = vf;
    if (s < 1.1920929e-7) {
        out[0] = out[1] = out[2] = std::uint8_t(Truncate(v * 255.0));
        return;
    }
    // One wrap is enough for hues from -360 to 719. The mask code passes -240 to 480 at most:
    // RgbToHsv's range moved by up to 180 either way.
    if (h > 359)
        h -= 360;
    else if (h < 0)
        h += 360;
    const double hf = h / 60.0;
    // The sector, 0 to 5, decides which channel gets the full value w and which the lowest, p. Hue
    // 480 wraps to 120, giving sector 2 and f = 0; at full saturation and value that is pure
    // green.
    const std::int32_t i = Truncate(hf) % 6;
    const double f = hf - i;
    const std::int32_t p = Truncate((1.0 - s) * v * 255.0);
    const std::int32_t q = Truncate((1.0 - f * s) * v * 255.0);
    const std::int32_t t = Truncate((1.0 - (1.0 - f) * s) * v * 255.0);
    const std::int32_t w = Truncate(v * 255.0);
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

// Weight 1 gives a and weight 0 gives b; a weight above 1 goes past a, which the contrast increase
// relies on.
std::uint8_t LerpToByte(double a, double b, double w) { return ClampByte(Truncate(b + (a - b) * w)); }

void ApplyColourMask(std::uint8_t type, std::int32_t p1, std::int32_t p2, std::int32_t p3, std::uint8_t* work,
                     std::size_t workSize, const std::uint8_t* mask, std::size_t maskSize)
{
    if (!work || !mask)
        return;
    // Sizes are in bytes and a partial pixel is left alone: 10 and 9 bytes give 3 pixels.
    const std::size_t pixels = std::min(workSize, maskSize) / 3;
    switch (type) {
    case TML_MASK_HSV: {
        if (p1 == 0 && p2 == 0 && p3 == 0)
            return;
        const std::int32_t dh = std::clamp(p1, -180, 180);
        const double sf = std::fabs(p2 / 100.0), vf = std::fabs(p3 / 100.0);
        // A positive amount pulls towards 1, a negative one towards 0. Saturation 0.4 becomes 0.7
        // at +50 and 0.2 at -50.
        const double ts = p2 > 0 ? 1.0 : 0.0, tv = p3 > 0 ? 1.0 : 0.0;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t m = mask[i * 3];
            if (m == 0)
                continue;
            std::uint8_t* px = work + i * 3;
            const HsvColour c = RgbToHsv(px[0], px[1], px[2]);
            std::uint8_t shifted[3];
            HsvToRgb(c.h + dh, float(c.s + (ts - c.s) * sf), float(c.v + (tv - c.v) * vf), shifted);
            const double w = m * kWeight;
            for (int k = 0; k < 3; ++k)
                px[k] = ClampByte(Truncate(px[k] * (1.0 - w) + shifted[k] * w));
        }
        return;
    }
    case TML_MASK_CONTRAST: {
        if (p1 == 0)
            return;
        const std::int32_t pivot = p2 & 0xFF;
        const double k = std::fabs(p1 * kPercent);
        // The pivot terms cancel, leaving 256 / (256 - 255k): about 1.99 at p1 = 50 and about 256
        // at 100, where the added 1 keeps the divisor above zero.
        const double scale = p1 > 0 ? 256.0 / ((255.0 - (255 - pivot) * k) - pivot * k + 1.0) : 0.0;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t m = mask[i * 3];
            // Needed for correctness as well as speed: weight 0 in the increasing branch would
            // turn the pixel into the pivot grey.
            if (m == 0)
                continue;
            std::uint8_t* px = work + i * 3;
            if (p1 > 0) {
                // Moves the channel away from the pivot. With pivot 128, p1 = 50 and a full mask,
                // 150 becomes 171.
                const double w = m * scale * kWeight;
                for (int c = 0; c < 3; ++c)
                    px[c] = LerpToByte(px[c], pivot, w);
            } else {
                // Moves the channel towards the pivot. With pivot 128, p1 = -50 and a full mask,
                // 201 becomes 164.
                const double w = m * k * kWeight;
                for (int c = 0; c < 3; ++c)
                    px[c] = LerpToByte(pivot, px[c], w);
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
                // The shift by 16 below makes this mask * offset / 256, rounded down: a full mask
                // turns +100 into +99 and -100 into -100. The product is cut to 32 bits, which
                // offsets within 32767 either way do not reach.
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
