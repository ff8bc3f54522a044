#include "game/script/map_library.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/app/task.h"
#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_list.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enumerations.h"
#include "game/data/item_set_table.h"
#include "game/data/map_table.h"
#include "game/item/item.h"
#include "game/item/itml_reader.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/script/library_args.h"
#include "game/script/map_hooks.h"
#include "game/script/script_hosts.h"
#include "game/ui/hud/hud.h"
#include "game/world/action/simple_actions.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/characters/character.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/trap.h"
#include "game/world/combat/hit.h"
#include "game/world/effects.h"
#include "game/world/env_effect.h"
#include "game/world/map/map.h"
#include "game/world/map/minimap.h"
#include "game/world/map/minimap_plate.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_commands.h"
#include "game/world/map/script_entity.h"
#include "game/world/map/treasure.h"

namespace thv {

namespace {

using bren::CheckIntArg;
using bren::ThrowArgumentError;

const D3DXVECTOR3 kForward(0.0f, 0.0f, 1.0f);

const CMapRecord* RecordOf(const CScene& scene) { return scene.GetMap() ? scene.GetMap()->GetRecord() : nullptr; }

// ---- map identity

int GetType(lua_State* L)
{
    CScene* scene = MapOf(L, "gettype");
    if (!scene)
        return 0;
    lua_pushstring(L, MapTypeName(scene->GetMap() ? scene->GetMap()->GetType() : 255));
    return 1;
}

int IsSerialize(lua_State* L)
{
    CScene* scene = MapOf(L, "isserialize");
    if (!scene)
        return 0;
    const CMapRecord* record = RecordOf(*scene);
    lua_pushboolean(L, record && record->area != 0xFF && scene->GetMap()->IsSerialized());
    return 1;
}

int GetInfo(lua_State* L)
{
    CScene* scene = MapOf(L, "getinfo");
    if (!scene)
        return 0;
    const CMapRecord* record = RecordOf(*scene);
    lua_pushnumber(L, record ? record->area : 255);
    lua_pushnumber(L, record ? record->floor : 255);
    lua_pushnumber(L, record ? record->inner : 255);
    return 3;
}

int GetLocalVarName(lua_State* L)
{
    static const char* const kName = "get_localvar_name";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::string text = MapLocalName(StringArgAt(L, 1, kName), *scene);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int ChangeMap(lua_State* L, const char* fetchName, bool event)
{
    static const char* const kName = "mapChange";
    CScene* scene = MapOf(L, fetchName);
    if (!scene)
        return 0;
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, kName);
    const std::string target = StringArgAt(L, 2, kName);
    std::string spawn;
    if (lua_type(L, 3) == LUA_TNUMBER)
        spawn = std::to_string(bren::TruncateToInt(lua_tonumber(L, 3)));
    else
        spawn = StringArgAt(L, 3, kName);
    const int count = lua_gettop(L);
    const std::string fade = count > 3 ? StringArgAt(L, 4, kName) : std::string("black");
    const bool keep = count > 4 ? bren::CheckBoolArg(L, 5, kName) : false;
    if (!keep) {
        const CMapRecord* current = RecordOf(*scene);
        const CMapRecord* next = nullptr;
        try {
            next = LookupMapInfo(target);
        } catch (...) {
            // A target that does not load fails in the change itself; nothing to compare here.
            bren::LogCaughtException();
        }
        if (current && next) {
            if (current->area != next->area) {
                // Map files are read afresh on every visit: only the entity caches are kept.
                ClearEntityCaches(false, true);
            }
            if (current->rpml != next->rpml)
                ClearEntityCaches(true, false);
        }
    }
    scene->PostCommand(DeferredCommandRef(new CMapChangeCommand(target, spawn, fade, keep, event)));
    return 0;
}

int MapChange(lua_State* L) { return ChangeMap(L, "mapChange", false); }
int ToEvent(lua_State* L) { return ChangeMap(L, "toEvent", true); }

// ---- plates, traps, effects

int AddPlate(lua_State* L)
{
    static const char* const kName = "addplate";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::string kind = StringArgAt(L, 1, kName);
    const D3DXVECTOR3 position = VectorArgAt(L, 2, kName, 2);
    scene->AddPlate(MinimapPlateRef(new CMinimapPlate(kind, position)));
    return 0;
}

int DeletePlate(lua_State* L)
{
    static const char* const kName = "deleteplate";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    scene->RemovePlates(MinimapIconIndex(StringArgAt(L, 1, kName)));
    return 0;
}

int AddTrapHit(lua_State* L)
{
    static const char* const kName = "addTrapHit";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::string attack = StringArgAt(L, 1, kName);
    const D3DXVECTOR3 position = VectorArgAt(L, 2, kName, 2);
    const D3DXVECTOR3 direction = lua_gettop(L) == 7 ? VectorArgAt(L, 5, kName, 5) : kForward;
    if (HitRef hit = scene->CreateTrapHit(attack, position, direction, true))
        hit->attackerSide = kMapHitOwner;
    return 0;
}

int AddDamageFloorHit(lua_State* L)
{
    static const char* const kName = "addDamageFloorHit";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::string attack = StringArgAt(L, 1, kName);
    D3DXVECTOR3 size(0, 0, 0);
    const bool sized = lua_gettop(L) == 4;
    if (sized)
        size = VectorArgAt(L, 2, kName, 2);
    CWorldObject& entity = RequireEntity(L, kName);
    if (!sized)
        size = EntityExtent(entity);
    const D3DXVECTOR3 centre = entity.GetNextFeet();
    if (HitRef hit = scene->CreateTrapHit(attack, centre, kForward, false)) {
        hit->SetBoxShape(centre, size);
        hit->attackerSide = kMapHitOwner;
    }
    return 0;
}

// Steps every effect, whatever the view.
class CAllEffects final : public bren::CEffectView {
public:
    bool Accepts(bren::CEffect&) override { return true; }
};

std::int32_t g_tlCursor = 0;

bren::EffectRef AddEffectCommon(lua_State* L, CScene& scene)
{
    static const char* const kName = "addEffectCommon";
    const std::int32_t number = CheckIntArg(L, 1, kName);
    const D3DXVECTOR3 position = VectorArgAt(L, 2, kName, 2);
    D3DXVECTOR3 direction = kForward;
    float scale = 1.0f;
    const int count = lua_gettop(L);
    if (count == 5) {
        scale = FloatArgAt(L, 5, kName, 5);
    } else if (count >= 7) {
        direction = VectorArgAt(L, 5, kName, 5);
        if (count >= 8)
            scale = FloatArgAt(L, 8, kName, 8);
    }
    return scene.AddEffect(static_cast<std::uint32_t>(number), nullptr, 0, position, direction, scale, {});
}

int AddEffect(lua_State* L)
{
    if (CScene* scene = MapOf(L, "addEffect"))
        AddEffectCommon(L, *scene);
    return 0;
}

int AddEffectTL(lua_State* L)
{
    static const std::int32_t kCycle[4] = {0, 6, 2, 4};
    CScene* scene = MapOf(L, "addEffectTL");
    if (!scene)
        return 0;
    bren::EffectRef effect = AddEffectCommon(L, *scene);
    const std::int32_t steps = kCycle[g_tlCursor];
    g_tlCursor = (g_tlCursor + 1) % 4;
    static CAllEffects view;
    if (effect)
        for (std::int32_t i = 0; i < steps; ++i)
            effect->Update(view);
    return 0;
}

int AddEffectTR(lua_State* L)
{
    CScene* scene = MapOf(L, "addEffectTR");
    if (!scene)
        return 0;
    // The map owns the effect's hits, as it owns a trap's: they come through the scene.
    bren::EffectRef effect = AddEffectCommon(L, *scene);
    if (auto* instance = dynamic_cast<CEffectInstance*>(effect.get()))
        instance->sceneHits = true;
    return 0;
}

int AddManagedEffect(lua_State* L)
{
    CScene* scene = MapOf(L, "addManagedEffect");
    if (!scene)
        return 0;
    lua_pushnumber(L, scene->AddManagedEffect(AddEffectCommon(L, *scene)));
    return 1;
}

int DeleteManagedEffect(lua_State* L)
{
    static const char* const kName = "deleteManagedEffect";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    scene->DeleteManagedEffect(CheckIntArg(L, 1, kName));
    return 0;
}

// ---- groups, suspension, pace

int CountGroup(lua_State* L)
{
    static const char* const kName = "countGroup";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    const std::int32_t group = GroupIdFromName(StringArgAt(L, 1, kName));
    const bool ranged = lua_gettop(L) > 4;
    D3DXVECTOR3 centre(0, 0, 0);
    float radius = 0.0f;
    if (ranged) {
        centre = VectorArgAt(L, 2, kName, 2);
        radius = FloatArgAt(L, 5, kName, 5);
    }
    std::int32_t count = 0;
    if (group != kUnknownGroup) {
        for (CCharacter* character : scene->GetCharacters()) {
            if (character->GetGroup() != group)
                continue;
            if (ranged) {
                const D3DXVECTOR3 d = character->GetNextFeet() - centre;
                if (!(D3DXVec3LengthSq(&d) < radius * radius))
                    continue;
            }
            ++count;
        }
    }
    lua_pushnumber(L, count);
    return 1;
}

// Keeps the head-up displays of the players with a hero running while the map stands.
class CMapSuspender : public CSceneSuspension {
public:
    explicit CMapSuspender(CPlayerBase* player) : player_(player) {}
    bool Step(CScene&) override
    {
        const CGameState* game = CGameState::GetInstanceIfAny();
        const bren::ref_object<CPlayerList> list = game ? game->currentPlayers : bren::ref_object<CPlayerList>();
        for (const bren::ref_object<CPlayerBase>& player :
             list ? list->ListPlaying() : std::vector<bren::ref_object<CPlayerBase>>()) {
            if (player && player->GetActiveHeroRef() && player->GetHud())
                player->GetHud()->UpdatePaused();
        }
        return true;
    }

protected:
    CPlayerBase* player_;
};

class CMapScriptSuspender final : public CMapSuspender {
public:
    CMapScriptSuspender(CPlayerBase* player, const std::string& script) : CMapSuspender(player)
    {
        state_ = bren::ref_object<bren::CScriptState>(new bren::CScriptState());
        OpenHostLibraries(*state_, ScriptHost::MapSuspend);
        if (player)
            player->SetScriptGlobals(*state_);
        bren::CScriptChunk chunk(script);
        if (!state_->Run(chunk))
            state_.release();
    }
    bool Step(CScene& scene) override
    {
        if (state_.empty() || state_->IsIdle())
            return false;
        state_->Update();
        return CMapSuspender::Step(scene);
    }

private:
    bren::ref_object<bren::CScriptState> state_;
};

class CMapEntitySuspender final : public CMapSuspender {
public:
    CMapEntitySuspender(CPlayerBase* player, std::int32_t id) : CMapSuspender(player), id_(id) {}
    bool Step(CScene& scene) override
    {
        if (scene.GetMap()) {
            const auto& entities = scene.GetMap()->GetEntities();
            if (auto it = entities.find(id_); it != entities.end())
                it->second->UpdateScripts();
        }
        return CMapSuspender::Step(scene);
    }

private:
    std::int32_t id_;
};

int Suspend(lua_State* L)
{
    static const char* const kName = "suspend";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    bren::CheckArgType(L, 1, LUA_TLIGHTUSERDATA, kName);
    // Neither pointer is taken on trust: an unknown player or entity is refused.
    CPlayerBase* player = GetPlayerArgument(L, 1);
    if (!player)
        bren::ThrowArgumentError(kName, 1);
    SceneSuspensionRef suspender;
    if (lua_type(L, 2) == LUA_TSTRING) {
        suspender = SceneSuspensionRef(new CMapScriptSuspender(player, lua_tostring(L, 2)));
    } else {
        std::int32_t id = 2147483647;
        if (lua_type(L, 2) == LUA_TLIGHTUSERDATA) {
            CScriptEntity* entity = ResolveEntityArgument(L, *scene, 2);
            if (!entity)
                bren::ThrowArgumentError(kName, 2);
            id = entity->GetId();
        } else if (lua_isnoneornil(L, 2)) {
            // The map alone is held: an entity's script that holds it keeps running, or nothing
            // would be left to resume the map.
            lua_getglobal(L, "g_entity");
            if (CScriptEntity* caller = ResolveEntityArgument(L, *scene, -1))
                id = caller->GetId();
            lua_settop(L, -2);
        }
        suspender = SceneSuspensionRef(new CMapEntitySuspender(player, id));
    }
    scene->Suspend(suspender);
    return 0;
}

int Resume(lua_State* L)
{
    if (CScene* scene = MapOf(L, "resume"))
        scene->Resume();
    return 0;
}

int IsSuspended(lua_State* L)
{
    CScene* scene = MapOf(L, "issuspended");
    if (!scene)
        return 0;
    lua_pushboolean(L, scene->IsSuspended());
    return 1;
}

int SetTickable(lua_State* L)
{
    static const char* const kName = "settickable";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    scene->SetActive(bren::CheckBoolArg(L, 1, kName));
    return 0;
}

int SetFps(lua_State* L)
{
    static const char* const kName = "setfps";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    std::int32_t rate = 30;
    if (lua_gettop(L) == 1) {
        rate = CheckIntArg(L, 1, kName);
        if (rate == -1)
            rate = 30;
    }
    SetSceneFps(*scene, rate);
    return 0;
}

int EndBgm(lua_State* L)
{
    if (CScene* scene = MapOf(L, "endbgm"))
        scene->StopMusic();
    return 0;
}

int ClearCache(lua_State* L)
{
    if (!MapOf(L, "clearCache"))
        return 0;
    ClearEntityCaches(true, true);
    return 0;
}

int SetEnvEffect(lua_State* L)
{
    static const char* const kName = "setenveffect";
    CScene* scene = MapOf(L, kName);
    if (!scene)
        return 0;
    scene->SetEnvironmentEffect(ParseEnvEffect(StringArgAt(L, 1, kName)));
    return 0;
}

constexpr luaL_Reg kMap[] = {
    {"gettype", &GetType},
    {"isserialize", &IsSerialize},
    {"mapChange", &MapChange},
    {"toEvent", &ToEvent},
    {"getinfo", &GetInfo},
    {"get_localvar_name", &GetLocalVarName},
    {"addplate", &AddPlate},
    {"deleteplate", &DeletePlate},
    {"addTrapHit", &AddTrapHit},
    {"addDamageFloorHit", &AddDamageFloorHit},
    {"addEffect", &AddEffect},
    {"addEffectTL", &AddEffectTL},
    {"addEffectTR", &AddEffectTR},
    {"addManagedEffect", &AddManagedEffect},
    {"deleteManagedEffect", &DeleteManagedEffect},
    {"addEnemy", &MapAddEnemy},
    {"addPopPoint", &MapAddPopPoint},
    {"addBreakable", &MapAddBreakable},
    {"addMapItem", &MapAddMapItem},
    {"deleteMapItem", &MapDeleteMapItem},
    {"setDeadAction", &MapSetDeadAction},
    {"setDeadScript", &MapSetDeadScript},
    {"setLifeCB", &MapSetLifeCB},
    {"setComboCB", &MapSetComboCB},
    {"killAction", &MapKillAction},
    {"setLeader", &MapSetLeader},
    {"countGroup", &CountGroup},
    {"countBox", &MapCountBox},
    {"clearCache", &ClearCache},
    {"endbgm", &EndBgm},
    {"issuspended", &IsSuspended},
    {"suspend", &Suspend},
    {"resume", &Resume},
    {"settickable", &SetTickable},
    {"setfps", &SetFps},
    {"setupduel", &MapSetupDuel},
    {"setenveffect", &SetEnvEffect},
    {nullptr, nullptr},
};

} // namespace

const char* MapTypeName(std::uint8_t type) { return BattleStateName(type); }

std::int32_t GroupIdFromName(const std::string& name) { return UnitSideFromName(name); }

void SetSceneFps(CScene& scene, std::int32_t rate)
{
    CSceneTask* owner = scene.GetOwner();
    auto* task = owner ? dynamic_cast<bren::CTask*>(owner->GetListedTask()) : nullptr;
    if (task && task->GetFrameTimer())
        task->GetFrameTimer()->SetFps(static_cast<DWORD>(rate));
}

D3DXVECTOR3 EntityExtent(CWorldObject& entity)
{
    const float r = entity.GetRadius();
    return D3DXVECTOR3(2.0f * r, 2.0f * r, 2.0f * r);
}

bool OpenMapLibrary(bren::CLuaState& state)
{
    state.Register<kMap>("map");
    return true;
}

} // namespace thv
