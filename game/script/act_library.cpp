#include "game/script/act_library.h"

#include <string>
#include <vector>

#include "framework/script/lua_state.h"
#include "game/script/act_nodes.h"
#include "game/world/action/act_node.h"

namespace thv {

namespace {

// One binding's call: the node in "g_act" (null after the missing global was logged) and the
// argument count.
struct ActCall {
    ActCall(lua_State* state, const char* binding)
        : L(state), name(binding), node(static_cast<CActNode*>(bren::GetScriptGlobal(state, "g_act", binding))),
          count(lua_gettop(state))
    {
    }

    int Int(int position) const { return bren::CheckIntArg(L, position, name); }
    std::uint8_t Byte(int position) const { return static_cast<std::uint8_t>(Int(position)); }
    float Real(int position) const { return bren::CheckFloatArg(L, position, name); }
    bool Bool(int position) const { return bren::CheckBoolArg(L, position, name); }
    std::string Text(int position) const
    {
        bren::CheckArgType(L, position, LUA_TSTRING, name);
        size_t length = 0;
        const char* text = lua_tolstring(L, position, &length);
        return std::string(text, length);
    }
    bool Is(int position, int type) const { return lua_type(L, position) == type; }

    int Append(CAction* action) const
    {
        CActNode::Append(node, ActionRef(action));
        return 0;
    }

    lua_State* L;
    const char* name;
    CActNode* node;
    int count;
};

int Effect(lua_State* L)
{
    const ActCall call(L, "effect");
    if (!call.node)
        return 0;
    const std::int32_t effect = call.Int(1);
    const float scale = call.count >= 2 ? call.Real(2) : 1.0f;
    const std::int32_t frames = call.count >= 3 ? call.Int(3) : -1;
    const bool attach = call.count >= 4 ? call.Bool(4) : false;
    const float spread = call.count >= 5 ? call.Real(5) : -1.0f;
    return call.Append(new CActEffect(effect, scale, frames, attach, spread));
}

int Hit(lua_State* L)
{
    const ActCall call(L, "hit");
    if (!call.node)
        return 0;
    std::string name = call.Text(1);
    const std::uint8_t set = call.count >= 2 ? call.Byte(2) : 0;
    return call.Append(new CActHit(std::move(name), set));
}

int Se(lua_State* L)
{
    const ActCall call(L, "se");
    if (!call.node)
        return 0;
    if (call.Is(1, LUA_TNUMBER))
        return call.Append(new CActSeNumber(call.Int(1)));
    std::string name = call.Text(1);
    const std::uint8_t set = call.count >= 2 ? call.Byte(2) : 0;
    return call.Append(new CActSe(std::move(name), set));
}

int ManagedEffect(lua_State* L)
{
    const ActCall call(L, "managed_effect");
    if (!call.node)
        return 0;
    const std::int32_t effect = call.Int(1);
    const std::int32_t anchor = call.Int(2);
    const std::int32_t frames = call.Int(3);
    return call.Append(new CActManagedEffect(effect, anchor, frames));
}

int ManagedHit(lua_State* L)
{
    const ActCall call(L, "managed_hit");
    if (!call.node)
        return 0;
    std::string name = call.Text(1);
    const std::uint8_t set = call.Byte(2);
    const std::int32_t frames = call.Int(3);
    return call.Append(new CActManagedHit(std::move(name), set, frames));
}

int SetBool(lua_State* L)
{
    const ActCall call(L, "setbool");
    if (!call.node)
        return 0;
    std::string name = call.Text(1);
    const bool value = call.Bool(2);
    return call.Append(new CActSetBool(std::move(name), value));
}

// The offset form when there are fewer than three arguments or the third is a number; the offset
// is read only from five arguments on, the ground flag only from exactly six (a sixth that is
// not a boolean leaves it false). The source form reads its ground flag only from exactly four.
int SetPos(lua_State* L)
{
    const ActCall call(L, "setpos");
    if (!call.node)
        return 0;
    std::string name = call.Text(1);
    const std::int32_t anchor = call.Int(2);
    if (call.count < 3 || call.Is(3, LUA_TNUMBER)) {
        D3DXVECTOR3 offset(0, 0, 0);
        bool ground = false;
        if (call.count >= 5) {
            if (!call.Is(4, LUA_TNUMBER) || !call.Is(5, LUA_TNUMBER))
                bren::ThrowArgumentError(call.name, 3);
            offset = D3DXVECTOR3(call.Real(3), call.Real(4), call.Real(5));
            if (call.count == 6 && call.Is(6, LUA_TBOOLEAN))
                ground = call.Bool(6);
        }
        return call.Append(new CActSetPos(std::move(name), anchor, offset, ground));
    }
    std::string source = call.Text(3);
    const bool ground = call.count == 4 && call.Is(4, LUA_TBOOLEAN) && call.Bool(4);
    return call.Append(new CActSetPos(std::move(name), anchor, std::move(source), ground));
}

int RollPos(lua_State* L)
{
    const ActCall call(L, "rollpos");
    if (!call.node)
        return 0;
    std::string name = call.Text(1);
    const std::int32_t anchor = call.Int(2);
    if (!call.Is(3, LUA_TNUMBER) || !call.Is(4, LUA_TNUMBER) || !call.Is(5, LUA_TNUMBER))
        bren::ThrowArgumentError(call.name, 3);
    const D3DXVECTOR3 offset(call.Real(3), call.Real(4), call.Real(5));
    const bool ground = call.count >= 6 ? call.Bool(6) : true;
    const float yaw = call.count == 7 ? call.Real(7) : 0.0f;
    return call.Append(new CActRollPos(std::move(name), anchor, offset, ground, yaw));
}

int Trigger(lua_State* L)
{
    const ActCall call(L, "trigger");
    if (!call.node)
        return 0;
    std::string key = call.Text(1);
    std::string name = call.Text(2);
    const std::int32_t frames = call.Int(3);
    return call.Append(new CActTrigger(std::move(key), std::move(name), frames));
}

int Look(lua_State* L)
{
    const ActCall call(L, "look");
    return call.node ? call.Append(new CActLook(call.Int(1))) : 0;
}

int LookAtk(lua_State* L)
{
    const ActCall call(L, "lookatk");
    return call.node ? call.Append(new CActLookAtk(call.Byte(1))) : 0;
}

int ExtensionWait(lua_State* L)
{
    const ActCall call(L, "extension_wait");
    return call.node ? call.Append(new CActExtensionWait(call.Int(1))) : 0;
}

const luaL_Reg kActBindings[] = {
    {"effect", &Effect},
    {"hit", &Hit},
    {"se", &Se},
    {"managed_effect", &ManagedEffect},
    {"managed_hit", &ManagedHit},
    {"setbool", &SetBool},
    {"setpos", &SetPos},
    {"rollpos", &RollPos},
    {"trigger", &Trigger},
    {"look", &Look},
    {"lookatk", &LookAtk},
    {"extension_wait", &ExtensionWait},
};

const luaL_Reg kNoBindings[] = {{nullptr, nullptr}};
const luaL_Reg* g_laterBindings = kNoBindings;

} // namespace

std::vector<const char*> GetActBindingNames()
{
    std::vector<const char*> names;
    for (const luaL_Reg& binding : kActBindings)
        names.push_back(binding.name);
    for (const luaL_Reg* binding = g_laterBindings; binding->name; ++binding)
        names.push_back(binding->name);
    return names;
}

bool OpenActLibrary(bren::CLuaState& state)
{
    std::vector<luaL_Reg> table(std::begin(kActBindings), std::end(kActBindings));
    for (const luaL_Reg* binding = g_laterBindings; binding->name; ++binding)
        table.push_back(*binding);
    table.push_back({nullptr, nullptr});
    state.Register("act", table.data());
    state.Pop(1);
    return true;
}

const luaL_Reg* SetActBindings(const luaL_Reg* bindings)
{
    const luaL_Reg* previous = g_laterBindings;
    g_laterBindings = bindings ? bindings : kNoBindings;
    return previous;
}

} // namespace thv
