#pragma once
// Scene tests: the script fixture plus the settings file, the "system" save in the mount list,
// input device 0 on the keyboard, a fake clock and an empty task list.
#include <gtest/gtest.h>

#include "framework/app/task_manager.h"
#include "framework/io/mount_list.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/player/player.h"
#include "game/resource/media.h"
#include "game/ui/widgets/widget.h"
#include "platform/win32/clock.h"
#include "platform/window/keyboard.h"
#include "tests/game/script/script_fixture.h"

namespace scenetest {

class SceneTest : public scripttest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Write("setting.ini", "[CurrentSetting]\nBgmVolume=100\n");
        Write("input00.ini", "[DeviceType]\nType=Single\nDeviceID=Keyboard\n[Keyboard]\nUP=UP\nA=Z\nB=X\n");
        thv::InitInputDevices();
        platform::ClearKeyboardState();
        thv::CGameState::DiscardInstance();
        bren::GetTaskManager().Clear();
        thv::SetDefaultWindowSkin(""); // panels made here load no skin an earlier test named
    }
    void TearDown() override
    {
        bren::GetTaskManager().Clear();
        thv::CGameState::DiscardInstance();
        platform::ClearKeyboardState();
        ScriptTest::TearDown();
    }

    // Serves "system.sav" (and anything else in the folder "saves") through the mount list.
    // A user in memory, as if read from a save of that name.
    static bren::ref_object<thv::CPlayer> MakeUser(const std::string& name)
    {
        const std::string doc = "<?xml version=\"1.0\"?><svml><userinfo name=\"" + name + "\"/></svml>";
        bren::StreamRef stream(static_cast<bren::CStream*>(
            new bren::CMemoryStream(doc.data(), static_cast<DWORD>(doc.size()), GENERIC_READ, 0)));
        return bren::ref_object<thv::CPlayer>(new thv::CPlayer(stream, name + ".sav", 0));
    }

    void MountSystemSave()
    {
        Write("saves/system.sav", "<?xml version=\"1.0\"?><svml><userinfo name=\"system\"/></svml>");
        bren::ref_object<bren::CFolderProvider> folder(new bren::CFolderProvider());
        folder->AddFolder(Path("saves").string() + "/", "*");
        thv::GetMountList()->Add(bren::ProviderRef(folder));
    }

    platform::FakeClock clock_{0xFFFFF000u};
    platform::ScopedClock scopedClock_{&clock_};
};

} // namespace scenetest
