#pragma once
// The sample user's hero standing in the field, with a side menu of its own whose devices get the
// test's pad word each poll, and the menu sounds recorded.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/sound/dsound8.h"
#include "game/app/game_data.h"
#include "game/player/hero.h"
#include "game/ui/menus/bag_menu.h"
#include "game/ui/menus/side_menu.h"
#include "tests/game/ui/hud/field_hero.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/se_recorder.h"

namespace menutest {

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(fx->Started()) << fx->Log();
        scene = &fx->Enter("02_field.mpml");
        field = std::make_unique<hudtest::FieldHero>();
        ASSERT_TRUE(field->Place(*fx, *scene));
        thv::MenuInputPoll() = [this](bren::CInputDevice& device) { device.PushPadWord(pad); };
        recording_.emplace(sounds);
        menu = std::make_unique<thv::CSideMenu>(field->player);
    }
    void TearDown() override
    {
        recording_.reset();
        thv::MenuInputPoll() = [](bren::CInputDevice& device) { device.Poll(nullptr); };
        menu.reset();
        field.reset();
        bren::CDSound8::GetInstance().ClearThreads();
        fx.reset();
    }

    // One frame with the pad word held.
    void Frame(std::uint32_t word = 0)
    {
        pad = word;
        menu->Update();
    }
    void Frames(int n, std::uint32_t word = 0)
    {
        for (int i = 0; i < n; ++i)
            Frame(word);
    }
    // Opens the side menu and lets it slide in.
    void OpenSideMenu()
    {
        menu->Open();
        Frames(6);
        ASSERT_TRUE(menu->IsOpen());
        // Its first poll reads the buttons filled as held when it opened, released.
        Frame();
    }
    // A tap: pressed one frame, released the next.
    void Tap(std::uint32_t word)
    {
        Frame(word);
        Frame(0);
    }
    // Opens the container of side-menu row `row` and lets it slide in.
    thv::CBagMenu& OpenContainer(int row)
    {
        OpenSideMenu();
        for (int i = 0; i < row; ++i)
            Tap(0x2);
        Tap(0x10);
        Frames(6);
        return *menu->GetSubMenu();
    }
    thv::CHero& Hero() { return field->player->GetActiveHero(); }

    std::unique_ptr<thvtest::MapFixture> fx;
    thv::CScene* scene = nullptr;
    std::unique_ptr<hudtest::FieldHero> field;
    std::unique_ptr<thv::CSideMenu> menu;
    std::vector<std::int32_t> sounds;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds, so declared after it
    std::uint32_t pad = 0;
};

} // namespace menutest
