#pragma once
// The source of a sample script of media/boot, as the tests in a map run it.
#include <fstream>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/script/script_hosts.h"
#include "game/world/map/scene.h"
#include "tests/support/test_support.h"

namespace charlibtest {

inline std::string SampleScript(const char* name)
{
    std::ifstream in(thvtest::SourceDir() / "media/boot" / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens a script state of an entity event on the scene: g_map, the player's globals when there is
// a player, and g_entity when there is an entity.
inline void OpenEventState(bren::CScriptState& state, thv::CScene& scene, thv::CPlayer* player,
                           thv::CWorldObject* entity = nullptr)
{
    thv::OpenHostLibraries(state, thv::ScriptHost::EntityEvent);
    lua_State* L = state.GetState();
    bren::SetContextGlobal(L, "g_map", &scene);
    if (player)
        player->SetScriptGlobals(state);
    if (entity) {
        bren::SetContextGlobal(L, "g_entity", entity);
    }
}

} // namespace charlibtest
