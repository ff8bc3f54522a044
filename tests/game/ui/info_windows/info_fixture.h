#pragma once
// The information window tests: the started sample (its enemy, quest, waypoint and map tables
// and texts), a user with one hero and its head-up display, a script state with the player
// library for the openers, and a window driven frame by frame with scripted pad words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "framework/sound/dsound8.h"
#include "game/app/game_data.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/player_library.h"
#include "game/script/sys_library.h"
#include "game/script/var_library.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/windows/script_window.h"
#include "tests/game/ui/windows/window_fixture.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace infotest {

class InfoWindowTest : public ::testing::Test, protected wintest::WindowDriver {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx = std::make_unique<thvtest::MapFixture>();
        SetUpAfterStart();
    }
    // The rest of the set-up on a started fixture (tests that prepare their own copy).
    void SetUpAfterStart()
    {
        ASSERT_TRUE(fx->Started()) << fx->Log();
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        player.SetUpSeat(-1);
        ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 1))));
        ASSERT_TRUE(player.SelectHero(1));
        InstallDriver();
    }
    void TearDown() override
    {
        window.release();
        state.reset();
        RemoveDriver();
        bren::CDSound8::GetInstance().ClearThreads();
        fx.reset();
    }

    thv::CHero& Hero() { return player.GetActiveHero(); }

    // Takes the window and lets its first two frames read the released pad (the dictionary
    // starts reading on its second).
    template <class W>
    W& Use(const bren::ref_object<W>& made)
    {
        window = made;
        Frame();
        Frame();
        sounds.clear();
        return *made;
    }
    void StepFrame() override
    {
        window->Update();
        window->Draw(0, 0);
    }
    std::vector<std::string> Notices() { return NoticesOf(player); }

    // A script state with the sys and player libraries and g_player; runs the source.
    int Run(const std::string& source)
    {
        if (!state) {
            state = std::make_unique<bren::CScriptState>();
            thv::OpenSysLibrary(*state);
            thv::OpenPlayerLibrary(*state);
            thv::OpenVarLibrary(*state);
            bren::SetContextGlobal(state->GetState(), "g_player", &player);
        }
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state->Run(chunk);
    }
    // The town as the running map of the script state (the dictionary opens only over a map).
    void EnterTown()
    {
        Run("");
        bren::SetContextGlobal(state->GetState(), "g_map", &fx->Enter("01_town.mpml"));
    }
    // The display's current window, as the opener left it.
    bren::ref_object<thv::CWindowTask> Current() { return player.GetHud()->GetCurrentWindow(); }

    std::unique_ptr<thvtest::MapFixture> fx;
    thv::CPlayer player;
    std::unique_ptr<bren::CScriptState> state;
    bren::ref_object<thv::CWindowTask> window;
};

} // namespace infotest
