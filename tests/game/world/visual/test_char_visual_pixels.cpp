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

constexpr std::uint32_t kBackground = 0xFF2040C0u;

class CharVisualPixelTest : public visualtest::VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        ASSERT_TRUE(StartDevice(true)) << Log();
        thv::InitVisualCaches();
        device_ = CD3D8::GetInstance().GetDevice();
        camera_.SetPerspectiveFovY(1.0f, 100.0f, 60.0f, 640.0f / 480.0f);
        D3DXMATRIX view;
        const D3DXVECTOR3 eye(0, 1.5f, -4), at(0, 1, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        camera_.SetView(view);
    }

    std::vector<std::uint32_t> DrawFrame(const thv::VisualRef& visual)
    {
        EXPECT_EQ(CD3D8::GetInstance().dynamicVertexBuffer->SetStreamSource(0), D3D_OK);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        ClearAllPresetQueues();
        visual->GetNode()->QueueModels(&camera_);
        RenderAllPresets(&camera_, nullptr);
        ClearAllPresetQueues();
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        return thvtest::ReadBackBuffer(device_);
    }
    std::uint32_t At(const std::vector<std::uint32_t>& frame, const D3DXVECTOR3& p)
    {
        float s[2];
        camera_.WorldToScreen(s, p, 640, 480);
        return frame[std::size_t(int(s[1])) * 640 + std::size_t(int(s[0]))] & 0xFFFFFFu;
    }
    static int Channel(std::uint32_t c, int i) { return int((c >> (8 * i)) & 0xFF); }

    IDirect3DDevice8* device_ = nullptr;
    CCamera camera_;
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
    ASSERT_NE(solid, kBackground & 0xFFFFFFu) << "the part is drawn";

    visual->SetAlpha(0.5f);
    visual->MakeTranslucent();
    const std::vector<std::uint32_t> blended = DrawFrame(visual);
    thvtest::DumpFrameIfAsked(blended);
    const std::uint32_t half = At(blended, centre);
    for (int i = 0; i < 3; ++i) {
        const int expected = (Channel(solid, i) + Channel(kBackground, i)) / 2;
        EXPECT_NEAR(Channel(half, i), expected, 24) << i << ": " << std::hex << solid << " over " << kBackground
                                                    << " gave " << half;
    }
}

} // namespace
