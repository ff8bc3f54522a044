#pragma once
// The script library "char": scripts make, find, place, turn, walk, animate and hurt the
// characters of the running scene (g_map). A character argument is its id or the character
// itself as light userdata; either counts only when the scene's character map holds it.
// Commands that last over frames answer a wait id for sys.wait.
struct lua_State;

namespace bren {
class CLuaState;
}

namespace thv {

class CCharacter;
class CScene;

bool OpenCharLibrary(bren::CLuaState& state);

// The character that the argument names in the scene: a number is an id (truncated), light
// userdata a character of the scene; null for anything else, or a character the scene does not
// hold.
CCharacter* ResolveCharArgument(lua_State* L, CScene& scene, int position);

} // namespace thv
