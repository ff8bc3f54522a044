/*
 * Gives Lua scripts their calls on the characters of the running scene. Apart from load and the
 * calls that only look a character up, a call first resolves g_map and the character in argument
 * 1, does nothing when either is missing, and only then reads its other arguments. Immediate calls
 * change the character on the spot. Turns, walks, motions, speech and knock-backs become command
 * objects that Post hands to the scene and registers with the script state, so that the script
 * gets a number to wait on. Optional arguments are told by the argument count, so a later one can
 * only be given together with those before it.
 */
#include "game/script/char_library.h"

#include <string>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_state.h"
#include "game/data/equip_mod_tables.h"
#include "game/player/player.h"
#include "game/script/char_commands.h"
#include "game/script/library_args.h"
#include "game/ui/hud/talk.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/characters/character.h"
#include "game/world/characters/town_npc.h"
#include "game/world/combat/extra_state.h"
#include "game/world/map/scene.h"
#include "game/world/map/script_entity.h"

namespace thv {

namespace {

using bren::ThrowArgumentError;

// The collision bits a script switches: floors, walls, ceilings.
constexpr DWORD kCollisionBits[3] = {0x01, 0x08, 0x40};
// Used by lookF when the script gives no fifth argument.
constexpr std::int32_t kDefaultTurnSteps = 30;

// What every function but load, entity_char, player_char and getid works on.
struct CharContext {
    // Borrowed pointers for the length of one call. Once GetCharBindingContext has answered true,
    // scene and character are set, but player may still be null.
    CScene* scene = nullptr;
    CPlayerBase* player = nullptr;
    CCharacter* character = nullptr;
};

// g_map (logged under the function's name when missing) and g_player (read as it is).
CScene* GetCharGlobals(lua_State* L, const char* name, CPlayerBase** player)
{
    auto* scene = static_cast<CScene*>(bren::GetScriptGlobal(L, "g_map", name));
    // Callers with no use for the player pass null. A missing g_player does not fail the call, so
    // whoever needs the player has to test it.
    if (player)
        *player = static_cast<CPlayerBase*>(bren::PeekLightGlobal(L, "g_player"));
    return scene;
}

// False (the function then does nothing) without g_map or when argument 1 names no character.
bool GetCharBindingContext(lua_State* L, const char* name, CharContext& out)
{
    out.scene = GetCharGlobals(L, name, &out.player);
    if (!out.scene)
        return false;
    out.character = ResolveCharArgument(L, *out.scene, 1);
    return out.character != nullptr;
}

// Hands the new command to the scene and answers its wait id.
int Post(lua_State* L, CScene& scene, CCharCommand* made)
{
    // The reference takes over the raw pointer before anything else runs, so an exception further
    // down cannot leak the command.
    CharCommandRef command(made);
    bren::CScriptState& state = StateOf(L);
    scene.AddSceneObject(DeferredCommandRef(command));
    lua_pushnumber(L, state.RegisterObject(command->GetHandle()));
    return 1;
}

// The character's AI brain; a character without AI (a brain that drives nothing) has none.
CAiBrain& AiBrainOf(CCharacter& character)
{
    // GetBrain gives a reference even for a character without AI, so the test is on IsEnabled and
    // not on null. The callers setlooktargettype, aisuspend and airesume therefore throw for such
    // a character, while an unknown character makes them return quietly.
    CAiBrain& brain = character.GetBrain();
    if (!brain.IsEnabled())
        throw bren::Common::CNullPointerException("null");
    return brain;
}

// ---- making and finding characters

int Delete(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "delete", c))
        return 0;
    // The removal goes by id. Nothing may use c.character after this line, because the scene may
    // have held the last reference to it.
    c.scene->RemoveEntity(c.character->GetId());
    return 0;
}

// Answers the id of the character bound to g_entity. A missing g_map returns nothing, but a
// missing g_entity or an entity without a bound character throws, so a script that gets past this
// call with g_map set has an id.
int EntityChar(lua_State* L)
{
    if (!GetCharGlobals(L, "entity_char", nullptr))
        return 0;
    auto* entity = static_cast<CScriptEntity*>(bren::PeekLightGlobal(L, "g_entity"));
    if (!entity)
        throw bren::Common::CException("Failedg:FUNCTION g_entity");
    CCharacter* bound = entity->GetBoundCharacter();
    if (!bound)
        throw bren::Common::CNullPointerException("null");
    lua_pushnumber(L, static_cast<double>(bound->GetId()));
    return 1;
}

// Answers the id of the hero's character, which the other calls accept as argument 1. No g_player
// returns nothing, while a player that has no character yet throws.
int PlayerChar(lua_State* L)
{
    CPlayerBase* player = nullptr;
    if (!GetCharGlobals(L, "player_char", &player))
        return 0;
    // A state without g_player has no hero to name.
    if (!player)
        return 0;
    CCharacter* character = player->GetCharacter();
    if (!character)
        throw bren::Common::CNullPointerException("null");
    lua_pushnumber(L, static_cast<double>(character->GetId()));
    return 1;
}

// Turns a character pointer into its id. The type check leaves ResolveCharArgument only its
// pointer branch, so a number does not simply come back as itself.
int GetId(lua_State* L)
{
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, "getid");
    // Only an object of the running scene has an id to give.
    auto* scene = static_cast<CScene*>(bren::PeekLightGlobal(L, "g_map"));
    CCharacter* character = scene ? ResolveCharArgument(L, *scene, 1) : nullptr;
    if (!character)
        return 0;
    lua_pushnumber(L, static_cast<double>(character->GetId()));
    return 1;
}

// ---- physics and collision

int SetCollisionMode(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "setcollisionmode", c))
        return 0;
    DWORD& flags = c.character->GetMotionState(true).flags;
    // A set bit switches a collision off, so true clears it and false sets it. Arguments 2 to 4
    // stand for floors, walls and ceilings, and one that is absent or not a boolean counts as
    // true. With true and false as the only two, 0x01 is cleared, 0x08 is set and 0x40 is cleared.
    // Each call thus rewrites all three bits and keeps nothing of an earlier call.
    for (int i = 0; i < 3; ++i) {
        const int position = 2 + i;
        const bool on = lua_type(L, position) == LUA_TBOOLEAN ? lua_toboolean(L, position) != 0 : true;
        if (on)
            flags &= ~kCollisionBits[i];
        else
            flags |= kCollisionBits[i];
    }
    return 0;
}

int SetGravity(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "setgravity", c))
        return 0;
    CMotionPhysics& physics = *c.character->GetPhysics();
    // With the character as the only argument the present value is read and written back, so
    // gravity stays as it was.
    const float gravity = lua_gettop(L) > 1 ? FloatArgAt(L, 2, "setgravity", 2) : physics.GetGravity();
    physics.SetGravity(gravity);
    return 0;
}

int SetPushType(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "setpushtype", c))
        return 0;
    std::uint8_t type = 255;
    if (lua_gettop(L) == 2) {
        // The script's number is an offset from the middle weight 128, limited to -10 to 10, so a
        // given weight lies between 118 and 138: -3 gives 125, and 25 is cut to 10 and gives 138.
        // The limit also keeps the sum inside a byte and away from 255, which is reserved for a
        // call without a number.
        std::int32_t n = bren::CheckIntArg(L, 2, "setpushtype");
        n = n < -10 ? -10 : n > 10 ? 10 : n;
        type = static_cast<std::uint8_t>(128 + n);
    }
    c.character->SetPushWeight(type);
    return 0;
}

int SetLookTargetType(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "setlooktargettype", c))
        return 0;
    const bool on = bren::CheckBoolArg(L, 2, "setlooktargettype");
    AiBrainOf(*c.character).SetTurningEnabled(on);
    return 0;
}

// ---- position and facing

int GetPos(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "getpos", c))
        return 0;
    const int count = lua_gettop(L);
    // With only the character the answer is its feet in the world. Otherwise the last argument is
    // the index of an attach node, and the answer is that node's offset from its parent node, not
    // a point in the world.
    if (count == 1) {
        PushVector(L, GetScriptPosition(*c.character));
        return 3;
    }
    const std::int32_t index = bren::CheckIntArg(L, count, "getpos");
    bren::TransformNodeRef node = c.character->GetAttachNode(index);
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    node->GetPositionRelativeTo(node->GetParent(), &at);
    PushVector(L, at);
    return 3;
}

int GetDir(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "getdir", c))
        return 0;
    D3DXVECTOR3 facing;
    c.character->GetDirection(facing);
    PushVector(L, facing);
    return 3;
}

int SetPos(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "setpos", c))
        return 0;
    const D3DXVECTOR3 feet = VectorArgAt(L, 2, "setpos", 2);
    // Place sets position and facing together, so the present facing is read first and handed back
    // unchanged.
    D3DXVECTOR3 facing;
    c.character->GetDirection(facing);
    // The visual's trailing attachments must not sweep across the jump.
    c.character->ResetBoneSpheres();
    c.character->Place(feet, facing);
    return 0;
}

int SetDir(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "setdir", c))
        return 0;
    c.character->SetDirection(VectorArgAt(L, 2, "setdir", 2));
    return 0;
}

// Turns the character at once, with nothing to wait for, where look and lookF turn it over several
// updates. The vector runs from the feet to the point with the height difference included: from
// (0,0,0) to (3,4,0) the facing becomes (0.6,0.8,0). setdir, by contrast, passes the script's
// vector on without bringing it to length 1.
int LookAt(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "lookat", c))
        return 0;
    const D3DXVECTOR3 toward = VectorArgAt(L, 2, "lookat", 2) - GetScriptPosition(*c.character);
    D3DXVECTOR3 facing;
    D3DXVec3Normalize(&facing, &toward);
    c.character->SetDirection(facing);
    return 0;
}

int CheckLR(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "checkLR", c))
        return 0;
    const D3DXVECTOR3 point = VectorArgAt(L, 2, "checkLR", 2);
    const D3DXVECTOR3 p = c.character->GetPosition();
    D3DXVECTOR3 f;
    c.character->GetDirection(f);
    const float dx = point.x - p.x;
    const float dz = point.z - p.z;
    // The sign of this level cross product tells the side, and height plays no part. For a
    // character at the origin facing (0,0,1) and a point at (-2,0,5) it is 5*0 - (-2)*1 = 2, so
    // the answer is true: with z ahead and x to the right, true means left. A point straight ahead
    // or straight behind gives 0 and so false.
    lua_pushboolean(L, dz * f.x - dx * f.z > 0.0f);
    return 1;
}

// ---- turning and walking

int Look(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "look", c))
        return 0;
    const D3DXVECTOR3 target = VectorArgAt(L, 2, "look", 2);
    // The coordinates take arguments 2 to 4, so a speed makes five. Scripts give it in degrees,
    // while the command and the default are in radians.
    const float speed =
        lua_gettop(L) == 5 ? bren::CheckFloatArg(L, 5, "look") * kDegreesToRadians : kDefaultTurnSpeed;
    return Post(L, *c.scene, new CCharLookCommand(*c.character, target, speed));
}

// Fixes how many steps the turn takes and lets the speed follow from the angle, where look fixes
// the speed and lets the duration follow.
int LookF(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "lookF", c))
        return 0;
    const D3DXVECTOR3 target = VectorArgAt(L, 2, "lookF", 2);
    const std::int32_t steps = lua_gettop(L) == 5 ? bren::CheckIntArg(L, 5, "lookF") : kDefaultTurnSteps;
    return Post(L, *c.scene, new CCharTimedTurnCommand(*c.character, target, steps));
}

// Shared body of moveto, movetoA and movetoB. contextName appears only when the context is
// resolved; errors about the remaining arguments are reported as "moveto" for all three.
int MoveTo(lua_State* L, CCharMoveCommand::Mode mode, const char* contextName)
{
    static const char* const kName = "moveto";
    CharContext c;
    if (!GetCharBindingContext(L, contextName, c))
        return 0;
    const int count = lua_gettop(L);
    const D3DXVECTOR3 target = VectorArgAt(L, 2, kName, 2);
    // The optional arguments build on each other: walk motion, stop motion, then turn speed in
    // degrees. A call with five arguments sets only the walk motion and keeps "stand" and the
    // default speed; to set the speed a script has to write out both motions as well.
    const std::string walk = count >= 5 ? StringArgAt(L, 5, kName) : std::string("walkF");
    const std::string stop = count >= 6 ? StringArgAt(L, 6, kName) : std::string("stand");
    const float speed = count == 7 ? bren::CheckFloatArg(L, 7, kName) * kDegreesToRadians : kDefaultTurnSpeed;
    return Post(L, *c.scene, new CCharMoveCommand(*c.character, target, walk, stop, speed, mode));
}

int MoveToPlain(lua_State* L) { return MoveTo(L, CCharMoveCommand::Plain, "moveto"); }
// Starts the same plain walk as moveto. Only movetoB differs in behaviour, by waiting for
// characters in its way.
int MoveToA(lua_State* L) { return MoveTo(L, CCharMoveCommand::Plain, "movetoA"); }
int MoveToB(lua_State* L) { return MoveTo(L, CCharMoveCommand::Yielding, "movetoB"); }

// Parses the whole walk text before anything starts and puts the resulting commands under one wait
// id. "mv(1,0,2,walkF)/lk(0,0,5)" walks to the first point and then turns toward the second. A
// text without one usable statement still posts a command, with an empty queue.
int Ex(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "ex", c))
        return 0;
    const std::string text = StringArgAt(L, 2, "ex");
    return Post(L, *c.scene, new CCharScriptCommand(*c.character, ParseCharWalk(*c.character, text)));
}

// ---- AI

int AiSuspend(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "aisuspend", c))
        return 0;
    // A bad motion argument is reported under "suspend", not under the name the script called.
    const std::string motion = lua_gettop(L) == 2 ? StringArgAt(L, 2, "suspend") : std::string("stand");
    AiBrainOf(*c.character).Suspend(motion, HolderEntry());
    return 0;
}

int AiResume(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "airesume", c))
        return 0;
    AiBrainOf(*c.character).Resume();
    return 0;
}

// ---- motions, face and speech

int GetAnimation(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "getanimation", c))
        return 0;
    const std::string name = c.character->GetCurrentMotionName();
    // Lua copies the bytes, so the local string may go out of scope on return.
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int Animation(lua_State* L)
{
    static const char* const kName = "animation";
    CharContext c;
    if (!GetCharBindingContext(L, kName, c))
        return 0;
    const int count = lua_gettop(L);
    const std::string name = StringArgAt(L, 2, kName);
    const std::int32_t flag = count >= 3 ? bren::CheckIntArg(L, 3, kName) : 0;
    // This name decides when the wait ends, not what is played next. By default the script waits
    // until the character passes into "stand"; for a motion that leads elsewhere it should give
    // that motion's name, or "!end" to wait for the finish itself.
    const std::string endName = count == 4 ? StringArgAt(L, 4, kName) : std::string("stand");
    return Post(L, *c.scene, new CCharAnimationCommand(*c.character, name, flag, endName));
}

int Say(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "say", c))
        return 0;
    const std::int32_t id = bren::CheckIntArg(L, 2, "say");
    const std::string emotion = lua_gettop(L) == 3 ? StringArgAt(L, 3, "say") : std::string(CTalkPortrait::kDefaultEmotion);
    // Argument 2 is the id of a message that an earlier call registered in this same script state.
    // It is turned back into the handle that the command follows, so the message has to be started
    // before say is called.
    const bren::HandleEntry message = StateOf(L).FindObject(id);
    // The command watches this player's message window, so a script state without g_player falls
    // back to the active player.
    CPlayerBase* player = c.player ? c.player : FindActivePlayer();
    return Post(L, *c.scene, new CCharSayCommand(*c.character, player, message, emotion));
}

// Sets the face once and returns no wait id, unlike say, whose command keeps moving the lips until
// the message ends.
int Emotion(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "emotion", c))
        return 0;
    const std::string name = lua_gettop(L) == 2 ? StringArgAt(L, 2, "emotion") : std::string(CTalkPortrait::kDefaultEmotion);
    const FaceAnimatorRef face = c.character->GetVisual()->CreateEmotionSource();
    if (face.empty())
        return 0;
    // An emotion the table does not hold leaves the face as it is.
    if (const CFaceEmotionRecord* record = GetFaceEmotionTable().Find(name))
        PlayFaceMotion(face, record->text1, 0);
    return 0;
}

// ---- hit points and states

int GetHp(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "gethp", c))
        return 0;
    lua_pushnumber(L, c.character->GetParamBlock().GetSlot(kStatHp).current);
    return 1;
}

int SetHp(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "sethp", c))
        return 0;
    const std::int32_t value = bren::CheckIntArg(L, 2, "sethp");
    CParamSlot& hp = c.character->GetParamBlock().GetSlot(kStatHp);
    // The limit is the effective maximum, not a fixed base value. With a maximum of 120, a value
    // of 500 stores 120 and -5 stores 0. The number goes straight into the slot without passing
    // through the damage handler.
    const std::int32_t maximum = hp.GetEffective();
    hp.current = value < 0 ? 0 : value > maximum ? maximum : value;
    return 0;
}

int BlowOff(lua_State* L)
{
    static const char* const kName = "blowoff";
    CharContext c;
    if (!GetCharBindingContext(L, kName, c))
        return 0;
    // Nothing is optional here: the direction takes arguments 2 to 4, followed by speed, damping
    // and lift. The direction is passed on as given, with the speed kept apart from it.
    const D3DXVECTOR3 direction = VectorArgAt(L, 2, kName, 2);
    const float speed = bren::CheckFloatArg(L, 5, kName);
    const float damping = bren::CheckFloatArg(L, 6, kName);
    const float lift = bren::CheckFloatArg(L, 7, kName);
    return Post(L, *c.scene, new CCharBlowOffCommand(*c.character, direction, speed, damping, lift));
}

int SetAbnormal(lua_State* L)
{
    static const char* const kName = "setabnormal";
    CharContext c;
    if (!GetCharBindingContext(L, kName, c))
        return 0;
    const int count = lua_gettop(L);
    const std::string name = StringArgAt(L, 2, kName);
    std::int32_t a = -1;
    std::int32_t b = -1;
    std::string icon;
    if (count >= 3)
        a = bren::CheckIntArg(L, 3, kName);
    // Only a real string counts as an icon, so a script can put nil here to reach the fifth
    // argument: (c, name, 60, nil, 2) gives a = 60, b = 2 and no icon. Numbers left out stay at
    // -1.
    if (count >= 4 && lua_type(L, 4) == LUA_TSTRING)
        icon = lua_tostring(L, 4);
    if (count >= 5)
        b = bren::CheckIntArg(L, 5, kName);
    ActionRef state = MakeSetAbnormalAction(name, a, b);
    CActionList& actions = c.character->GetActionList();
    actions.Add(state);
    if (!icon.empty())
        actions.AddIcon(state, icon);
    return 0;
}

int RecoverAbnormal(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "recoverabnormal", c))
        return 0;
    // -1 has all 32 bits set, so a call without a second argument passes the full mask.
    const std::int32_t mask = lua_gettop(L) >= 2 ? bren::CheckIntArg(L, 2, "recoverabnormal") : -1;
    c.character->GetDamageHandler().RecoverAbnormal(mask);
    return 0;
}

int ShowMinimap(lua_State* L)
{
    CharContext c;
    if (!GetCharBindingContext(L, "showminimap", c))
        return 0;
    c.character->SetShownOnMinimap(bren::CheckBoolArg(L, 2, "showminimap"));
    return 0;
}

// Pairs each script name with its function. The null pair ends the list, so new entries go above
// it. The array is a template argument of Register and therefore has to keep static storage.
constexpr luaL_Reg kChar[] = {
    {"load", &LoadTownNpc},
    {"delete", &Delete},
    {"entity_char", &EntityChar},
    {"player_char", &PlayerChar},
    {"getid", &GetId},
    {"setcollisionmode", &SetCollisionMode},
    {"setgravity", &SetGravity},
    {"setpushtype", &SetPushType},
    {"setlooktargettype", &SetLookTargetType},
    {"getpos", &GetPos},
    {"getdir", &GetDir},
    {"setpos", &SetPos},
    {"setdir", &SetDir},
    {"lookat", &LookAt},
    {"look", &Look},
    {"lookF", &LookF},
    {"checkLR", &CheckLR},
    {"moveto", &MoveToPlain},
    {"movetoA", &MoveToA},
    {"movetoB", &MoveToB},
    {"ex", &Ex},
    {"aisuspend", &AiSuspend},
    {"airesume", &AiResume},
    {"getanimation", &GetAnimation},
    {"animation", &Animation},
    {"say", &Say},
    {"emotion", &Emotion},
    {"gethp", &GetHp},
    {"sethp", &SetHp},
    {"blowoff", &BlowOff},
    {"setabnormal", &SetAbnormal},
    {"recoverabnormal", &RecoverAbnormal},
    {"showminimap", &ShowMinimap},
    {nullptr, nullptr},
};

} // namespace

// The switch looks at the raw Lua type, so the string "12" names no character, although Lua itself
// would convert it to a number.
CCharacter* ResolveCharArgument(lua_State* L, CScene& scene, int position)
{
    switch (lua_type(L, position)) {
    case LUA_TNUMBER: {
        const auto id = static_cast<std::uint32_t>(bren::TruncateToInt(lua_tonumber(L, position)));
        const auto& entities = scene.GetEntities();
        const auto it = entities.find(id);
        // An id can belong to a scene entity that is not a character; the cast then gives null,
        // the same answer as for an unknown id.
        return it == entities.end() ? nullptr : dynamic_cast<CCharacter*>(it->second.get());
    }
    case LUA_TLIGHTUSERDATA:
        // Only a character the scene holds counts.
        return KnownPointerArg(L, position, scene.GetCharacters(), [](CCharacter* character) { return character; });
    default:
        return nullptr;
    }
}

// The functions read g_map and g_player anew on each call, so the library can be opened before
// those globals are set.
bool OpenCharLibrary(bren::CLuaState& state)
{
    state.Register<kChar>("char");
    return true;
}

} // namespace thv
