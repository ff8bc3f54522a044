#include "game/script/window_opener.h"

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/script_log.h"
#include "framework/script/script_state.h"
#include "game/player/player.h"
#include "game/player/sub_player.h"
#include "game/ui/hud.h"

namespace thv {

CPlayer* PlayerArg(lua_State* L, const char* name)
{
    void* p = lua_type(L, 1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, 1) : nullptr;
    if (!p)
        bren::ScriptWriteLog(bren::FormatString("%s%c:%s %d", "Failed", 'l', name, 1));
    return UserOfSeat(static_cast<CPlayerBase*>(p));
}

CPlayerBase* SeatArg(lua_State* L, const char* name)
{
    return PlayerArg(L, name) ? static_cast<CPlayerBase*>(lua_touserdata(L, 1)) : nullptr;
}

int PushOpenedWindow(lua_State* L, CPlayerBase& player, const WindowRef& window)
{
    bren::ref_object<CHud> hud = player.GetHud();
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    if (hud.empty() || state == nullptr)
        throw bren::Common::CNullPointerException("null", "na", 0);
    const bren::HandleEntry handle = hud->OpenWindow(window);
    lua_pushnumber(L, state->RegisterObject(handle));
    return 1;
}

} // namespace thv
