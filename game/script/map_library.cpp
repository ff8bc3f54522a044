#include "game/script/map_library.h"

#include <lua.hpp>

#include "framework/script/lua_state.h"

namespace thv {

namespace {

// Stand-in: the "map" functions come with issue 76; until then the table is empty.
const luaL_Reg kMap[] = {
    {nullptr, nullptr},
};

} // namespace

bool OpenMapLibrary(bren::CLuaState& state)
{
    state.Register("map", kMap);
    return true;
}

} // namespace thv
