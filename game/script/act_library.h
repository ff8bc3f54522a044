#pragma once
// The script library "act" that a definition node's set-up script uses to fill the node's
// sequence (the node is the light user data in "g_act").
#include <lua.hpp>

namespace bren {
class CLuaState;
}

namespace thv {

bool OpenActLibrary(bren::CLuaState& state);

// Stand-in: the act library's bindings come with issues 78 and 79; until then the "act" table
// holds only the bindings installed here (null-terminated; null installs none). Answers the
// previous list.
const luaL_Reg* SetActBindings(const luaL_Reg* bindings);

} // namespace thv
