#include "game/script/sys_library.h"

#include <lua.hpp>

#include "framework/script/script_state.h"
#include "game/app/media.h"

namespace thv {

namespace {

int RegistResource(lua_State* L)
{
    const char* folder = luaL_checkstring(L, 1);
    const char* name = luaL_checkstring(L, 2);
    lua_pushboolean(L, RegisterArchive(folder, name) ? 1 : 0);
    return 1;
}

const luaL_Reg kSys[] = {{"registresource", &RegistResource}, {nullptr, nullptr}};

} // namespace

void OpenSysLibrary(bren::CScriptState& state)
{
    lua_State* L = state.GetState();
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_math);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_string);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_table);
    lua_call(L, 0, 0);
    luaL_register(L, "sys", kSys);
    lua_pop(L, 1);
}

} // namespace thv
