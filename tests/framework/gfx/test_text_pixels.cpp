#include <gtest/gtest.h>

#include "tests/support/pixel_readback.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "platform/testing/test_facilities.h"
#include "tests/framework/gfx/gfx_fixture.h"

// Text drawn by the OpenGL backend (offscreen video driver) and read back.
// THV_TEST_PNG_DIR=<folder> makes each test also write its frame as <test name>.png there.

namespace {

using namespace bren;
using thvtest::Ink;

class TextPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        auto& ext = CD3D8::Extensions();
        ext.makeStateBlocks = MakeFrameworkStateBlocks;
        ext.initSpriteSystem = InitSpriteSystem;
        ext.clearFonts = ClearFonts;
        ASSERT_TRUE(StartGl()) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
        detail::ForgetTextFormatAlpha();
    }
    void TearDown() override
    {
        ClearQueuedSprites();
        ClearFonts();
        CollectTextures(1);
        GfxTest::TearDown();
        detail::ForgetTextFormatAlpha();
    }

    // The back buffer as BGRA rows; written as a PNG when asked for.
    std::vector<std::uint32_t> ReadFrame()
    {
        std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device_);
        thvtest::DumpFrameIfAsked(frame);
        return frame;
    }

    // One frame of the texts, each at its position, read back.
    std::vector<std::uint32_t> DrawFrame(std::vector<std::pair<CTextSprite*, POINT>> texts)
    {
        EXPECT_EQ(CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        for (auto& [sprite, at] : texts)
            EXPECT_EQ(sprite->Draw(float(at.x), float(at.y), -1, nullptr, false), S_OK);
        FlushSprites();
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        return ReadFrame();
    }

    IDirect3DDevice8* device_ = nullptr;
};

TEST_F(TextPixelTest, AsciiAndJapaneseTextInkTheirCells)
{
    CGdiFont font(8, 16, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    CGlyphCache* cache = RegisterFont(font, "pixels", 256, 256);
    ASSERT_NE(cache, nullptr) << Log();
    // "Hi Ok" and three kanji with a full-width space between the second and third.
    CTextSprite ascii(cache, "Hi Ok", 0);
    CTextSprite japanese(cache, "\x93\xFA\x96\x7B\x81\x40\x8C\xEA", 0);
    ASSERT_EQ(japanese.GetCodes().size(), 4u);

    ASSERT_EQ(CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(ascii.Draw(32, 32, -1, nullptr, false), S_OK);
    EXPECT_EQ(japanese.Draw(32, 64, -1, nullptr, false), S_OK);
    FlushSprites();
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    const auto frame = ReadFrame();

    // Half-width cells of 8 x 16 from x 32 ("H", "i", space, "O", "k").
    const bool asciiInk[] = {true, true, false, true, true};
    for (int i = 0; i < 5; ++i) {
        const int ink = Ink(frame, 32 + 8 * i, 32, 8, 16);
        if (asciiInk[i])
            EXPECT_GT(ink, 6) << "ascii cell " << i;
        else
            EXPECT_EQ(ink, 0) << "ascii cell " << i;
    }
    // Full-width cells of 16 x 16 from x 32 (kanji, kanji, full-width space, kanji).
    const bool kanjiInk[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) {
        const int ink = Ink(frame, 32 + 16 * i, 64, 16, 16);
        if (kanjiInk[i])
            EXPECT_GT(ink, 20) << "kanji cell " << i;
        else
            EXPECT_EQ(ink, 0) << "kanji cell " << i;
    }
    // Nothing outside the two lines.
    EXPECT_EQ(Ink(frame, 0, 0, 640, 32), 0);
    EXPECT_EQ(Ink(frame, 0, 48, 640, 16), 0);
    EXPECT_EQ(Ink(frame, 0, 80, 640, 400), 0);
    EXPECT_EQ(Ink(frame, 72, 32, 568, 16), 0);
    EXPECT_EQ(Ink(frame, 96, 64, 544, 16), 0);
}

// Glyphs rendered for the first time in the middle of a frame, while earlier text waits in the
// sprite queue, show as they do once the cache holds them.
TEST_F(TextPixelTest, GlyphsFirstDrawnMidFrameLookAsCachedOnes)
{
    CGdiFont font(8, 16, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    CGlyphCache* cache = RegisterFont(font, "first", 256, 256);
    ASSERT_NE(cache, nullptr) << Log();
    CTextSprite ascii(cache, "Hi Ok", 0);
    CTextSprite japanese(cache, "\x93\xFA\x96\x7B\x81\x40\x8C\xEA", 0);
    const auto first = DrawFrame({{&ascii, {32, 32}}, {&japanese, {32, 64}}});
    EXPECT_GT(Ink(first, 32, 64, 64, 16), 60);
    const auto cached = DrawFrame({{&ascii, {32, 32}}, {&japanese, {32, 64}}});
    EXPECT_TRUE(first == cached);
}

// A long text of more different characters than the atlas has cells, in one frame: the cells are
// reused only once what they held has been drawn, so it looks as it does through a large atlas.
TEST_F(TextPixelTest, TextOfMoreCharactersThanTheAtlasHoldsDrawsWhole)
{
    CGdiFont font(8, 16, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    CGlyphCache* small = RegisterFont(font, "small", 64, 64); // 16 cells of 16 x 16
    CGlyphCache* large = RegisterFont(font, "large", 256, 256);
    ASSERT_NE(small, nullptr) << Log();
    ASSERT_NE(large, nullptr) << Log();
    ASSERT_EQ(small->GetCells().size(), 16u);
    // Three lines of 30 kanji (0x889F on), then the first line again.
    std::string text;
    for (int line = 0; line < 4; ++line) {
        for (int i = 0; i < 30; ++i) {
            text += '\x88';
            text += char(0x9F + (line % 3) * 30 + i);
        }
        text += '\n';
    }
    CTextSprite throughSmall(small, text, 0);
    CTextSprite throughLarge(large, text, 0);
    const auto viaSmall = DrawFrame({{&throughSmall, {16, 16}}});
    const auto viaLarge = DrawFrame({{&throughLarge, {16, 16}}});
    EXPECT_GT(Ink(viaLarge, 16, 16, 480, 64), 4000);
    int differing = 0;
    for (std::size_t i = 0; i < viaLarge.size(); ++i)
        differing += viaSmall[i] != viaLarge[i];
    EXPECT_EQ(differing, 0);
}

} // namespace
