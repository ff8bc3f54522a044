/*
 * Feeds texturetool small text descriptions of images and reads the resulting BMP, PTX and TML
 * files back through the framework's own loaders. The fixture makes its temp folder the device's
 * file source, and the tool runs inside the same folder, so both sides use the same bare file
 * names. Pixels are compared exactly, except for font text, where only counts and position are
 * checked. Bad input is judged by exit code and error text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/image_plane.h"
#include "framework/gfx/tml.h"
#include "framework/io/mount_list.h"
#include "tests/support/test_support.h"

namespace {

using namespace bren;
namespace fs = std::filesystem;

int Texturetool(const thvtest::TempDir& dir, const std::string& args, std::string* err = nullptr)
{
    // The binary may sit in a folder of its own name or directly in the tools folder; the nested
    // path is tried first, because the shorter one would then name the folder.
    fs::path tool = thvtest::ToolsDir() / "texturetool" / "texturetool";
    if (!fs::exists(tool))
        tool = thvtest::ToolsDir() / "texturetool";
    const fs::path errFile = dir.path() / "stderr.txt";
    // The quotes cover the paths only. The arguments reach the shell as given, so callers quote
    // special characters themselves, and && keeps the tool from running in the wrong folder if cd
    // fails.
    const std::string command =
        "cd '" + dir.str() + "' && '" + tool.string() + "' " + args + " >/dev/null 2>'" + errFile.string() + "'";
    const int status = std::system(command.c_str());
    if (err) {
        std::ifstream in(errFile);
        std::stringstream s;
        s << in.rdbuf();
        *err = s.str();
    }
    return WEXITSTATUS(status);
}

class TextureToolTest : public ::testing::Test {
protected:
    // Tests can then load by bare name what the tool wrote to the temp folder.
    void SetUp() override
    {
        auto* folder = new CFolderProvider('/');
        ProviderRef ref(folder);
        folder->AddFolder(dir_.str(), "*");
        CD3D8::GetInstance().fileSource = ref;
    }
    // The device instance is shared beyond this fixture, so the source is let go before dir_ is
    // destroyed.
    void TearDown() override { CD3D8::GetInstance().fileSource.release(); }
    // The stream is a temporary, so the file is closed and complete on return; writing the same
    // name again replaces the old text.
    void Source(const std::string& name, const std::string& text) { std::ofstream(dir_.path() / name) << text; }

    thvtest::TempDir dir_;
};

TEST_F(TextureToolTest, BmpFilesReadBackAsTheirSources)
{
    // BMP rows are padded to multiples of four bytes, so a width of 3 shows whether the padding is
    // written and skipped: the plane must hold 6 bytes, not 8.
    Source("i8.txt", "# odd width\nsize 3 2\nbits 8\npalette FF0000 00FF00\nrow 00 01 00\nrow 01 01 00\n");
    Source("i24.txt", "size 2 2\nbits 24\nrow 010203 040506\nrow 070809 0A0B0C\n");
    // One row against the two of i24, which makes it the alpha image of the wrong size below.
    Source("fill.txt", "size 2 1\nbits 24\nfill 808080\n");
    ASSERT_EQ(Texturetool(dir_, "bmp i8.txt i8.bmp"), 0);
    ASSERT_EQ(Texturetool(dir_, "bmp i24.txt i24.bmp"), 0);
    ASSERT_EQ(Texturetool(dir_, "bmp fill.txt fill.bmp"), 0);
    ImagePlanesRef i8 = LoadImagePlanes("i8.bmp", true, "", true);
    ASSERT_FALSE(i8.empty());
    EXPECT_EQ(i8->colorPlane, (std::vector<BYTE>{0, 1, 0, 1, 1, 0}));
    // The palette follows the 40-byte info header with four bytes per colour in the order blue,
    // green, red, unused. Offset 2 is thus the red of entry 0, and 4 + 1 the green of entry 1.
    EXPECT_EQ(i8->header[40 + 2], 0xFF);
    EXPECT_EQ(i8->header[40 + 4 + 1], 0xFF);
    ImagePlanesRef i24 = LoadImagePlanes("i24.bmp", true, "", true);
    ASSERT_FALSE(i24.empty());
    // The plane keeps the order of the source text, 010203 becoming 1, 2, 3, with the top row
    // first.
    EXPECT_EQ(i24->colorPlane, (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // An alpha image of another size is refused, required or not.
    EXPECT_TRUE(LoadImagePlanes("i24.bmp", true, "fill.bmp", false).empty());
    EXPECT_TRUE(LoadImagePlanes("i24.bmp", true, "fill.bmp", true).empty());
    ImagePlanesRef fill = LoadImagePlanes("fill.bmp", true, "", true);
    ASSERT_FALSE(fill.empty());
    EXPECT_EQ(fill->colorPlane, std::vector<BYTE>(6, 0x80));
}

TEST_F(TextureToolTest, TextDrawsDigitsAndColons)
{
    // "1:" at scale 1: the one's stem and foot, the colon's two dots in the second cell.
    Source("digits.txt", "size 12 7\nbits 8\npalette 000000 FFFFFF\nfill 00\ntext 0 0 1 01 1:\n");
    ASSERT_EQ(Texturetool(dir_, "bmp digits.txt digits.bmp"), 0);
    ImagePlanesRef image = LoadImagePlanes("digits.bmp", true, "", true);
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(image->colorPlane.size(), 12u * 7u);
    // Turns one row of palette indices into text, '#' for any index but 0, so a failed comparison
    // shows the drawn shape.
    auto row = [&](int y) {
        std::string out;
        for (int x = 0; x < 12; ++x)
            out += image->colorPlane[std::size_t(y) * 12 + std::size_t(x)] ? '#' : '.';
        return out;
    };
    EXPECT_EQ(row(0), "..#.........");
    // The second cell starts at column 6, so the colon's upper dot covers columns 7 and 8.
    EXPECT_EQ(row(1), ".##....##...");
    EXPECT_EQ(row(3), "..#.........");
    EXPECT_EQ(row(6), ".###........");
}

// A real font's glyphs: grey edges over the fill, and X -1 centres the line.
TEST_F(TextureToolTest, FontTextIsDrawnWithTheFacesGreyLevels)
{
    Source("t.txt", "size 64 32\nbits 24\nfill 000000\nfont -1 2 24 700 FFFFFF IPAGothic H\n");
    ASSERT_EQ(Texturetool(dir_, "bmp t.txt t.bmp"), 0);
    ImagePlanesRef image = LoadImagePlanes("t.bmp", true, "", true);
    ASSERT_FALSE(image.empty());
    // The bounds start outside the image, so the first lit pixel sets both.
    int lit = 0, grey = 0, left = 64, right = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // White text on black has equal channels, so the first of the three bytes is enough.
            const BYTE v = image->colorPlane[std::size_t(y * 64 + x) * 3];
            if (v == 0)
                continue;
            ++lit;
            grey += v < 0xFF;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    // This also guards the centring check: a blank image would leave 64 and -1, whose middle is
    // 31.5 as well.
    EXPECT_GT(lit, 60);
    EXPECT_GT(grey, 0) << "anti-aliased edges";
    // Columns run from 0 to 63, so their middle is 31.5; the tolerance allows for a glyph that is
    // not centred in its own advance.
    EXPECT_NEAR((left + right) / 2.0, 31.5, 2.0);
    std::string err;
    // The height, third number of the font line, is 2 and so below the minimum of 4. The font line
    // is the fourth, hence ":4:" in the message.
    Source("bad.txt", "size 8 8\nbits 24\nfill 000000\nfont 0 0 2 400 FFFFFF IPAGothic A\n");
    EXPECT_NE(Texturetool(dir_, "bmp bad.txt bad.bmp", &err), 0);
    EXPECT_NE(err.find("bad.txt:4: font height 4 to 256"), std::string::npos) << err;
}

TEST_F(TextureToolTest, ADiscIsSolidToItsCentre)
{
    // 3 x 3 on black: a disc of radius 1 is a plus, centre included; a ring of radius 1 around 0
    // leaves only the centre out.
    Source("disc.txt", "size 3 3\nbits 24\nfill 000000\ndisc 1 1 1 FFFFFF\n");
    Source("ring.txt", "size 3 3\nbits 24\nfill 000000\nring 1 1 1 0 FFFFFF\n");
    ASSERT_EQ(Texturetool(dir_, "bmp disc.txt disc.bmp"), 0);
    ASSERT_EQ(Texturetool(dir_, "bmp ring.txt ring.bmp"), 0);
    // Builds the expected 3 x 3 image of 27 bytes. Pixels 1, 3, 5 and 7 touch the centre and lie
    // at distance 1; the corners, at about 1.41, stay black. Pixel 4 is the centre, bytes 12 to
    // 14.
    const auto plus = [](BYTE centre) {
        std::vector<BYTE> p(27, 0);
        for (int i : {1, 3, 5, 7})
            std::fill(p.begin() + i * 3, p.begin() + i * 3 + 3, BYTE(0xFF));
        std::fill(p.begin() + 12, p.begin() + 15, centre);
        return p;
    };
    ImagePlanesRef disc = LoadImagePlanes("disc.bmp", true, "", true);
    ASSERT_FALSE(disc.empty());
    EXPECT_EQ(disc->colorPlane, plus(0xFF));
    ImagePlanesRef ring = LoadImagePlanes("ring.bmp", true, "", true);
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(ring->colorPlane, plus(0));
}

TEST_F(TextureToolTest, PacksAndDescriptions)
{
    Source("c.txt", "size 2 1\nbits 8\npalette 102030\nrow 00 00\n");
    Source("a.txt", "size 2 1\nbits 24\nrow FFFFFF 000000\n");
    // An entry is NAME=COLOUR, with +ALPHA when it has an alpha image. Both entries share c.txt,
    // so their difference in alphaKind comes from a.txt alone.
    ASSERT_EQ(Texturetool(dir_, "ptx ui.ptx k.bmp=c.txt+a.txt plain.bmp=c.txt"), 0);
    ImagePlanesRef keyed = LoadImagePlanes("ui.ptx/k.bmp", true, "", true);
    ASSERT_FALSE(keyed.empty());
    EXPECT_EQ(keyed->alphaKind, 2);
    // White in the alpha source becomes 255 and black 0, one byte per pixel.
    EXPECT_EQ(keyed->alphaPlane, (std::vector<BYTE>{255, 0}));
    EXPECT_EQ(keyed->header[40 + 2], 0x10);
    ImagePlanesRef plain = LoadImagePlanes("ui.ptx/plain.bmp", true, "", true);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain->alphaKind, 0);

    // Neither a.bmp nor m.bmp exists: the description only names them, so writing and loading it
    // must work without them.
    ASSERT_EQ(Texturetool(dir_, "tml d.tml --name '$' --color ui.ptx/plain.bmp --alpha a.bmp --alpha-must 0 "
                                "--mask hsv:m.bmp:10:-5:3 --mask 'contrast:m.bmp:7:128'"),
              0);
    CTml tml;
    ASSERT_TRUE(tml.Load("d.tml"));
    // The name '$' reads back as the file's own name.
    EXPECT_EQ(tml.key, "d.tml");
    EXPECT_EQ(tml.colorSource, "ui.ptx/plain.bmp");
    EXPECT_EQ(tml.alphaSource, "a.bmp");
    EXPECT_FALSE(tml.alphaMust);
    ASSERT_EQ(tml.masks.size(), 2u);
    // The second number after the mask's file, which must keep its sign.
    EXPECT_EQ(tml.masks[0].param2, -5);
    EXPECT_EQ(tml.masks[1].type, 2);
    EXPECT_EQ(tml.masks[1].param2, 128);
}

TEST_F(TextureToolTest, BadSourcesAreReported)
{
    // Each source breaks one rule. Values are hexadecimal, so "row 100" means 256, one past the
    // last index of an 8-bit image.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"size 2 2\nbits 8\nrow 00 01\n", "2 pixels for 4"},
        {"size 1 1\nbits 16\nrow 00\n", "bits must be 8 or 24"},
        {"size 1 1\nbits 8\nrow 100\n", "index above 255"},
        {"size 1 1\nbits 24\nrow GG\n", "bad value GG"},
        {"bits 24\n", "size and bits are required"},
    };
    for (const Case& c : cases) {
        Source("bad.txt", c.source);
        std::string err;
        EXPECT_EQ(Texturetool(dir_, "bmp bad.txt bad.bmp", &err), 1) << c.source;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    // The colour image of a pack entry must be 8-bit, although the alpha image in the pack test
    // was a 24-bit one.
    Source("c24.txt", "size 1 1\nbits 24\nrow 000000\n");
    std::string err;
    EXPECT_EQ(Texturetool(dir_, "ptx p.ptx x=c24.txt", &err), 1);
    EXPECT_NE(err.find("pack entries are 8-bit images"), std::string::npos);
    // An unknown command gives 2, while a bad source gives 1.
    EXPECT_EQ(Texturetool(dir_, "frobnicate"), 2);
}

} // namespace
