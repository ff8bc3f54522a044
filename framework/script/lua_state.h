#pragma once
// The wrapper of one Lua 5.1 state and the helpers every script binding uses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>

namespace bren {

namespace guard_detail {
// Inside a catch: copies the caught exception's message into out (cut to fit).
void CopyCaughtMessage(char* out, std::size_t size) noexcept;
} // namespace guard_detail

// The guard of one native function, its target fixed at compile time (a direct call). A C++
// exception never unwinds through Lua's C frames: it becomes a Lua error raised here with the
// exception's message, which the script's pcall catches like any other (uncaught, it ends the
// run). Nothing with a destructor may be alive when lua_error jumps, so the text is copied into
// a plain buffer inside the catch and raised after it.
template <lua_CFunction Function>
int Guarded(lua_State* state)
{
    char message[1024];
    try {
        return Function(state);
    } catch (...) {
        guard_detail::CopyCaughtMessage(message, sizeof message);
    }
    lua_pushstring(state, message);
    return lua_error(state);
}

// Owns one lua_State. Bindings receive only the bare lua_State and reach their wrapper through
// FromState, which also works from coroutine threads of the same state: a state made here keeps
// its wrapper as the allocator's user data, an adopted one in the registry (both shared by every
// thread of the state).
//
// Native functions pushed through Register or PushFunction run inside a guard: a C++ exception
// never unwinds through Lua's C frames. The guard turns it into a Lua error raised at the
// binding with the exception's message ("Failedl:<name> <position>" for an argument error), so
// a script's pcall catches it and an uncaught one ends only that run.
class CLuaState {
public:
    // With null a new state is made (standard allocator and panic function); a given state is
    // adopted and closed by this wrapper.
    explicit CLuaState(lua_State* state = nullptr);
    virtual ~CLuaState();
    CLuaState(const CLuaState&) = delete;
    CLuaState& operator=(const CLuaState&) = delete;

    // The wrapper of the state that the given state or thread belongs to; null for a bare state.
    static CLuaState* FromState(lua_State* state);

    lua_State* GetState() const { return state_; }

    // luaL_register with every function guarded; leaves the library table on the stack.
    void Register(const char* name, const luaL_Reg* table);
    // The same for a table known at compile time (`constexpr luaL_Reg kTable[]`, ended by a null
    // name or not): each function gets a guard of its own, which calls it directly.
    template <const auto& Table>
    void Register(const char* name)
    {
        static constexpr auto guarded = GuardedTable<Table>(std::make_index_sequence<std::size(Table)>());
        RegisterGuarded(name, guarded.data(), guarded.size());
    }
    // Pushes a guarded native function.
    void PushFunction(lua_CFunction function);
    template <lua_CFunction Function>
    void PushFunction()
    {
        lua_pushcclosure(state_, &Guarded<Function>, 0);
    }

    int GetTop() const { return lua_gettop(state_); }
    void SetTop(int index) { lua_settop(state_, index); }
    void Pop(int n) { lua_settop(state_, -(n)-1); }
    void Insert(int index) { lua_insert(state_, index); }
    int Type(int index) const { return lua_type(state_, index); }
    const char* TypeName(int type) const { return lua_typename(state_, type); }
    bool IsNil(int index) const { return lua_type(state_, index) == LUA_TNIL; }
    bool IsBoolean(int index) const { return lua_type(state_, index) == LUA_TBOOLEAN; }
    bool IsTable(int index) const { return lua_type(state_, index) == LUA_TTABLE; }
    bool IsFunction(int index) const { return lua_type(state_, index) == LUA_TFUNCTION; }
    bool ToBoolean(int index) const { return lua_toboolean(state_, index) != 0; }
    double ToNumber(int index) const { return lua_tonumber(state_, index); }
    const char* ToString(int index) const { return lua_tolstring(state_, index, nullptr); }
    void* ToUserData(int index) const { return lua_touserdata(state_, index); }
    void PushBoolean(bool value) { lua_pushboolean(state_, value ? 1 : 0); }
    void PushNumber(double value) { lua_pushnumber(state_, value); }
    void PushString(const char* text) { lua_pushstring(state_, text); }
    void PushNil() { lua_pushnil(state_); }
    void PushLightUserData(void* pointer) { lua_pushlightuserdata(state_, pointer); }
    void GetTable(int index) { lua_gettable(state_, index); }
    bool Next(int index) { return lua_next(state_, index) != 0; }

    // Calls the function below the arguments, protected and on a thread of its own (a yield in
    // it is an error). A Lua error is contained: its message is logged as "Failed Call:" +
    // message and dropped, the expected results filled with nil. Answers the Lua status.
    int Call(int argCount, int resultCount);
    // lua_resume on the main thread; an error's message is left on the stack as Lua leaves it.
    int Resume(int argCount);

    // Appends the text of every value of the table in traversal order; answers how many.
    // Values without a text (tables, booleans, functions...) are skipped.
    int ReadStringArray(int index, std::vector<std::string>& out);
    // The same on the stack of the given thread: a binding run inside a coroutine reads its
    // arguments there, not on the main thread.
    static int ReadStringArray(lua_State* thread, int index, std::vector<std::string>& out);
    // map[key] = value for every pair whose key and value have a text; answers how many.
    int ReadStringMap(int index, std::map<std::string, std::string>& out);
    static int ReadStringMap(lua_State* thread, int index, std::map<std::string, std::string>& out);
    // The texts of the table (as ReadStringArray) parsed as integers ("0x" hexadecimal) into
    // out, which takes their count (cut, or extended with 0); a text that does not parse keeps
    // the element's previous value. Answers the count.
    int ReadIntArray(int index, std::vector<std::int32_t>& out);
    // A new table holding the values under first, first + 1, ... as the global of the name; the
    // stack is left as it was.
    void SetGlobalNumberArray(const char* name, const std::vector<std::int32_t>& values, int first);
    void SetGlobalStringArray(const char* name, const std::vector<std::string>& values, int first);

private:
    // A closing {nullptr, nullptr} gets a guard too, never registered (no name): a function's
    // address compared with null is no constant expression where null checks are kept (UBSan).
    template <const auto& Table, std::size_t... I>
    static constexpr std::array<luaL_Reg, sizeof...(I)> GuardedTable(std::index_sequence<I...>)
    {
        return {{{Table[I].name, &Guarded<Table[I].func>}...}};
    }
    // luaL_register of functions guarded already, up to count or a null name.
    void RegisterGuarded(const char* name, const luaL_Reg* table, std::size_t count);

protected:
    // Closes the Lua state now (its finalizers run); the wrapper then holds none. A subclass
    // whose members the bindings reach closes it in its own destructor, before they go.
    void Close();

    lua_State* state_ = nullptr;
};

// Sets a context global: the light userdata a host hands its scripts (g_task, g_map...). The
// host's own copy is kept in the registry, out of the scripts' reach, and the readers below
// answer the global only while it still holds that copy: a script that writes the global cannot
// make a binding take one object for another.
void SetContextGlobal(lua_State* state, const char* global, void* pointer);
// The global becomes nil, and so does the host's copy.
void ClearContextGlobal(lua_State* state, const char* global);

// Reads a context global that must hold a non-null light userdata, the one its host set.
// Otherwise logs "Failedg:<binding> <global>" and answers null; never throws.
void* GetScriptGlobal(lua_State* state, const char* global, const char* binding);
inline void* GetScriptGlobal(CLuaState* state, const char* global, const char* binding)
{
    return GetScriptGlobal(state->GetState(), global, binding);
}

// The light userdata a context global holds while it is the host's copy, null for anything
// else; nothing is logged.
void* PeekLightGlobal(lua_State* state, const char* global);

// The message in a framework exception's text (what follows its header's "error:"); any other
// text whole; "" for null.
inline const char* ExceptionMessage(const char* text)
{
    const char* at = text ? std::strstr(text, "\nerror:") : nullptr;
    return at ? at + 7 : (text ? text : "");
}

// Throws the argument error "Failedl:<name> <position>" (source "na", line 0).
[[noreturn]] void ThrowArgumentError(const char* name, int position);

// A number truncated toward zero to 32 bits; NaN and values out of range give 0x80000000 as the
// processor's own conversion does.
int TruncateToInt(double value);

// Exact type checks: the value at the position must have that Lua type (no conversions between
// numbers and strings), else the argument error of that position.
void CheckArgType(lua_State* state, int position, int type, const char* name);
double CheckNumberArg(lua_State* state, int position, const char* name);
int CheckIntArg(lua_State* state, int position, const char* name);
float CheckFloatArg(lua_State* state, int position, const char* name);
const char* CheckStringArg(lua_State* state, int position, const char* name);
bool CheckBoolArg(lua_State* state, int position, const char* name);
void CheckTableArg(lua_State* state, int position, const char* name);

} // namespace bren
