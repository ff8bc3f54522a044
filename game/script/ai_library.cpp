/*
 * Lua functions that build AI schemes. A build script calls them one after another; a building
 * call fetches the globals g_aiml and g_scheme, reads its arguments and appends one condition or
 * command to the scheme, so the order of the script's calls is the order in which the scheme
 * receives its parts. Action names are resolved through g_aiml during the call, and an unknown
 * name raises an exception. suspend and resume take another path: they pick a character of the
 * scene in g_map and act on its brain at once. When a needed global is missing, nothing is added
 * and the script gets no return value.
 */
#include "game/script/ai_library.h"

#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/lua_state.h"
#include "game/script/library_args.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/ai_condition.h"
#include "game/world/ai/ai_scheme.h"
#include "game/world/ai/aiml.h"
#include "game/world/ai/basic_commands.h"
#include "game/world/ai/route_commands.h"
#include "game/world/ai/scheme_node.h"
#include "game/script/char_library.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// Borrowed pointers for the length of one binding call. They come from unchecked casts, so the
// globals must hold exactly these two types.
struct Building {
    CAiml* aiml = nullptr;
    CAiScheme* scheme = nullptr;
};

// Both globals, each missing one logged; false when either is missing.
bool GetBuilding(lua_State* L, const char* binding, Building& out)
{
    // g_scheme is looked up only once g_aiml has been found, so a call with both missing stops at
    // the first lookup.
    out.aiml = static_cast<CAiml*>(bren::GetScriptGlobal(L, "g_aiml", binding));
    if (!out.aiml)
        return false;
    out.scheme = static_cast<CAiScheme*>(bren::GetScriptGlobal(L, "g_scheme", binding));
    return out.scheme != nullptr;
}

// An optional text; anything else gives "default".
std::string MessageArg(lua_State* L)
{
    // The type is tested exactly, without Lua's conversion of numbers to text: ifmsg("go") gives
    // "go", while ifmsg(5) and ifmsg() both give "default".
    if (lua_type(L, 1) != LUA_TSTRING)
        return "default";
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    // Built with the length, so a text with a zero byte inside is kept whole.
    return std::string(text, length);
}

AimlActionRef FindNamedAction(CAiml& aiml, const std::string& name)
{
    AimlActionRef action = aiml.FindAction(name);
    // Refusing an empty reference here lets the callers use the action without a test of their
    // own; the unknown name "jump" is reported as "NotFound:jump".
    if (action.empty())
        throw bren::Common::CException("NotFound:" + name);
    return action;
}

std::int32_t CountOr1(lua_State* L, int position)
{
    // An absent argument, nil and a numeric text such as "3" are all not numbers here and count as
    // 1.
    return lua_type(L, position) == LUA_TNUMBER ? bren::TruncateToInt(lua_tonumber(L, position)) : 1;
}

// The items of the table argument in order, each read from the top of the stack by read; an
// item it refuses (false) is left out.
template <typename Reader>
std::vector<std::int32_t> ListArg(lua_State* L, int position, const char* binding, Reader read)
{
    // The position must be counted from the bottom of the stack: each item pushed in the loop
    // would shift a negative index.
    bren::CheckTableArg(L, position, binding);
    std::vector<std::int32_t> items;
    const int count = static_cast<int>(lua_objlen(L, position));
    for (int i = 1; i <= count; ++i) {
        // One value is pushed per round and one popped at the end, so read must leave the stack at
        // the height it found.
        lua_rawgeti(L, position, i);
        std::int32_t value = 0;
        if (read(L, value))
            items.push_back(value);
        lua_pop(L, 1);
    }
    return items;
}

// Every value with a text, read as an integer ("0x" hexadecimal); a text that is no number
// gives 0. Scripts write route ids as numbers or as texts.
std::vector<std::int32_t> IdTable(lua_State* L, int position, const char* binding)
{
    bren::CheckTableArg(L, position, binding);
    std::vector<std::string> texts;
    bren::CLuaState::ReadStringArray(L, position, texts);
    // One zero per text is set up first, so the result keeps the number and order of the texts
    // even where one does not parse.
    std::vector<std::int32_t> ids(texts.size(), 0);
    for (std::size_t i = 0; i < texts.size(); ++i)
        bren::ParseInt(texts[i].c_str(), ids[i]);
    return ids;
}

// Side names to side values; anything but a text is no side name.
std::vector<std::int32_t> SideTable(lua_State* L, int position, const char* binding)
{
    return ListArg(L, position, binding, [](lua_State* S, std::int32_t& value) {
        size_t length = 0;
        const char* text = lua_type(S, -1) == LUA_TSTRING ? lua_tolstring(S, -1, &length) : nullptr;
        // This reader accepts each item, so an entry that is no text still takes its place in the
        // list, with whatever SideFromName gives for an empty name.
        value = SideFromName(text ? std::string(text, length) : std::string());
        return true;
    });
}

// The character argument: light userdata, and counted only when the running scene holds it (a
// pointer from a script is never used unchecked).
CCharacter* CharacterArg(lua_State* L, const char* binding)
{
    // The type check comes before the scene lookup, so a wrong argument type is reported even
    // without a running scene. A null result means there is nobody to act on, and the callers then
    // do nothing.
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, binding);
    auto* scene = static_cast<CScene*>(bren::PeekLightGlobal(L, "g_map"));
    return scene ? ResolveCharArgument(L, *scene, 1) : nullptr;
}

int IfMsg(lua_State* L)
{
    Building b;
    if (GetBuilding(L, "ifmsg", b))
        b.scheme->AddCondition(MakeMessageNode(MessageArg(L)));
    return 0;
}

int DoMsg(lua_State* L)
{
    Building b;
    if (GetBuilding(L, "domsg", b))
        b.scheme->AddCommand(SchemeCommandRef(new CDoMsgCommand(MessageArg(L))));
    return 0;
}

int Always(lua_State* L)
{
    Building b;
    if (!GetBuilding(L, "always", b))
        return 0;
    AiConditionSpec record;
    // The condition has no node kind of its own: it is an ordinary condition record, a distance
    // check aimed at TARGET_SELF with OP_WORST. Fields not set here keep the defaults of
    // AiConditionSpec.
    record.type = COND_DISTANCE;
    record.op = OP_WORST;
    record.target = TARGET_SELF;
    b.scheme->AddCondition(MakeConditionNode(record));
    return 0;
}

int IsAnimation(lua_State* L)
{
    Building b;
    if (GetBuilding(L, "isAnimation", b))
        b.scheme->AddCondition(MakeMotionNode(StringArgAt(L, 1, "isAnimation")));
    return 0;
}

// The one function of the library that answers a value. It leaves the scheme unchanged, yet still
// needs g_scheme, because GetBuilding demands both globals.
int GetActionRange(lua_State* L)
{
    Building b;
    if (!GetBuilding(L, "getActionRange", b))
        return 0;
    const AimlActionRef action = FindNamedAction(*b.aiml, StringArgAt(L, 1, "getActionRange"));
    lua_pushnumber(L, action->GetRange());
    return 1;
}

int AddAction(lua_State* L, const char* binding, bool targeted)
{
    Building b;
    if (!GetBuilding(L, binding, b))
        return 0;
    // Both bindings report their argument errors as "action_Common".
    const AimlActionRef action = FindNamedAction(*b.aiml, StringArgAt(L, 1, "action_Common"));
    std::int32_t low = 1;
    std::int32_t high = 1;
    // The count decides how the numbers are read: one argument gives 1 to 1, action("hit", 3)
    // gives 3 to 3, and action("hit", 2, 5) gives 2 to 5. The two are handed on as written,
    // without being sorted.
    const int count = lua_gettop(L);
    if (count == 2) {
        low = high = CountOr1(L, 2);
    } else if (count >= 3) {
        low = CountOr1(L, 2);
        high = CountOr1(L, 3);
    }
    b.scheme->AddCommand(SchemeCommandRef(new CActionCommand(targeted, action, low, high)));
    return 0;
}

int Action(lua_State* L) { return AddAction(L, "action", true); }
int ActionIdp(lua_State* L) { return AddAction(L, "actionIDP", false); }

int Animation(lua_State* L)
{
    Building b;
    if (!GetBuilding(L, "animation", b))
        return 0;
    const std::string motion = StringArgAt(L, 1, "animation");
    // Anything but a boolean as the second argument leaves the loop on.
    const bool keep = lua_type(L, 2) == LUA_TBOOLEAN ? lua_toboolean(L, 2) != 0 : true;
    b.scheme->AddCommand(SchemeCommandRef(new CAnimationCommand(motion, keep)));
    return 0;
}

int Wait(lua_State* L)
{
    Building b;
    if (GetBuilding(L, "wait", b))
        b.scheme->AddCommand(SchemeCommandRef(new CWaitCommand(bren::CheckIntArg(L, 1, "wait"))));
    return 0;
}

// x, y, z; any of them wrong is reported at position 1.
D3DXVECTOR3 PointArgs(lua_State* L, const char* binding)
{
    float v[3];
    for (int i = 0; i < 3; ++i) {
        // Tested by exact type, so a numeric text such as "3" is refused too.
        if (lua_type(L, i + 1) != LUA_TNUMBER)
            bren::ThrowArgumentError(binding, 1);
        v[i] = static_cast<float>(lua_tonumber(L, i + 1));
    }
    return D3DXVECTOR3(v[0], v[1], v[2]);
}

int SetPos(lua_State* L)
{
    Building b;
    if (GetBuilding(L, "setpos", b))
        b.scheme->AddCommand(SchemeCommandRef(new CSetPosCommand(PointArgs(L, "setpos"))));
    return 0;
}

int Look(lua_State* L)
{
    Building b;
    if (!GetBuilding(L, "look", b))
        return 0;
    const D3DXVECTOR3 point = PointArgs(L, "look");
    // The frame count is read only with exactly four arguments; with any other number the command
    // gets kAtOnce.
    const std::int32_t frames = lua_gettop(L) == 4 ? bren::CheckIntArg(L, 4, "look") : CLookCommand::kAtOnce;
    b.scheme->AddCommand(SchemeCommandRef(new CLookCommand(point, frames)));
    return 0;
}

int RouteTo(lua_State* L)
{
    Building b;
    if (!GetBuilding(L, "routeto", b))
        return 0;
    const AimlActionRef action = FindNamedAction(*b.aiml, StringArgAt(L, 1, "routeto"));
    const std::vector<std::int32_t> ids = IdTable(L, 2, "routeto");
    std::vector<std::int32_t> sides;
    // Arguments go by position, so a speed can be given only after a sides table. An empty table
    // there gives the same empty list as leaving the argument out: routeto("walk", {1, 2}, {},
    // 0.2).
    if (lua_gettop(L) >= 3)
        sides = SideTable(L, 3, "routeto");
    float speed = 0.125f;
    if (lua_gettop(L) >= 4)
        speed = bren::CheckFloatArg(L, 4, "routeto");
    b.scheme->AddCommand(SchemeCommandRef(new CRouteToCommand(action, ids, sides, speed)));
    return 0;
}

int TraceRoute(lua_State* L)
{
    Building b;
    if (!GetBuilding(L, "trace_route", b))
        return 0;
    // Unlike routeto, the two frame numbers come first, and the action and the ids follow at
    // positions 3 and 4.
    const std::int32_t minFrames = bren::CheckIntArg(L, 1, "trace_route");
    const std::int32_t maxFrames = bren::CheckIntArg(L, 2, "trace_route");
    const AimlActionRef action = FindNamedAction(*b.aiml, StringArgAt(L, 3, "trace_route"));
    const std::vector<std::int32_t> ids = IdTable(L, 4, "trace_route");
    std::vector<std::int32_t> sides;
    if (lua_gettop(L) == 5)
        sides = SideTable(L, 5, "trace_route");
    b.scheme->AddCommand(SchemeCommandRef(new CTraceRouteCommand(minFrames, maxFrames, action, ids, sides)));
    return 0;
}

int Suspend(lua_State* L)
{
    CCharacter* character = CharacterArg(L, "suspend");
    // The motion is read before the character is tested, so a bad second argument is reported even
    // when the character is no longer in the scene. Without exactly two arguments the motion is
    // "stand".
    const std::string motion = lua_gettop(L) == 2 ? StringArgAt(L, 2, "suspend") : std::string("stand");
    if (character)
        character->GetBrain().Suspend(motion, HolderEntry());
    return 0;
}

int Resume(lua_State* L)
{
    if (CCharacter* character = CharacterArg(L, "resume"))
        character->GetBrain().Resume();
    return 0;
}

int Minimap(lua_State* L)
{
    Building b;
    if (GetBuilding(L, "minimap", b))
        b.scheme->AddCommand(SchemeCommandRef(new CMinimapCommand(bren::CheckBoolArg(L, 1, "minimap"))));
    return 0;
}

// The texts are the names scripts call, so changing one breaks the scripts that use it. The null
// pair ends the list and must stay last.
constexpr luaL_Reg kAi[] = {
    {"ifmsg", &IfMsg},
    {"domsg", &DoMsg},
    {"always", &Always},
    {"isAnimation", &IsAnimation},
    {"getActionRange", &GetActionRange},
    {"action", &Action},
    {"actionIDP", &ActionIdp},
    {"animation", &Animation},
    {"wait", &Wait},
    {"setpos", &SetPos},
    {"look", &Look},
    {"routeto", &RouteTo},
    {"trace_route", &TraceRoute},
    {"suspend", &Suspend},
    {"resume", &Resume},
    {"minimap", &Minimap},
    {nullptr, nullptr},
};

} // namespace

bool OpenAiLibrary(bren::CLuaState& state)
{
    state.Register<kAi>("ai");
    return true;
}

} // namespace thv
