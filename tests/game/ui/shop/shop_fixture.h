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
#include "game/ui/hud.h"
#include "game/ui/notice_queue.h"
#include "game/ui/shop_window.h"
#include "game/ui/side_menu.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/pixel_readback.h"

namespace shoptest {

class ShopTest : public ::testing::Test {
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
        thv::MenuInputPoll() = [this](bren::CInputDevice& device) { device.PushPadWord(pad); };
        thv::SetSeRecorder(&sounds);
    }
    void TearDown() override
    {
        window.release();
        thv::SetSeRecorder(nullptr);
        thv::MenuInputPoll() = [](bren::CInputDevice& device) { device.Poll(nullptr); };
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
    void Frame(std::uint32_t word = 0)
    {
        pad = word;
        window->Update();
        window->Draw(0, 0);
    }
    void Tap(std::uint32_t word)
    {
        Frame(word);
        Frame(0);
    }
    void Taps(std::initializer_list<std::uint32_t> words)
    {
        for (std::uint32_t w : words)
            Tap(w);
    }
    std::vector<std::int32_t> Sounds()
    {
        std::vector<std::int32_t> out;
        out.swap(sounds);
        return out;
    }
    // The texts of the notices waiting on the display.
    std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const auto& n : player.GetHud()->GetNotices().GetNotices())
            out.push_back(n.text);
        return out;
    }
    static std::string Text(const std::string& key) { return thv::LookupText(key); }
    // The window drawn on the OpenGL device over a dark screen; the frame read back (and written
    // out when THV_TEST_PNG_DIR is set).
    static std::vector<std::uint32_t> DrawOnDevice(thv::CWindowTask& drawn)
    {
        IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
        EXPECT_EQ(bren::CD3D8::GetInstance().Clear(0xFF203040u, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, 0, 0,
                                                   nullptr),
                  D3D_OK);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(bren::CRenderStateBlock().Apply(), D3D_OK);
        drawn.Draw(0, 0);
        bren::FlushSprites();
        EXPECT_EQ(device->EndScene(), D3D_OK);
        std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
        thvtest::DumpFrameIfAsked(frame);
        return frame;
    }

    std::unique_ptr<thvtest::MapFixture> fx;
    thv::CPlayer player;
    bren::ref_object<thv::CShopWindow> window;
    std::vector<std::int32_t> sounds;
    std::uint32_t pad = 0;
};

} // namespace shoptest
