#pragma once
// The script library "act" that a definition node's set-up script uses to fill the node's
// sequence (the node is the light user data in "g_act"). Every binding appends one node and
// returns nothing; without a node in "g_act" it logs and reads no argument.
#include <vector>

#include <lua.hpp>

namespace bren {
class CLuaState;
}

namespace thv {

bool OpenActLibrary(bren::CLuaState& state);

// The names of the "act" table in registration order (the 31, then any a test installed).
std::vector<const char*> GetActBindingNames();

// Tests: bindings that the "act" table holds after the library's own 31 (null-terminated; null
// installs none). Answers the previous list.
const luaL_Reg* SetActBindings(const luaL_Reg* bindings);

} // namespace thv
