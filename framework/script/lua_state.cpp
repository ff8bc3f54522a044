#include "framework/script/lua_state.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/script_log.h"

namespace bren {

namespace {

// Its address is the registry key under which a state keeps its wrapper. The registry is shared
// by every thread of a state, so coroutines find the wrapper too.
char g_wrapperKey;

// The text of a binding's exception that its Lua error carries, cut to fit.
void CopyErrorText(const char* text, char* out, std::size_t size)
{
    std::snprintf(out, size, "%s", ExceptionMessage(text));
}

// The guard of functions registered at run time: the real function is its first upvalue.
int GuardedCall(lua_State* state)
{
    auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(state, lua_upvalueindex(1)));
    char message[1024];
    try {
        return function(state);
    } catch (...) {
        guard_detail::CopyCaughtMessage(message, sizeof message);
    }
    lua_pushstring(state, message);
    return lua_error(state);
}

// The standard allocator and panic function, as luaL_newstate sets them. A state made here carries
// its wrapper as the allocator's user data, which every thread of the state reaches at the cost
// of two loads.
void* WrapperAlloc(void*, void* block, size_t, size_t newSize)
{
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

int WrapperPanic(lua_State* state)
{
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(state, -1));
    return 0;
}

lua_State* NewState(CLuaState* wrapper)
{
    lua_State* state = lua_newstate(WrapperAlloc, wrapper);
    if (state)
        lua_atpanic(state, WrapperPanic);
    return state;
}

int AbsoluteIndex(lua_State* state, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        return lua_gettop(state) + index + 1;
    return index;
}

bool HasText(lua_State* state, int index)
{
    int type = lua_type(state, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

} // namespace

CLuaState::CLuaState(lua_State* state) : state_(state ? state : NewState(this))
{
    // Adopted states are found through the registry, which all their threads share.
    if (!state_)
        throw Common::CException("Failed luaL_newstate");
    lua_pushlightuserdata(state_, &g_wrapperKey);
    lua_pushlightuserdata(state_, this);
    lua_rawset(state_, LUA_REGISTRYINDEX);
}

CLuaState::~CLuaState() { Close(); }

void CLuaState::Close()
{
    if (!state_)
        return;
    lua_close(state_);
    state_ = nullptr;
}

CLuaState* CLuaState::FromState(lua_State* state)
{
    void* wrapper = nullptr;
    if (lua_getallocf(state, &wrapper) == WrapperAlloc)
        return static_cast<CLuaState*>(wrapper);
    lua_pushlightuserdata(state, &g_wrapperKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    wrapper = lua_touserdata(state, -1);
    lua_settop(state, -2);
    return static_cast<CLuaState*>(wrapper);
}

void CLuaState::Register(const char* name, const luaL_Reg* table)
{
    static const luaL_Reg kNone[] = {{nullptr, nullptr}};
    // Creates or reuses the library table and leaves it on the stack.
    luaL_register(state_, name, kNone);
    for (const luaL_Reg* entry = table; entry && entry->name; ++entry) {
        PushFunction(entry->func);
        lua_setfield(state_, -2, entry->name);
    }
}

void CLuaState::RegisterGuarded(const char* name, const luaL_Reg* table, std::size_t count)
{
    static const luaL_Reg kNone[] = {{nullptr, nullptr}};
    luaL_register(state_, name, kNone);
    for (std::size_t i = 0; i < count && table[i].name; ++i) {
        lua_pushcclosure(state_, table[i].func, 0);
        lua_setfield(state_, -2, table[i].name);
    }
}

void CLuaState::PushFunction(lua_CFunction function)
{
    lua_pushlightuserdata(state_, reinterpret_cast<void*>(function));
    lua_pushcclosure(state_, GuardedCall, 1);
}

int CLuaState::Call(int argCount, int resultCount)
{
    // The call runs on a thread of its own: a yield inside it is then an error, never a
    // suspension of the main thread, which may itself be suspended in a run.
    int base = lua_gettop(state_) - argCount - 1;
    lua_State* thread = lua_newthread(state_);
    lua_insert(state_, base + 1);
    lua_xmove(state_, thread, argCount + 1);
    int status = lua_pcall(thread, argCount, resultCount, 0);
    if (status != 0) {
        const char* message = lua_tostring(thread, -1);
        ScriptWriteLog(std::string("Failed Call:") + (message ? message : "(no message)"));
        lua_settop(thread, 0);
        for (int i = 0; resultCount != LUA_MULTRET && i < resultCount; ++i)
            lua_pushnil(thread);
    }
    lua_xmove(thread, state_, lua_gettop(thread));
    lua_remove(state_, base + 1);
    return status;
}

int CLuaState::Resume(int argCount)
{
    return lua_resume(state_, argCount);
}

int CLuaState::ReadStringArray(int index, std::vector<std::string>& out)
{
    return ReadStringArray(state_, index, out);
}

int CLuaState::ReadStringArray(lua_State* thread, int index, std::vector<std::string>& out)
{
    int top = lua_gettop(thread);
    index = AbsoluteIndex(thread, index);
    int count = 0;
    lua_pushnil(thread);
    while (lua_next(thread, index) != 0) {
        if (HasText(thread, -1)) {
            size_t length = 0;
            const char* text = lua_tolstring(thread, -1, &length);
            out.emplace_back(text, length);
            ++count;
        }
        lua_settop(thread, -2);
    }
    lua_settop(thread, top);
    return count;
}

int CLuaState::ReadIntArray(int index, std::vector<std::int32_t>& out)
{
    std::vector<std::string> texts;
    const int count = ReadStringArray(index, texts);
    out.resize(texts.size(), 0);
    for (std::size_t i = 0; i < texts.size(); ++i)
        ParseInt(texts[i].c_str(), out[i]);
    return count;
}

void CLuaState::SetGlobalNumberArray(const char* name, const std::vector<std::int32_t>& values, int first)
{
    lua_createtable(state_, static_cast<int>(values.size()), 0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        lua_pushnumber(state_, static_cast<double>(first) + static_cast<double>(k));
        lua_pushnumber(state_, values[k]);
        lua_settable(state_, -3);
    }
    lua_setfield(state_, LUA_GLOBALSINDEX, name);
}

void CLuaState::SetGlobalStringArray(const char* name, const std::vector<std::string>& values, int first)
{
    lua_createtable(state_, static_cast<int>(values.size()), 0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        lua_pushnumber(state_, static_cast<double>(first) + static_cast<double>(k));
        lua_pushlstring(state_, values[k].data(), values[k].size());
        lua_settable(state_, -3);
    }
    lua_setfield(state_, LUA_GLOBALSINDEX, name);
}

int CLuaState::ReadStringMap(int index, std::map<std::string, std::string>& out)
{
    return ReadStringMap(state_, index, out);
}

int CLuaState::ReadStringMap(lua_State* thread, int index, std::map<std::string, std::string>& out)
{
    int top = lua_gettop(thread);
    index = AbsoluteIndex(thread, index);
    int count = 0;
    lua_pushnil(thread);
    while (lua_next(thread, index) != 0) {
        if (HasText(thread, -2) && HasText(thread, -1)) {
            // Convert a copy of the key: converting the key in place would break lua_next.
            lua_pushvalue(thread, -2);
            size_t keyLength = 0, valueLength = 0;
            const char* key = lua_tolstring(thread, -1, &keyLength);
            const char* value = lua_tolstring(thread, -2, &valueLength);
            out[std::string(key, keyLength)] = std::string(value, valueLength);
            ++count;
            lua_settop(thread, -2);
        }
        lua_settop(thread, -2);
    }
    lua_settop(thread, top);
    return count;
}

void guard_detail::CopyCaughtMessage(char* out, std::size_t size) noexcept
{
    try {
        throw;
    } catch (const std::exception& error) {
        CopyErrorText(error.what(), out, size);
    } catch (const std::string& text) {
        CopyErrorText(text.c_str(), out, size);
    } catch (const char* text) {
        CopyErrorText(text, out, size);
    } catch (...) {
        CopyErrorText("exception in a native function", out, size);
    }
}

namespace {

// Its address is the registry key of the table of the hosts' copies of their context globals.
char g_contextKey;

// Pushes the table of copies; made on first use when asked to.
bool PushContextCopies(lua_State* state, bool make)
{
    lua_pushlightuserdata(state, &g_contextKey);
    lua_rawget(state, LUA_REGISTRYINDEX);
    if (lua_type(state, -1) == LUA_TTABLE)
        return true;
    lua_settop(state, -2);
    if (!make)
        return false;
    lua_newtable(state);
    lua_pushlightuserdata(state, &g_contextKey);
    lua_pushvalue(state, -2);
    lua_rawset(state, LUA_REGISTRYINDEX);
    return true;
}

void StoreContextGlobal(lua_State* state, const char* global, bool set, void* pointer)
{
    PushContextCopies(state, true);
    lua_pushstring(state, global);
    if (set)
        lua_pushlightuserdata(state, pointer);
    else
        lua_pushnil(state);
    lua_pushvalue(state, -1);
    lua_setfield(state, LUA_GLOBALSINDEX, global);
    lua_rawset(state, -3);
    lua_settop(state, -2);
}

// The global's light userdata when it is the host's copy; null otherwise. Raw reads: a
// metatable a script put on the globals never runs here.
void* CheckedContextGlobal(lua_State* state, const char* global)
{
    lua_pushstring(state, global);
    lua_rawget(state, LUA_GLOBALSINDEX);
    void* pointer = lua_type(state, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(state, -1) : nullptr;
    lua_settop(state, -2);
    if (!pointer || !PushContextCopies(state, false))
        return nullptr;
    lua_pushstring(state, global);
    lua_rawget(state, -2);
    const bool same = lua_type(state, -1) == LUA_TLIGHTUSERDATA && lua_touserdata(state, -1) == pointer;
    lua_settop(state, -3);
    return same ? pointer : nullptr;
}

} // namespace

void SetContextGlobal(lua_State* state, const char* global, void* pointer)
{
    StoreContextGlobal(state, global, true, pointer);
}

void ClearContextGlobal(lua_State* state, const char* global) { StoreContextGlobal(state, global, false, nullptr); }

void* GetScriptGlobal(lua_State* state, const char* global, const char* binding)
{
    void* pointer = CheckedContextGlobal(state, global);
    if (!pointer) {
        char line[512];
        std::snprintf(line, sizeof line, "%s%c:%s %s", "Failed", 'g', binding, global);
        ScriptWriteLog(line);
    }
    return pointer;
}

void ThrowArgumentError(const char* name, int position)
{
    char text[512];
    std::snprintf(text, sizeof text, "%s%c:%s %d", "Failed", 'l', name, position);
    throw Common::CException(text);
}

void* PeekLightGlobal(lua_State* state, const char* global) { return CheckedContextGlobal(state, global); }

int TruncateToInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return static_cast<int>(0x80000000u);
    return static_cast<int>(value);
}

void CheckArgType(lua_State* state, int position, int type, const char* name)
{
    if (lua_type(state, position) != type)
        ThrowArgumentError(name, position);
}

double CheckNumberArg(lua_State* state, int position, const char* name)
{
    CheckArgType(state, position, LUA_TNUMBER, name);
    return lua_tonumber(state, position);
}

int CheckIntArg(lua_State* state, int position, const char* name)
{
    return TruncateToInt(CheckNumberArg(state, position, name));
}

float CheckFloatArg(lua_State* state, int position, const char* name)
{
    return static_cast<float>(CheckNumberArg(state, position, name));
}

const char* CheckStringArg(lua_State* state, int position, const char* name)
{
    CheckArgType(state, position, LUA_TSTRING, name);
    return lua_tolstring(state, position, nullptr);
}

bool CheckBoolArg(lua_State* state, int position, const char* name)
{
    CheckArgType(state, position, LUA_TBOOLEAN, name);
    return lua_toboolean(state, position) != 0;
}

void CheckTableArg(lua_State* state, int position, const char* name)
{
    CheckArgType(state, position, LUA_TTABLE, name);
}

} // namespace bren
