#pragma once
// Front-end scene tests on the started sample copy (its save folder, string table, skins and
// emblems, the OpenGL device): the "system" player active, keys pressed through the keyboard
// state, frames stepped and drawn by hand, sounds recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/app/task_manager.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/gfx/glyph_cache.h"
#include "framework/gfx/sprite.h"
#include "game/app/game_data.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/player/player_list.h"
#include "game/resource/media.h"
#include "game/scenes/scene_tasks.h"
#include "game/ui/widgets/widget.h"
#include "platform/window/keyboard.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/memory_provider.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/se_recorder.h"

namespace frontscene {

namespace fs = std::filesystem;

class FrontSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx_ = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(fx_->Started());
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        thv::InitInputDevices();
        platform::ClearKeyboardState();
        bren::GetTaskManager().Clear();
        thv::LoadVersion();
        try {
            thv::CGameState::GetInstance().LoadSystemState();
        } catch (...) {
            FAIL() << "the system save did not load\n" << fx_->Log();
        }
        recording_.emplace(se_);
    }
    void TearDown() override
    {
        recording_.reset();
        bren::GetTaskManager().Clear();
        platform::ClearKeyboardState();
        bren::ClearFonts(); // a later test's players would otherwise build skinned side menus
        fx_.reset();
        thv::detail::ResetVersion();
        thv::SetDefaultWindowSkin(""); // later tests of the process mount no skins

    }

    fs::path SaveDir() const { return fx_->Root() / "save"; }
    void WriteSave(const std::string& file, const std::string& bytes) const
    {
        std::ofstream(SaveDir() / file, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string PlainSave(const std::string& name, const std::string& extra = std::string())
    {
        return "<?xml version=\"1.0\"?><svml><userinfo name=\"" + name + "\"" + extra + "/></svml>";
    }

    // Puts the scene in the task list (the scene change goes after it) and keeps it.
    template <class Scene>
    Scene* Start(Scene* scene)
    {
        bren::GetTaskManager().Push(bren::MakeTaskHandle(scene));
        return scene;
    }
    // One frame: the scene's step, then its drawing; the flags of the step.
    template <class Scene>
    DWORD Frame(Scene* scene)
    {
        const DWORD flags = scene->Step();
        if (flags != (bren::kTaskRemove | bren::kTaskStop))
            scene->Update();
        return flags;
    }
    // Frames until the flags end the scene or the frames run out; the last flags.
    template <class Scene>
    DWORD Frames(Scene* scene, int n)
    {
        DWORD flags = 0;
        for (int i = 0; i < n; ++i)
            if ((flags = Frame(scene)) & bren::kTaskRemove)
                break;
        return flags;
    }
    // A key pressed for one frame and released the next.
    template <class Scene>
    DWORD Press(Scene* scene, int vk)
    {
        // Both tables: the pad bindings read the asynchronous one, Enter and Backspace the other.
        platform::SetKeyDown(vk, 0, true);
        platform::ApplyKeyMessage(WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
        const DWORD flags = Frame(scene);
        platform::SetKeyDown(vk, 0, false);
        platform::ApplyKeyMessage(WM_KEYUP, static_cast<WPARAM>(vk), 0);
        if (flags & bren::kTaskRemove)
            return flags;
        return Frame(scene);
    }
    // The scene change the scene put after itself, or null.
    static thv::CTaskChange* Change()
    {
        bren::ITaskManager& tasks = bren::GetTaskManager();
        return tasks.Count() < 2 ? nullptr : dynamic_cast<thv::CTaskChange*>(tasks.Bottom().get());
    }
    std::vector<std::uint32_t> Screen() const
    {
        auto frame = thvtest::ReadBackBuffer(bren::CD3D8::GetInstance().GetDevice());
        thvtest::DumpFrameIfAsked(frame);
        return frame;
    }

    // The sample user Rowan as the active player, owning the heroes of the ids; the files a
    // test serves from memory come before the sample's.
    thv::CPlayer& UseSampleUser(std::initializer_list<std::int32_t> heroes)
    {
        bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
        EXPECT_TRUE(players->LoadUser("rowan.sav"));
        thv::CGameState::GetInstance().SetPlayerList(players);
        thv::CPlayer& player = thv::GetPlayer();
        // The save holds heroes of its own; the others are made.
        for (std::int32_t id : heroes) {
            if (!player.FindHero(id)) {
                EXPECT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, id))));
            }
        }
        files_ = new thvtest::MemoryProvider();
        thv::GetMountList()->Add(bren::ProviderRef(files_));
        return player;
    }
    void File(const std::string& name, const std::string& text)
    {
        files_->files[name] = std::vector<unsigned char>(text.begin(), text.end());
    }

    std::unique_ptr<thvtest::MapFixture> fx_;
    thvtest::MemoryProvider* files_ = nullptr;
    std::vector<std::int32_t> se_;
    std::optional<thvtest::SeRecorder> recording_; // records into se_, so declared after it
};

} // namespace frontscene
