/*
 * Checks texture descriptions from the bottom up: the colour arithmetic of masks, the parsing of
 * the XML text into a CTml, and finally whole textures built from descriptions and read back.
 * Parsing resolves variables and conditions and settles the key under which the texture is cached,
 * either a given name or a 20-byte digest. The parser tests need only a memory stream, while the
 * TextureTest cases must call Start first and serve their files through provider_. Conditions are
 * registered globally, so their state is put back after use.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/gfx/colour_mask.h"
#include "framework/gfx/tml.h"
#include "framework/io/stream.h"
#include "platform/d3dx/d3dx_tex.h"
#include "tests/framework/gfx/texture_fixture.h"

namespace {

using namespace bren;
using gfxtest::Bytes;
using gfxtest::Text;
using gfxtest::TextureTest;

using Rgb = std::vector<std::uint8_t>;

// Runs one mask over a copy of the pixels and returns it, so the caller's data stays usable for
// the next check. The weight goes only into the first byte of each mask pixel and the other two
// stay 0, so the expected results hold only if that first byte alone sets the strength.
Rgb Apply(std::uint8_t type, int p1, int p2, int p3, Rgb work, std::uint8_t weight = 255)
{
    Rgb mask(work.size(), 0);
    for (std::size_t i = 0; i < mask.size(); i += 3)
        mask[i] = weight;
    ApplyColourMask(type, p1, p2, p3, work.data(), work.size(), mask.data(), mask.size());
    return work;
}

// The three numbers are a hue shift in degrees and saturation and value changes in percent.
// Saturation -100 keeps the value, the largest channel, so {200, 50, 10} becomes grey 200. The
// last case needs the clamp: 500 degrees taken round the circle would be 140 and give a green, not
// cyan.
TEST(ColourMask, HueSaturationValue)
{
    struct Case {
        int h, s, v;
        Rgb in, out;
    } cases[] = {
        {120, 0, 0, {255, 0, 0}, {0, 255, 0}},
        {-120, 0, 0, {255, 0, 0}, {0, 0, 255}},
        {0, -100, 0, {200, 50, 10}, {200, 200, 200}},
        {0, 0, -100, {200, 50, 10}, {0, 0, 0}},
        {0, 100, 0, {200, 100, 100}, {200, 0, 0}},
        {0, 0, 0, {1, 2, 3}, {1, 2, 3}},
        {500, 0, 0, {255, 0, 0}, {0, 255, 255}}, // shift clamped to 180
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(TML_MASK_HSV, c.h, c.s, c.v, c.in), c.out) << c.h << " " << c.s << " " << c.v;
}

// Contrast moves each channel away from or towards a centre, here 128: +100 drives 127 to 0 and
// 129 to 255, and -100 draws everything to 128 or just below it. Results are cut to whole bytes,
// which is why half of 100 is expected as 49. A changed rounding breaks these numbers.
TEST(ColourMask, ContrastAndBrightness)
{
    Rgb ramp = {0, 1, 127, 128, 129, 255};
    EXPECT_EQ(Apply(TML_MASK_CONTRAST, -100, 128, 0, ramp), (Rgb{128, 128, 128, 128, 127, 127}));
    EXPECT_EQ(Apply(TML_MASK_CONTRAST, 100, 128, 0, ramp), (Rgb{0, 0, 0, 128, 255, 255}));
    EXPECT_EQ(Apply(TML_MASK_CONTRAST, 100, 0x180, 0, ramp), (Rgb{0, 0, 0, 128, 255, 255})); // low byte of g
    EXPECT_EQ(Apply(TML_MASK_CONTRAST, -50, 0, 0, Rgb{100, 200, 0}), (Rgb{49, 99, 0}));
    EXPECT_EQ(Apply(TML_MASK_CONTRAST, 0, 128, 0, ramp), ramp);
    // The sum is not limited before weighting: 10 + 255 * 128 / 255 is 138, stored as 137 after
    // cutting. Limiting 265 to 255 first would give 132.
    EXPECT_EQ(Apply(TML_MASK_BRIGHTNESS, 255, 0, 0, Rgb{10, 10, 10}, 128), (Rgb{137, 10, 10}));
    EXPECT_EQ(Apply(TML_MASK_BRIGHTNESS, 255, -255, 100, Rgb{200, 100, 50}), (Rgb{255, 0, 149}));
    // The colour type leaves the pixels as they are here, even at full weight.
    EXPECT_EQ(Apply(TML_MASK_COLOR, 255, 255, 255, Rgb{1, 2, 3}), (Rgb{1, 2, 3}));
    // A weight of 0 must give the input back exactly, with no loss from conversion to HSV and
    // back.
    for (std::uint8_t type : {TML_MASK_HSV, TML_MASK_CONTRAST, TML_MASK_BRIGHTNESS})
        EXPECT_EQ(Apply(type, 90, 50, 50, Rgb{1, 2, 3}, 0), (Rgb{1, 2, 3})) << int(type);
}

// The work buffer has 8 bytes and the mask 5. The smaller one holds one whole pixel, so three
// bytes change and the mask's last two, an incomplete pixel, are ignored.
TEST(ColourMask, OnlyPixelsWithinTheSmallerBuffer)
{
    Rgb work = {0, 0, 0, 0, 0, 0, 0, 0};
    const Rgb mask = {255, 0, 0, 255, 0}; // one whole pixel
    ApplyColourMask(TML_MASK_BRIGHTNESS, 10, 10, 10, work.data(), work.size(), mask.data(), mask.size());
    EXPECT_EQ(work, (Rgb{9, 9, 9, 0, 0, 0, 0, 0}));
}

// Hues are whole degrees and may be negative: {255, 0, 51} gives 60 * (0 - 51) / 255 = -12, not
// 348. HsvToRgb therefore has to accept negative hues, and -60 comes out as magenta.
TEST(ColourMask, ConversionHelpers)
{
    struct Case {
        Rgb rgb;
        int h;
        float s, v;
    } cases[] = {{{255, 0, 0}, 0, 1.0f, 1.0f}, {{255, 0, 51}, -12, 1.0f, 1.0f}, {{0, 255, 0}, 120, 1.0f, 1.0f},
                 {{0, 0, 255}, 240, 1.0f, 1.0f}, {{0, 0, 0}, 0, 0.0f, 0.0f}, {{51, 51, 51}, 0, 0.0f, 0.2f}};
    for (const Case& c : cases) {
        const HsvColour hsv = RgbToHsv(c.rgb[0], c.rgb[1], c.rgb[2]);
        EXPECT_EQ(hsv.h, c.h);
        EXPECT_FLOAT_EQ(hsv.s, c.s);
        EXPECT_FLOAT_EQ(hsv.v, c.v);
    }
    std::uint8_t out[3];
    HsvToRgb(360, 1.0f, 1.0f, out); // wraps once to 0
    EXPECT_EQ(Rgb(out, out + 3), (Rgb{255, 0, 0}));
    HsvToRgb(-60, 1.0f, 1.0f, out);
    EXPECT_EQ(Rgb(out, out + 3), (Rgb{255, 0, 255}));
    HsvToRgb(77, 0.0f, 0.5f, out);
    EXPECT_EQ(Rgb(out, out + 3), (Rgb{127, 127, 127}));
    // The third argument is the weight of the first value, so this is 300 limited to 255;
    // weighting the second value instead would give 0.
    EXPECT_EQ(LerpToByte(300.0f, 0.0f, 1.0f), 255);
    EXPECT_EQ(LerpToByte(10.0f, 20.0f, 0.5f), 15);
}

// Whatever follows ".tml" is replaced by ":sha1", which keeps raw digest bytes out of messages.
// The key stays as it is when nothing follows ".tml" or nothing stands before it.
TEST(TmlKeys, DisplayKey)
{
    struct Case {
        std::string key, shown;
    } cases[] = {{"a.tmlB", "a.tml:sha1"}, {"a.tml", "a.tml"}, {".tmlB", ".tmlB"}, {"x", "x"},
                 {"d/e.tml\x01\x02", "d/e.tml:sha1"}};
    for (const Case& c : cases)
        EXPECT_EQ(TmlDisplayKey(c.key), c.shown);
}

// Parses text from memory. The file name is not opened; it only feeds the key, either through "$"
// or through the digest.
bool Parse(CTml& tml, const std::string& text, const std::string& file)
{
    CMemoryStream s(text.data(), DWORD(text.size()), STREAM_GENERIC_READ, GROWTH_FIXED);
    return tml.Parse(s, file);
}

// Covers how attributes become fields. "$" as the name stands for the file name, "$col" is looked
// up among the variables, and "0x10" is read as hexadecimal 16.
TEST(TmlParse, ElementsAndKeys)
{
    CTml tml;
    tml.variables["$col"] = "base.bmp";
    tml.variables["$amount"] = "0x10";
    ASSERT_TRUE(Parse(tml,
                      "<tml><name src=\"$\"/><color src=\"$col\"/><alpha src=\"a.bmp\" must=\"no\"/>"
                      "<mask type=\"hsv\" src=\"m.bmp\" h=\"10\" s=\"-5\" v=\"$amount\" r=\"9\"/>"
                      "<mask type=\"contrast\" src=\"m.bmp\" v=\"7\" g=\"128\" must=\"off\"/>"
                      "<mask type=\"color\" src=\"m.bmp\" r=\"1\" g=\"2\" b=\"3\" h=\"9\"/>"
                      "<mask type=\"odd\" src=\"m.bmp\" r=\"4\" g=\"x\"/></tml>",
                      "d/x.tml"));
    EXPECT_EQ(tml.key, "d/x.tml");
    EXPECT_EQ(tml.colorSource, "base.bmp");
    EXPECT_EQ(tml.alphaSource, "a.bmp");
    EXPECT_FALSE(tml.alphaMust);
    ASSERT_EQ(tml.masks.size(), 4u);
    // Each type picks its own attributes: hsv takes h, s, v and ignores r, while contrast takes v
    // and g. The unknown type "odd" ends up as type 0 but reads r, g, b, and its g of "x" counts
    // as 0.
    struct Expect {
        int type, p1, p2, p3;
        bool must;
    } expect[] = {{0, 10, -5, 16, true}, {2, 7, 128, 0, false}, {1, 1, 2, 3, true}, {0, 4, 0, 0, true}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tml.masks[i].type, expect[i].type) << i;
        EXPECT_EQ(tml.masks[i].param1, expect[i].p1) << i;
        EXPECT_EQ(tml.masks[i].param2, expect[i].p2) << i;
        EXPECT_EQ(tml.masks[i].param3, expect[i].p3) << i;
        EXPECT_EQ(tml.masks[i].must, expect[i].must) << i;
    }
    // A later parse starts afresh but keeps the variables.
    ASSERT_TRUE(Parse(tml, "<tml><name src=\"$col\"/><alpha/></tml>", "y.tml"));
    EXPECT_EQ(tml.key, "base.bmp");
    EXPECT_TRUE(tml.masks.empty());
    EXPECT_TRUE(tml.alphaMust);
    EXPECT_TRUE(tml.colorSource.empty());
    // Empty and cut-off text make Parse return false; they don't throw.
    EXPECT_FALSE(Parse(tml, "", "e.tml"));
    EXPECT_FALSE(Parse(tml, "<tml><color", "e.tml"));
}

// Without a name element the key is a 20-byte digest. It is the same for equal input, but differs
// with the file name and with the variables, even one the text never uses, so changing any
// variable leads to another cache entry.
TEST(TmlParse, DigestKeys)
{
    const std::string text = "<tml><color src=\"c.bmp\"/></tml>";
    CTml a, b;
    ASSERT_TRUE(Parse(a, text, "a.tml"));
    ASSERT_TRUE(Parse(b, text, "a.tml"));
    EXPECT_EQ(a.key.size(), 20u);
    EXPECT_EQ(a.key, b.key);
    ASSERT_TRUE(Parse(b, text, "b.tml"));
    EXPECT_NE(a.key, b.key);
    const std::string first = a.key;
    a.variables["unused"] = "1";
    ASSERT_TRUE(Parse(a, text, "a.tml"));
    EXPECT_NE(a.key, first);
    a.variables["unused"] = "2";
    const std::string second = a.key;
    ASSERT_TRUE(Parse(a, text, "a.tml"));
    EXPECT_NE(a.key, second);
}

// A missing required attribute throws, unlike broken XML. The number in brackets is the element's
// line counted from 1, so the mask after two line breaks reports 3.
TEST(TmlParse, MissingRequiredAttributesThrow)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"<tml>\n<name/></tml>", "Failed CTml::Read name::src"},
        {"<tml>\n\n<mask type=\"hsv\"/></tml>", "NotFound:src(3)"},
        {"<tml>\n<mask src=\"m.bmp\"/></tml>", "NotFound:type(2)"},
        {"<tml><if/></tml>", "NotFound:name(1)"},
    };
    for (const Case& c : cases) {
        CTml tml;
        try {
            Parse(tml, c.text, "t.tml");
            // Reached only when Parse returns without throwing.
            ADD_FAILURE() << c.text;
        } catch (const Common::CException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// The registered condition reads this on each evaluation, so changing it between two parses
// changes the outcome without registering again.
bool g_bloom = false;

class BloomCondition final : public CTmlCondition {
public:
    bool Evaluate(CTml&) override { return g_bloom; }
};

// A leading "!" inverts a condition. With bloom true the second color element replaces the first,
// giving bloom.bmp; with bloom false it is skipped and plain.bmp stays. A name registered with
// null behaves like an unregistered one.
TEST(TmlParse, Conditions)
{
    RegisterTmlCondition("bloom", new BloomCondition());
    RegisterTmlCondition("nothing", nullptr);
    const std::string text = "<tml><color src=\"plain.bmp\"/>"
                             "<if name=\"bloom\"><color src=\"bloom.bmp\"/></if>"
                             "<if name=\"!bloom\"><alpha src=\"dark.bmp\"/></if>"
                             "<if name=\"unregistered\"><mask type=\"hsv\" src=\"u.bmp\"/></if>"
                             "<if name=\"nothing\"><mask type=\"hsv\" src=\"n.bmp\"/></if>"
                             "<if name=\"bloom\"><if name=\"!bloom\"/><name src=\"after\"/></if></tml>";
    struct Case {
        bool bloom;
        const char* color;
        const char* alpha;
    } cases[] = {{true, "bloom.bmp", ""}, {false, "plain.bmp", "dark.bmp"}};
    for (const Case& c : cases) {
        g_bloom = c.bloom;
        CTml tml;
        ASSERT_TRUE(Parse(tml, text, "c.tml"));
        EXPECT_EQ(tml.colorSource, c.color);
        EXPECT_EQ(tml.alphaSource, c.alpha);
        EXPECT_EQ(tml.masks.size(), 2u); // unregistered names read their content
        // Conditions do not nest: after an inner "if" ends the rest is read unconditionally.
        EXPECT_EQ(tml.key, "after");
    }
    g_bloom = false;
}

// Reads level 0 as 32-bit ARGB, top row first. DecodeTexel converts from the level's own format,
// so expected values don't depend on which format was chosen. The list is empty if the level can't
// be described or locked.
std::vector<std::uint32_t> TmlTexels(const CTextureHandle& handle)
{
    std::vector<std::uint32_t> out;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT r{};
    if (FAILED(handle.GetLevelDesc(0, &desc)) || FAILED(handle.LockRect(0, &r, nullptr, D3DLOCK_READONLY)))
        return out;
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            out.push_back(platform::d3dx::DecodeTexel(
                desc.Format, static_cast<BYTE*>(r.pBits) + y * r.Pitch + x * D3DFormatBytes(desc.Format)));
    handle.UnlockRect(0);
    return out;
}

// Builds textures from colour specifications such as "[404040:2:2].bmp", a 2x2 image of one
// colour, so no image files are needed. Only the description itself is served by name.
TEST_F(TextureTest, DescriptionsBuildMaskedTextures)
{
    ASSERT_TRUE(Start());
    provider_->files["w.tml"] = Text("<tml><name src=\"$\"/><color src=\"[404040:2:2].bmp\"/>"
                                     "<mask type=\"brightness\" src=\"[FFFFFF:1:1].bmp\" r=\"32\" g=\"0\" b=\"0\"/>"
                                     "<mask type=\"hsv\" src=\"gone.bmp\" h=\"10\" must=\"0\"/>"
                                     "<mask type=\"hsv\" src=\"lost.bmp\" h=\"10\"/></tml>");
    const std::size_t mark = Mark();
    CTextureHandle h = LoadTexture("w.tml", 1, D3DPOOL_MANAGED, 1, 0);
    ASSERT_NE(h.GetTexture(), nullptr) << Log();
    // The 1x1 mask reaches just the first texel: red 0x40 + 32 is 0x60, cut to 0x5F. The other
    // three keep the base colour.
    EXPECT_EQ(TmlTexels(h), (std::vector<std::uint32_t>{0xFF5F4040u, 0xFF404040u, 0xFF404040u, 0xFF404040u}));
    const std::string log = LogSince(mark);
    // A mask is required unless it says otherwise, so lost.bmp is logged while gone.bmp, marked
    // must="0", is passed over silently. The texture is built in both cases.
    EXPECT_EQ(log, "Failed Load:lost.bmp\nFailed mask:w.tml of lost.bmp is NotFound\n");
    // Cached under the file name: found again without the file.
    provider_->files.erase("w.tml");
    EXPECT_EQ(LoadTexture("w.tml", 1, D3DPOOL_MANAGED, 1, 0).GetRecord(), h.GetRecord());
    // Cached names are case sensitive: with the file gone, "W.TML" gets the same result as an
    // empty name.
    EXPECT_EQ(LoadTexture("W.TML", 1, D3DPOOL_MANAGED, 1, 0).GetRecord(), LoadTexture("", 1, 1, 1, 0).GetRecord());

    // Digest keys: the second load of the same description shares the texture.
    provider_->files["d.tml"] = Text("<tml><color src=\"[FF:1:1].bmp\"/><alpha src=\"[0:1:1].bmp\"/></tml>");
    CTextureHandle d1 = LoadTexture("d.tml", 1, D3DPOOL_MANAGED, 1, 0);
    CTextureHandle d2 = LoadTexture("d.tml", 1, D3DPOOL_MANAGED, 1, 0);
    ASSERT_NE(d1.GetTexture(), nullptr);
    EXPECT_EQ(d1.GetRecord(), d2.GetRecord());
    EXPECT_EQ(d1.GetRecord()->name.size(), 20u);
    // The colour image supplies blue 0xFF and the alpha image 0.
    EXPECT_EQ(TmlTexels(d1), (std::vector<std::uint32_t>{0x000000FFu}));

    // A base image that does not load.
    provider_->files["b.tml"] = Text("<tml><name src=\"b.tml#1\"/><color src=\"no.bmp\"/></tml>");
    const std::size_t mark2 = Mark();
    CTextureHandle b = LoadTexture("b.tml", 1, D3DPOOL_MANAGED, 1, 0);
    EXPECT_EQ(b.GetTexture(), nullptr);
    // The key "b.tml#1" is logged in its display form, which is why the line says "b.tml:sha1".
    EXPECT_EQ(LogSince(mark2), "Failed Load:no.bmp\nFailed Load BasePlane:b.tml:sha1\n");
}

// One CTml is loaded three times with a changing variable. The digest covers the variables, so red
// and green get separate records and the second red finds the first one again.
TEST_F(TextureTest, OwnDescriptionWithVariables)
{
    ASSERT_TRUE(Start());
    provider_->files["v.tml"] = Text("<tml><color src=\"$base\"/></tml>");
    CTml tml;
    std::vector<CTextureRecord*> records;
    for (const char* base : {"[FF0000:1:1].bmp", "[00FF00:1:1].bmp", "[FF0000:1:1].bmp"}) {
        tml.variables["$base"] = base;
        ASSERT_TRUE(tml.Load("v.tml"));
        CTextureHandle h = BuildTmlTexture(tml, 1, D3DPOOL_MANAGED, 1, 0);
        ASSERT_NE(h.GetTexture(), nullptr);
        // Only the record pointers are kept, for comparison; each handle ends with its pass of the
        // loop.
        records.push_back(h.GetRecord());
    }
    EXPECT_NE(records[0], records[1]);
    EXPECT_EQ(records[0], records[2]);
}

} // namespace
