#pragma once
// The script library "bust": the two talk portraits of the calling player's display. Slides,
// body motions and lip movements are talk actions whose ids the calling script state issues, so
// scripts can wait on them; loading a character and setting an emotion act at once. Every
// function needs the globals g_map and g_player and does nothing without them.
namespace bren {
class CLuaState;
}

namespace thv {

bool OpenBustLibrary(bren::CLuaState& state);

} // namespace thv
