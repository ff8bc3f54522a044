#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "game/world/characters/player_char.h"
#include "game/world/map/camera.h"
#include "tests/game/ui/menus/menu_fixture.h"
#include "tests/support/log_checks.h"
#include "tests/support/pixel_readback.h"

namespace {

using menutest::MenuTest;

// The field through the hero's camera with the side menu over it, read back (and dumped to
// THV_TEST_PNG_DIR when set).
void DrawMenuFrame(thvtest::MapFixture& fx, hudtest::FieldHero& field, thv::CSideMenu& menu,
                   std::vector<std::uint32_t>& frame)
{
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    ASSERT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
              D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    fx.DrawContents(field.hero->GetCamera().GetCamera(), {});
    ASSERT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    menu.Draw();
    bren::FlushSprites();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);
}

// The weapon container with a spare sword, the equipped sword's action menu open over it, on the
// field behind: the frame shows the menus' frames, the detail pane and the item names.
// The field from the hero's camera with the side menu's chain drawn over it.
std::vector<std::uint32_t> DrawFieldAndMenus(thvtest::MapFixture& fx, thv::CPlayerChar& hero, thv::CSideMenu& menu)
{
    IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
    EXPECT_EQ(bren::CD3D8::GetInstance().Clear(0xFF000000u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0, nullptr),
              D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    fx.DrawContents(hero.GetCamera().GetCamera(), {});
    EXPECT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
    menu.Draw();
    bren::FlushSprites();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    const std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
    thvtest::DumpFrameIfAsked(frame);
    return frame;
}

// The weapon container open: icons, the equip badge on the worn sword, the page arrows of its
// detail pages.
TEST_F(MenuTest, TheWeaponContainerShowsIconsTheBadgeAndThePageArrows)
{
    thv::CBagMenu& bag = OpenContainer(1);
    Frames(12);
    const std::vector<std::uint32_t> frame = DrawFieldAndMenus(*fx, *field->hero, *menu);
    ASSERT_TRUE(bag.GetPageArrows().IsActive());
    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "NotFound:i_", "dxerr"}));
    // The badge's gold on the first row, left of its name.
    thv::CGuiListBase& list = bag.GetList();
    const auto gold = [](int r, int g, int b) { return r > 0xC0 && g > 0x80 && b < 0x60; };
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), 40, 32, gold), 10);
}

TEST_F(MenuTest, TheContainerMenuWithItsDetailPaneAndTheActionMenuOverTheField)
{
    thv::ItemRef spare;
    thv::CreateItem(spare, 3001, 1);
    ASSERT_FALSE(spare.empty());
    static_cast<thv::CItemList&>(Hero().GetContainer(thv::kContainerWeapon)).Add(spare);
    thv::CBagMenu& bag = OpenContainer(1);
    Frame();
    Tap(0x10);
    Frames(7);
    ASSERT_FALSE(bag.GetActionMenu().empty());
    ASSERT_TRUE(bag.GetActionMenu()->IsOpen());

    std::vector<std::uint32_t> frame;
    ASSERT_NO_FATAL_FAILURE(DrawMenuFrame(*fx, *field, *menu, frame));

    const std::string log = fx->Log();
    EXPECT_TRUE(thvtest::HasNoComplaints(log, {"Failed CTml::Load:", "dxerr", "CNullPointerException"}));
    // Light text on the detail pane (bottom right) and in the action menu (bottom left).
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    const thv::CGuiLabel& pane = bag.GetDetailPane();
    EXPECT_GT(thvtest::CountPixels(frame, pane.GetX() + 4, pane.GetY() + 4, 200, 16, light), 20);
    thv::CGuiListBase& actions = bag.GetActionMenu()->GetList();
    EXPECT_GT(thvtest::CountPixels(frame, actions.GetX() + 4, actions.GetY() + 2, 120, 16, light), 20);
}

// The weapon container open over the field: the detail pane shows the selected sword's details
// page (its name, category, level, element, attack and edge on the left, the stats and the
// mob-type group on the right).
TEST_F(MenuTest, TheContainerDetailPaneShowsTheSelectedWeaponsInfoPage)
{
    thv::CBagMenu& bag = OpenContainer(1);
    Frames(2);
    ASSERT_TRUE(bag.GetActionMenu().empty());

    std::vector<std::uint32_t> frame;
    ASSERT_NO_FATAL_FAILURE(DrawMenuFrame(*fx, *field, *menu, frame));

    const thv::CGuiLabel& pane = bag.GetDetailPane();
    const int x = pane.GetX() + pane.LeftBorder(), y = pane.GetY() + pane.TopBorder();
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    for (int row : {0, 2, 3, 4, 5, 6})
        EXPECT_GT(thvtest::CountPixels(frame, x, y + 12 * row, 100, 12, light), 10) << "row " << row;
    for (int row = 1; row <= 6; ++row)
        EXPECT_GT(thvtest::CountPixels(frame, x + 230, y + 12 * row, 100, 12, light), 10) << "stats row " << row;
}

} // namespace
