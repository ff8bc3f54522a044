// Texts a script stores with var.set, whatever their bytes, keep the user's save loadable.
#include <gtest/gtest.h>

#include "framework/script/lua_state.h"

#include <string>

#include <lua.hpp>

#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/player/player_light.h"
#include "game/player/player_list.h"
#include "game/script/script_hosts.h"
#include "tests/game/player/player_fixture.h"

namespace {

// Runs scripts against a loaded user. The script state lives as long as the test, so globals set
// by a script can still be read after the run.
class ScriptTextSaveTest : public playertest::PlayerTest {
protected:
    // Runs the source as a condition script of the list's first user; the Lua status.
    int RunFor(const bren::ref_object<thv::CPlayerList>& list, const std::string& source)
    {
        thv::OpenHostLibraries(state_, thv::ScriptHost::PlayerCondition);
        bren::SetContextGlobal(state_.GetState(), "g_player", list->GetAt(0).get());
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state_.Run(chunk);
    }
    bool Global(const char* name)
    {
        lua_getglobal(state_.GetState(), name);
        // A global that was never set is nil and reads as false, so a script that stops early
        // can't pass for a successful save.
        const bool value = lua_toboolean(state_.GetState(), -1) != 0;
        // Takes the value off again, so the Lua stack keeps its height between calls.
        lua_pop(state_.GetState(), 1);
        return value;
    }
    bren::CScriptState state_;
};

TEST_F(ScriptTextSaveTest, AnyBytesAScriptStoresSaveAndTheUserLoadsAgain)
{
    WriteSave("tester.sav", playertest::UserDoc("tester"));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("tester.sav"));
    // Lua escapes are decimal: \130 is byte 0x82, the first half of a double-byte character, and
    // \160 is 0xA0, which completes it. The three values are a lone first half, a text with a zero
    // byte inside and a whole character.
    ASSERT_EQ(RunFor(list, "var.set('g_lead', '\\130') var.set('g_nul', 'a\\0b')\n"
                           "var.set('g_kana', '\\130\\160') saved = player.save(g_player)"),
              0);
    EXPECT_TRUE(Global("saved"));
    thv::CPlayerLight light("tester.sav", 0);
    EXPECT_EQ(light.GetSeatIndex(), 0) << Log();
    // A second list is loaded from the file, so the values checked come from the disk and not from
    // the user still in memory.
    thv::CPlayerList again;
    ASSERT_TRUE(again.LoadUser("tester.sav")) << Log();
    thv::CPlayer& user = *again.GetAt(0);
    // A byte that can't be stored comes back as a question mark, while the complete pair survives
    // unchanged.
    EXPECT_EQ(user.GetVariable("g_lead").ToText(), "?");
    EXPECT_EQ(user.GetVariable("g_nul").ToText(), "a?b");
    EXPECT_EQ(user.GetVariable("g_kana").ToText(), "\x82\xa0");
    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
}

} // namespace
