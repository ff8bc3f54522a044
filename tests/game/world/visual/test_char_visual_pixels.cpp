// A character visual on the OpenGL device: the sample hero's textured box part drawn over a
// known background, then at half alpha with translucent codes, read back and compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/gfx/dynamic_buffer.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "game/world/visual/char_visual.h"
#include "tests/game/world/visual/visual_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace bren;

// Draws one character part twice over the same known background, first opaque and then at half
// alpha, and compares the colour read back at the part's centre. The fixture starts the device and
// camera in SetUp, and its DrawFrame fixes the clear colour, so both frames differ only in the
// visual's state.
constexpr std::uint32_t kBackground = 0xFF2040C0u;

class CharVisualPixelTest : public visualtest::VisualPixelTest {
protected:
    void SetUp() override
    {
        VisualPixelTest::SetUp();
        ASSERT_TRUE(StartPixels(60.0f, D3DXVECTOR3(0, 1.5f, -4), D3DXVECTOR3(0, 1, 0))) << Log();
    }
    std::vector<std::uint32_t> DrawFrame(const thv::VisualRef& visual)
    {
        return VisualPixelTest::DrawFrame(visual, kBackground);
    }
};

TEST_F(CharVisualPixelTest, HalfAlphaBlendsThePartOverTheBackground)
{
    thv::CViml definition;
    const std::string text = R"(<viml><object id="0" visual="model\box.msh" texture="model\box.bmp"/>
        <look shader="material"/></viml>)";
    ASSERT_TRUE(definition.Parse(text.c_str(), std::uint32_t(text.size()), 0, 0));
    const thv::VisualRef visual = thv::CreateCharacterVisual(definition);
    visual->GetNode()->SetPosition(0, 1, 0);

    const std::vector<std::uint32_t> opaque = DrawFrame(visual);
    const D3DXVECTOR3 centre(0, 1, 0);
    const std::uint32_t solid = At(opaque, centre);
    // The mask drops the 0xFF alpha byte and leaves 0x2040C0. Without a visible part the blend
    // check below would compare the background with itself.
    ASSERT_NE(solid, kBackground & 0xFFFFFFu) << "the part is drawn";

    visual->SetAlpha(0.5f);
    // Comes after the opaque frame, which supplies the solid colour for the expected blend.
    visual->MakeTranslucent();
    const std::vector<std::uint32_t> blended = DrawFrame(visual);
    thvtest::DumpFrameIfAsked(blended);
    const std::uint32_t half = At(blended, centre);
    for (int i = 0; i < 3; ++i) {
        // Half alpha is the mean of both colours: a part channel of 64 over a background channel
        // of 192 should read near 128.
        const int expected = (Channel(solid, i) + Channel(kBackground, i)) / 2;
        EXPECT_NEAR(Channel(half, i), expected, 24) << i << ": " << std::hex << solid << " over " << kBackground
                                                    << " gave " << half;
    }
}

} // namespace
