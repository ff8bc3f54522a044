#pragma once
// What the script window tests share. WindowDriver: pad words fed to the windows' devices each
// poll, frames stepped with a word held, the sounds played, the display's notices and a window
// drawn on the OpenGL device. WindowTest: a seat of a user with one current hero and its head-up
// display, a script state with the sys and player libraries and g_player.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/gfx/state_block.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_data.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/player_library.h"
#include "game/script/sys_library.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/menus/side_menu.h"
#include "game/ui/windows/modal_window.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/se_recorder.h"
#include "tests/support/ui_harness.h"

namespace wintest {

// The window drawn on the OpenGL device over a dark screen; the frame read back (and written
// out when THV_TEST_PNG_DIR is set).
inline std::vector<std::uint32_t> DrawWindowOnDevice(thv::CWindowTask& drawn)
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

class WindowDriver {
protected:
    virtual ~WindowDriver() = default;
    // What one frame steps (the window, or the display and the script).
    virtual void StepFrame() = 0;

    void InstallDriver()
    {
        thv::MenuInputPoll() = [this](bren::CInputDevice& device) { device.PushPadWord(pad); };
        recording_.emplace(sounds);
    }
    void RemoveDriver()
    {
        recording_.reset();
        thv::MenuInputPoll() = [](bren::CInputDevice& device) { device.Poll(nullptr); };
    }

    // One frame with the pad word held.
    void Frame(std::uint32_t word = 0)
    {
        pad = word;
        StepFrame();
    }
    void Frames(int n, std::uint32_t word = 0)
    {
        for (int i = 0; i < n; ++i)
            Frame(word);
    }
    // Pressed one frame, released the next.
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
    // The sounds played since the last call.
    std::vector<std::int32_t> Sounds()
    {
        std::vector<std::int32_t> out;
        out.swap(sounds);
        return out;
    }
    // The texts of the notices waiting on the player's display.
    static std::vector<std::string> NoticesOf(thv::CPlayerBase& player)
    {
        std::vector<std::string> out;
        for (const auto& n : player.GetHud()->GetNotices().GetNotices())
            out.push_back(n.text);
        return out;
    }
    static std::string Text(const std::string& key) { return thv::LookupText(key); }
    static std::vector<std::uint32_t> DrawOnDevice(thv::CWindowTask& drawn) { return DrawWindowOnDevice(drawn); }

    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds, so declared after it
    std::uint32_t pad = 0;
};

class WindowTest : public uitest::UiTest, protected WindowDriver {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (HasFatalFailure())
            return;
        player_.SetUpSeat(-1);
        ASSERT_TRUE(player_.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player_, 1))));
        ASSERT_TRUE(player_.SelectHero(1));
        InstallDriver();
        thv::OpenSysLibrary(state_);
        thv::OpenPlayerLibrary(state_);
        bren::SetContextGlobal(state_.GetState(), "g_player", &player_);
    }
    void TearDown() override
    {
        RemoveDriver();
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

    // The display steps its current window, then the script.
    void StepFrame() override
    {
        Hud().UpdatePaused();
        state_.Update();
    }
    std::vector<std::string> Notices() { return NoticesOf(player_); }

    thv::CPlayer player_;
    bren::CScriptState state_;
};

} // namespace wintest
