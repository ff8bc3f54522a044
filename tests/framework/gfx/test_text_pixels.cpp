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

    // Lit pixels (green above a threshold) in the rectangle.
    static int Ink(const std::vector<std::uint32_t>& frame, int x0, int y0, int w, int h)
    {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += ((frame[std::size_t(y) * 640 + std::size_t(x)] >> 8) & 0xFF) > 0x60;
        return n;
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

} // namespace
