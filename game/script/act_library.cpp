#include "game/script/act_library.h"

#include "framework/script/lua_state.h"

namespace thv {

namespace {

const luaL_Reg kNoBindings[] = {{nullptr, nullptr}};
const luaL_Reg* g_bindings = kNoBindings;

} // namespace

bool OpenActLibrary(bren::CLuaState& state)
{
    state.Register("act", g_bindings);
    state.Pop(1);
    return true;
}

const luaL_Reg* SetActBindings(const luaL_Reg* bindings)
{
    const luaL_Reg* previous = g_bindings;
    g_bindings = bindings ? bindings : kNoBindings;
    return previous;
}

} // namespace thv
