/*
 * Draws real frames through the OpenGL backend and compares single pixels and the amount of text
 * ink in fixed rectangles. Textures and font are registered under names first, because the skin
 * and the text box look them up by name. Drawing only queues sprites; they reach the frame at the
 * flush, which therefore has to come before the end of the scene and the read-back. The fixture
 * hooks the framework's state blocks, sprites and fonts into the device before starting it.
 */
#include <gtest/gtest.h>

#include "tests/support/pixel_readback.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/gfx/gui_skin.h"
#include "framework/gfx/render_mode.h"
#include "framework/gfx/state_block.h"
#include "framework/gfx/text_box.h"
#include "platform/testing/test_facilities.h"
#include "tests/framework/gfx/gfx_fixture.h"

// A skinned panel holding a text box with typed text, drawn by the OpenGL backend and read back.
// THV_TEST_PNG_DIR=<folder> also writes the frame as <test name>.png there.

namespace {

using namespace bren;
using thvtest::Ink;

class TextBoxPixelTest : public gfxtest::GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        auto& ext = CD3D8::Extensions();
        // These hooks are filled in before StartGl, so that they are in place when the device
        // starts.
        ext.makeStateBlocks = MakeFrameworkStateBlocks;
        ext.initSpriteSystem = InitSpriteSystem;
        ext.clearFonts = ClearFonts;
        ASSERT_TRUE(StartGl()) << Log();
        device_ = CD3D8::GetInstance().GetDevice();
        // Called here for the new device and again after teardown, so nothing it remembers passes
        // from one test's device to the next.
        detail::ForgetTextFormatAlpha();
    }
    void TearDown() override
    {
        // The fixture's own texture handles go first, so they hold nothing back when
        // CollectTextures runs; sprites, fonts and textures are all let go before the base fixture
        // shuts down.
        textures_.clear();
        ClearQueuedSprites();
        ClearFonts();
        CollectTextures(1);
        GfxTest::TearDown();
        detail::ForgetTextFormatAlpha();
    }

    // A named 8 x 8 texture of one colour.
    void SolidTexture(const std::string& name, std::uint32_t argb)
    {
        CTextureHandle t = CreateNamedTexture(name, 8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1, 0);
        D3DLOCKED_RECT r{};
        ASSERT_EQ(t.LockRect(0, &r, nullptr, 0), D3D_OK);
        // Rows are stepped by the pitch the lock returned, not by 8 * 4 bytes, since a row may be
        // padded.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                std::memcpy(static_cast<BYTE*>(r.pBits) + y * r.Pitch + x * 4, &argb, 4);
        t.UnlockRect(0);
        // Keeps a handle to the texture until TearDown, while the skin refers to it by name.
        textures_.push_back(t);
    }

    std::vector<std::uint32_t> ReadFrame()
    {
        std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device_);
        thvtest::DumpFrameIfAsked(frame);
        return frame;
    }

    IDirect3DDevice8* device_ = nullptr;
    std::vector<CTextureHandle> textures_;
};

TEST_F(TextBoxPixelTest, SkinnedPanelWithTypedAsciiAndJapaneseText)
{
    // Blue border pieces, a dark grey centre.
    for (std::uint8_t p = 0; p < 8; ++p)
        SolidTexture(std::string("pix_") + GuiFramePieceSuffix(p) + ".tml", 0xFF0000C0u);
    // The ninth piece. All nine must exist before ApplyGuiSkin asks for them by the prefix "pix".
    SolidTexture("pix_C.tml", 0xFF303030u);
    CGdiFont font(8, 16, "MS Gothic", FW_NORMAL, FIXED_PITCH, 0, 0, 0);
    ASSERT_NE(RegisterFont(font, "pixfont", 256, 256), nullptr) << Log();

    CGuiNode panel(0, 0, 200, 48);
    ApplyGuiSkin(panel, "pix");
    // The border pieces are 8 pixels thick, so a panel placed at 92 has its content start at 92 +
    // 8 = 100, right where the text box begins.
    panel.SetPosition(92, 92); // content from (100, 100), 200 x 48
    const RECT content{100, 100, 300, 148};
    CTextBox box("pixfont", 0, &content, false);
    // An unfocused box ignores characters. No window is attached, so the handler is called
    // directly below.
    box.SetFocus();
    // Typed as the window would deliver it: one WM_CHAR per Shift-JIS byte.
    const std::string typed = "Hi\n\x93\xFA\x96\x7B";
    // Reading the bytes as unsigned keeps 0x93 at 0x93; a signed char would be widened to a huge
    // WPARAM.
    for (unsigned char c : typed) {
        WPARAM wp = c;
        LPARAM lp = 1;
        LRESULT r = 0;
        box.OnChar(nullptr, WM_CHAR, wp, lp, r);
    }
    ASSERT_EQ(box.GetBuffer().GetText(), "Hi\n\x93\xFA\x96\x7B");
    // The caret stands behind the second kanji at x = 132, inside the area that has to be empty,
    // and would count as ink.
    box.SetCaretEnabled(false);

    ASSERT_EQ(CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET, 1.0f, 0, 0, nullptr), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // Resets the screen scale so that GUI coordinates equal frame pixels, which the fixed
    // coordinates below depend on.
    GetScreenScale() = ScreenScale{};
    // The panel goes before the box, otherwise its centre would cover the text.
    panel.Draw();
    box.Draw();
    FlushSprites();
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    const auto frame = ReadFrame();

    // Frame rows are 640 pixels long. The mask drops alpha, so only the colour is compared.
    auto at = [&](int x, int y) { return frame[std::size_t(y) * 640 + std::size_t(x)] & 0xFFFFFFu; };
    // Each probe lies inside an 8-pixel border piece: the left edge spans x 92 to 99, the
    // bottom-right corner x 300 to 307 and y 148 to 155.
    EXPECT_EQ(at(95, 120), 0x0000C0u) << "left edge";
    EXPECT_EQ(at(95, 95), 0x0000C0u) << "top-left corner";
    EXPECT_EQ(at(304, 152), 0x0000C0u) << "bottom-right corner";
    EXPECT_EQ(at(250, 140), 0x303030u) << "centre";
    EXPECT_EQ(at(90, 90), 0u) << "outside the panel";
    // "H" and "i" on the first line, two kanji on the second; nothing to their right.
    EXPECT_GT(Ink(frame, 100, 100, 8, 16), 6);
    EXPECT_GT(Ink(frame, 108, 100, 8, 16), 6);
    // The empty areas also show that the dark grey centre does not count as ink. This one ends at
    // x = 296, short of the border at 300.
    EXPECT_EQ(Ink(frame, 116, 100, 180, 16), 0);
    EXPECT_GT(Ink(frame, 100, 116, 16, 16), 20);
    EXPECT_GT(Ink(frame, 116, 116, 16, 16), 20);
    EXPECT_EQ(Ink(frame, 132, 116, 160, 16), 0);
}

} // namespace
