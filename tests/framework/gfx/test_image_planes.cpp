/*
 * Puts small BMP and PTX files built in memory into provider_->files and checks what
 * LoadImagePlanes makes of them. Its arguments are the image name, whether to log, an alpha image
 * name (empty for none) and whether that image must exist. A good load gives a 40-byte header with
 * a 1024-byte palette, a colour plane of unpadded rows and sometimes an alpha plane. A refused one
 * gives an empty reference and log text, which tests isolate with Mark before the call and
 * LogSince after it; a missing pack throws instead.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/gfx/image_plane.h"
#include "tests/framework/gfx/texture_fixture.h"

namespace {

using namespace bren;
using gfxtest::Bytes;
using gfxtest::MakeBmp;
using gfxtest::MakePtx;
using gfxtest::PtxEntry;
using gfxtest::TextureTest;

Bytes Plane(const CImagePlanes& p) { return p.colorPlane; }

TEST_F(TextureTest, EightBitBmpKeepsPaletteAndLosesRowPadding)
{
    // Each palette entry is four bytes, blue, green, red and a zero, so entry n has green at 4n+1
    // and red at 4n+2.
    Bytes palette(1024, 0);
    palette[4 * 1 + 2] = 0x11; // entry 1 red
    palette[4 * 2 + 1] = 0x22; // entry 2 green
    // Rows in a BMP are a multiple of four bytes, so three one-byte pixels bring one byte of
    // padding that the plane must not contain.
    provider_->files["a.bmp"] = MakeBmp(3, 2, 8, {0, 1, 2, 2, 1, 0}, palette, 3);
    ImagePlanesRef image = LoadImagePlanes("a.bmp", true, "", true);
    ASSERT_FALSE(image.empty()) << Log();
    EXPECT_EQ(image->header.size(), 1064u);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetBitCount(), 8);
    EXPECT_EQ(image->GetSizeImage(), 6u);
    EXPECT_EQ(Plane(*image), (Bytes{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(image->header[40 + 4 + 2], 0x11);
    EXPECT_EQ(image->header[40 + 8 + 1], 0x22);
    EXPECT_EQ(image->header[40 + 12], 0); // entries past biClrUsed stay zero
    EXPECT_EQ(image->alphaKind, ALPHA_KIND_OPAQUE);
    EXPECT_EQ(image->GetAlphaPlane(), nullptr);
    // The top row's indices 0, 1, 2 become black, red 0x11 and green 0x22, three bytes each in
    // red, green, blue order; six pixels make 18 bytes.
    ByteArray rgb = image->ExpandToRgb();
    ASSERT_EQ(rgb.size(), 18u);
    EXPECT_EQ(Bytes(rgb.get(0), rgb.get(0) + 6), (Bytes{0, 0, 0, 0x11, 0, 0}));
    EXPECT_EQ(Bytes(rgb.get(0) + 6, rgb.get(0) + 9), (Bytes{0, 0x22, 0}));
}

TEST_F(TextureTest, TwentyFourBitBmpComesTopFirstAsRedGreenBlue)
{
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2 x 2, top row first
    provider_->files["b.bmp"] = MakeBmp(2, 2, 24, rgb);
    ImagePlanesRef image = LoadImagePlanes("b.bmp", true, "", true);
    ASSERT_FALSE(image.empty()) << Log();
    EXPECT_EQ(image->GetSizeImage(), 12u);
    // The file holds its rows bottom first and padded from 6 to 8 bytes, with blue before red, so
    // equality means the loader undid all three.
    EXPECT_EQ(Plane(*image), rgb);
    ByteArray expanded = image->ExpandToRgb();
    EXPECT_EQ(Bytes(expanded.get(0), expanded.get(0) + expanded.size()), rgb);
}

TEST_F(TextureTest, WideTwentyFourBitRowsComeAsRedGreenBlueEveryTexel)
{
    // Rows of whole blocks of texels and of blocks and a rest, with and without row padding.
    for (const std::int32_t width : {1, 3, 5, 8, 16, 17, 19, 21, 27, 37}) {
        Bytes rgb(std::size_t(width) * 3 * 3);
        // Seven is odd, so the bytes run through 256 different values before one repeats; swapped
        // channels or a row shifted by its padding cannot compare equal.
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = BYTE(i * 7 + 1);
        const std::string name = "w" + std::to_string(width) + ".bmp";
        provider_->files[name] = MakeBmp(width, 3, 24, rgb);
        ImagePlanesRef image = LoadImagePlanes(name, true, "", true);
        ASSERT_FALSE(image.empty()) << Log();
        EXPECT_EQ(Plane(*image), rgb) << width;
    }
}

TEST_F(TextureTest, LongerInfoHeadersAndPixelOffsetsAreFollowed)
{
    // Image tools write 108- and 124-byte headers, and may leave a gap before the pixels.
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}; // 3 x 2
    const Bytes indices = {0, 1, 2, 2, 1, 0};
    Bytes palette(1024, 0);
    palette[4 * 1 + 2] = 0x11;
    palette[4 * 2 + 1] = 0x22;
    struct Case {
        std::uint32_t infoSize;
        int bits;
        std::size_t gap;
    } cases[] = {{40, 24, 0}, {108, 24, 0}, {124, 24, 0}, {124, 24, 6}, {108, 8, 0}, {124, 8, 10}, {52, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.infoSize) + " " + std::to_string(c.bits) + " gap " + std::to_string(c.gap));
        Bytes file = MakeBmp(3, 2, c.bits, c.bits == 24 ? rgb : indices, palette, c.bits == 8 ? 3 : 0, c.infoSize);
        const std::uint32_t offset = std::uint32_t(file[10] | file[11] << 8);
        // The offset field must grow with the gap. A loader that assumed the pixels follow the
        // palette directly would put 0x5A bytes into the plane.
        file.insert(file.begin() + offset, c.gap, 0x5A);
        gfxtest::Put32(file, 10, offset + std::uint32_t(c.gap));
        provider_->files["v.bmp"] = file;
        ImagePlanesRef image = LoadImagePlanes("v.bmp", true, "", true);
        ASSERT_FALSE(image.empty()) << Log();
        // Whatever header length the file has, the result is brought to the 40-byte form with the
        // palette behind it; 24-bit images carry the palette space too.
        EXPECT_EQ(image->header.size(), 1064u);
        EXPECT_EQ(BitmapHeader::Get(image->header, BitmapHeader::biSize), 40);
        EXPECT_EQ(image->GetWidth(), 3);
        EXPECT_EQ(Plane(*image), c.bits == 24 ? rgb : indices);
        if (c.bits == 8) {
            EXPECT_EQ(image->header[40 + 4 + 2], 0x11);
            EXPECT_EQ(image->header[40 + 8 + 1], 0x22);
        }
    }
}

TEST_F(TextureTest, AlphaBmpKinds)
{
    // All 255 counts as opaque, a mix of 0 and 255 or zeros alone as a colour key, and a value in
    // between, such as 128, makes the image graded.
    struct Case {
        Bytes alpha; // per pixel of a 2 x 2 image
        BYTE kind;
    } cases[] = {
        {{0, 255, 255, 0}, ALPHA_KIND_COLOR_KEY},
        {{255, 255, 255, 255}, ALPHA_KIND_OPAQUE},
        {{0, 0, 0, 0}, ALPHA_KIND_COLOR_KEY},
        {{255, 128, 255, 0}, ALPHA_KIND_GRADED},
    };
    provider_->files["c.bmp"] = MakeBmp(2, 2, 24, Bytes(12, 9));
    for (const Case& c : cases) {
        // 24-bit alpha image: the red channel counts.
        Bytes rgb;
        // Green and blue get 7, neither 0 nor 255, so reading either of them would turn each case
        // into a graded one.
        for (BYTE a : c.alpha)
            rgb.insert(rgb.end(), {a, 7, 7});
        provider_->files["a24.bmp"] = MakeBmp(2, 2, 24, rgb);
        ImagePlanesRef image = LoadImagePlanes("c.bmp", true, "a24.bmp", true);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image->alphaKind, c.kind);
        // The plane is kept even in the opaque case, unlike a load without an alpha image, where
        // there is none.
        EXPECT_EQ(image->alphaPlane, c.alpha);
        // 8-bit alpha image: the red byte of each index's palette entry, not the index.
        Bytes palette(1024, 0), indices;
        for (int i = 0; i < 4; ++i) {
            // In the first case pixel 1 has index 11, and palette byte 46 holds its alpha 255; the
            // indices 10 to 13 themselves equal no expected alpha.
            palette[(i + 10) * 4 + 2] = c.alpha[i];
            indices.push_back(BYTE(i + 10));
        }
        provider_->files["a8.bmp"] = MakeBmp(2, 2, 8, indices, palette);
        image = LoadImagePlanes("c.bmp", true, "a8.bmp", true);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image->alphaKind, c.kind);
        EXPECT_EQ(image->alphaPlane, c.alpha);
    }
}

TEST_F(TextureTest, MissingAlphaImageFailsOnlyWhenRequired)
{
    provider_->files["c.bmp"] = MakeBmp(2, 2, 24, Bytes(12, 9));
    ImagePlanesRef image = LoadImagePlanes("c.bmp", true, "none.bmp", false);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image->alphaKind, ALPHA_KIND_OPAQUE);
    EXPECT_TRUE(image->alphaPlane.empty());
    const std::size_t mark = Mark();
    EXPECT_TRUE(LoadImagePlanes("c.bmp", true, "none.bmp", true).empty());
    // The message names the colour image, although the alpha image is the missing one.
    EXPECT_NE(LogSince(mark).find("Failed Load:c.bmp"), std::string::npos);
}

TEST_F(TextureTest, SolidColourNames)
{
    // The brackets hold a hex colour, in either case and with or without 0x, then width and
    // height; no file of that name is provided.
    for (const char* name : {"[FF0000:4:2].bmp", "[ff0000:4:2].bmp", "[0xff0000:4:2].bmp"}) {
        ImagePlanesRef image = LoadImagePlanes(name, true, "", true);
        ASSERT_FALSE(image.empty()) << name;
        EXPECT_EQ(image->GetWidth(), 4);
        EXPECT_EQ(image->GetHeight(), 2);
        EXPECT_EQ(image->GetBitCount(), 8);
        EXPECT_EQ(image->GetSizeImage(), 8u);
        // Each pixel is index 0, and the colour sits in palette entry 0 as blue, green, red, zero.
        EXPECT_EQ(Plane(*image), Bytes(8, 0));
        EXPECT_EQ(Bytes(image->header.begin() + 40, image->header.begin() + 44), (Bytes{0x00, 0x00, 0xFF, 0x00}));
    }
    // Width 3: rows are unpadded like every other plane.
    ImagePlanesRef odd = LoadImagePlanes("[123456:3:2].bmp", true, "", true);
    ASSERT_FALSE(odd.empty());
    EXPECT_EQ(odd->GetSizeImage(), 6u);
    EXPECT_EQ(Bytes(odd->header.begin() + 40, odd->header.begin() + 43), (Bytes{0x56, 0x34, 0x12}));
    // Not three values: an ordinary (missing) file.
    const std::size_t mark = Mark();
    EXPECT_TRUE(LoadImagePlanes("[red].bmp", true, "", true).empty());
    EXPECT_NE(LogSince(mark).find("Failed Load:[red].bmp"), std::string::npos);
}

TEST_F(TextureTest, NamesDispatchByTheirEnding)
{
    // Both files exist and differ from loadable ones in name only: the ending has to be lower
    // case, and a doubled .bmp is not accepted.
    provider_->files["a.bmp.bmp"] = MakeBmp(1, 1, 24, {1, 2, 3});
    provider_->files["X.BMP"] = MakeBmp(1, 1, 24, {1, 2, 3});
    for (const char* name : {"a.bmp.bmp", "X.BMP", "a.png", ""}) {
        const std::size_t mark = Mark();
        EXPECT_TRUE(LoadImagePlanes(name, true, "", true).empty());
        EXPECT_EQ(LogSince(mark), std::string("Unknown Format:") + name + "\n") << name;
    }
    // log off: nothing written.
    const std::size_t mark = Mark();
    EXPECT_TRUE(LoadImagePlanes("X.BMP", false, "", true).empty());
    EXPECT_EQ(LogSince(mark), "");
}

TEST_F(TextureTest, DamagedBmpFilesAreRefused)
{
    Bytes good = MakeBmp(2, 2, 8, {0, 1, 2, 3});
    // Returns a copy of good with the low size bytes of v written from offset at, lowest first;
    // with(28, 16, 2) sets the two-byte bit count to 16.
    auto with = [&](std::size_t at, std::uint32_t v, int size = 4) {
        Bytes b = good;
        for (int i = 0; i < size; ++i)
            b[at + i] = BYTE(v >> (8 * i));
        return b;
    };
    // The offsets are those of a BMP with a 40-byte info header: 10 pixel offset, 14 header size,
    // 18 width, 22 height, 28 bit count, 30 compression, 46 palette entries used. Two rows padded
    // to 4 bytes need 8, so pixels starting 4 before the end are too short.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"16-bit", with(28, 16, 2)},
        {"32-bit", with(28, 32, 2)},
        {"compressed", with(30, 1)},
        {"palette of 300", with(46, 300)},
        {"top-down", with(22, std::uint32_t(-2))},
        {"width 0", with(18, 0)},
        {"width 70000", with(18, 70000)},
        {"height 0x7FFFFFFF", with(22, 0x7FFFFFFF)},
        {"short pixels", Bytes(good.begin(), good.end() - 3)},
        {"short header", Bytes(good.begin(), good.begin() + 30)},
        {"core header", with(14, 12)},
        {"header of 64", with(14, 64)},
        {"pixels inside the palette", with(10, 14 + 40 + 100)},
        {"pixels past the end", with(10, std::uint32_t(good.size()) - 4)},
        {"pixels at 2 GB", with(10, 0x80000000u)},
    };
    for (const Case& c : cases) {
        provider_->files["d.bmp"] = c.file;
        const std::size_t mark = Mark();
        EXPECT_TRUE(LoadImagePlanes("d.bmp", true, "", true).empty()) << c.what;
        EXPECT_EQ(LogSince(mark), "Failed Load:d.bmp\n") << c.what;
    }
    // An alpha image of another size than the colour image.
    provider_->files["d.bmp"] = good;
    provider_->files["big.bmp"] = MakeBmp(3, 2, 8, Bytes(6, 0));
    // False forgives only an absent alpha image; one that loads with another size still fails the
    // whole load.
    EXPECT_TRUE(LoadImagePlanes("d.bmp", true, "big.bmp", false).empty());
    EXPECT_TRUE(LoadImagePlanes("[FF:2:2].bmp", true, "[FF:2:3].bmp", false).empty());
    EXPECT_FALSE(LoadImagePlanes("[FF:2:2].bmp", true, "[FF:2:2].bmp", false).empty());
}

// The fields are name, alpha kind, width, height, palette, colour indices and alpha bytes. Red of
// palette entry 0 is 0xAB and shows at header byte 40 + 2.
std::vector<PtxEntry> SamplePack()
{
    Bytes palette(1024, 0);
    palette[2] = 0xAB;
    return {
        {"cursor.bmp", 2, 2, 1, palette, {0, 1}, {0, 255}},
        {"plain.bmp", 0, 1, 2, palette, {5, 6}, {77, 77}}, // alpha bytes that kind 0 ignores
        {"cursor.bmp", 0, 1, 1, palette, {9}, {}},         // a second record of the same name
    };
}

TEST_F(TextureTest, PackEntries)
{
    provider_->files["ui.ptx"] = MakePtx(SamplePack());
    ImagePlanesRef cursor = LoadImagePlanes("ui.ptx/cursor.bmp", true, "", true);
    ASSERT_FALSE(cursor.empty()) << Log();
    EXPECT_EQ(cursor->GetWidth(), 2); // the first record wins
    EXPECT_EQ(cursor->GetHeight(), 1);
    EXPECT_EQ(cursor->GetSizeImage(), 2u);
    EXPECT_EQ(cursor->alphaKind, 2);
    EXPECT_EQ(cursor->colorPlane, (Bytes{0, 1}));
    EXPECT_EQ(cursor->alphaPlane, (Bytes{0, 255}));
    EXPECT_EQ(cursor->header[42], 0xAB);
    EXPECT_EQ(cursor->GetBitCount(), 8);
    ImagePlanesRef plain = LoadImagePlanes("ui.ptx/plain.bmp", true, "", true);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain->alphaKind, 0);
    EXPECT_TRUE(plain->alphaPlane.empty());
    EXPECT_EQ(plain->colorPlane, (Bytes{5, 6}));
}

TEST_F(TextureTest, PackFailures)
{
    provider_->files["ui.ptx"] = MakePtx(SamplePack());
    struct Case {
        const char* name;
        const char* log;
    } cases[] = {
        {"ui.ptx/Cursor.bmp", "NotFound:ui.ptx/Cursor.bmp\nFailed OpenPTX:ui.ptx/Cursor.bmp\n"},
        {"ui.ptx/", "Invalid PTXInfo Format:ui.ptx/\nFailed OpenPTX:ui.ptx/\n"},
        {"/x.ptx/a", "OpenPTX InvalidParam:/x.ptx/a\nFailed OpenPTX:/x.ptx/a\n"},
    };
    // Record names match by exact case and may not be empty. The leading slash is refused before
    // the pack is opened: that pack is absent too, yet nothing is thrown.
    for (const Case& c : cases) {
        const std::size_t mark = Mark();
        EXPECT_TRUE(LoadImagePlanes(c.name, true, "", true).empty()) << c.name;
        EXPECT_EQ(LogSince(mark), c.log);
    }
    // A missing pack is an exception for the caller.
    try {
        LoadImagePlanes("none.ptx/a.bmp", true, "", true);
        ADD_FAILURE() << "no exception";
    } catch (const Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find("NotFound:none.ptx"), std::string::npos);
    }
    // Count 0, entries past the end and short entries.
    provider_->files["zero.ptx"] = Bytes(4, 0);
    std::size_t mark = Mark();
    EXPECT_TRUE(LoadImagePlanes("zero.ptx/a", true, "", true).empty());
    EXPECT_EQ(LogSince(mark), "Invalid TextureFormat:zero.ptx/a\nFailed OpenPTX:zero.ptx/a\n");

    Bytes far = MakePtx(SamplePack());
    // This overwrites the offset of the first cursor.bmp record; 0x100000 is 1 MB, while the whole
    // pack is a few KB.
    gfxtest::Put32(far, 4 + 4 + 11, 0x100000);
    provider_->files["far.ptx"] = far;
    mark = Mark();
    EXPECT_TRUE(LoadImagePlanes("far.ptx/cursor.bmp", true, "", true).empty());
    EXPECT_EQ(LogSince(mark), "Failed Seek Offset:far.ptx/cursor.bmp\nFailed OpenPTX:far.ptx/cursor.bmp\n");

    // A record's data is palette, colour plane, alpha plane, and each plane has two bytes here.
    // Cutting 1 byte shortens the alpha plane, 3 take all of it and one colour byte, and 1000
    // reach 996 bytes into the palette.
    struct Short {
        std::size_t cut;
        const char* text;
    } shorts[] = {{1, "Failed Read APlane"}, {3, "Failed Read RGBPlane"}, {1000, "Failed Read Palette"}};
    for (const Short& s : shorts) {
        std::vector<PtxEntry> one = {SamplePack()[0]};
        Bytes b = MakePtx(one);
        b.resize(b.size() - s.cut);
        provider_->files["short.ptx"] = b;
        mark = Mark();
        EXPECT_TRUE(LoadImagePlanes("short.ptx/cursor.bmp", true, "", true).empty());
        const std::string log = LogSince(mark);
        EXPECT_NE(log.find(s.text), std::string::npos) << log;
        // A short read ends in a handler inside the loader, so the caller gets an empty reference
        // and not an exception as for a missing pack.
        EXPECT_NE(log.find("exception CatchHandler"), std::string::npos);
        EXPECT_NE(log.find("Failed Load:short.ptx/cursor.bmp"), std::string::npos);
    }
    // Sizes beyond the limit are refused before anything is allocated.
    std::vector<PtxEntry> huge = {{"h", 0, 100000, 100000, {}, {}, {}}};
    // 100000 x 100000 is 10000000000, which would wrap to 1410065408 in 32 bits, so the dimensions
    // have to be checked before they are multiplied that way.
    provider_->files["huge.ptx"] = MakePtx(huge);
    mark = Mark();
    EXPECT_TRUE(LoadImagePlanes("huge.ptx/h", true, "", true).empty());
    EXPECT_NE(LogSince(mark).find("Failed Read Dimension"), std::string::npos);
}

} // namespace
