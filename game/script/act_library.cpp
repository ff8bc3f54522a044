/*
 * Gives Lua scripts the "act" library, whose functions build actions from their arguments and add
 * them to an action node. The node is not an argument: it comes from the Lua global "g_act", so
 * that must be set before a script calls in. A binding makes an ActCall, which finds the node and
 * counts the arguments, reads and converts the arguments through it, and appends the new action
 * last. With no node it returns at once, before any argument is checked. The functions reach Lua
 * through one table, which OpenActLibrary registers and AddActBindings can extend.
 */
#include "game/script/act_library.h"

#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "game/data/enumerations.h"
#include "game/script/act_nodes.h"
#include "game/script/act_nodes_items.h"
#include "game/script/act_nodes_world.h"
#include "game/world/action/act_node.h"
#include "game/world/action/acml.h"
#include "game/world/combat/extra_state.h"

namespace thv {

namespace {

// One binding's call: the node in "g_act" (null after the missing global was logged) and the
// argument count.
struct ActCall {
    // Members are initialised in the order they are declared, so the node lookup runs before
    // lua_gettop. The count is the script's argument count only as long as GetScriptGlobal leaves
    // the stack at the height it found.
    ActCall(lua_State* state, const char* binding)
        : L(state), name(binding), node(static_cast<CActNode*>(bren::GetScriptGlobal(state, "g_act", binding))),
          count(lua_gettop(state))
    {
    }

    int Int(int position) const { return bren::CheckIntArg(L, position, name); }
    // Keeps the low eight bits and reports no range error: 256 becomes 0 and -1 becomes 255.
    std::uint8_t Byte(int position) const { return static_cast<std::uint8_t>(Int(position)); }
    float Real(int position) const { return bren::CheckFloatArg(L, position, name); }
    bool Bool(int position) const { return bren::CheckBoolArg(L, position, name); }
    // Copies by length and not up to the first zero byte, so text with embedded zeros arrives
    // whole; calllua can be given such text.
    std::string Text(int position) const
    {
        bren::CheckArgType(L, position, LUA_TSTRING, name);
        size_t length = 0;
        const char* text = lua_tolstring(L, position, &length);
        return std::string(text, length);
    }
    // Tests the Lua type without converting, so the string "5" is not a number here. A position
    // past the last argument has type LUA_TNONE and matches none of the types asked for, which
    // lets callers test an optional argument without looking at the count.
    bool Is(int position, int type) const { return lua_type(L, position) == type; }

    int Append(CAction* action) const { return Append(ActionRef(action)); }
    // The 0 is the number of results handed back to Lua, so bindings can return this call
    // directly. The node must be non-null, which callers test first.
    int Append(const ActionRef& action) const
    {
        CActNode::Append(node, action);
        return 0;
    }

    lua_State* L;
    const char* name;
    CActNode* node;
    int count;
};

// Optional arguments go by position, so a script that wants the spread must also give the three
// before it. effect(7, 2.0) gives scale 2, frames -1, no attachment and spread -1.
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
    // The type of the first argument picks the action. The numeric form returns here and ignores a
    // second argument; a number written as a string goes on as a name with a set.
    if (call.Is(1, LUA_TNUMBER))
        return call.Append(new CActSeNumber(call.Int(1)));
    std::string name = call.Text(1);
    const std::uint8_t set = call.count >= 2 ? call.Byte(2) : 0;
    return call.Append(new CActSe(std::move(name), set));
}

// There are no defaults here, unlike effect: all three arguments are read whatever the count.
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
    // setpos("a", 1, 5, 6) has four arguments with a number third, so it takes this branch and
    // keeps the zero offset, as five are needed to fill it.
    if (call.count < 3 || call.Is(3, LUA_TNUMBER)) {
        D3DXVECTOR3 offset(0, 0, 0);
        bool ground = false;
        if (call.count >= 5) {
            // The third argument is known to be a number here, since the count is at least five
            // and the branch was entered; only the fourth and fifth still need the test. Either
            // one failing is reported as argument 3, where the offset starts.
            if (!call.Is(4, LUA_TNUMBER) || !call.Is(5, LUA_TNUMBER))
                bren::ThrowArgumentError(call.name, 3);
            offset = D3DXVECTOR3(call.Real(3), call.Real(4), call.Real(5));
            if (call.count == 6 && call.Is(6, LUA_TBOOLEAN))
                ground = call.Bool(6);
        }
        return call.Append(new CActSetPos(std::move(name), anchor, offset, ground));
    }
    std::string source = call.Text(3);
    // The type test comes before Bool, so a fourth argument of another type means false and is not
    // an argument error.
    const bool ground = call.count == 4 && call.Is(4, LUA_TBOOLEAN) && call.Bool(4);
    return call.Append(new CActSetPos(std::move(name), anchor, std::move(source), ground));
}

// Unlike setpos, the offset is required and the ground flag defaults to true. The yaw is read only
// with exactly seven arguments, so the flag has to be given to reach it.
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
    // The argument is read only in the branch with a node, so without one a wrong argument goes
    // unreported. The other one-line bindings work the same way.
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

// ---- items, stats and recovery

int ConsumptionItem(lua_State* L)
{
    const ActCall call(L, "consumptionitem");
    return call.node ? call.Append(new CActConsumptionItem()) : 0;
}

int ModifyStatus(lua_State* L)
{
    const ActCall call(L, "modifystatus");
    if (!call.node)
        return 0;
    std::vector<std::string> names;
    // One string can name several stats, split at "|" and merged into one mask, so a single action
    // covers them all. If no name comes out, the mask stays 0 and the action is still appended.
    bren::TokenizeString(call.Text(1), names, {"|"}, {"'", "\""}, false);
    std::uint32_t mask = 0;
    for (const std::string& name : names)
        mask |= StatFromName(name);
    const float amount = call.Real(2);
    const bool percent = call.Bool(3);
    // A missing or non-numeric fourth argument gives 0 frames, not an error.
    const std::int32_t frames = call.Is(4, LUA_TNUMBER) ? call.Int(4) : 0;
    return call.Append(new CActModifyStatus(mask, amount, percent, frames));
}

int ModifyHp(lua_State* L)
{
    const ActCall call(L, "modifyhp");
    if (!call.node)
        return 0;
    const float amount = call.Real(1);
    const bool percent = call.Bool(2);
    const bool revive = call.count >= 3 ? call.Bool(3) : false;
    return call.Append(new CActModifyHp(amount, percent, revive));
}

int RepairEquip(lua_State* L)
{
    const ActCall call(L, "repairequip");
    if (!call.node)
        return 0;
    const std::uint8_t slot = EquipPartFromName(call.Text(1));
    // -1 stands in when no number is given. The cast keeps sixteen bits, so an amount has to fit
    // -32768 to 32767: 40000 would turn into -25536.
    const auto amount = static_cast<std::int16_t>(call.Is(2, LUA_TNUMBER) ? call.Int(2) : -1);
    return call.Append(new CActRepairEquip(slot, amount));
}

int Regene(lua_State* L)
{
    const ActCall call(L, "regene");
    return call.node ? call.Append(new CActRegene(call.Int(1))) : 0;
}

int RecoverAbnormal(lua_State* L)
{
    const ActCall call(L, "recoverabnormal");
    // Called without arguments it passes -1; otherwise the first argument must be an integer.
    return call.node ? call.Append(new CActRecoverAbnormal(call.count >= 1 ? call.Int(1) : -1)) : 0;
}

int RecoverCharge(lua_State* L)
{
    const ActCall call(L, "recovercharge");
    return call.node ? call.Append(new CActRecoverCharge(call.Real(1))) : 0;
}

// ---- portals, traps, moves, map items and extra states

int Tp(lua_State* L)
{
    const ActCall call(L, "tp");
    return call.node ? call.Append(new CActTp()) : 0;
}

// The group and its limit come as a pair: with exactly eight arguments the eighth is ignored.
int Trap(lua_State* L)
{
    const ActCall call(L, "trap");
    if (!call.node)
        return 0;
    const bool onContact = call.Bool(1);
    const std::int32_t idle = call.Int(2);
    const std::int32_t end = call.Int(3);
    const std::int32_t fire = call.Int(4);
    std::string hit = call.Text(5);
    const std::uint8_t hitSet = call.count >= 6 ? call.Byte(6) : 0;
    // The two sets default to different values, 0 and 1, so one hit name can serve both with
    // separate sets.
    const std::uint8_t fireHitSet = call.count >= 7 ? call.Byte(7) : 1;
    std::int32_t group = -1;
    // The largest 32-bit value, which goes with group -1 when no pair is given. A script that
    // wants a scale must give the pair too, because the scale is the tenth argument.
    std::int32_t limit = 2147483647;
    if (call.count >= 9) {
        group = call.Int(8);
        limit = call.Int(9);
    }
    const float scale = call.count >= 10 ? call.Real(10) : 1.0f;
    return call.Append(new CActTrap(onContact, idle, end, fire, std::move(hit), hitSet, fireHitSet, group, limit, scale));
}

int Warp(lua_State* L)
{
    const ActCall call(L, "warp");
    return call.node ? call.Append(new CActWarp()) : 0;
}

int ExtraMapItem(lua_State* L)
{
    const ActCall call(L, "extramapitem");
    if (!call.node)
        return 0;
    std::string operation = call.Text(1);
    const float radius = call.count >= 2 ? call.Real(2) : 5.0f;
    return call.Append(new CActExtraMapItem(std::move(operation), radius));
}

// "hok" reads nothing more; any other name needs its frames, and a third argument must be a
// number although it is not used.
int ExtraState(lua_State* L)
{
    const ActCall call(L, "extrastate");
    if (!call.node)
        return 0;
    const std::string name = call.Text(1);
    // The match is exact, including case. This branch passes 0 frames without looking at a second
    // argument.
    if (name == "hok")
        return call.Append(MakeExtraStateAction(name, 0));
    const std::int32_t frames = call.Int(2);
    if (call.count >= 3)
        call.Real(3);
    return call.Append(MakeExtraStateAction(name, frames));
}

// ---- etc, calllua, summon, distributehp, animation, shake and combination

int Etc(lua_State* L)
{
    const ActCall call(L, "etc");
    if (!call.node)
        return 0;
    const std::string kind = call.Text(1);
    // Run only by the kinds that need a number, so "raise" or "invin" work with the name alone.
    // The error is raised under "exfield", not under "etc".
    auto number = [&call]() {
        if (!call.Is(2, LUA_TNUMBER))
            bren::ThrowArgumentError("exfield", 2);
        return call.Real(2);
    };
    if (kind == "move")
        return call.Append(new CActEtcMove(number()));
    if (kind == "raise")
        return call.Append(new CActEtcRaise());
    if (kind == "invin")
        return call.Append(new CActEtcInvin());
    if (kind == "demise") {
        // Each flag needs a real boolean true: ("demise", true, false) sets kNeedsFinish alone,
        // and a missing or other value leaves its bit clear without an error.
        std::uint32_t flags = 0;
        if (call.Is(2, LUA_TBOOLEAN) && lua_toboolean(L, 2))
            flags |= CActEtcDemise::kNeedsFinish;
        if (call.Is(3, LUA_TBOOLEAN) && lua_toboolean(L, 3))
            flags |= CActEtcDemise::kSecondFlag;
        return call.Append(new CActEtcDemise(flags));
    }
    if (kind == "negotiation")
        return call.Append(new CActEtcNegotiation(number()));
    // An unknown kind is dropped silently: nothing is appended or logged.
    return 0;
}

// A ".lua" name is a script of the media; other text is compiled once here. Bytecode is taken
// only from a definition of the media: one from outside gets source only.
int CallLua(lua_State* L)
{
    const ActCall call(L, "calllua");
    if (!call.node)
        return 0;
    std::string script = call.Text(1);
    const bool useLinked = call.Is(2, LUA_TBOOLEAN) && lua_toboolean(L, 2);
    // Stays null for a ".lua" name, so the action then has only the name to go by.
    bren::ref_object<bren::CScriptChunk> chunk;
    if (!bren::HasSuffixNoCase(script, ".lua")) {
        chunk.reset(new bren::CScriptChunk());
        if (!call.node->IsOutsideText()) {
            chunk->SetText(script);
        } else if (IsCompiledText(script)) {
            // Returning here leaves the node without the action; the script that called goes on.
            bren::WriteLog("Refused Bytecode:calllua");
            return 0;
        } else {
            chunk->SetSourceText(script);
        }
    }
    // The text is moved away only here, after the suffix test and the chunk have used it.
    return call.Append(new CActCallLua(std::move(script), useLinked, chunk));
}

int Summon(lua_State* L)
{
    const ActCall call(L, "summon");
    // A call without arguments appends nothing, so an action never gets an empty list.
    if (!call.node || call.count < 1)
        return 0;
    CActSummon::Specs specs(new std::vector<std::string>());
    // Lua positions start at 1, hence the inclusive bound. Every argument is read as text, and
    // their order is kept.
    for (int i = 1; i <= call.count; ++i)
        specs->push_back(call.Text(i));
    return call.Append(new CActSummon(specs));
}

int DistributeHp(lua_State* L)
{
    const ActCall call(L, "distributehp");
    return call.node ? call.Append(new CActDistributeHp(call.Real(1))) : 0;
}

int Animation(lua_State* L)
{
    const ActCall call(L, "animation");
    if (!call.node)
        return 0;
    std::string motion = call.Text(1);
    // The frame is 0 unless the second argument is a number.
    const std::int32_t frame = call.Is(2, LUA_TNUMBER) ? call.Int(2) : 0;
    return call.Append(new CActAnimation(std::move(motion), frame));
}

int Shake(lua_State* L)
{
    const ActCall call(L, "shake");
    if (!call.node)
        return 0;
    const std::int32_t strength = call.Int(1);
    const std::int32_t duration = call.Int(2);
    const float radius = call.Real(3);
    return call.Append(new CActShake(strength, duration, radius));
}

// Reads nothing and appends nothing.
int Combination(lua_State* L)
{
    // Building the call still looks up "g_act", so a missing global is logged as for the other
    // bindings.
    [[maybe_unused]] const ActCall call(L, "combination");
    return 0;
}

// The table has no null entry at the end: its length comes from the array type, and
// GetActBindingNames walks all of it, so a terminator would end up in the names as a null pointer.
// Each name should match the one its function gives ActCall, which is used in argument errors.
constexpr luaL_Reg kActBindings[] = {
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
    {"consumptionitem", &ConsumptionItem},
    {"modifystatus", &ModifyStatus},
    {"modifyhp", &ModifyHp},
    {"repairequip", &RepairEquip},
    {"regene", &Regene},
    {"recoverabnormal", &RecoverAbnormal},
    {"recovercharge", &RecoverCharge},
    {"tp", &Tp},
    {"trap", &Trap},
    {"warp", &Warp},
    {"extramapitem", &ExtraMapItem},
    {"extrastate", &ExtraState},
    {"etc", &Etc},
    {"calllua", &CallLua},
    {"summon", &Summon},
    {"distributehp", &DistributeHp},
    {"animation", &Animation},
    {"shake", &Shake},
    {"combination", &Combination},
};

} // namespace

// The names come in table order and point at string literals, so they stay valid after the vector
// is gone.
std::vector<const char*> GetActBindingNames()
{
    std::vector<const char*> names;
    for (const luaL_Reg& binding : kActBindings)
        names.push_back(binding.name);
    return names;
}

bool OpenActLibrary(bren::CLuaState& state)
{
    state.Register<kActBindings>("act");
    // Takes the value Register leaves off the stack, so that opening the library does not change
    // its height.
    state.Pop(1);
    return true;
}

// Registers more functions under the same "act" name; null means there are none to add. The
// pointer carries no length, so by the Lua convention the list ends with an entry whose name is
// null, unlike the table above.
void AddActBindings(bren::CLuaState& state, const luaL_Reg* bindings)
{
    if (!bindings)
        return;
    state.Register("act", bindings);
    state.Pop(1);
}

} // namespace thv
