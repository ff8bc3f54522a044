#include "game/script/player_library.h"

#include <lua.hpp>

#include "framework/script/lua_state.h"

namespace thv {

namespace {

// Stand-in: the "player" functions come with issue 77; until then the table is empty.
const luaL_Reg kPlayer[] = {
    {nullptr, nullptr},
};

} // namespace

bool OpenPlayerLibrary(bren::CLuaState& state)
{
    state.Register("player", kPlayer);
    return true;
}

} // namespace thv
