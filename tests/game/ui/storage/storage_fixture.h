#pragma once
// The depot, mob-core editor and investment tests: the shop tests' started sample and user, with a
// script state holding the player library and g_player, and any script window driven frame by
// frame with scripted pad words.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/item/item.h"
#include "game/item/mob_core.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/player_library.h"
#include "game/script/sys_library.h"
#include "game/script/bust_library.h"
#include "game/ui/hud/hud.h"
#include "tests/game/ui/shop/shop_fixture.h"

namespace storagetest {

class StorageTest : public shoptest::ShopTest {
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        if (HasFatalFailure())
            return;
        thv::OpenSysLibrary(state);
        thv::OpenPlayerLibrary(state);
        thv::OpenBustLibrary(state);
        bren::SetContextGlobal(state.GetState(), "g_player", &player);
    }
    void TearDown() override
    {
        storageWindow.release();
        ShopTest::TearDown();
    }

    thv::CHud& Hud() { return *player.GetHud(); }
    // Opens the window and lets its first frame read the released pad.
    template <class W>
    W& Open(const bren::ref_object<W>& made)
    {
        storageWindow = thv::WindowRef(made);
        Frame();
        sounds.clear();
        return *made;
    }
    thv::ItemRef InDepot(std::uint32_t id, std::uint32_t seed = 7)
    {
        thv::ItemRef item = Make(id, seed);
        EXPECT_TRUE(Hero().GetContainer(thv::kContainerDepot).Add(item)) << id;
        return item;
    }

    // Runs source text in the state; the Lua status.
    int Run(const std::string& source)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state.Run(chunk);
    }
    std::string Global(const char* name)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // The opened storage window steps.
    void StepFrame() override
    {
        storageWindow->Update();
        storageWindow->Draw(0, 0);
    }

    bren::CScriptState state;
    thv::WindowRef storageWindow;
};

} // namespace storagetest
