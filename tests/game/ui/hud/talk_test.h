#pragma once
// What the talk tests share: the HUD test seat with a face table of three emotions and a script
// state whose g_map and g_player are set.
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "framework/io/stream.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/data/equip_mod_tables.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/talk.h"
#include "tests/framework/io/table_test_util.h"
#include "tests/game/ui/hud/hud_test.h"

namespace talktest {

// The face table from (name, still, speaking) rows in key order.
inline void SetFaces(const std::vector<std::vector<std::string>>& rows)
{
    std::string keys;
    std::vector<std::string> records;
    for (const auto& row : rows) {
        keys.push_back(static_cast<char>(row[0].size()));
        keys += row[0];
        std::string r;
        iotest::PutString32(r, row[1]);
        iotest::PutString32(r, row[2]);
        records.push_back(r);
    }
    const std::string file = iotest::BuildTable(1, static_cast<std::int32_t>(rows.size()), keys, records);
    thv::GetFaceEmotionTable().Reset();
    thv::GetFaceEmotionTable().Open(bren::StreamRef(
        new bren::CMemoryStream(file.data(), DWORD(file.size()), bren::STREAM_GENERIC_READ, bren::GROWTH_FIXED)));
}

class TalkTest : public hudtest::HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        SetFaces({{"em00", "calm", "calm_talk"}, {"em01", "smile", "smile_talk"}, {"em02", "sad", "sad_talk"}});
        thv::OpenHostLibraries(state, thv::ScriptHost::EntityEvent);
        SetGlobals(state, true, true);
    }
    void TearDown() override
    {
        thv::GetFaceEmotionTable().Reset();
        HudTest::TearDown();
    }
    void SetGlobals(bren::CScriptState& s, bool map, bool player)
    {
        lua_State* L = s.GetState();
        bren::SetContextGlobal(L, "g_map", map ? static_cast<void*>(&mapStandIn_) : nullptr);
        bren::SetContextGlobal(L, "g_player", player ? static_cast<void*>(&player_) : nullptr);
    }
    int Run(const std::string& source)
    {
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        return state.Run(chunk);
    }
    double Number(const char* name)
    {
        lua_State* L = state.GetState();
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_settop(L, -2);
        return v;
    }
    thv::CHud& Hud() { return *player_.GetHud(); }
    thv::CTalkPortrait& Left() { return Hud().GetLeftPortrait(); }
    thv::CTalkPortrait& Right() { return Hud().GetRightPortrait(); }
    // One frame as the player character runs it: the display, then the scripts.
    void Frame()
    {
        Hud().Update();
        state.Update();
    }

    bren::CScriptState state;
    int mapStandIn_ = 0;
};

} // namespace talktest
