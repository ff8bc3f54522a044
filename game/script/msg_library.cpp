#include "game/script/msg_library.h"

#include <lua.hpp>

#include "framework/script/lua_state.h"

namespace thv {

namespace {

// Stand-in: the "msg" functions come with issue 76; until then the table is empty.
const luaL_Reg kMsg[] = {
    {nullptr, nullptr},
};

} // namespace

bool OpenMsgLibrary(bren::CLuaState& state)
{
    state.Register("msg", kMsg);
    return true;
}

} // namespace thv
