#pragma once
// The shop tests: the started sample (its item tables, recipes and texts), a user with one hero
// whose bags have their slots, and a shop window driven frame by frame with scripted pad words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/sound/dsound8.h"
#include "game/app/game_data.h"
#include "game/item/equipment_item.h"
#include "game/item/item.h"
#include "game/item/skill_item.h"
#include "game/item/tune_item.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/shop/shop_window.h"
#include "tests/game/ui/windows/window_fixture.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace shoptest {

class ShopTest : public ::testing::Test, protected wintest::WindowDriver {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(fx->Started()) << fx->Log();
        // The program registers its text font and default skin at start-up.
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        player.SetUpSeat(-1);
        ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 1))));
        ASSERT_TRUE(player.SelectHero(1));
        Hero().ApplyBagCapacity();
        InstallDriver();
    }
    void TearDown() override
    {
        window.release();
        RemoveDriver();
        bren::CDSound8::GetInstance().ClearThreads();
        fx.reset();
    }

    thv::CHero& Hero() { return player.GetActiveHero(); }

    static thv::ItemRef Make(std::uint32_t id, std::uint32_t seed = 7)
    {
        thv::ItemRef item;
        thv::CreateItem(item, id, seed);
        EXPECT_TRUE(item) << id;
        return item;
    }
    static thv::CEquipmentItem& Equip(const thv::ItemRef& item)
    {
        return static_cast<thv::CEquipmentItem&>(const_cast<thv::CItem&>(*item));
    }
    // An item put into the hero's bag of its kind.
    thv::ItemRef InBag(std::uint32_t id, std::uint32_t seed = 7)
    {
        thv::ItemRef item = Make(id, seed);
        EXPECT_TRUE(Hero().GetContainer(thv::GetItemContainerFlag(item.get())).Add(item)) << id;
        return item;
    }

    // Opens a window of the mode on the tabs and lets the first frame read the released pad.
    thv::CShopWindow& Open(std::uint8_t mode, const thv::ShopTabs& tabs,
                           const thv::CShopWindow::StockRef& stock = thv::CShopWindow::StockRef())
    {
        window = thv::CShopWindow::Create(player, mode, tabs, stock);
        Frame();
        sounds.clear();
        return *window;
    }
    void StepFrame() override
    {
        window->Update();
        window->Draw(0, 0);
    }
    std::vector<std::string> Notices() { return NoticesOf(player); }

    std::unique_ptr<thvtest::MapFixture> fx;
    thv::CPlayer player;
    bren::ref_object<thv::CShopWindow> window;
};

} // namespace shoptest
