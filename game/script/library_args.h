#pragma once
// Argument and result helpers shared by the map, entity and msg script libraries.
#include <string>

#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CScene;
struct CMapRecord;

// Raises "Failedg:<name> <global>" (the global error of a binding that needs the global).
[[noreturn]] void ThrowGlobalError(const char* name, const char* global);
// The light userdata of the global, the global error when it holds none.
void* RequireGlobal(lua_State* L, const char* global, const char* name);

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
