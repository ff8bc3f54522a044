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

// The names of the library's own 31 bindings in registration order.
std::vector<const char*> GetActBindingNames();

// Adds further bindings (null-terminated; null adds none) to the "act" table of a state whose
// library is open.
void AddActBindings(bren::CLuaState& state, const luaL_Reg* bindings);

} // namespace thv
