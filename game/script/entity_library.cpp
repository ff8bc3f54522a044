/*
 * Lets scripts create, find, place, turn and animate the entities of the running map and add
 * points to it. Calls that act on the calling entity take it from g_entity, while others name an
 * entity by id or pointer. Changes are made at once, except that moveto and rotationto post a
 * command to the scene. Such a command keeps only the entity's id, looks it up again at each
 * update, and releases its handle when it is done or the entity is gone; the script waits on the
 * number registered for that handle. Ids for added points come from one counter that all scripts
 * share.
 */
#include "game/script/entity_library.h"

#include <cmath>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/script/handle_object.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_state.h"
#include "framework/scene/transform_node.h"
#include "game/script/char_library.h"
#include "game/script/library_args.h"
#include "game/world/characters/character.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/world/map/script_entity.h"

namespace thv {

namespace {

// The largest 32-bit number, stored as a command's target once a lookup has failed.
constexpr std::int32_t kGone = 2147483647;
// Pi / 180, so 90 * kDegree is about 1.5708 radians.
constexpr float kDegree = 0.017453292f;
const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

// The id that the next added point gets. It belongs to neither a script state nor a map, so it
// runs on from one to the next until addNP sets it back to the first id.
std::int32_t g_pointCounter = kFirstAddedPointId;

struct EntityContext {
    CScene* scene = nullptr;
    CScriptEntity* entity = nullptr;
};

// g_map and g_entity, logged under the function's name when missing.
bool GetMapAndEntityGlobals(lua_State* L, const char* name, EntityContext& out)
{
    out.scene = static_cast<CScene*>(bren::GetScriptGlobal(L, "g_map", name));
    if (!out.scene)
        return false;
    out.entity = static_cast<CScriptEntity*>(bren::GetScriptGlobal(L, "g_entity", name));
    return out.entity != nullptr;
}

// The pointer is borrowed from the map's own reference and good only while the map holds the
// entity. No map and an unknown id both give null.
CScriptEntity* FindMapEntity(const CScene& scene, std::int32_t id)
{
    if (!scene.GetMap())
        return nullptr;
    const auto& entities = scene.GetMap()->GetEntities();
    auto it = entities.find(id);
    return it == entities.end() ? nullptr : it->second.get();
}

// The entity of the running scene's map given as light userdata at the position; null without
// g_map or for any other pointer.
CScriptEntity* EntityOfScene(lua_State* L, int position)
{
    auto* scene = static_cast<CScene*>(bren::PeekLightGlobal(L, "g_map"));
    return scene ? ResolveEntityArgument(L, *scene, position) : nullptr;
}

// Argument 1 of setpos, setdir and rotation: an id of the map, an entity, or the caller.
CScriptEntity* ResolveEntityTarget(lua_State* L, const char* name)
{
    // An argument of another type, nil included, stands for the caller but still takes up its
    // place, since the values are read from argument 2 on: setpos(nil, x, y, z) moves g_entity. An
    // id or pointer that is not found gives null and does not fall back to the caller.
    if (lua_type(L, 1) == LUA_TNUMBER || lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
        auto* scene = static_cast<CScene*>(bren::GetScriptGlobal(L, "g_map", name));
        return scene ? ResolveEntityArgument(L, *scene, 1) : nullptr;
    }
    return static_cast<CScriptEntity*>(bren::GetScriptGlobal(L, "g_entity", name));
}

// Commands a script waits on: the handle is released when they finish.
class CEntityCommand : public CDeferredCommand, public bren::CHandleObject {
public:
    explicit CEntityCommand(std::int32_t target) : target_(target) {}
    bool IsAlive() override { return !IsReleased(); }

protected:
    // The entity, or null (the target marked gone) when the map no longer holds it.
    CScriptEntity* Target(CScene& scene)
    {
        // A failed lookup is final. Ids can be given out again after a delete, and the mark keeps
        // a command that has missed its entity from taking hold of a later one with the same id.
        CScriptEntity* entity = target_ == kGone ? nullptr : FindMapEntity(scene, target_);
        if (!entity)
            target_ = kGone;
        return entity;
    }

    // An id and not a pointer, because the entity may be removed between two updates.
    std::int32_t target_;
};

// Moves the entity's feet in a straight line over a number of updates. Each position is worked out
// from the fixed start and not from the last position, so rounding does not add up and the last
// step lands on the end point.
class CEntityMoveCommand final : public CEntityCommand {
public:
    CEntityMoveCommand(std::int32_t target, const D3DXVECTOR3& end, std::int32_t steps)
        : CEntityCommand(target), end_(end), steps_(steps)
    {
    }

    void OnPosted(CScene& scene) override
    {
        // The start is read on posting, because the constructor has no scene in which to look up
        // the id. If the entity is not found, the target is marked gone and the first update
        // releases the handle.
        if (CScriptEntity* entity = Target(scene))
            start_ = entity->GetNextFeet();
    }

    void Update(CScene& scene) override
    {
        CScriptEntity* entity = Target(scene);
        if (!entity) {
            ReleaseHandle();
            return;
        }
        if (counter_ < steps_)
            ++counter_;
        // With 4 steps from x = 0 to x = 10 the updates give 2.5, 5, 7.5 and 10. For 0 or fewer
        // steps the counter has already reached the limit, so the first update goes straight to
        // the end and the division is not reached.
        const float fraction = counter_ >= steps_ ? 1.0f : static_cast<float>(counter_) / static_cast<float>(steps_);
        // The direction is read again at each update, so a turn made during the move is kept.
        entity->Place(start_ + (end_ - start_) * fraction, entity->GetDirection());
        if (counter_ >= steps_)
            ReleaseHandle();
    }

private:
    D3DXVECTOR3 start_{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 end_;
    std::int32_t counter_ = 0;
    std::int32_t steps_;
};

// Turns the entity by an equal part at each update. Each part is added to the direction of the
// moment, so other turns made meanwhile add to it, and there is no final step that sets an exact
// angle.
class CEntityRotateCommand final : public CEntityCommand {
public:
    CEntityRotateCommand(std::int32_t target, float anglePerStep, std::int32_t steps)
        : CEntityCommand(target), angle_(anglePerStep), remaining_(steps)
    {
    }

    // The result is not needed. The lookup is made so that an id unknown at posting is marked
    // gone.
    void OnPosted(CScene& scene) override { Target(scene); }

    void Update(CScene& scene) override
    {
        CScriptEntity* entity = Target(scene);
        if (!entity) {
            ReleaseHandle();
            return;
        }
        // Counting down before the test means the command turns at least once, and the handle is
        // released in the same update as the last turn.
        --remaining_;
        entity->Rotate(angle_, kUp);
        if (remaining_ <= 0)
            ReleaseHandle();
    }

private:
    float angle_;
    std::int32_t remaining_;
};

// The local reference owns the command until the scene has it, so the throw for a missing script
// state frees it. It also keeps made valid for the GetHandle call after posting.
int Post(lua_State* L, CScene& scene, CEntityCommand* made)
{
    DeferredCommandRef command(made);
    bren::CScriptState* state = bren::CScriptState::FromState(L);
    if (!state)
        ThrowNull();
    scene.PostCommand(command);
    lua_pushnumber(L, state->RegisterObject(made->GetHandle()));
    return 1;
}

// ---- functions

int Load(lua_State* L)
{
    static const char* const kName = "load";
    auto* scene = static_cast<CScene*>(RequireGlobal(L, "g_map", kName));
    const std::string name = StringArgAt(L, 1, kName);
    const std::int32_t entry = bren::CheckIntArg(L, 2, kName);
    // A vector is read only when all three of its numbers are there: five arguments give a
    // position, eight also a direction, and exactly eleven also a scale. With four, the lone
    // coordinate is ignored and the position stays at the origin.
    const int count = lua_gettop(L);
    D3DXVECTOR3 position(0, 0, 0), direction(0, 0, 1), scale(1, 1, 1);
    if (count > 4)
        position = VectorArgAt(L, 3, kName, 3);
    if (count > 7)
        direction = VectorArgAt(L, 6, kName, 6);
    if (count == 11)
        scale = VectorArgAt(L, 9, kName, 9);
    const MapRef& map = scene->GetMap();
    if (!map)
        ThrowNull();
    const auto& entities = map->GetEntities();
    // The map is ordered by id, so its last entry holds the largest: ids 0, 3 and 7 give 8, and an
    // empty map gives 0. Gaps are not filled, but the highest id is used again once its entity has
    // been deleted.
    const std::int32_t id = entities.empty() ? 0 : entities.rbegin()->first + 1;
    // A template or entry the map does not hold makes an entity without a source.
    EntityDefRef definition = map->FindEntityDef(name, entry);
    if (!definition)
        definition = EntityDefRef(new CEntityDef());
    // The direction is negated on the way in, so the default (0,0,1) reaches the map as (0,0,-1).
    // setdir does not do this.
    ScriptEntityRef entity = map->AddEntity(id, definition, name, position, -direction, scale);
    if (entity) {
        // Whether the entity is active is asked only after it has entered the scene; if it is not,
        // it is taken off the map again. The script gets the id in either case, and find throws
        // for an id that did not stay.
        entity->EnterScene(*scene);
        if (!entity->IsActive())
            map->RemoveEntity(id);
    }
    lua_pushnumber(L, id);
    return 1;
}

// Turns an id into the entity pointer that other calls accept. An unknown id throws, where getpos
// and getdir return nothing.
int Find(lua_State* L)
{
    static const char* const kName = "find";
    auto* scene = static_cast<CScene*>(RequireGlobal(L, "g_map", kName));
    const std::int32_t id = bren::CheckIntArg(L, 1, kName);
    CScriptEntity* entity = FindMapEntity(*scene, id);
    if (!entity)
        ThrowNull();
    lua_pushlightuserdata(L, entity);
    return 1;
}

// Both globals must be present, although argument 1 alone decides which entity is removed; the
// caller may name itself.
int Delete(lua_State* L)
{
    static const char* const kName = "delete";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    c.scene->RemoveMapEntity(bren::CheckIntArg(L, 1, kName));
    return 0;
}

int GetId(lua_State* L)
{
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, "getid");
    // Only an entity of the running scene has an id to give.
    CScriptEntity* entity = EntityOfScene(L, 1);
    if (!entity)
        return 0;
    lua_pushnumber(L, entity->GetId());
    return 1;
}

// getpos and getdir: nothing is returned without an entity.
int GetVector(lua_State* L, bool position)
{
    CScriptEntity* entity = nullptr;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        // Problems with g_map are reported as "getX" for getpos and getdir alike. The pointer
        // branch looks at g_map without demanding it, so there a missing map only leads to an
        // empty answer.
        auto* scene = static_cast<CScene*>(RequireGlobal(L, "g_map", "getX"));
        entity = FindMapEntity(*scene, bren::TruncateToInt(lua_tonumber(L, 1)));
    } else if (lua_type(L, 1) == LUA_TLIGHTUSERDATA) {
        entity = EntityOfScene(L, 1);
    }
    if (!entity)
        return 0;
    // The position is the same feet position from which moveto starts.
    PushVector(L, position ? entity->GetNextFeet() : entity->GetDirection());
    return 3;
}

int GetPos(lua_State* L) { return GetVector(L, true); }
int GetDir(lua_State* L) { return GetVector(L, false); }

int SetPos(lua_State* L)
{
    static const char* const kName = "setpos";
    const D3DXVECTOR3 position = VectorArgAt(L, 2, kName, 2);
    // Place sets position and direction together, so setpos hands back the present direction and
    // setdir the present feet.
    if (CScriptEntity* target = ResolveEntityTarget(L, kName))
        target->Place(position, target->GetDirection());
    return 0;
}

int SetDir(lua_State* L)
{
    static const char* const kName = "setdir";
    const D3DXVECTOR3 direction = VectorArgAt(L, 2, kName, 2);
    if (CScriptEntity* target = ResolveEntityTarget(L, kName))
        target->Place(target->GetNextFeet(), direction);
    return 0;
}

int MoveTo(lua_State* L)
{
    static const char* const kName = "moveto";
    // Only an id will do, since that is what the command keeps; neither a pointer nor the caller
    // form of setpos is accepted. The frame count needs no lower limit here, because the command
    // treats 0 or less as an immediate arrival.
    const std::int32_t id = bren::CheckIntArg(L, 1, kName);
    const D3DXVECTOR3 end = VectorArgAt(L, 2, kName, 2);
    const std::int32_t frames = bren::CheckIntArg(L, 5, kName);
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    return Post(L, *c.scene, new CEntityMoveCommand(id, end, frames));
}

int Rotation(lua_State* L)
{
    static const char* const kName = "rotation";
    const float degrees = FloatArgAt(L, 2, kName, 2);
    if (CScriptEntity* target = ResolveEntityTarget(L, kName))
        target->Rotate(degrees * kDegree, kUp);
    return 0;
}

int RotationTo(lua_State* L)
{
    static const char* const kName = "rotationto";
    const std::int32_t id = bren::CheckIntArg(L, 1, kName);
    const float degrees = FloatArgAt(L, 2, kName, 2);
    const std::int32_t frames = bren::CheckIntArg(L, 3, kName);
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    // No frames: the whole turn in one step.
    const std::int32_t steps = frames > 0 ? frames : 1;
    // The turn is relative to the entity's present direction, not a turn to an absolute angle. 90
    // degrees over 30 frames give about 0.0524 radians, or 3 degrees, for each update.
    return Post(L, *c.scene, new CEntityRotateCommand(id, degrees * kDegree / static_cast<float>(steps), steps));
}

// Tells whether the character in argument 1 stands on the closing side of the caller, g_entity,
// and faces it.
int DoorCloseable(lua_State* L)
{
    static const char* const kName = "doorcloseable";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, kName);
    CCharacter* character = ResolveCharArgument(L, *c.scene, 1);
    if (!character)
        return 0;
    const D3DXVECTOR3 s = character->GetNextFeet() - c.entity->GetNextFeet();
    const D3DXVECTOR3 doorForward = c.entity->GetDirection();
    bool closeable = false;
    // s runs from the door to the character, so a negative product means the character is on the
    // side the door's direction points away from. With the door at the origin facing (0,0,1) and
    // the character at (0,0,-2) facing (0,0,1), the product is -2; back is then (0,0,2), its
    // product with the facing is 2, and the answer is true. A product of exactly 0 in either test
    // gives false.
    if (D3DXVec3Dot(&doorForward, &s) < 0.0f) {
        const D3DXVECTOR3 facing = character->GetDirection();
        const D3DXVECTOR3 back = -s;
        closeable = D3DXVec3Dot(&facing, &back) > 0.0f;
    }
    lua_pushboolean(L, closeable);
    return 1;
}

int SetTrigger(lua_State* L)
{
    static const char* const kName = "setTrigger";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    c.entity->SetTriggerKind(bren::CheckIntArg(L, 1, kName));
    return 0;
}

int BindCharacter(lua_State* L)
{
    static const char* const kName = "bindcharacter";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    const std::int32_t id = bren::CheckIntArg(L, 1, kName);
    // This id is looked up among the scene's actors, as the char library's ids are, and not among
    // the map entities that the other calls here take. An actor that is not a character is
    // ignored.
    const bren::ref_entry<CActor> found = c.scene->FindEntityEntry(static_cast<std::uint32_t>(id));
    auto* character = found.empty() ? nullptr : dynamic_cast<CCharacter*>(found.get());
    if (!character)
        return 0;
    c.entity->BindCharacter(character);
    // Binding also moves the character onto the entity, with the entity's direction.
    character->Place(c.entity->GetNextFeet(), c.entity->GetDirection());
    return 0;
}

int GetBindCharacter(lua_State* L)
{
    static const char* const kName = "getbindcharacter";
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, kName);
    CScriptEntity* entity = EntityOfScene(L, 1);
    if (!entity)
        return 0;
    // An entity that the map does not hold returns nothing, but a known entity with no bound
    // character throws.
    CCharacter* bound = entity->GetBoundCharacter();
    if (!bound)
        ThrowNull();
    lua_pushlightuserdata(L, bound);
    return 1;
}

int GetUniqueName(lua_State* L)
{
    static const char* const kName = "get_unique_name";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    const std::string name = StringArgAt(L, 1, kName);
    // The caller's id makes the name differ between entities: entity 12 gets a name ending in
    // "_12". A script that needs several names for one entity passes its own number instead, and
    // that number then has to keep them apart.
    const std::int32_t n = lua_gettop(L) > 1 ? bren::CheckIntArg(L, 2, kName) : c.entity->GetId();
    const std::string text = MapLocalName(name, *c.scene) + "_" + std::to_string(n);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int Animation(lua_State* L)
{
    static const char* const kName = "animation";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    const std::int32_t value = lua_gettop(L) == 2 ? bren::CheckIntArg(L, 2, kName) : 0;
    const VisualRef& visual = c.entity->GetVisual();
    if (!visual)
        return 0;
    // The raw Lua type decides, so the string "3" is an animation name and the number 3 an index.
    // Any other type, nil included, plays index 0, still with the value from argument 2.
    if (lua_type(L, 1) == LUA_TSTRING)
        visual->SetAnimationByName(lua_tostring(L, 1), value);
    else if (lua_type(L, 1) == LUA_TNUMBER)
        visual->SetAnimationAndFrame(bren::TruncateToInt(lua_tonumber(L, 1)), value);
    else
        visual->SetAnimationAndFrame(0, value);
    return 0;
}

int SetVisualSrc(lua_State* L)
{
    static const char* const kName = "setvisualsrc";
    const std::string source = StringArgAt(L, 1, kName);
    // The global holds the address of a std::string on the C++ side, and the script's text is
    // copied into it. That string has to outlive the script's run.
    if (auto* text = static_cast<std::string*>(bren::GetScriptGlobal(L, "g_visualsrc", kName)))
        *text = source;
    return 0;
}

int VisualScale(lua_State* L)
{
    static const char* const kName = "visualscale";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    c.entity->SetScaleVisual(bren::CheckBoolArg(L, 1, kName));
    return 0;
}

// Adds points to the map, given either as three numbers or as a table of numbers, three to a
// point. An optional frame entity and a level follow.
int AddNP(lua_State* L)
{
    static const char* const kName = "addNP";
    EntityContext c;
    if (!GetMapAndEntityGlobals(L, kName, c))
        return 0;
    std::vector<D3DXVECTOR3> points;
    // Position of the frame argument: 4 after three plain coordinates, 2 after a table. The level
    // comes right behind it.
    int next = 4;
    if (lua_type(L, 1) == LUA_TTABLE) {
        std::vector<std::string> texts;
        bren::CLuaState::ReadStringArray(L, 1, texts);
        std::vector<float> numbers;
        for (const std::string& text : texts) {
            float value = 0.0f;
            bren::ParseFloat(text.c_str(), value);
            numbers.push_back(value);
        }
        // Leftover numbers that make no full triple are dropped: seven give two points. Writing
        // the test as i + 2 < size also avoids the unsigned wrap that size - 2 would have on a
        // short list.
        for (std::size_t i = 0; i + 2 < numbers.size(); i += 3)
            points.emplace_back(numbers[i], numbers[i + 1], numbers[i + 2]);
        next = 2;
    } else {
        points.push_back(VectorArgAt(L, 1, kName, 1));
    }
    const int count = lua_gettop(L);
    std::int32_t level = 0;
    if (count >= next) {
        CScriptEntity* frame = nullptr;
        if (lua_type(L, next) == LUA_TNUMBER)
            frame = FindMapEntity(*c.scene, bren::TruncateToInt(lua_tonumber(L, next)));
        else if (lua_type(L, next) == LUA_TLIGHTUSERDATA)
            frame = ResolveEntityArgument(L, *c.scene, next);
        else
            bren::ThrowArgumentError(kName, next);
        // An unknown frame entity leaves the points as given.
        if (frame && frame->GetNode()) {
            // The points are taken as local to the frame entity and carried into the world,
            // translation included: (1,0,0) with an unturned, unscaled frame at (10,0,5) becomes
            // (11,0,5).
            const D3DXMATRIX& world = frame->GetNode()->GetWorldMatrix();
            for (D3DXVECTOR3& point : points) {
                D3DXVECTOR3 out;
                D3DXVec3TransformCoord(&out, &point, &world);
                point = out;
            }
        }
        // A level can only follow a frame argument. To give a level for world points, a script can
        // pass an id that the map does not hold.
        if (count == next + 1)
            level = bren::CheckIntArg(L, next + 1, kName);
    }
    const MapRef& map = c.scene->GetMap();
    if (!map)
        return 0;
    // The check covers the whole batch before the first id is taken, so the points of one call get
    // consecutive ids that stay below the end. If the end were 100, five points at a counter of 95
    // would already start over.
    if (g_pointCounter + static_cast<std::int32_t>(points.size()) >= kAddedPointIdEnd)
        g_pointCounter = kFirstAddedPointId;
    for (const D3DXVECTOR3& point : points) {
        const std::int32_t id = g_pointCounter++;
        // After the counter has started over, an id may still be in use. The older point then
        // stays, the new one is skipped, and the counter moves on all the same.
        if (!map->GetPoints().count(id))
            map->AddPoint(id, point, level);
    }
    return 0;
}

// Lua compares names exactly, so setTrigger and addNP keep their capitals. The null pair ends the
// list.
constexpr luaL_Reg kEntity[] = {
    {"load", &Load},
    {"find", &Find},
    {"delete", &Delete},
    {"getid", &GetId},
    {"getpos", &GetPos},
    {"getdir", &GetDir},
    {"setpos", &SetPos},
    {"setdir", &SetDir},
    {"moveto", &MoveTo},
    {"rotation", &Rotation},
    {"rotationto", &RotationTo},
    {"doorcloseable", &DoorCloseable},
    {"setTrigger", &SetTrigger},
    {"bindcharacter", &BindCharacter},
    {"getbindcharacter", &GetBindCharacter},
    {"get_unique_name", &GetUniqueName},
    {"animation", &Animation},
    {"setvisualsrc", &SetVisualSrc},
    {"visualscale", &VisualScale},
    {"addNP", &AddNP},
    {nullptr, nullptr},
};

} // namespace

// Handed out by reference, so a caller can also set the next id. addNP tests only the upper end,
// so a value written here must not lie below kFirstAddedPointId.
std::int32_t& AddedPointCounter() { return g_pointCounter; }

bool OpenEntityLibrary(bren::CLuaState& state)
{
    state.Register<kEntity>("entity");
    return true;
}

} // namespace thv
