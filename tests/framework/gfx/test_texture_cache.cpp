/*
 * Checks how bitmap planes become TGA images and textures, and how the texture cache counts,
 * shares, frees and replaces its records. The first tests compare bytes from the TGA builder, the
 * texel encoder and the TGA decoder with values worked out by hand. The others load textures
 * through a scripted device and an in-memory file provider, then look at the records behind the
 * handles. Two counts matter there: useCount, which follows live handles, and the cache's own
 * list, where a record can stay with no uses until a collection or a drop removes it. Tests that
 * need a texture call Start() first, while the threaded ones run without a device.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/gfx/image_plane.h"
#include "framework/gfx/texture_cache.h"
#include "platform/d3dx/d3dx_tex.h"
#include "tests/framework/gfx/texture_fixture.h"

namespace {

using namespace bren;
using gfxtest::Bytes;
using gfxtest::MakeBmp;
using gfxtest::TextureTest;

// Builds a bitmap header followed by a 256-entry palette. The palette is filled for 24-bit headers
// too. Each entry differs per channel, so swapped channels show up: index 3 gives blue 3, green 4,
// red 5. The additions wrap at the top, so index 255 has green 0 and red 1.
std::vector<BYTE> HeaderOf(std::int32_t w, std::int32_t h, int bits)
{
    std::vector<BYTE> header(kImageHeaderSize, 0);
    BitmapHeader::Set(header, BitmapHeader::biWidth, w);
    BitmapHeader::Set(header, BitmapHeader::biHeight, h);
    BitmapHeader::Set(header, BitmapHeader::biBitCount, bits, 2);
    // Rows are counted without padding to four bytes: 2 x 1 at 24 bits gives 6, where a padded
    // bitmap row would take 8.
    BitmapHeader::Set(header, BitmapHeader::biSizeImage, w * h * bits / 8);
    for (int i = 0; i < 256; ++i) {
        header[40 + i * 4] = BYTE(i);          // blue
        header[40 + i * 4 + 1] = BYTE(i + 1);  // green
        header[40 + i * 4 + 2] = BYTE(i + 2);  // red
        // A non-zero filler, so a palette lookup that copied the fourth byte as alpha would be
        // caught.
        header[40 + i * 4 + 3] = 0x99;         // unused
    }
    return header;
}

// The 26-byte TGA 2.0 footer: two zero 4-byte offsets, meaning no extension area and no developer
// directory, then the 17-character signature and its closing zero.
Bytes Footer()
{
    Bytes f(8, 0);
    const std::string sig = "TRUEVISION-XFILE.";
    f.insert(f.end(), sig.begin(), sig.end());
    f.push_back(0);
    return f;
}

// The 18-byte TGA header, with 16-bit values stored low byte first, so a map length of 256 becomes
// 0x00, 0x01. The closing descriptor 0x28 combines top-left origin (0x20) with eight alpha bits
// (0x08), and these tests expect it at every depth.
Bytes TgaHeader(BYTE mapType, BYTE type, WORD mapLength, BYTE mapBits, WORD w, WORD h, BYTE depth)
{
    return {0, mapType, type, 0, 0, BYTE(mapLength), BYTE(mapLength >> 8), mapBits, 0, 0, 0, 0,
            BYTE(w), BYTE(w >> 8), BYTE(h), BYTE(h >> 8), depth, 0x28};
}

TEST(TgaImage, VariantsByAlphaKindAndDepth)
{
    const std::vector<BYTE> h8 = HeaderOf(2, 1, 8), h24 = HeaderOf(2, 1, 24);
    // Two pixels with indices far apart, so a wrong palette stride or offset can't give the right
    // colours by chance.
    const BYTE indices[] = {3, 200};
    const BYTE rgb[] = {10, 20, 30, 40, 50, 60};
    const BYTE alpha[] = {0, 128};

    // 8-bit, opaque: colour-mapped with the whole palette as blue, green, red.
    Bytes expect = TgaHeader(1, 1, 256, 24, 2, 1, 8);
    // The palette goes out as three bytes per entry, 768 in all, and the pixels stay as indices
    // after it.
    for (int i = 0; i < 256; ++i)
        expect.insert(expect.end(), {BYTE(i), BYTE(i + 1), BYTE(i + 2)});
    expect.insert(expect.end(), {3, 200});
    Bytes footer = Footer();
    expect.insert(expect.end(), footer.begin(), footer.end());
    EXPECT_EQ(BuildTgaImage(h8, indices, 2, true, nullptr, 0, 0), expect);

    // The expected images that carry no colour map. Each starts as a bare header; the pixels and
    // footer are appended below.
    struct Case {
        const char* what;
        std::vector<BYTE> header;
        const BYTE* color;
        bool eightBit;
        BYTE kind;
        Bytes expected; // without the footer
    } cases[] = {
        {"24-bit opaque", h24, rgb, false, 0, TgaHeader(0, 2, 0, 0, 2, 1, 24)},
        {"8-bit graded", h8, indices, true, 1, TgaHeader(0, 2, 0, 0, 2, 1, 32)},
        {"24-bit colour key", h24, rgb, false, 2, TgaHeader(0, 2, 0, 0, 2, 1, 32)},
    };
    // The 24-bit plane is red, green, blue and TGA wants blue first, so 10, 20, 30 becomes 30, 20,
    // 10. This case is passed an alpha plane too, but kind 0 leaves it out.
    cases[0].expected.insert(cases[0].expected.end(), {30, 20, 10, 60, 50, 40});
    // An indexed image with alpha can't stay indexed: each index is looked up and its alpha added.
    // Index 200 with alpha 128 becomes 200, 201, 202, 128.
    cases[1].expected.insert(cases[1].expected.end(), {3, 4, 5, 0, 200, 201, 202, 128});
    // Kind 2 copies the alpha byte as it is: 128 stays 128 and isn't forced to 0 or 255 at this
    // stage.
    cases[2].expected.insert(cases[2].expected.end(), {30, 20, 10, 0, 60, 50, 40, 128});
    for (Case& c : cases) {
        c.expected.insert(c.expected.end(), footer.begin(), footer.end());
        // The colour plane size is one byte per pixel for indices and three for 24-bit, so 2 or 6
        // for two pixels.
        EXPECT_EQ(BuildTgaImage(c.header, c.color, c.eightBit ? 2 : 6, c.eightBit, alpha, 2, c.kind), c.expected)
            << c.what;
    }
    // The source plane keeps its own order.
    EXPECT_EQ(rgb[0], 10);
    // Unknown kinds and planes shorter than the header promises give nothing.
    EXPECT_TRUE(BuildTgaImage(h24, rgb, 6, false, alpha, 2, 3).empty());
    // Two 24-bit pixels need 6 bytes, so 5 is refused. The next call fails in the same way with
    // one alpha byte for two pixels, and the last because its width is 0.
    EXPECT_TRUE(BuildTgaImage(h24, rgb, 5, false, nullptr, 0, 0).empty());
    EXPECT_TRUE(BuildTgaImage(h8, indices, 2, true, alpha, 1, 1).empty());
    EXPECT_TRUE(BuildTgaImage(HeaderOf(0, 1, 8), indices, 2, true, nullptr, 0, 0).empty());
}

TEST(TgaImage, DecodesBackToTheSourceTexels)
{
    const std::vector<BYTE> h8 = HeaderOf(2, 1, 8);
    const BYTE indices[] = {3, 200}, alpha[] = {0, 128};
    platform::d3dx::ArgbImage image;
    const std::vector<BYTE> opaque = BuildTgaImage(h8, indices, 2, true, nullptr, 0, 0);
    ASSERT_TRUE(platform::d3dx::DecodeTga(opaque.data(), UINT(opaque.size()), image));
    // Index 3 is blue 3, green 4, red 5, which reads as 0xFF050403 in ARGB; index 200 is 0xC8,
    // 0xC9, 0xCA. Without an alpha plane the decoder reports full alpha.
    EXPECT_EQ(image.texels, (std::vector<std::uint32_t>{0xFF050403u, 0xFFCAC9C8u}));
    const std::vector<BYTE> graded = BuildTgaImage(h8, indices, 2, true, alpha, 2, 1);
    ASSERT_TRUE(platform::d3dx::DecodeTga(graded.data(), UINT(graded.size()), image));
    EXPECT_EQ(image.texels, (std::vector<std::uint32_t>{0x00050403u, 0x80CAC9C8u}));
    // Twenty bytes hold the 18-byte header and only 2 of the 8 pixel bytes, so decoding must
    // report failure instead of reading on.
    EXPECT_FALSE(platform::d3dx::DecodeTga(graded.data(), 20, image));
}

TEST(TexelEncoding, EachFormatWritesItsOwnBytesAndNoMore)
{
    // a 0x80, r 0xFF, g 0x40, b 0x20; narrow channels round to nearest.
    const std::uint32_t argb = 0x80FF4020u;
    // Expected bytes in memory order, low byte first. For R5G6B5, red 0xFF becomes 31, green 0x40
    // rounds from 15.8 to 16 and blue 0x20 from 3.9 to 4, giving 0xFA04, stored as 04 FA. Unused X
    // bits are written as ones.
    const struct {
        D3DFORMAT format;
        Bytes bytes;
    } cases[] = {
        {D3DFMT_A8R8G8B8, {0x20, 0x40, 0xFF, 0x80}}, {D3DFMT_X8R8G8B8, {0x20, 0x40, 0xFF, 0xFF}},
        {D3DFMT_R8G8B8, {0x20, 0x40, 0xFF}},         {D3DFMT_R5G6B5, {0x04, 0xFA}},
        {D3DFMT_X1R5G5B5, {0x04, 0xFD}},             {D3DFMT_A1R5G5B5, {0x04, 0xFD}},
        {D3DFMT_A4R4G4B4, {0x42, 0x8F}},             {D3DFMT_X4R4G4B4, {0x42, 0xFF}},
        {D3DFMT_R3G3B2, {0xE8}},                     {D3DFMT_A8R3G3B2, {0xE8, 0x80}},
        {D3DFMT_A8, {0x80}},                         {D3DFMT_L8, {0x76}},
        {D3DFMT_A8L8, {0x76, 0x80}},                 {D3DFMT_DXT1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // The buffer is longer than any texel and prefilled with 0xCC, so a write past the
        // format's size changes a byte that the padded expectation still holds. For DXT1 the whole
        // buffer must stay untouched.
        Bytes out(6, 0xCC);
        platform::d3dx::EncodeTexel(c.format, argb, out.data());
        Bytes expected = c.bytes;
        expected.resize(6, 0xCC);
        EXPECT_EQ(out, expected);
    }
    // A clear alpha drops the one-bit alpha.
    Bytes out(2, 0);
    // Alpha 0x7F falls just below the halfway point, so the top bit clears: 0xFD04 from the table
    // above becomes 0x7D04.
    platform::d3dx::EncodeTexel(D3DFMT_A1R5G5B5, 0x7FFF4020u, out.data());
    EXPECT_EQ(out, (Bytes{0x04, 0x7D}));
}

// Texels of level 0 as ARGB.
std::vector<std::uint32_t> Texels(const CTextureHandle& handle)
{
    // Stays empty when the description or the lock fails, so a caller comparing texels sees a
    // mismatch.
    std::vector<std::uint32_t> out;
    D3DSURFACE_DESC desc{};
    if (FAILED(handle.GetLevelDesc(0, &desc)))
        return out;
    D3DLOCKED_RECT r{};
    if (FAILED(handle.LockRect(0, &r, nullptr, D3DLOCK_READONLY)))
        return out;
    // Rows are stepped by Pitch, which may be larger than width times texel size; only the x step
    // uses the format's byte count.
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            out.push_back(platform::d3dx::DecodeTexel(
                desc.Format, static_cast<BYTE*>(r.pBits) + y * r.Pitch + x * D3DFormatBytes(desc.Format)));
    handle.UnlockRect(0);
    return out;
}

TEST_F(TextureTest, LoadedTexturesShareRecordsUntilCollected)
{
    ASSERT_TRUE(Start());
    provider_->files["t.bmp"] = MakeBmp(2, 1, 24, {255, 0, 0, 0, 0, 255});
    {
        CTextureHandle a = LoadTexture("t.bmp", 1, D3DPOOL_MANAGED, 1, 0);
        CTextureHandle b = LoadTexture("t.bmp", 1, D3DPOOL_MANAGED, 1, 0);
        // The second load of the same name finds the cached record, so both handles point at one
        // texture and the count is 2.
        ASSERT_EQ(a.GetRecord(), b.GetRecord());
        EXPECT_EQ(a.GetRecord()->useCount, 2);
        EXPECT_NE(a.GetTexture(), nullptr);
        EXPECT_EQ(a.GetRecord()->width, 2);
        EXPECT_EQ(a.GetRecord()->flags, 1);
        EXPECT_EQ(a.GetRecord()->pool, D3DPOOL_MANAGED);
        EXPECT_EQ(Texels(a), (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
        CTextureHandle c;
        // Assignment adds a use to the record of a, bringing the count to 3. ReleaseTexture and a
        // collection must then both leave the record alone.
        c = a;
        EXPECT_EQ(a.GetRecord()->useCount, 3);
        EXPECT_FALSE(ReleaseTexture(a));
        CollectTextures(2);
        EXPECT_FALSE(FindTexture("t.bmp").empty());
    }
    // With the handles gone the record still sits in the cache. The reference FindTexture returns
    // isn't a use, which is why the count reads 0 while kept points at the record.
    TextureRecordRef kept = FindTexture("t.bmp");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept->useCount, 0);
    kept.release();
    // Cleared so that the search below sees only calls made by this collection.
    Device()->Script().transcript.clear();
    CollectTextures(2);
    EXPECT_TRUE(FindTexture("t.bmp").empty());
    // Stages 0 to 7 are unbound on every collection.
    std::string transcript;
    for (const std::string& line : Device()->Script().transcript)
        transcript += line + "\n";
    for (int stage = 0; stage < 8; ++stage)
        EXPECT_NE(transcript.find("SetTexture(" + std::to_string(stage) + ",null)"), std::string::npos) << transcript;
}

TEST_F(TextureTest, EmptyTexture)
{
    ASSERT_TRUE(Start());
    CTextureHandle fromNull;
    CTextureHandle byName = LoadTexture("", 1, D3DPOOL_MANAGED, 1, 0);
    // A default-constructed handle shares the empty texture's record, so a handle always has a
    // record to read even when it has no texture.
    EXPECT_EQ(fromNull.GetRecord(), byName.GetRecord());
    EXPECT_EQ(byName.GetTexture(), nullptr);
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    // With no texture behind the record, the handle's own methods answer D3DERR_INVALIDCALL.
    EXPECT_EQ(byName.GetLevelDesc(0, &desc), D3DERR_INVALIDCALL);
    EXPECT_EQ(byName.LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(byName.UnlockRect(0), D3DERR_INVALIDCALL);
    // The record carries the default pool, not the D3DPOOL_MANAGED asked for in the load.
    EXPECT_EQ(byName.GetRecord()->pool, std::int32_t(kDefaultTexturePool));
    EXPECT_EQ(byName.GetRecord()->width, 0);
}

TEST_F(TextureTest, LoadingWhileAnotherThreadCollectsNeverHoldsAFreedRecord)
{
    // No device: the empty texture's record is made and dropped over and over.
    std::atomic<bool> done{false};
    std::thread collector([&] {
        while (!done.load())
            CollectTextures(2);
    });
    // Both handles die at the end of each pass, so the count can fall to 0 and the collector may
    // free the record just as the next pass looks it up. A count of at least 1 shows that the
    // lookup took its use before the collector could act.
    for (int i = 0; i < 300000; ++i) {
        CTextureHandle byName = LoadTexture("", TEXTURE_FLAG_PLAIN, D3DPOOL_MANAGED, 1, 0);
        CTextureHandle fromNull;
        ASSERT_GE(byName.GetRecord()->useCount, 1);
        ASSERT_GE(fromNull.GetRecord()->useCount, 1);
        ASSERT_EQ(fromNull.GetTexture(), nullptr);
    }
    // Must come before the join, because the collector loops until it sees the flag.
    done = true;
    collector.join();
}

// Handles count their uses without the cache lock: copies made and dropped on several threads
// at once, while another thread collects, leave the count exact and the record alive.
TEST_F(TextureTest, HandlesCopiedOnManyThreadsKeepAnExactCount)
{
    const CTextureHandle held = LoadTexture("", TEXTURE_FLAG_PLAIN, D3DPOOL_MANAGED, 1, 0);
    CTextureRecord* record = held.GetRecord();
    // Read before any other thread starts, so it is the exact count to return to at the end.
    const std::int32_t before = record->useCount;
    std::atomic<bool> done{false};
    std::thread collector([&] {
        while (!done.load())
            CollectTextures(2);
    });
    std::vector<std::thread> copiers;
    for (int t = 0; t < 4; ++t)
        copiers.emplace_back([&] {
            for (int i = 0; i < 100000; ++i) {
                CTextureHandle copy(held);
                CTextureHandle other;
                other = copy;
                // The thread's own copy adds one use on top of held, and other threads can only
                // raise the count further, so before + 1 is a firm lower bound at this point.
                ASSERT_GE(record->useCount, before + 1);
            }
        });
    // The copiers finish before the collector is told to stop, so collections run during the whole
    // copying. The final count is read only after every thread has ended.
    for (std::thread& t : copiers)
        t.join();
    done = true;
    collector.join();
    EXPECT_EQ(record->useCount, before);
    EXPECT_EQ(held.GetTexture(), nullptr);
}

TEST_F(TextureTest, FlushKeepsUsedRecordsPendingUntilTheirHandlesGo)
{
    ASSERT_TRUE(Start());
    // Kept on the heap so that the test can choose when the last use ends. The name needs no file
    // in the provider: the texture is generated from the text in brackets.
    CTextureHandle* held = new CTextureHandle(LoadTexture("[00FF00:2:2].bmp", 1, D3DPOOL_MANAGED, 1, 0));
    CTextureRecord* old = held->GetRecord();
    ASSERT_NE(held->GetTexture(), nullptr);
    // Mode 1 empties the cache even of records in use. The texture is freed at once, while the
    // record moves to the pending list because held still points at it.
    CollectTextures(1);
    EXPECT_EQ(held->GetTexture(), nullptr);
    EXPECT_EQ(PendingTextureCount(), 1u);
    EXPECT_EQ(CachedTextureCount(), 0u);
    CTextureHandle fresh = LoadTexture("[00FF00:2:2].bmp", 1, D3DPOOL_MANAGED, 1, 0);
    // The old record is no longer found by name, so the load makes a new one with its own texture.
    EXPECT_NE(fresh.GetRecord(), old);
    EXPECT_NE(fresh.GetTexture(), nullptr);
    // Mode 2 frees only records without uses: the pending one survives this call and goes in the
    // next, after held is deleted.
    CollectTextures(2);
    EXPECT_EQ(PendingTextureCount(), 1u);
    delete held;
    CollectTextures(2);
    EXPECT_EQ(PendingTextureCount(), 0u);
}

TEST_F(TextureTest, DroppingAHandleFreesItsTextureUnlessAnotherUsesIt)
{
    ASSERT_TRUE(Start());
    CTextureHandle a = LoadTexture("[FF:1:1].bmp", 1, D3DPOOL_MANAGED, 1, 0);
    CTextureHandle b = LoadTexture("[FF:1:1].bmp", 1, D3DPOOL_MANAGED, 1, 0);
    // DropTexture gives up the handle's own use first and then frees the record if no other use is
    // left. So a ends on the empty texture either way, and only the drop of b frees anything.
    EXPECT_FALSE(DropTexture(a)) << "b still uses it";
    EXPECT_EQ(a.GetRecord()->name, "") << "the handle holds the empty texture";
    EXPECT_FALSE(FindTexture("[FF:1:1].bmp").empty());
    EXPECT_TRUE(DropTexture(b));
    EXPECT_TRUE(FindTexture("[FF:1:1].bmp").empty());
    EXPECT_FALSE(DropTexture(b)) << "the empty texture stays";
    EXPECT_FALSE(FindTexture("").empty());
}

TEST_F(TextureTest, ReleasingSingleTextures)
{
    ASSERT_TRUE(Start());
    // Plain pointers that outlive the handles below. The one in a is still valid for the later
    // comparison because the record stays cached with no uses.
    CTextureRecord* a;
    CTextureRecord* b;
    {
        CTextureHandle ha = LoadTexture("[FF:1:1].bmp", 1, D3DPOOL_MANAGED, 1, 0);
        CTextureHandle hb = LoadTexture("[FF00:1:1].bmp", 1, D3DPOOL_MANAGED, 1, 0);
        a = ha.GetRecord();
        b = hb.GetRecord();
        EXPECT_FALSE(ReleaseTexture(ha));
        std::list<CTextureHandle*> list = {&ha, &hb};
        // The list is emptied even though nothing in it could be released.
        EXPECT_EQ(ReleaseTextures(list), 0); // both still in use
        EXPECT_TRUE(list.empty());
    }
    EXPECT_EQ(CachedTextureCount(), 2u);
    CTextureHandle again = LoadTexture("[FF:1:1].bmp", 1, D3DPOOL_MANAGED, 1, 0);
    EXPECT_EQ(again.GetRecord(), a);
    std::list<CTextureHandle*> none;
    EXPECT_EQ(ReleaseTextures(none), 0);
    (void)b;
    // A record whose only use is the asking handle itself stays.
    EXPECT_FALSE(ReleaseTexture(again));
    EXPECT_EQ(CachedTextureCount(), 2u);
}

TEST_F(TextureTest, FormatFollowsAlphaKindAndFlags)
{
    ASSERT_TRUE(Start());
    CD3D8& d3d = CD3D8::GetInstance();
    provider_->files["c.bmp"] = MakeBmp(2, 1, 24, {1, 2, 3, 4, 5, 6});
    // The alpha bitmap decides the kind: a middle value such as 128 makes it 1, only 0 and 255
    // make it 2, and no alpha bitmap gives 0.
    provider_->files["graded.bmp"] = MakeBmp(2, 1, 24, {128, 0, 0, 255, 0, 0});
    provider_->files["key.bmp"] = MakeBmp(2, 1, 24, {0, 0, 0, 255, 0, 0});
    struct Case {
        const char* alpha;
        DWORD kind;
        DWORD flags;
    } cases[] = {{"", 0, 1}, {"", 0, 2}, {"", 0, 0x82}, {"graded.bmp", 1, 1}, {"graded.bmp", 1, 2},
                 {"key.bmp", 2, 1}, {"key.bmp", 2, 0x82}};
    for (const Case& c : cases) {
        ImagePlanesRef image = LoadImagePlanes("c.bmp", true, c.alpha, true);
        ASSERT_FALSE(image.empty());
        ASSERT_EQ(image->alphaKind, c.kind);
        // Alpha name and flags together make a distinct name for each case, such as kgraded.bmp1
        // or kkey.bmp130, where 130 is 0x82.
        const std::string name = std::string("k") + c.alpha + std::to_string(c.flags);
        TextureRecordRef record = CreateTextureFromPlanes(name, image->header, image->GetColorPlane(),
                                                          image->colorPlane.size(), false, image->GetAlphaPlane(),
                                                          image->alphaPlane.size(), image->alphaKind, c.flags,
                                                          D3DPOOL_MANAGED, 1, 0);
        ASSERT_FALSE(record.empty()) << Log();
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(record->texture->GetLevelDesc(0, &desc), D3D_OK);
        // Compared with the device's own choice rather than a fixed format, so the test holds
        // whichever formats the device offers.
        EXPECT_EQ(desc.Format, d3d.GetTextureFormat(c.kind, c.flags)) << name;
        EXPECT_EQ(record->flags, BYTE(c.flags));
    }
}

TEST_F(TextureTest, AlphaSurvivesAsTheFormatAllows)
{
    ASSERT_TRUE(Start());
    provider_->files["c.bmp"] = MakeBmp(2, 1, 24, {255, 255, 255, 255, 255, 255});
    provider_->files["graded.bmp"] = MakeBmp(2, 1, 24, {0, 0, 0, 200, 0, 0});
    ImagePlanesRef image = LoadImagePlanes("c.bmp", true, "graded.bmp", true);
    ASSERT_FALSE(image.empty());
    TextureRecordRef record =
        CreateTextureFromPlanes("g", image->header, image->GetColorPlane(), image->colorPlane.size(), false,
                                image->GetAlphaPlane(), image->alphaPlane.size(), image->alphaKind, 1, D3DPOOL_MANAGED,
                                1, 0);
    ASSERT_FALSE(record.empty());
    // Wrapped in a handle because Texels reads through one.
    CTextureHandle handle(record.get());
    const std::vector<std::uint32_t> texels = Texels(handle);
    ASSERT_EQ(texels.size(), 2u);
    // Only the alpha is checked here; the colour under a fully clear texel is left open. The
    // second texel keeps 200 as 0xC8, so the chosen format has enough alpha bits for graded
    // values.
    EXPECT_EQ(texels[0] >> 24, 0u);
    EXPECT_EQ(texels[1], 0xC8FFFFFFu);
}

// Overwrites the flags of a load and leaves the pool and the other arguments as they came.
class PoolHook final : public CTextureHook {
public:
    void Adjust(DWORD& flags, D3DPOOL&, UINT&, DWORD&) override { flags = 0xC2; }
};

TEST_F(TextureTest, HookedSystemMemoryTexturesAreCommittedLater)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(PopTextureHook().empty());
    PushTextureHook(ref_object<CTextureHook>(new PoolHook()));
    provider_->files["t.bmp"] = MakeBmp(2, 1, 24, {255, 0, 0, 0, 255, 0});
    CTextureHandle handle = LoadTexture("t.bmp", 1, D3DPOOL_MANAGED, 1, 0);
    // The load used the hook without removing it, so one pop returns it and the next finds the
    // stack empty.
    EXPECT_FALSE(PopTextureHook().empty());
    EXPECT_TRUE(PopTextureHook().empty());
    ASSERT_NE(handle.GetTexture(), nullptr);
    EXPECT_EQ(handle.GetRecord()->flags, 0xC2);
    // The record remembers the pool that was asked for, while the texture itself lives in system
    // memory until it is committed.
    EXPECT_EQ(handle.GetRecord()->pool, D3DPOOL_MANAGED);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(handle.GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    const std::vector<std::uint32_t> before = Texels(handle);

    // Both creations failing keeps the system-memory texture.
    Device()->Script().Fail("CreateTexture", E_FAIL, 0, 2);
    EXPECT_FALSE(CommitTexture(handle));
    EXPECT_NE(handle.GetTexture(), nullptr);
    EXPECT_EQ(handle.GetRecord()->flags, 0xC2);

    // The scripted failure covered two calls, so this attempt gets through. That works only
    // because the failed one left flags and texture as they were. Success clears bit 0x40, taking
    // 0xC2 to 0x82, and the texels carry over to the managed texture.
    EXPECT_TRUE(CommitTexture(handle));
    EXPECT_EQ(handle.GetRecord()->flags, 0x82);
    ASSERT_EQ(handle.GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(Texels(handle), before);
    EXPECT_FALSE(CommitTexture(handle)); // nothing left to do
}

TEST_F(TextureTest, NamedAndRegisteredTextures)
{
    ASSERT_TRUE(Start());
    CTextureHandle named = CreateNamedTexture("page", 16, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    ASSERT_NE(named.GetTexture(), nullptr);
    EXPECT_EQ(named.GetRecord()->width, 16);
    EXPECT_EQ(named.GetRecord()->height, 8);
    EXPECT_EQ(named.GetRecord()->flags, 0);
    EXPECT_EQ(named.GetRecord()->pool, std::int32_t(kDefaultTexturePool));
    // An existing name wins over the new arguments: the 16 x 8 texture comes back although 4 x 4
    // in another format was asked for.
    CTextureHandle same = CreateNamedTexture("page", 4, 4, D3DFMT_R5G6B5, D3DPOOL_MANAGED, 1, 0);
    EXPECT_EQ(same.GetRecord(), named.GetRecord());

    Device()->Script().Fail("CreateTexture", E_FAIL, 0, -1);
    CTextureHandle failed = CreateNamedTexture("broken", 16, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
    EXPECT_EQ(failed.GetTexture(), nullptr);
    EXPECT_EQ(failed.GetRecord()->width, 0);
    // A failed named creation still leaves a record under its name, with no texture and width 0. A
    // failed LoadTexture leaves none.
    EXPECT_FALSE(FindTexture("broken").empty());

    CTextureHandle registered = RegisterTexture("mine", named.GetRecord()->texture);
    EXPECT_EQ(registered.GetTexture(), named.GetTexture());
    EXPECT_EQ(registered.GetRecord()->width, 16);
    // Registering a taken name puts a new record in the cache instead of changing the old one, so
    // handles to the old record keep their texture and size.
    CTextureHandle replaced = RegisterTexture("mine", ref_object<CTexture>());
    EXPECT_EQ(FindTexture("mine").get(), replaced.GetRecord());
    EXPECT_EQ(registered.GetRecord()->width, 16); // the replaced record lives on for its handle
}

TEST_F(TextureTest, FailureTextsEndInTheEmptyTexture)
{
    ASSERT_TRUE(Start());
    // Held for the whole test so that the empty record stays alive and its address can be compared
    // after each load.
    CTextureHandle empty = LoadTexture("", 1, D3DPOOL_MANAGED, 1, 0);
    struct Case {
        const char* name;
        std::vector<const char*> lines;
    } cases[] = {
        {"missing.bmp", {"Failed Load:missing.bmp", "exception CatchHandler", "null", "unknown:missing.bmp"}},
        {"a.png", {"Unknown Format:a.png", "exception CatchHandler", "unknown:a.png"}},
        {"none.ptx/a.bmp", {"NotFound:none.ptx", "exception CatchHandler", "unknown:none.ptx/a.bmp"}},
        {"bad.tml", {"Failed CTml::Load:bad.tml"}},
        {"gone.tml", {"NotFound:gone.tml", "exception CatchHandler", "unknown:gone.tml"}},
    };
    // A file that exists but is cut off inside a tag, to reach the parse failure instead of the
    // not-found path of gone.tml.
    provider_->files["bad.tml"] = gfxtest::Text("<tml><color src=");
    for (const Case& c : cases) {
        const std::size_t mark = Mark();
        CTextureHandle h = LoadTexture(c.name, 1, D3DPOOL_MANAGED, 1, 0);
        EXPECT_EQ(h.GetRecord(), empty.GetRecord()) << c.name;
        const std::string log = LogSince(mark);
        std::size_t at = 0;
        for (const char* line : c.lines) {
            // Each search starts where the previous text was found, so the texts must appear in
            // this order. Once one is missing, the later ones fail as well.
            at = log.find(line, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << line << "\n" << log;
        }
    }
    // A failed creation names the size and format.
    Device()->Script().Fail("CreateTexture", E_FAIL, 0, -1);
    const std::size_t mark = Mark();
    CTextureHandle h = LoadTexture("[FF:3:2].bmp", 1, D3DPOOL_MANAGED, 1, 0);
    EXPECT_EQ(h.GetRecord(), empty.GetRecord());
    // An exact match: nothing else may be logged for this failure. The size 3x2 comes from the two
    // numbers in the name.
    EXPECT_EQ(LogSince(mark), "Failed CreateTexture:[FF:3:2].bmp 3x2 D3DFMT_X8R8G8B8\n");
    EXPECT_TRUE(FindTexture("[FF:3:2].bmp").empty());
}

TEST_F(TextureTest, DeviceStartAndEndRunTheCacheSteps)
{
    // Spoiled on purpose, so the value 1 << 24 after the start proves that the start step filled
    // the table.
    g_alphaTableA8R8G8B8[1] = 0;
    InstallTextureCacheSteps();
    ASSERT_TRUE(Start());
    EXPECT_EQ(g_alphaTableA8R8G8B8[1], 0x1000000u);
    CTextureHandle held = LoadTexture("[FF:1:1].bmp", 1, D3DPOOL_MANAGED, 1, 0);
    ASSERT_NE(held.GetTexture(), nullptr);
    // Ending the device frees textures even while handles are held; the handle stays usable and
    // reports no texture.
    CD3D8::GetInstance().Terminate();
    EXPECT_EQ(held.GetTexture(), nullptr);
    EXPECT_EQ(CachedTextureCount(), 0u);
}

TEST(AlphaTables, EntriesPerFormat)
{
    BuildAlphaTables();
    struct Case {
        // Each entry is the alpha already shifted into place for its format, ready to be combined
        // with colour bits. 0x7F gives 0 in the one-bit format but 0x7000 in the four-bit one;
        // 0x80 is the first value to set the single bit.
        int a;
        std::uint32_t t1;
        std::uint16_t t2, t3, t4;
    } cases[] = {{0, 0, 0, 0, 0}, {0x7F, 0x7F000000u, 0, 0x7000, 0x7F00}, {0x80, 0x80000000u, 0x8000, 0x8000, 0x8000},
                 {0xFF, 0xFF000000u, 0x8000, 0xF000, 0xFF00}};
    for (const Case& c : cases) {
        EXPECT_EQ(g_alphaTableA8R8G8B8[c.a], c.t1);
        EXPECT_EQ(g_alphaTableA1R5G5B5[c.a], c.t2);
        EXPECT_EQ(g_alphaTableA4R4G4B4[c.a], c.t3);
        EXPECT_EQ(g_alphaTableA8R3G3B2[c.a], c.t4);
    }
}

} // namespace
