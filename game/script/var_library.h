#pragma once
// The script library "var": typed, persistent variables in the active player's stores
// (g_player).
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenVarLibrary(bren::CLuaState& state);

} // namespace thv
