#pragma once
// Argument and result helpers shared by the game's script libraries.
#include <iterator>
#include <string>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CScriptState;
}

namespace thv {

class CPlayerBase;
class CScene;
class CScriptEntity;
class CWorldObject;
struct CMapRecord;

// The light userdata at the position when it is the address of one of the objects; null
// otherwise. A pointer from a script is never taken on trust: it is compared by address only,
// nothing is read through it before it is known. `address` gives an object's pointer.
template <class Objects, class Address>
auto KnownPointerArg(lua_State* L, int position, const Objects& objects, Address address)
    -> decltype(address(*std::begin(objects)))
{
    if (lua_type(L, position) != LUA_TLIGHTUSERDATA)
        return nullptr;
    const void* pointer = lua_touserdata(L, position);
    for (const auto& object : objects)
        if (auto* known = address(object); known && static_cast<const void*>(known) == pointer)
            return known;
    return nullptr;
}

// An entity of the scene's map at the position: its id as a number, or light userdata that is
// one of them. Null for anything else.
CScriptEntity* ResolveEntityArgument(lua_State* L, const CScene& scene, int position);
// A player at the position: light userdata that is the state's g_player or one of the game's
// playing users and seats. Null for anything else.
CPlayerBase* GetPlayerArgument(lua_State* L, int position);

using bren::Common::ThrowNull;
// The script state of the calling Lua state; the null-pointer exception without one.
bren::CScriptState& StateOf(lua_State* L);

// Raises "Failedg:<name> <global>" (the global error of a binding that needs the global).
[[noreturn]] void ThrowGlobalError(const char* name, const char* global);
// The light userdata of the global, the global error when it holds none.
void* RequireGlobal(lua_State* L, const char* global, const char* name);
// The scene in g_map; null (logged by the binding's name) when it holds none.
CScene* MapOf(lua_State* L, const char* name);
// g_entity as a world object; the global error when it holds nothing.
CWorldObject& RequireEntity(lua_State* L, const char* name);

// The number at the position, the argument error at errorPosition otherwise.
float FloatArgAt(lua_State* L, int position, const char* name, int errorPosition);
// Three numbers from the position on; any of them wrong gives the error at errorPosition.
D3DXVECTOR3 VectorArgAt(lua_State* L, int first, const char* name, int errorPosition);
void PushVector(lua_State* L, const D3DXVECTOR3& v);
std::string StringArgAt(lua_State* L, int position, const char* name);

// name + "_" + area + "_" + floor + "_" + inner of the scene's map record, unbounded; the bytes
// print unsigned. 255s without a record.
std::string MapLocalName(const std::string& name, const CScene& scene);

} // namespace thv
