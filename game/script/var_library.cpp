/*
 * Reads, writes and removes the script variables of the player held in the global g_player. get
 * and set share one lookup, which turns a name and an optional scope into a typed value that they
 * then convert to or from a Lua value. mod only builds a scoped name, and the removal bindings
 * pass their argument to a member function of the player. Without a player every binding returns
 * no result at all.
 */
#include "game/script/var_library.h"

#include <string>

#include "framework/core/exception.h"
#include "framework/io/type_names.h"
#include "framework/script/lua_state.h"
#include "game/data/enumerations.h"
#include "game/player/player.h"

namespace thv {

namespace {

CPlayerBase* PlayerOf(lua_State* L, const char* binding)
{
    return static_cast<CPlayerBase*>(bren::GetScriptGlobal(L, "g_player", binding));
}

std::string NameArg(lua_State* L, const char* binding)
{
    // The type is checked first because lua_tolstring would turn a number into a string in place
    // on the stack. The explicit length keeps zero bytes inside a name.
    bren::CheckArgType(L, 1, LUA_TSTRING, binding);
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    return std::string(text, length);
}

// The variable a binding names, its scope read only when exactly scopeAt arguments are given.
// False without a player (logged); a refused name gives a nil value of no store.
bool FindVariable(lua_State* L, const char* binding, int scopeAt, bren::CTypedValue*& value)
{
    CPlayerBase* player = PlayerOf(L, binding);
    if (!player)
        return false;
    std::string name = NameArg(L, binding);
    // Only the exact count selects the scope, 2 for get and 3 for set. Surplus arguments bring
    // back the default, so get("x", 1, 0) ignores the 1.
    std::int32_t scope =
        lua_gettop(L) == scopeAt ? bren::CheckIntArg(L, scopeAt, binding) : CPlayerBase::kActiveHero;
    value = &player->GetVariable(name, scope);
    return true;
}

int Get(lua_State* L)
{
    bren::CTypedValue* value = nullptr;
    if (!FindVariable(L, "get", 2, value))
        return 0;
    // A type without a case below, nil included, is pushed as nil, so get has exactly one result
    // once a player was found.
    switch (value ? value->GetType() : static_cast<std::uint8_t>(bren::TYPE_NIL)) {
    case bren::TYPE_INT: lua_pushnumber(L, *static_cast<std::int32_t*>(value->GetData())); break;
    case bren::TYPE_BOOL: lua_pushboolean(L, *static_cast<bool*>(value->GetData()) ? 1 : 0); break;
    case bren::TYPE_STRING: {
        const std::string& text = *static_cast<std::string*>(value->GetData());
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    default: lua_pushnil(L); break;
    }
    return 1;
}

int Set(lua_State* L)
{
    bren::CTypedValue* value = nullptr;
    if (!FindVariable(L, "set", 3, value) || !value)
        return 0;
    // The Lua argument decides the new type, not the stored value, so set can turn an integer
    // variable into a string.
    switch (lua_type(L, 2)) {
    case LUA_TNIL: value->SetNil(); break;
    case LUA_TBOOLEAN: value->SetBool(lua_toboolean(L, 2) != 0); break;
    case LUA_TNUMBER: value->SetInt(bren::TruncateToInt(lua_tonumber(L, 2))); break;
    case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, 2, &length);
        value->SetString(std::string(text, length));
        break;
    }
    default:
        // Tables, functions and the like end here, and so does a missing second argument, for
        // which lua_type gives LUA_TNONE and not LUA_TNIL. The message holds the name, the stored
        // type and the offered Lua type.
        throw bren::Common::CException(NameArg(L, "set") + " c:" + bren::TypeName(value->GetType()) + " l:" +
                                           lua_typename(L, lua_type(L, 2)));
    }
    return 0;
}

int Mod(lua_State* L)
{
    const char* binding = "mod";
    CPlayerBase* player = PlayerOf(L, binding);
    if (!player)
        return 0;
    std::string scoped = MakeScopedVariableName(player->GetGameMode(), NameArg(L, binding));
    lua_pushlstring(L, scoped.data(), scoped.size());
    return 1;
}

// A binding that removes variables of the store its one text argument chooses (default scope).
int WithName(lua_State* L, const char* binding, void (CPlayerBase::*method)(const std::string&, std::int32_t))
{
    // The scope is fixed here; one passed by the script is not read.
    if (CPlayerBase* player = PlayerOf(L, binding))
        (player->*method)(NameArg(L, binding), CPlayerBase::kActiveHero);
    return 0;
}

int Delete(lua_State* L) { return WithName(L, "delete", &CPlayerBase::DeleteVariable); }
int MatchDelete(lua_State* L) { return WithName(L, "matchdelete", &CPlayerBase::DeleteVariablesByPrefix); }
int Clear(lua_State* L) { return WithName(L, "clear", &CPlayerBase::ClearVariables); }

constexpr luaL_Reg kVar[] = {
    {"get", &Get},     {"set", &Set},     {"mod", &Mod}, {"delete", &Delete},
    {"matchdelete", &MatchDelete}, {"clear", &Clear}, {nullptr, nullptr},
};

} // namespace

bool OpenVarLibrary(bren::CLuaState& state)
{
    state.Register<kVar>("var");
    return true;
}

} // namespace thv
