#pragma once
// What every window opener of the script libraries shares: the player argument, and opening the
// made window on the player's head-up display with its id registered in the calling script state.
#include <lua.hpp>

#include "game/ui/windows/modal_window.h"

namespace thv {

class CPlayer;
class CPlayerBase;

// Argument 1: a player the game knows (GetPlayerArgument). Anything else is logged as the binding error
// ("Failedl:<name> 1") and answers null; the opener then returns nothing.
CPlayer* PlayerArg(lua_State* L, const char* name);

// The seat at argument 1, checked as PlayerArg does: a further seat is itself here, not its user,
// so the windows it opens go on its own display, for its own hero and its own input.
CPlayerBase* SeatArg(lua_State* L, const char* name);

// Makes the window the current one of the player's head-up display, registers its handle with
// the running script state and pushes the id: the opener's one result. "null" without a display
// or a script state.
int PushOpenedWindow(lua_State* L, CPlayerBase& player, const WindowRef& window);

} // namespace thv
