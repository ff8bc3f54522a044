#pragma once
// What the script window tests share: a seat of a user with one current hero and its head-up
// display, a script state with the sys and player libraries and g_player, pad words fed to the
// windows' devices each poll, and the sounds recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/player_library.h"
#include "game/script/sys_library.h"
#include "game/ui/hud.h"
#include "game/ui/side_menu.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/support/ui_harness.h"

namespace wintest {

class WindowTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        player_.SetUpSeat(-1);
        ASSERT_TRUE(player_.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player_, 1))));
        ASSERT_TRUE(player_.SelectHero(1));
        thv::MenuInputPoll() = [this](bren::CInputDevice& device) { device.PushPadWord(pad_); };
        thv::SetSeRecorder(&sounds_);
        thv::OpenSysLibrary(state_);
        thv::OpenPlayerLibrary(state_);
        lua_pushlightuserdata(state_.GetState(), &player_);
        lua_setglobal(state_.GetState(), "g_player");
    }
    void TearDown() override
    {
        thv::SetSeRecorder(nullptr);
        thv::MenuInputPoll() = [](bren::CInputDevice& device) { device.Poll(nullptr); };
        UiTest::TearDown();
    }

    thv::CHero& Hero() { return player_.GetActiveHero(); }
    thv::CHud& Hud() { return *player_.GetHud(); }

    // Runs source text in the state; the Lua status (1 while it waits).
    int Run(const std::string& source)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state_.Run(chunk);
    }
    std::string Global(const char* name)
    {
        lua_State* L = state_.GetState();
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1)        ? "nil"
                           : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                                  : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // One frame: the display steps its current window with the pad word held, then the script.
    void Frame(std::uint32_t pad = 0)
    {
        pad_ = pad;
        Hud().UpdatePaused();
        state_.Update();
    }
    void Frames(int n, std::uint32_t pad = 0)
    {
        for (int i = 0; i < n; ++i)
            Frame(pad);
    }
    // Pressed one frame, released the next.
    void Tap(std::uint32_t pad)
    {
        Frame(pad);
        Frame(0);
    }
    // The sounds played since the last call.
    std::vector<std::int32_t> Sounds()
    {
        std::vector<std::int32_t> out;
        out.swap(sounds_);
        return out;
    }

    thv::CPlayer player_;
    bren::CScriptState state_;
    std::vector<std::int32_t> sounds_;
    std::uint32_t pad_ = 0;
};

} // namespace wintest
