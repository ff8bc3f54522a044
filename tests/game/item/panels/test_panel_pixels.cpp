// The equipment page on the OpenGL device with the sample's texts and font: ink on each row the
// page fills (THV_TEST_PNG_DIR gets the frame).
#include <gtest/gtest.h>

#include <memory>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/app/game_data.h"
#include "game/app/version.h"
#include "game/item/item_panels.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

// Checks by counting bright pixels that a page really reaches the frame, which the recorded logs
// cannot show. Counts with a low threshold are used instead of exact images, so the test does not
// depend on how the font is rasterised.
TEST(PanelPixels, TheEquipmentPageOfTheHerosWeapon)
{
    // The hook has to be in place before the fixture starts, since it is what sets up sprites on
    // the new device. Default options are used below, so unlike the other panel tests this one has
    // a device.
    bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
    auto fx = std::make_unique<thvtest::MapFixture>();
    ASSERT_TRUE(fx->Started()) << fx->Log();
    ASSERT_TRUE(thv::detail::LoadVersionFrom(thv::kProductVersion));
    bren::ref_object<thv::CPlayerList> users(new thv::CPlayerList());
    ASSERT_TRUE(users->LoadUser("rowan.sav")) << fx->Log();
    thv::CPlayer& player = *users->GetAt(0);
    player.SetUpSeat(-1);
    ASSERT_TRUE(player.SelectHero(player.GetHeroTable().begin()->first));
    thv::CreateFonts();
    const thv::ItemRef weapon = player.GetActiveHero().GetEquipped(80);
    ASSERT_FALSE(weapon.empty());

    constexpr int kX = 90, kY = 330;
    {
        std::vector<thv::InfoPanelRef> pages = thv::BuildItemInfoText(weapon, &player);
        ASSERT_EQ(pages.size(), 4u);
        IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
        // The background stays below 0x80 in each channel, so the ink test further down does not
        // count it.
        ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF102030u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
                  D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
        pages[0]->Draw(kX, kY, 255);
        // Sprites are collected while the page draws. They have to be flushed before EndScene, or
        // the frame read back would lack them.
        bren::FlushSprites();
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
        thvtest::DumpFrameIfAsked(frame);

        const auto ink = [](int r, int g, int b) { return r > 0x80 || g > 0x80 || b > 0x80; };
        // Left column: the name (row 0) and the rows 2 to 6; row 1 stays empty there.
        for (int row : {0, 2, 3, 4, 5, 6})
            EXPECT_GT(thvtest::CountPixels(frame, kX, kY + 12 * row, 110, 12, ink), 10) << "row " << row;
        EXPECT_EQ(thvtest::CountPixels(frame, kX, kY + 12, 110, 12, ink), 0) << "row 1";
        // The stats and the mob-type group: labels and values on rows 1 to 6.
        for (int row = 1; row <= 6; ++row) {
            EXPECT_GT(thvtest::CountPixels(frame, kX + 230, kY + 12 * row, 110, 12, ink), 10) << "stats row " << row;
            EXPECT_GT(thvtest::CountPixels(frame, kX + 345, kY + 12 * row, 110, 12, ink), 10) << "mob row " << row;
        }
        EXPECT_EQ(thvtest::CountPixels(frame, 0, 0, 640, kY, ink), 0) << "nothing above the page";
        // An exception that is caught and logged while drawing would not fail the test by itself,
        // so the log is searched for it.
        const std::string log = fx->Log();
        EXPECT_EQ(log.find("CNullPointerException"), std::string::npos) << log;
    }
    player.SetCharacter(nullptr);
    users.release();
    fx.reset();
}

} // namespace
