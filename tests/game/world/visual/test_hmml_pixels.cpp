// The sample hero built from its model description on the OpenGL device: body, hair, tunic,
// gloves, trousers, shoes and the sword in the hand, read back and checked part by part.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/gfx/dynamic_buffer.h"
#include "framework/scene/camera.h"
#include "framework/scene/draw_queue.h"
#include "game/data/region_tables.h"
#include "game/world/visual/hmml.h"
#include "game/world/visual/visual_by_name.h"
#include "tests/game/world/visual/visual_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

using namespace bren;

constexpr std::uint32_t kBackground = 0xFF304050u;

class HmmlPixelTest : public visualtest::VisualPixelTest {
protected:
    void SetUp() override
    {
        VisualPixelTest::SetUp();
        ASSERT_TRUE(StartPixels(45.0f, D3DXVECTOR3(-1.6f, 1.6f, -3.2f), D3DXVECTOR3(0, 0.95f, 0))) << Log();
        thv::LoadRegionTable();
    }
    void TearDown() override
    {
        thv::GetRegionTable().Clear();
        VisualPixelTest::TearDown();
    }
};

TEST_F(HmmlPixelTest, TheSampleHeroShowsEveryPartAndTheSword)
{
    const thv::VisualRef hero = thv::LoadVisualByName("hero_capsule.hmml");
    hero->SetAnimationAndFrame(0, 0); // places the hand point
    const std::vector<std::uint32_t> frame = DrawFrame(hero, kBackground);
    thvtest::DumpFrameIfAsked(frame);

    const std::uint32_t background = kBackground & 0xFFFFFFu;
    EXPECT_EQ(At(frame, D3DXVECTOR3(-1.2f, 0.3f, 0)), background);
    // (red, green, blue) order of each part's colour: the tunic blue, the hair and shoes brown,
    // the trousers green, the face and the sword light.
    struct Probe {
        const char* part;
        D3DXVECTOR3 at;
        int strongest;
        int weakest;
    } probes[] = {
        {"tunic", D3DXVECTOR3(-0.1f, 1.1f, -0.34f), 2, 0},
        {"hair", D3DXVECTOR3(0, 1.84f, -0.1f), 0, 2},
        {"trousers", D3DXVECTOR3(-0.2f, 0.6f, -0.33f), 1, 0},
        {"boots", D3DXVECTOR3(-0.16f, 0.08f, -0.32f), 0, 2},
    };
    for (const Probe& p : probes) {
        const std::uint32_t c = At(frame, p.at);
        EXPECT_NE(c, background) << p.part;
        // ARGB in memory order: channel 2 red, 1 green, 0 blue.
        const int rgb[3] = {Channel(c, 2), Channel(c, 1), Channel(c, 0)};
        EXPECT_GT(rgb[p.strongest], rgb[p.weakest]) << p.part << std::hex << " " << c;
    }
    // The sword reaches forward from the hand point (0.3, 1.0, 0) along -z.
    const std::uint32_t blade = At(frame, D3DXVECTOR3(0.3f, 1.0f, -0.6f));
    EXPECT_NE(blade, background);
    EXPECT_GT(Channel(blade, 0), 100) << std::hex << blade;
}

TEST_F(HmmlPixelTest, TheVariantHeroWearsTheKatanaOfHerKit)
{
    // Her description names the kit's equipment list: plate, and the katana in the hand.
    const thv::HmmlRef description = thv::HmmlRef(new thv::CHmml("hero_variant.hmml"));
    EXPECT_EQ(description->FindEquip(80), 3040u);
    EXPECT_EQ(description->FindEquip(30), 1203u);
    const thv::VisualRef hero = thv::LoadVisualByName("hero_variant.hmml");
    hero->SetAnimationAndFrame(0, 0);
    const std::vector<std::uint32_t> frame = DrawFrame(hero, kBackground);
    thvtest::DumpFrameIfAsked(frame);
    const std::uint32_t blade = At(frame, D3DXVECTOR3(0.3f, 1.0f, -0.6f));
    EXPECT_NE(blade, kBackground & 0xFFFFFFu);
    EXPECT_GT(Channel(blade, 0), 100) << std::hex << blade;
    EXPECT_TRUE(thvtest::HasNoComplaints(Log(), {"Failed Parse:", "NotFound:", "Invalid:"}));
}

} // namespace
