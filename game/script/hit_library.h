#pragma once
// The script library "hit" of the scripts run when a hit lands or a trap weighs a hit: the extra
// value of the hit's attack definition (g_hit) and a motion forced on a character.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenHitLibrary(bren::CLuaState& state);

} // namespace thv
