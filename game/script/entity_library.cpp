#include "game/script/entity_library.h"

#include <lua.hpp>

#include "framework/script/lua_state.h"

namespace thv {

namespace {

// Stand-in: the "entity" functions come with issue 76; until then the table is empty.
const luaL_Reg kEntity[] = {
    {nullptr, nullptr},
};

} // namespace

bool OpenEntityLibrary(bren::CLuaState& state)
{
    state.Register("entity", kEntity);
    return true;
}

} // namespace thv
