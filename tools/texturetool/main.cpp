// texturetool: writes the texture sources the game reads from readable image sources.
//   texturetool bmp IMAGE.txt OUTPUT.bmp
//   texturetool ptx OUTPUT.ptx NAME=IMAGE.txt[+ALPHA.txt]...
//   texturetool tml OUTPUT.tml [--name N] [--color SRC] [--alpha SRC [--alpha-must 0|1]]
//                   [--mask TYPE:SRC:P1:P2:P3]...
// The image source format is described in tools/README.md.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi_font.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Returns exit status 2, so a command can end with "return Usage()"; status 1 is kept for input or
// output that failed.
int Usage()
{
    std::fprintf(stderr, "usage: texturetool bmp IMAGE.txt OUTPUT.bmp\n"
                         "       texturetool ptx OUTPUT.ptx NAME=IMAGE.txt[+ALPHA.txt]...\n"
                         "       texturetool tml OUTPUT.tml [--name N] [--color SRC] [--alpha SRC]"
                         " [--alpha-must 0|1] [--mask TYPE:SRC:P1:P2:P3]...\n");
    return 2;
}

// A decoded source: 8-bit indices with a palette (0xRRGGBB each) or 24-bit 0xRRGGBB pixels.
struct Image {
    // Zero means "not given yet": ReadImage rejects a source that leaves the size or the bit depth
    // at 0.
    int width = 0, height = 0, bits = 0;
    // May hold fewer than 256 entries; PutPalette fills the rest when writing.
    std::vector<std::uint32_t> palette;
    // Row-major without padding, so pixel (x, y) is at y * width + x. After a successful ReadImage
    // the size is exactly width * height.
    std::vector<std::uint32_t> pixels; // top row first; indices or colours
};

// The constant false result lets a bool function report and give up in one statement, "return
// Fail(...)".
bool Fail(const std::string& text)
{
    std::fprintf(stderr, "texturetool: %s\n", text.c_str());
    return false;
}

// Accepts a whole word of hexadecimal up to FFFFFF and leaves out untouched on failure. A word
// such as "-1" wraps to a huge unsigned value in strtoul and is refused by the range test.
bool ParseHex(const std::string& word, std::uint32_t& out)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    // The empty test is needed because strtoul on an empty word stops at the terminator, which
    // would look like a fully consumed number. A non-zero *end means trailing characters that are
    // not hex digits.
    if (word.empty() || *end || v > 0xFFFFFF)
        return false;
    out = std::uint32_t(v);
    return true;
}

// A drawing statement, applied in order over the rows or the fill.
struct Shape {
    // One of the keys of kShapes in ReadImage, which also fixes how many entries n and colours
    // hold. Draw indexes both without checking, so the table and Draw must change together.
    std::string kind;
    std::vector<int> n;
    std::vector<std::uint32_t> colours;
    // Filled for "text" and "font" statements, while face is filled for "font" alone.
    std::string text;
    std::string face;
};

// Upper-case letters, digits and a few marks, 5 x 7, one string of 7 row masks each (bit 4 left).
const char* Glyph(char c)
{
    static const char* const letters[26] = {
        "\x0E\x11\x11\x1F\x11\x11\x11", "\x1E\x11\x11\x1E\x11\x11\x1E", "\x0E\x11\x10\x10\x10\x11\x0E",
        "\x1E\x11\x11\x11\x11\x11\x1E", "\x1F\x10\x10\x1E\x10\x10\x1F", "\x1F\x10\x10\x1E\x10\x10\x10",
        "\x0E\x11\x10\x17\x11\x11\x0F", "\x11\x11\x11\x1F\x11\x11\x11", "\x0E\x04\x04\x04\x04\x04\x0E",
        "\x07\x02\x02\x02\x02\x12\x0C", "\x11\x12\x14\x18\x14\x12\x11", "\x10\x10\x10\x10\x10\x10\x1F",
        "\x11\x1B\x15\x15\x11\x11\x11", "\x11\x11\x19\x15\x13\x11\x11", "\x0E\x11\x11\x11\x11\x11\x0E",
        "\x1E\x11\x11\x1E\x10\x10\x10", "\x0E\x11\x11\x11\x15\x12\x0D", "\x1E\x11\x11\x1E\x14\x12\x11",
        "\x0F\x10\x10\x0E\x01\x01\x1E", "\x1F\x04\x04\x04\x04\x04\x04", "\x11\x11\x11\x11\x11\x11\x0E",
        "\x11\x11\x11\x11\x11\x0A\x04", "\x11\x11\x11\x15\x15\x15\x0A", "\x11\x11\x0A\x04\x0A\x11\x11",
        "\x11\x11\x0A\x04\x04\x04\x04", "\x1F\x01\x02\x04\x08\x10\x1F"};
    static const char* const digits[10] = {
        "\x0E\x11\x13\x15\x19\x11\x0E", "\x04\x0C\x04\x04\x04\x04\x0E", "\x0E\x11\x01\x02\x04\x08\x1F",
        "\x1F\x02\x04\x02\x01\x11\x0E", "\x02\x06\x0A\x12\x1F\x02\x02", "\x1F\x10\x1E\x01\x01\x11\x0E",
        "\x06\x08\x10\x1E\x11\x11\x0E", "\x1F\x01\x02\x04\x08\x08\x08", "\x0E\x11\x11\x0E\x11\x11\x0E",
        "\x0E\x11\x11\x0F\x01\x02\x0C"};
    if (c >= 'A' && c <= 'Z')
        return letters[c - 'A'];
    if (c >= '0' && c <= '9')
        return digits[c - '0'];
    // Blank rows are zero bytes inside the string, so a caller must read exactly 7 bytes and never
    // treat the result as a terminated C string.
    if (c == ':')
        return "\x00\x0C\x0C\x00\x0C\x0C\x00";
    if (c == '-')
        return "\x00\x00\x00\x1F\x00\x00\x00";
    // Unsupported characters, lower-case letters included, get an empty glyph, so the text loop
    // still advances by one cell for them.
    return "\x00\x00\x00\x00\x00\x00\x00";
}

// Clips to the image, which lets the shape loops run over coordinates that are negative or past
// the edges. The value is stored as it is: a palette index in an 8-bit image, a colour in a 24-bit
// one.
void Plot(Image& image, int x, int y, std::uint32_t v)
{
    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
        image.pixels[std::size_t(y) * image.width + x] = v;
}

// Moves each 8-bit channel from a towards b by num/den, truncating: 0 to 255 at 32/64 gives 127.
// num must lie in 0..den, or a channel can leave its 8 bits and spill into its neighbours.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, int num, int den)
{
    std::uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const int ca = int((a >> s) & 0xFF), cb = int((b >> s) & 0xFF);
        // A gradient one row high passes den 0; dividing by 1 instead gives plain a, since num is
        // 0 there too.
        out |= std::uint32_t(ca + (cb - ca) * num / (den > 0 ? den : 1)) << s;
    }
    return out;
}

// Paints the glyphs of a real font (the face matched by fontconfig, "_" standing for a blank in
// its name) with their grey levels blended over the pixels; the text's cell starts at (X, Y).
bool DrawFontText(Image& image, const Shape& s)
{
    LOGFONTA spec{};
    // A negative lfHeight asks GDI for a character height; a positive one would mean the cell
    // height, internal leading included.
    spec.lfHeight = -s.n[2];
    spec.lfWeight = s.n[3];
    spec.lfCharSet = DEFAULT_CHARSET;
    std::string face = s.face;
    // The face is read as a single word from the source line, so a name with blanks has to be
    // spelt with underscores.
    std::replace(face.begin(), face.end(), '_', ' ');
    // std::string::copy adds no terminator. Copying at most LF_FACESIZE - 1 characters into the
    // zeroed structure leaves one in place.
    face.copy(spec.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&spec);
    if (!font)
        return Fail("no font for " + s.face);
    // No bitmap is selected into this DC: it serves to hold the font while metrics and glyph
    // bitmaps are queried, and the pixels go straight into the image.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // Each FIXED is {fraction, integer}, so {0, 1} is 1.0 and the matrix leaves the glyphs
    // unscaled and unrotated.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // A negative X is a request to centre the line, not a position left of the image.
    int pen = s.n[0];
    if (pen < 0) {
        // Centred: the line's advance first.
        int width = 0;
        // Iterating as unsigned char keeps bytes above 127 from being sign-extended into a wrong
        // character code.
        for (unsigned char c : s.text) {
            GLYPHMETRICS glyph{};
            if (GetGlyphOutlineA(dc, c, GGO_METRICS, &glyph, 0, nullptr, &identity) != GDI_ERROR)
                width += glyph.gmCellIncX;
        }
        // For example, a 100 pixel line in a 256 pixel image starts at 78. A line wider than the
        // image gives a negative start and is cut at both sides.
        pen = (image.width - width) / 2;
    }
    // Y names the top of the text cell, while glyph origins are relative to the baseline, which
    // lies one ascent lower.
    const int baseline = s.n[1] + metrics.tmAscent;
    for (unsigned char c : s.text) {
        GLYPHMETRICS glyph{};
        // With no buffer the call returns the bytes needed and still fills the metrics. A blank
        // such as a space has size 0: nothing is painted, but the pen moves below.
        const DWORD size = GetGlyphOutlineA(dc, c, GGO_GRAY8_BITMAP, &glyph, 0, nullptr, &identity);
        if (size != GDI_ERROR && size > 0) {
            std::vector<unsigned char> levels(size);
            GetGlyphOutlineA(dc, c, GGO_GRAY8_BITMAP, &glyph, size, levels.data(), &identity);
            // GGO_GRAY8_BITMAP rows are padded to 4 bytes, so a black box 10 pixels wide has a
            // pitch of 12. Indexing by the plain width would shear the glyph.
            const UINT pitch = (glyph.gmBlackBoxX + 3u) & ~3u;
            for (UINT row = 0; row < glyph.gmBlackBoxY; ++row)
                for (UINT col = 0; col < glyph.gmBlackBoxX; ++col) {
                    const int level = levels[std::size_t(row) * pitch + col];
                    const int x = pen + glyph.gmptGlyphOrigin.x + int(col);
                    // gmptGlyphOrigin.y counts upwards from the baseline to the top of the black
                    // box, whereas image rows count downwards, hence the subtraction.
                    const int y = baseline - glyph.gmptGlyphOrigin.y + int(row);
                    // The clipping is done here and not through Plot because blending has to read
                    // the old pixel as well.
                    if (level == 0 || x < 0 || y < 0 || x >= image.width || y >= image.height)
                        continue;
                    std::uint32_t& pixel = image.pixels[std::size_t(y) * image.width + x];
                    // The grey levels run from 0 to 64, so 64 replaces the pixel fully. Palette
                    // indices cannot be mixed, so an 8-bit image takes the colour from half
                    // coverage (32) upwards and keeps the old index below that.
                    if (image.bits == 24)
                        pixel = Blend(pixel, s.colours[0], level, 64);
                    else if (level >= 32)
                        pixel = s.colours[0];
                }
        }
        // Same condition as in the centring pass, so the measured width and the drawn advance
        // agree.
        if (size != GDI_ERROR)
            pen += glyph.gmCellIncX;
    }
    // The DC goes first because the font is still selected into it, and GDI does not delete an
    // object that is in use.
    DeleteDC(dc);
    DeleteObject(font);
    return true;
}

// Picks the painter by kind and relies on ReadImage for the counts of numbers and colours and for
// allocated pixels. Only the font branch can fail; the others clip through Plot and end in true.
bool Draw(Image& image, const Shape& s)
{
    if (s.kind == "font")
        return DrawFontText(image, s);
    const auto& n = s.n;
    if (s.kind == "rect") {
        for (int y = n[1]; y < n[1] + n[3]; ++y)
            for (int x = n[0]; x < n[0] + n[2]; ++x)
                Plot(image, x, y, s.colours[0]);
    } else if (s.kind == "gradient") {
        // Dividing by height - 1 makes the last row exactly the bottom colour. In an 8-bit image
        // the blended values are indices, so the ramp walks through the palette: 10 to 20 (hex)
        // over 5 rows gives 10, 14, 18, 1C, 20.
        for (int y = n[1]; y < n[1] + n[3]; ++y)
            for (int x = n[0]; x < n[0] + n[2]; ++x)
                Plot(image, x, y, Blend(s.colours[0], s.colours[1], y - n[1], n[3] - 1));
    } else if (s.kind == "ring" || s.kind == "disc") {
        // A disc is a ring whose inner radius is -1, which switches the inner test off. Using 0
        // instead would leave out the centre pixel.
        const int inner = s.kind == "ring" ? n[3] : -1, outer = n[2];
        for (int y = n[1] - outer; y <= n[1] + outer; ++y)
            for (int x = n[0] - outer; x <= n[0] + outer; ++x) {
                // Squared distances are compared, so no root is needed. The outer radius is
                // included and the inner one excluded: radii 5 and 3 paint where d is 10 to 25.
                const int d = (x - n[0]) * (x - n[0]) + (y - n[1]) * (y - n[1]);
                if (d <= outer * outer && (inner < 0 || d > inner * inner))
                    Plot(image, x, y, s.colours[0]);
            }
    } else if (s.kind == "tri") {
        // Cross product of AB and AP: its sign tells on which side of the line through A and B the
        // point lies, and 0 means on the line.
        auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
            return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        };
        // The bounding box of the corners limits the scan to pixels that can be inside.
        const int x0 = std::min({n[0], n[2], n[4]}), x1 = std::max({n[0], n[2], n[4]});
        const int y0 = std::min({n[1], n[3], n[5]}), y1 = std::max({n[1], n[3], n[5]});
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int a = edge(n[0], n[1], n[2], n[3], x, y), b = edge(n[2], n[3], n[4], n[5], x, y),
                          c = edge(n[4], n[5], n[0], n[1], x, y);
                // Accepting all non-negative or all non-positive lets the corners be listed in
                // either winding order; the zero cases include the outline itself.
                if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0))
                    Plot(image, x, y, s.colours[0]);
            }
    } else if (s.kind == "text") {
        // X is taken literally here; a negative value starts off the left edge and does not centre
        // as it does for "font".
        int x = n[0];
        for (char c : s.text) {
            // Column 0 tests bit 4 of the row mask and column 4 tests bit 0. Each set bit becomes
            // a square of n[2] by n[2] pixels.
            const char* g = Glyph(c);
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if ((g[row] >> (4 - col)) & 1)
                        for (int dy = 0; dy < n[2]; ++dy)
                            for (int dx = 0; dx < n[2]; ++dx)
                                Plot(image, x + col * n[2] + dx, n[1] + row * n[2] + dy, s.colours[0]);
            // Five columns plus one blank one, scaled: 12 pixels per character at scale 2.
            x += 6 * n[2];
        }
    }
    return true;
}

// Lines: "size W H", "bits 8|24", "palette HEX...", "row HEX...", "fill HEX"; then drawing
// statements in order over them: "rect X Y W H C", "gradient X Y W H TOP BOTTOM",
// "disc CX CY R C", "ring CX CY OUTER INNER C", "tri X1 Y1 X2 Y2 X3 Y3 C", "text X Y SCALE C
// WORDS" (5 x 7 capitals, digits, ':' and '-'; other characters blank), "font X Y HEIGHT WEIGHT
// C FACE WORDS" (a real font's glyphs); "#" comments.
bool ReadImage(const std::string& path, Image& image)
{
    // Statements are collected first and drawn after the whole file is read, because the size, the
    // fill or the rows may come later in the file than a shape.
    std::vector<Shape> shapes;
    // For each statement, how many integers and then how many colours follow the key. A new shape
    // needs an entry here and a branch in Draw.
    static const std::map<std::string, std::pair<int, int>> kShapes = {
        {"rect", {4, 1}}, {"gradient", {4, 2}}, {"disc", {3, 1}}, {"ring", {4, 1}}, {"tri", {6, 1}}, {"text", {3, 1}},
        {"font", {4, 1}}};
    std::ifstream in(path);
    if (!in)
        return Fail("cannot open " + path);
    std::string line;
    std::uint32_t fill = 0;
    bool filled = false;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string key, word;
        // Blank lines and lines whose first word starts with '#' are skipped; a '#' further along
        // a line is ordinary input.
        if (!(words >> key) || key[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(lineNo);
        if (key == "size") {
            if (!(words >> image.width >> image.height) || image.width <= 0 || image.height <= 0 ||
                image.width > 4096 || image.height > 4096)
                return Fail(where + ": bad size");
        } else if (key == "bits") {
            if (!(words >> image.bits) || (image.bits != 8 && image.bits != 24))
                return Fail(where + ": bits must be 8 or 24");
        } else if (key == "palette" || key == "row" || key == "fill") {
            // Values from repeated "palette" and "row" lines are appended, so one row of pixels
            // may be spread over several lines. For "fill" the last value wins.
            while (words >> word) {
                std::uint32_t v;
                if (!ParseHex(word, v))
                    return Fail(where + ": bad value " + word);
                if (key == "palette")
                    image.palette.push_back(v);
                else if (key == "row")
                    image.pixels.push_back(v);
                else {
                    fill = v;
                    filled = true;
                }
            }
        } else if (auto shape = kShapes.find(key); shape != kShapes.end()) {
            Shape sh;
            sh.kind = key;
            sh.n.resize(std::size_t(shape->second.first));
            for (int& v : sh.n)
                if (!(words >> v))
                    return Fail(where + ": " + key + " needs " + std::to_string(shape->second.first) + " numbers");
            for (int i = 0; i < shape->second.second; ++i) {
                std::uint32_t v;
                if (!(words >> word) || !ParseHex(word, v))
                    return Fail(where + ": " + key + " needs a colour");
                sh.colours.push_back(v);
            }
            if (key == "font") {
                if (!(words >> sh.face))
                    return Fail(where + ": font needs a face");
                // std::ws drops the blanks before the words, and the rest of the line is kept with
                // its inner spaces. A missing text stays empty and draws nothing.
                std::getline(words >> std::ws, sh.text);
                if (sh.n[2] < 4 || sh.n[2] > 256)
                    return Fail(where + ": font height 4 to 256");
            }
            if (key == "text") {
                std::getline(words >> std::ws, sh.text);
                if (sh.n[2] < 1 || sh.n[2] > 16)
                    return Fail(where + ": text scale 1 to 16");
            }
            shapes.push_back(sh);
        } else {
            return Fail(where + ": unknown key " + key);
        }
    }
    if (image.width == 0 || image.bits == 0)
        return Fail(path + ": size and bits are required");
    // With both sides limited to 4096 this is at most 16777216 pixels.
    const std::size_t count = std::size_t(image.width) * image.height;
    // Explicit rows take precedence: a fill is used when no row values were given at all.
    if (filled && image.pixels.empty())
        image.pixels.assign(count, fill);
    // Shapes with neither rows nor a fill are drawn over value 0, which is index 0 or black
    // depending on the bit depth.
    if (image.pixels.empty() && !shapes.empty())
        image.pixels.assign(count, 0);
    // Catches missing or surplus row values by their total. It has to pass before drawing, because
    // Plot and DrawFontText index the pixels from width and height.
    if (image.pixels.size() != count)
        return Fail(path + ": " + std::to_string(image.pixels.size()) + " pixels for " + std::to_string(count));
    for (const Shape& shape : shapes)
        if (!Draw(image, shape))
            return false;
    if (image.palette.size() > 256)
        return Fail(path + ": more than 256 palette entries");
    // Runs after drawing so that the colours of shapes are checked too. The writers cut each 8-bit
    // pixel to one byte, so a larger index would silently wrap.
    for (std::uint32_t p : image.pixels)
        if (image.bits == 8 && p >= 256)
            return Fail(path + ": index above 255");
    return true;
}

// Appends the value least significant byte first, whatever the host's byte order: 40 becomes 28 00
// 00 00 in hex.
void Put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((unsigned char)(v >> (8 * i)));
}

// Little-endian like Put32; the upper 16 bits of the argument are dropped.
void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
}

// Palette entries as blue, green, red, 0.
void PutPalette(Bytes& b, const std::vector<std::uint32_t>& palette, std::size_t entries)
{
    // Always appends entries * 4 bytes: a short palette is padded with black, which keeps the
    // sizes computed by the callers right.
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t c = i < palette.size() ? palette[i] : 0;
        b.insert(b.end(), {(unsigned char)c, (unsigned char)(c >> 8), (unsigned char)(c >> 16), 0});
    }
}

// Builds the file in memory: a 14-byte file header, a 40-byte info header, a palette for 8-bit
// images, then the pixel rows.
Bytes MakeBmp(const Image& image)
{
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits make a row of 15 and a
    // stride of 16.
    const std::size_t bpp = std::size_t(image.bits) / 8, row = image.width * bpp, stride = (row + 3) & ~std::size_t(3);
    const std::size_t entries = image.bits == 8 ? 256 : 0;
    // The pixels start at 14 + 40 + 1024 = 1078 in an 8-bit file and at 54 in a 24-bit one.
    const std::size_t offset = 14 + 40 + entries * 4, dataSize = stride * image.height;
    Bytes b = {'B', 'M'};
    // The file header goes on with the total size, a reserved zero and the offset of the pixels.
    Put32(b, std::uint32_t(offset + dataSize));
    Put32(b, 0);
    Put32(b, std::uint32_t(offset));
    Put32(b, 40);
    Put32(b, std::uint32_t(image.width));
    // A positive height declares the rows as stored bottom-up, which the loop over y below has to
    // match.
    Put32(b, std::uint32_t(image.height));
    Put16(b, 1);
    Put16(b, std::uint32_t(image.bits));
    // Compression 0 means plain, uncompressed pixels.
    Put32(b, 0);
    Put32(b, std::uint32_t(dataSize));
    // Horizontal and vertical resolution in pixels per metre, about 72 per inch.
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, std::uint32_t(entries));
    Put32(b, 0);
    PutPalette(b, image.palette, entries);
    for (int y = image.height - 1; y >= 0; --y) { // bottom row first
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.pixels[std::size_t(y) * image.width + x];
            if (image.bits == 8)
                b.push_back((unsigned char)p);
            else
                b.insert(b.end(), {(unsigned char)p, (unsigned char)(p >> 8), (unsigned char)(p >> 16)});
        }
        // Pads the row to the stride that dataSize was computed from.
        b.insert(b.end(), stride - row, 0);
    }
    return b;
}

// Binary mode keeps bytes equal to a newline from being translated on some platforms. A failed
// open is reported here too, since the stream then stays in its failed state.
bool WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? true : Fail("cannot write " + path);
}

struct PackEntry {
    std::string name;
    Image color;
    Bytes alpha; // empty: opaque
    // 0 is opaque with no alpha stored, 1 has intermediate alpha levels, 2 uses just the values 0
    // and 255 with at least one 0. AlphaOf sets it; an entry without an alpha image keeps 0.
    std::uint32_t kind = 0;
};

// The alpha of an entry: the red channel of the alpha image (8-bit: of the palette entry).
bool AlphaOf(const Image& alphaImage, const Image& color, PackEntry& entry)
{
    // The alpha bytes are written without a size of their own, so they must match the colour image
    // pixel for pixel.
    if (alphaImage.width != color.width || alphaImage.height != color.height)
        return Fail(entry.name + ": alpha image size differs");
    bool zero = false, full = false, graded = false;
    for (std::uint32_t p : alphaImage.pixels) {
        // An index past the end of a short palette reads as 0, the same black that PutPalette
        // would write for it.
        const std::uint32_t c = alphaImage.bits == 8 ? (p < alphaImage.palette.size() ? alphaImage.palette[p] : 0) : p;
        const unsigned char a = (unsigned char)(c >> 16);
        entry.alpha.push_back(a);
        zero |= a == 0;
        full |= a == 255;
        graded |= a != 0 && a != 255;
    }
    // All 255 gives 0, a mix of 0 and 255 or all 0 gives 2, and a single 128 anywhere gives 1.
    entry.kind = graded ? 1 : (full && !zero) ? 0 : 2;
    // Kind 0 carries no alpha bytes, so a fully opaque alpha image yields the same entry as giving
    // none.
    if (entry.kind == 0)
        entry.alpha.clear();
    return true;
}

int Bmp(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    Image image;
    // Short-circuiting means the output is not touched unless the source was read successfully.
    if (!ReadImage(argv[2], image) || !WriteFile(argv[3], MakeBmp(image)))
        return 1;
    return 0;
}

// Reads every source before writing, so a bad entry leaves the output file alone. The result is an
// index of names and offsets followed by one data block per entry, in argument order.
int Ptx(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    std::vector<PackEntry> entries;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        // The split is at the first '='. The name must have 1 to 254 bytes, so its stored length
        // with the final zero fits in 255.
        if (eq == std::string::npos || eq == 0 || eq > 254)
            return Usage();
        PackEntry e;
        e.name = arg.substr(0, eq);
        std::string sources = arg.substr(eq + 1), alpha;
        // The first '+' ends the image path, so that path cannot contain one itself. A trailing
        // '+' with nothing after it counts as no alpha.
        const std::size_t plus = sources.find('+');
        if (plus != std::string::npos) {
            alpha = sources.substr(plus + 1);
            sources = sources.substr(0, plus);
        }
        if (!ReadImage(sources, e.color))
            return 1;
        // The comma discards Fail's false and returns exit status 1 after the message is printed.
        if (e.color.bits != 8)
            return Fail(e.name + ": pack entries are 8-bit images"), 1;
        if (!alpha.empty()) {
            Image a;
            if (!ReadImage(alpha, a) || !AlphaOf(a, e.color, e))
                return 1;
        }
        entries.push_back(std::move(e));
    }
    // The offsets in the index count from the start of the file, so the size of the index has to
    // be known before its first entry is written. One entry named "ab" gives 4 + (4 + 2 + 1 + 4) =
    // 15.
    std::size_t indexSize = 4;
    for (const auto& e : entries)
        indexSize += 4 + e.name.size() + 1 + 4;
    Bytes index, data;
    Put32(index, std::uint32_t(entries.size()));
    for (const auto& e : entries) {
        Put32(index, std::uint32_t(e.name.size() + 1));
        index.insert(index.end(), e.name.begin(), e.name.end());
        index.push_back(0);
        // Must be taken before the block is appended to data, as it is the position where that
        // block begins. It is indexSize for the first entry.
        Put32(index, std::uint32_t(indexSize + data.size()));
        // A block is kind, width and height, a full 256-entry palette, one index byte per pixel,
        // then the alpha bytes if kind is not 0. An opaque 4 x 4 entry takes 12 + 1024 + 16 = 1052
        // bytes.
        Put32(data, e.kind);
        Put32(data, std::uint32_t(e.color.width));
        Put32(data, std::uint32_t(e.color.height));
        PutPalette(data, e.color.palette, 256);
        for (std::uint32_t p : e.color.pixels)
            data.push_back((unsigned char)p);
        data.insert(data.end(), e.alpha.begin(), e.alpha.end());
    }
    index.insert(index.end(), data.begin(), data.end());
    return WriteFile(argv[2], index) ? 0 : 1;
}

// Makes text fit for a double-quoted XML attribute. Working byte by byte does not break Shift_JIS
// input, because the second byte of a double-byte character is 40 hex or higher and these four
// marks are all below that.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Turns the options into elements in the order given and writes the file once all of them are
// accepted. Values are not converted, so non-ASCII arguments must already be in the declared
// encoding.
int Tml(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string text = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<tml>\n";
    for (int i = 3; i < argc; ++i) {
        const std::string opt = argv[i];
        // Every option takes a value, so an option in last place is an error.
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (opt == "--name")
            text += "  <name src=\"" + Escape(value) + "\"/>\n";
        else if (opt == "--color")
            text += "  <color src=\"" + Escape(value) + "\"/>\n";
        else if (opt == "--alpha")
            text += "  <alpha src=\"" + Escape(value) + "\"/>\n";
        else if (opt == "--alpha-must") {
            // Applies to the latest alpha element, so --alpha has to come before it. Escaped
            // values contain no '<' or '>', so neither this search nor the one for "/>" can match
            // inside an attribute.
            const std::size_t at = text.rfind("<alpha ");
            if (at == std::string::npos)
                return Usage();
            text.insert(text.find("/>", at), " must=\"" + Escape(value) + "\"");
        } else if (opt == "--mask") {
            // Splitting at each ':' means the source name cannot contain one.
            std::vector<std::string> parts;
            std::stringstream s(value);
            std::string part;
            while (std::getline(s, part, ':'))
                parts.push_back(part);
            // Type and source are required. At most three parameters may follow, which keeps p - 2
            // inside names below.
            if (parts.size() < 2 || parts.size() > 5)
                return Usage();
            // The type decides the attribute names, with r, g, b as the default: "hsv:a:1:2:3"
            // gives h="1" s="2" v="3".
            const char* names[3] = {"r", "g", "b"};
            if (parts[0] == "hsv") {
                names[0] = "h";
                names[1] = "s";
                names[2] = "v";
            } else if (parts[0] == "contrast") {
                names[0] = "v";
                names[1] = "g";
                // A contrast mask has two parameters; the null name makes the loop below leave out
                // a third.
                names[2] = nullptr;
            }
            text += "  <mask type=\"" + Escape(parts[0]) + "\" src=\"" + Escape(parts[1]) + "\"";
            for (std::size_t p = 2; p < parts.size(); ++p)
                if (names[p - 2])
                    text += std::string(" ") + names[p - 2] + "=\"" + Escape(parts[p]) + "\"";
            text += "/>\n";
        } else {
            return Usage();
        }
    }
    text += "</tml>\n";
    return WriteFile(argv[2], Bytes(text.begin(), text.end())) ? 0 : 1;
}

} // namespace

// Exit status is 0 on success, 1 when a source or the output fails, and 2 for a wrong command
// line.
int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "bmp")
        return Bmp(argc, argv);
    if (command == "ptx")
        return Ptx(argc, argv);
    if (command == "tml")
        return Tml(argc, argv);
    return Usage();
}
