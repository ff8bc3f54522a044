/*
 * Checks the player argument of the window openers and shows a made window on that player's
 * display, handing its id back to the script.
 */
#include "game/script/window_opener.h"

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/script_log.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"
#include "game/script/library_args.h"
#include "game/ui/hud/hud.h"

namespace thv {

CPlayer* PlayerArg(lua_State* L, const char* name)
{
    // Only a player the game knows: nothing is read through any other pointer.
    CPlayerBase* seat = GetPlayerArgument(L, 1);
    CPlayer* player = seat ? UserOfSeat(seat) : nullptr;
    if (!player)
        bren::ScriptWriteLog(bren::FormatString("%s%c:%s %d", "Failed", 'l', name, 1));
    return player;
}

CPlayerBase* SeatArg(lua_State* L, const char* name)
{
    // PlayerArg does the refusing and the logging; the argument is then read again because the
    // seat itself is wanted, not its user.
    return PlayerArg(L, name) ? GetPlayerArgument(L, 1) : nullptr;
}

int PushOpenedWindow(lua_State* L, CPlayerBase& player, const WindowRef& window)
{
    bren::ref_object<CHud> hud = player.GetHud();
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    // Both are tested before the window is opened, so this failure leaves no open window whose id
    // the script never got.
    if (hud.empty() || state == nullptr)
        throw bren::Common::CNullPointerException("null");
    const bren::HandleEntry handle = hud->OpenWindow(window);
    lua_pushnumber(L, state->RegisterObject(handle));
    return 1;
}

} // namespace thv
