#pragma once
// Runs "player" library calls in a fresh script state and answers their results as text.
#include <map>
#include <string>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/script/player_library.h"

namespace playerlibtest {

// Keeps its arguments and their count in the global "results".
inline int Pack(lua_State* L)
{
    const int n = lua_gettop(L);
    lua_createtable(L, n, 1);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, i);
        lua_rawseti(L, -2, i);
    }
    lua_pushnumber(L, n);
    lua_setfield(L, -2, "n");
    lua_setglobal(L, "results");
    return 0;
}
inline std::string Results(lua_State* L)
{
    lua_getglobal(L, "results");
    lua_getfield(L, -1, "n");
    const int n = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    std::string out;
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        std::string v;
        if (lua_isnil(L, -1))
            v = "nil";
        else if (lua_isboolean(L, -1))
            v = lua_toboolean(L, -1) ? "true" : "false";
        else if (lua_type(L, -1) == LUA_TNUMBER)
            v = bren::FormatString("%.10g", lua_tonumber(L, -1));
        else if (lua_type(L, -1) == LUA_TLIGHTUSERDATA)
            v = lua_touserdata(L, -1) ? "ptr" : "null";
        else
            v = lua_tostring(L, -1);
        lua_pop(L, 1);
        out += (i > 1 ? "," : "") + v;
    }
    lua_pop(L, 1);
    return out;
}

// The values the source's expression list gives, as texts ("nil", "true", numbers as %g,
// "ptr"/"null" for light userdata); "error " and the message of the framework exception it
// ends with in place of them. Each run has a fresh state of the library with the pointers.
inline std::string Run(const std::map<std::string, void*>& pointers, const std::string& source)
{
    bren::CScriptState fresh;
    thv::OpenPlayerLibrary(fresh);
    lua_State* L = fresh.GetState();
    for (const auto& [name, pointer] : pointers)
        bren::SetContextGlobal(L, name.c_str(), pointer);
    bren::CScriptChunk chunk;
    lua_pushcfunction(L, &Pack);
    lua_setglobal(L, "pack");
    chunk.SetSourceText("pack(" + source + ")");
    if (fresh.Run(chunk) != 0) {
        const std::string& text = fresh.GetLastError();
        const std::size_t line = text.find("\r\n");
        return "error " + (line == std::string::npos ? text : text.substr(0, line));
    }
    return Results(L);
}

} // namespace playerlibtest
