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
#include "game/script/var_library.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/shop/shop_fixture.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"

namespace {

class ShopEventTest : public shoptest::ShopTest {
protected:
    // Starts the event in a state with the libraries the game gives it; 1 while it waits.
    int Start()
    {
        std::ifstream in(thvtest::SourceDir() / "media/boot/ev_town_shop.lua", std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(source.empty());
        thv::OpenSysLibrary(state);
        thv::OpenPlayerLibrary(state);
        thv::OpenVarLibrary(state);
        bren::SetContextGlobal(state.GetState(), "g_player", &player);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state.Run(chunk);
    }
    void Frame(std::uint32_t word)
    {
        pad = word;
        player.GetHud()->UpdatePaused();
        state.Update();
    }
    // The caution reads the keyboard through its copy of the player's device: RETURN confirms.
    void ConfirmCaution()
    {
        platform::ClearKeyboardState();
        Frame(0);
        for (bool down : {true, false}) {
            platform::SetKeyDown(VK_RETURN, 0, down);
            platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, VK_RETURN, 0);
            Frame(0);
        }
        platform::ClearKeyboardState();
    }
    bren::CScriptState state;
};

TEST_F(ShopEventTest, TheTownStoreOpensTheBuyWindowThenTheSellWindow)
{
    Hero().SetMoney(500);
    thv::CHud& hud = *player.GetHud();
    auto frame = [&](std::uint32_t word) { Frame(word); };

    ASSERT_EQ(Start(), 1) << "waits on the note";
    ASSERT_NE(dynamic_cast<thv::CCautionWindow*>(hud.GetCurrentWindow().get()), nullptr);
    ConfirmCaution();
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

// Once the market's clock has run out, the store only shows that it is shut.
TEST_F(ShopEventTest, AShutMarketKeepsTheStoreClosed)
{
    player.GetVariable("g_MarketShut").SetBool(true);
    thv::CHud& hud = *player.GetHud();
    ASSERT_EQ(Start(), 1) << "waits on the closed note";
    ASSERT_NE(dynamic_cast<thv::CCautionWindow*>(hud.GetCurrentWindow().get()), nullptr);
    ConfirmCaution();
    for (int i = 0; i < 8 && !state.IsIdle(); ++i)
        Frame(0);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_EQ(dynamic_cast<thv::CShopWindow*>(hud.GetCurrentWindow().get()), nullptr);
    EXPECT_NE(fx->Log().find("ev_town_shop: shut for the night"), std::string::npos) << fx->Log();
    EXPECT_EQ(fx->Log().find("the store note closed"), std::string::npos) << fx->Log();
}

} // namespace
