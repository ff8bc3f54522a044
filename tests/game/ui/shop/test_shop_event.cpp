// The sample town's store event (media/boot/ev_town_shop.lua) run in a script state of the user:
// the store's note waits for a confirm, the buy window over the town stock opens, its cancel
// closes it and ends the script's wait, and the sell window follows.
#include <fstream>
#include <iterator>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/script/player_library.h"
#include "game/script/sys_library.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/shop/shop_fixture.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

namespace {

class ShopEventTest : public shoptest::ShopTest {};

TEST_F(ShopEventTest, TheTownStoreOpensTheBuyWindowThenTheSellWindow)
{
    std::ifstream in(thvtest::SourceDir() / "media/boot/ev_town_shop.lua", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    Hero().SetMoney(500);
    bren::CScriptState state;
    thv::OpenSysLibrary(state);
    thv::OpenPlayerLibrary(state);
    lua_pushlightuserdata(state.GetState(), &player);
    lua_setglobal(state.GetState(), "g_player");
    thv::CHud& hud = *player.GetHud();
    auto frame = [&](std::uint32_t word) {
        pad = word;
        hud.UpdatePaused();
        state.Update();
    };

    bren::CScriptChunk chunk;
    chunk.SetSourceText(source);
    ASSERT_EQ(state.Run(chunk), 1) << "waits on the note";
    ASSERT_NE(dynamic_cast<thv::CCautionWindow*>(hud.GetCurrentWindow().get()), nullptr);
    // The note reads the keyboard through its copy of the player's device: RETURN confirms.
    platform::ClearKeyboardState();
    frame(0);
    for (bool down : {true, false}) {
        platform::SetKeyDown(VK_RETURN, 0, down);
        platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, VK_RETURN, 0);
        frame(0);
    }
    platform::ClearKeyboardState();
    for (int i = 0; i < 8 && dynamic_cast<thv::CShopWindow*>(hud.GetCurrentWindow().get()) == nullptr; ++i)
        frame(0);
    EXPECT_NE(fx->Log().find("ev_town_shop: the store note closed"), std::string::npos) << fx->Log();
    auto* buy = dynamic_cast<thv::CShopWindow*>(hud.GetCurrentWindow().get());
    ASSERT_NE(buy, nullptr);
    EXPECT_EQ(buy->GetMode(), thv::SHOP_BUY);
    EXPECT_GT(buy->GetMainList().GetCount(), 0) << "the town stock";
    buy->Draw(0, 0);
    EXPECT_NE(buy->GetMoneyLine().GetText().find("500"), std::string::npos);
    frame(0);
    frame(0x20);
    for (int i = 0; i < 8; ++i)
        frame(0);
    auto* sell = dynamic_cast<thv::CShopWindow*>(hud.GetCurrentWindow().get());
    ASSERT_NE(sell, nullptr) << "the wait ended and the sell window opened";
    EXPECT_EQ(sell->GetMode(), thv::SHOP_SELL);
    EXPECT_EQ(state.GetRunState(), bren::CScriptState::Yielded);
    EXPECT_NE(fx->Log().find("ev_town_shop: the buy window closed"), std::string::npos) << fx->Log();
    EXPECT_EQ(fx->Log().find("Failedl:"), std::string::npos);
    frame(0);
    frame(0x20);
    for (int i = 0; i < 8; ++i)
        frame(0);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_TRUE(hud.GetCurrentWindow().empty());
}

} // namespace
