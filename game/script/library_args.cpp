/*
 * Turns the Lua stack and globals of a running script into checked C++ values, and turns results
 * back into Lua values or map-specific names. Object arguments are matched against what the game
 * holds at that moment, and no match gives null, which the caller has to test. Wrong argument
 * types and globals demanded through RequireGlobal raise an exception instead, so helpers that
 * return a reference or a plain value need no such test. Nothing is kept between calls.
 */
#include "game/script/library_args.h"

#include <array>

#include "framework/core/exception.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/player/player_list.h"
#include "game/data/map_table.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/world/map/script_entity.h"

namespace thv {

CScriptEntity* ResolveEntityArgument(lua_State* L, const CScene& scene, int position)
{
    if (!scene.GetMap())
        return nullptr;
    const auto& entities = scene.GetMap()->GetEntities();
    if (lua_type(L, position) == LUA_TNUMBER) {
        // The number is cut to an integer first; an id the map does not hold gives null, as an
        // unknown pointer does.
        const auto it = entities.find(bren::TruncateToInt(lua_tonumber(L, position)));
        return it == entities.end() ? nullptr : it->second.get();
    }
    return KnownPointerArg(L, position, entities, [](const auto& entry) { return entry.second.get(); });
}

CPlayerBase* GetPlayerArgument(lua_State* L, int position)
{
    // The state's own player is tried first and needs no running game. An unset g_player puts a
    // null in the array, which KnownPointerArg passes over.
    const std::array<CPlayerBase*, 1> own{static_cast<CPlayerBase*>(bren::PeekLightGlobal(L, "g_player"))};
    if (CPlayerBase* player = KnownPointerArg(L, position, own, [](CPlayerBase* p) { return p; }))
        return player;
    const CGameState* game = CGameState::GetInstanceIfAny();
    if (!game || !game->currentPlayers)
        return nullptr;
    return KnownPointerArg(L, position, game->currentPlayers->ListPlaying(), [](const auto& p) { return p.get(); });
}

void ThrowGlobalError(const char* name, const char* global)
{
    throw bren::Common::CException(std::string("Failedg:") + name + " " + global);
}

void* RequireGlobal(lua_State* L, const char* global, const char* name)
{
    void* value = bren::PeekLightGlobal(L, global);
    if (!value)
        ThrowGlobalError(name, global);
    return value;
}

CScene* MapOf(lua_State* L, const char* name) { return static_cast<CScene*>(bren::GetScriptGlobal(L, "g_map", name)); }

CWorldObject& RequireEntity(lua_State* L, const char* name)
{
    return *static_cast<CWorldObject*>(RequireGlobal(L, "g_entity", name));
}

float FloatArgAt(lua_State* L, int position, const char* name, int errorPosition)
{
    // The type test is strict: the string "12" is refused, though lua_tonumber would convert it.
    if (lua_type(L, position) != LUA_TNUMBER)
        bren::ThrowArgumentError(name, errorPosition);
    return static_cast<float>(lua_tonumber(L, position));
}

D3DXVECTOR3 VectorArgAt(lua_State* L, int first, const char* name, int errorPosition)
{
    const float x = FloatArgAt(L, first, name, errorPosition);
    const float y = FloatArgAt(L, first + 1, name, errorPosition);
    const float z = FloatArgAt(L, first + 2, name, errorPosition);
    return D3DXVECTOR3(x, y, z);
}

bren::CScriptState& StateOf(lua_State* L)
{
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    if (!state)
        ThrowNull();
    return *state;
}

void PushVector(lua_State* L, const D3DXVECTOR3& v)
{
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
}

std::string StringArgAt(lua_State* L, int position, const char* name)
{
    bren::CheckArgType(L, position, LUA_TSTRING, name);
    // Built with the length, so zero bytes inside the text are kept.
    size_t length = 0;
    const char* text = lua_tolstring(L, position, &length);
    return std::string(text, length);
}

std::string MapLocalName(const std::string& name, const CScene& scene)
{
    const CMapRecord* record = scene.GetMap() ? scene.GetMap()->GetRecord() : nullptr;
    const unsigned area = record ? record->area : 255u, floor = record ? record->floor : 255u,
                   inner = record ? record->inner : 255u;
    // The name door with area 3, floor 1 and inner 0 gives door_3_1_0; without a record it gives
    // door_255_255_255.
    return name + "_" + std::to_string(area) + "_" + std::to_string(floor) + "_" + std::to_string(inner);
}

} // namespace thv
