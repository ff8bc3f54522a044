// The storage functions of the "player" library: opendepot (the hero's or a named depot, what may
// move and the level limit), openeditmobcore and openinvest, and the checks and listings of what
// the player has stored.
#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/storage_limits.h"
#include "game/script/library_args.h"
#include "game/script/player_library.h"
#include "game/script/window_opener.h"
#include "game/ui/storage/depot_window.h"
#include "game/ui/storage/invest_window.h"
#include "game/ui/storage/mob_core_window.h"

namespace thv {

namespace {

// An absent argument takes the default; a present one must have its type.
std::string OptionalString(lua_State* L, int position, const char* name, const char* fallback)
{
    return lua_isnoneornil(L, position) ? std::string(fallback) : std::string(bren::CheckStringArg(L, position, name));
}

int OpenDepot(lua_State* L)
{
    CPlayerBase* seat = SeatArg(L, "opendepot");
    if (!seat)
        return 0;
    const std::string name = OptionalString(L, 2, "opendepot", "");
    const std::string options = OptionalString(L, 3, "opendepot", "iol");
    const auto limit = lua_isnoneornil(L, 4)
                           ? std::uint8_t{255}
                           : static_cast<std::uint8_t>(bren::TruncateToInt(bren::CheckNumberArg(L, 4, "opendepot")));
    return PushOpenedWindow(L, *seat, WindowRef(CDepotWindow::Create(*seat, name, options, limit)));
}

int OpenEditMobCore(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "open");
    if (!player)
        return 0;
    return PushOpenedWindow(L, *player, WindowRef(CMobCoreEditWindow::Create(*player)));
}

int OpenInvest(lua_State* L)
{
    CPlayerBase* seat = SeatArg(L, "open");
    if (!seat)
        return 0;
    return PushOpenedWindow(L, *seat, WindowRef(CInvestWindow::Create(*seat)));
}

// isItemEmpty(player, store name)
int IsItemEmpty(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "isItemEmpty");
    if (!player)
        return 0;
    const std::string name = StringArgAt(L, 2, "isItemEmpty");
    lua_pushboolean(L, player->GetItemStore(name, false)->IsEmpty());
    return 1;
}

// checkdepot(player [, hero id [, registered combos only]]): a hero id that is no number means
// the current hero.
int CheckDepot(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "checkdepot");
    if (!player)
        return 0;
    const int top = lua_gettop(L);
    std::int32_t heroId = kCurrentHeroId;
    if (top >= 2 && lua_type(L, 2) == LUA_TNUMBER)
        heroId = bren::TruncateToInt(lua_tonumber(L, 2));
    bool combosOnly = false;
    if (top >= 3) {
        bren::CheckArgType(L, 3, LUA_TBOOLEAN, "checkdepot");
        combosOnly = lua_toboolean(L, 3) != 0;
    }
    lua_pushboolean(L, CheckStorageLimits(*player, heroId, combosOnly));
    return 1;
}

// getDepots(player, id global, name global [, excluded ids]): the heroes with something in their
// depot, as two global tables.
int GetDepots(lua_State* L)
{
    CPlayer* player = PlayerArg(L, "getDepots");
    if (!player)
        return 0;
    const std::string idGlobal = StringArgAt(L, 2, "getDepots");
    const std::string nameGlobal = StringArgAt(L, 3, "getDepots");
    std::vector<std::int32_t> excluded;
    // Only a table is walked: anything else in its place excludes no one.
    if (lua_gettop(L) == 4 && lua_istable(L, 4)) {
        std::vector<std::string> texts;
        bren::CLuaState::ReadStringArray(L, 4, texts);
        excluded.assign(texts.size(), 0);
        for (std::size_t i = 0; i < texts.size(); ++i)
            bren::ParseInt(texts[i].c_str(), excluded[i]);
    }
    std::vector<std::int32_t> ids;
    std::vector<std::string> names;
    for (const bren::ref_object<CHero>& hero : CollectDepotHeroes(*player, excluded)) {
        ids.push_back(hero->GetId());
        names.push_back(hero->GetName());
    }
    bren::CLuaState* state = bren::CLuaState::FromState(L);
    if (!state)
        throw bren::Common::CNullPointerException("null");
    state->SetGlobalNumberArray(idGlobal.c_str(), ids, 1);
    state->SetGlobalStringArray(nameGlobal.c_str(), names, 1);
    return 0;
}

constexpr luaL_Reg kStorageOpeners[] = {
    {"isItemEmpty", &IsItemEmpty},
    {"checkdepot", &CheckDepot},
    {"getDepots", &GetDepots},
    {"opendepot", &OpenDepot},
    {"openeditmobcore", &OpenEditMobCore},
    {"openinvest", &OpenInvest},
    {nullptr, nullptr},
};

} // namespace

void OpenPlayerStorageFunctions(bren::CLuaState& state) { state.Register<kStorageOpeners>("player"); }

} // namespace thv
