#pragma once
// The depot, mob-core editor and investment tests: the started sample (item tables, texts,
// the shop curve), a user with one hero whose bags have their slots, a script state with the
// player library and g_player, and windows driven frame by frame with scripted pad words.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "framework/sound/dsound8.h"
#include "game/app/game_data.h"
#include "game/item/equipment_item.h"
#include "game/item/item.h"
#include "game/item/mob_core.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/player_library.h"
#include "game/script/sys_library.h"
#include "game/ui/hud.h"
#include "game/ui/notice_queue.h"
#include "game/ui/side_menu.h"
#include "tests/support/map_fixture/map_fixture.h"

namespace storagetest {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        fx = std::make_unique<thvtest::MapFixture>();
        ASSERT_TRUE(fx->Started()) << fx->Log();
        thv::CreateFonts();
        thv::SetDefaultWindowSkin("wnd00");
        player.SetUpSeat(-1);
        ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 1))));
        ASSERT_TRUE(player.SelectHero(1));
        Hero().ApplyBagCapacity();
        thv::MenuInputPoll() = [this](bren::CInputDevice& device) { device.PushPadWord(pad); };
        thv::SetSeRecorder(&sounds);
        thv::OpenSysLibrary(state);
        thv::OpenPlayerLibrary(state);
        lua_pushlightuserdata(state.GetState(), &player);
        lua_setglobal(state.GetState(), "g_player");
    }
    void TearDown() override
    {
        window.release();
        thv::SetSeRecorder(nullptr);
        thv::MenuInputPoll() = [](bren::CInputDevice& device) { device.Poll(nullptr); };
        bren::CDSound8::GetInstance().ClearThreads();
        fx.reset();
    }

    thv::CHero& Hero() { return player.GetActiveHero(); }
    thv::CHud& Hud() { return *player.GetHud(); }
    // Opens the window and lets its first frame read the released pad.
    template <class W>
    W& Open(const bren::ref_object<W>& made)
    {
        window = thv::WindowRef(made);
        Frame();
        sounds.clear();
        return *made;
    }

    static thv::ItemRef Make(std::uint32_t id, std::uint32_t seed = 7)
    {
        thv::ItemRef item;
        thv::CreateItem(item, id, seed);
        EXPECT_TRUE(item) << id;
        return item;
    }
    static thv::CEquipmentItem& Equip(const thv::ItemRef& item)
    {
        return static_cast<thv::CEquipmentItem&>(const_cast<thv::CItem&>(*item));
    }
    // An item put into the hero's bag of its kind.
    thv::ItemRef InBag(std::uint32_t id, std::uint32_t seed = 7)
    {
        thv::ItemRef item = Make(id, seed);
        EXPECT_TRUE(Hero().GetContainer(thv::GetItemContainerFlag(item.get())).Add(item)) << id;
        return item;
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

    // One frame of the window with the pad word held: update, then draw.
    void Frame(std::uint32_t word = 0)
    {
        pad = word;
        window->Update();
        window->Draw(0, 0);
    }
    void Frames(int n, std::uint32_t word = 0)
    {
        for (int i = 0; i < n; ++i)
            Frame(word);
    }
    void Tap(std::uint32_t word)
    {
        Frame(word);
        Frame(0);
    }
    std::vector<std::int32_t> Sounds()
    {
        std::vector<std::int32_t> out;
        out.swap(sounds);
        return out;
    }
    std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const auto& n : Hud().GetNotices().GetNotices())
            out.push_back(n.text);
        return out;
    }
    static std::string Text(const std::string& key) { return thv::LookupText(key); }

    std::unique_ptr<thvtest::MapFixture> fx;
    thv::CPlayer player;
    bren::CScriptState state;
    thv::WindowRef window;
    std::vector<std::int32_t> sounds;
    std::uint32_t pad = 0;
};

} // namespace storagetest
