#pragma once
// Flow tests on the started sample: the map fixture with the device, fonts, input devices, the
// sound manager and the "system" player, message boxes recorded and sound effects recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/task_manager.h"
#include "framework/core/log.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/sprite.h"
#include "framework/io/stream.h"
#include "framework/sound/sound_manager.h"
#include "framework/sound/dsound8.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/player/player_list.h"
#include "platform/window/keyboard.h"
#include "platform/window/messages.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/se_recorder.h"

namespace flowtest {

// A key as the window sees it: both key tables.
inline void Key(int vk, bool down)
{
    platform::SetKeyDown(vk, 0, down);
    platform::ApplyKeyMessage(down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), 0);
}

struct Box {
    int calls = 0;
    std::string text;
    std::string caption;
};
inline Box g_box;

inline int RecordBox(HWND, const char* text, const char* caption, UINT)
{
    ++g_box.calls;
    g_box.text = text ? text : "";
    g_box.caption = caption ? caption : "";
    return 1;
}

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx_ = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(fx_->Started());
        thv::CreateFonts();
        thv::InitInputDevices();
        platform::ClearKeyboardState();
        thv::InitSound();
        thv::LoadVersion();
        try {
            thv::CGameState::GetInstance().LoadSystemState();
        } catch (const std::exception& e) {
            FAIL() << e.what() << "\n" << Log();
        }
        bren::SetMessageBoxHook(&RecordBox);
        g_box = Box{};
        recording_.emplace(se_);
        bren::GetTaskManager().Clear();
    }
    void TearDown() override
    {
        bren::GetTaskManager().Clear();
        recording_.reset();
        platform::ClearKeyboardState();
        thv::ReleaseSoundManager();
        // The sound thread reads the fixture's fake clock: it ends before the clock does.
        bren::CDSound8::GetInstance().ClearThreads();
        fx_.reset();
    }

    // Two users on seats 0 and 1 as the current players.
    void TwoPlayers()
    {
        bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
        for (int seat = 0; seat < 2; ++seat) {
            const std::string doc = "<?xml version=\"1.0\"?><svml><userinfo name=\"p" + std::to_string(seat) + "\"/></svml>";
            bren::StreamRef stream(static_cast<bren::CStream*>(
                new bren::CMemoryStream(doc.data(), static_cast<DWORD>(doc.size()), GENERIC_READ, 0)));
            list->Append(bren::ref_object<thv::CPlayer>(new thv::CPlayer(stream, "p.sav", seat)));
        }
        thv::CGameState::GetInstance().currentPlayers = list;
    }

    std::string Log() const { return fx_->Log(); }

    std::unique_ptr<thvtest::MapFixture> fx_;
    std::vector<std::int32_t> se_;
    std::optional<thvtest::SeRecorder> recording_; // records into se_, so declared after it
};

} // namespace flowtest
