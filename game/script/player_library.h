#pragma once
// The script library "player": scripts reach the active user's game state through it.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenPlayerLibrary(bren::CLuaState& state);

} // namespace thv
