// The storage openers of the "player" library: opendepot (the hero's or a named depot, what may
// move and the level limit), openeditmobcore and openinvest.
#include <lua.hpp>

#include "framework/script/lua_state.h"
#include "game/player/player.h"
#include "game/script/player_library.h"
#include "game/script/window_opener.h"
#include "game/ui/depot_window.h"
#include "game/ui/invest_window.h"
#include "game/ui/mob_core_window.h"

namespace thv {

namespace {

// An absent argument takes the default; a present one must have its type.
std::string OptionalString(lua_State* L, int position, const char* name, const char* fallback)
{
    return lua_isnoneornil(L, position) ? std::string(fallback) : std::string(bren::CheckStringArg(L, position, name));
}

int OpenDepot(lua_State* L)
{
    CPlayer* player = WindowOpenerPlayer(L, "opendepot");
    if (!player)
        return 0;
    const std::string name = OptionalString(L, 2, "opendepot", "");
    const std::string options = OptionalString(L, 3, "opendepot", "iol");
    const auto limit = lua_isnoneornil(L, 4)
                           ? std::uint8_t{255}
                           : static_cast<std::uint8_t>(bren::TruncateToInt(bren::CheckNumberArg(L, 4, "opendepot")));
    return PushOpenedWindow(L, *player, WindowRef(CDepotWindow::Create(*player, name, options, limit)));
}

int OpenEditMobCore(lua_State* L)
{
    CPlayer* player = WindowOpenerPlayer(L, "openeditmobcore");
    if (!player)
        return 0;
    return PushOpenedWindow(L, *player, WindowRef(CMobCoreEditWindow::Create(*player)));
}

int OpenInvest(lua_State* L)
{
    CPlayer* player = WindowOpenerPlayer(L, "openinvest");
    if (!player)
        return 0;
    return PushOpenedWindow(L, *player, WindowRef(CInvestWindow::Create(*player)));
}

const luaL_Reg kStorageOpeners[] = {
    {"opendepot", &OpenDepot},
    {"openeditmobcore", &OpenEditMobCore},
    {"openinvest", &OpenInvest},
    {nullptr, nullptr},
};

} // namespace

void OpenPlayerStorageFunctions(bren::CLuaState& state) { state.Register("player", kStorageOpeners); }

} // namespace thv
