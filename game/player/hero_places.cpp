// Where a hero is in the world: its teleport point and start point, kept in its variables, the
// saved states of the maps it visited, and the kill callbacks that scripts attach to the defeat
// of an enemy.
#include <algorithm>
#include <cctype>
#include <set>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "framework/scene/maths.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "framework/core/log.h"
#include "game/resource/media.h"
#include "game/data/enumerations.h"
#include "game/data/hero_tables.h"
#include "game/world/characters/character.h"
#include "game/world/map/map.h"
#include "game/world/map/map_state.h"
#include "game/world/map/scene.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/script/script_chunk_cache.h"
#include "game/script/script_hosts.h"

#include <lua.h>

namespace thv {

namespace {

// Lowest id FreeTeleportPointId hands out; its search counts down from just under
// CTeleportPoint::kNone and includes this value.
constexpr std::int32_t kLowestTeleportId = 21;

// Ids currently taken, shared by the three free functions below and by all heroes in the process.
// As a set it holds an id once however often it is registered, so a single unregister frees it.
std::set<std::int32_t>& Registry()
{
    static std::set<std::int32_t> ids;
    return ids;
}

// The scoped name of the holder's current mode.
std::string Scoped(CPlayerBase& holder, const std::string& name)
{
    return MakeScopedVariableName(holder.GetGameMode(), name);
}

// The hero record's default start point: its fifth text holds the map name, optionally followed
// by "," and the start state.
std::string DefaultBeginField(const CHeroRecord* record, bool state)
{
    if (!record)
        return std::string();
    // With "town,3" the map field is "town" and the state field is "3"; with plain "town" the
    // state is empty.
    const std::string& text = record->text5;
    const std::size_t comma = text.find(',');
    if (state)
        return comma == std::string::npos ? std::string() : text.substr(comma + 1);
    // Without a comma, find gave npos, and substr(0, npos) returns the whole text as the map name.
    return text.substr(0, comma);
}

} // namespace

// The register scope's text first, then the current mode's; the record's default without either
// (outside the free mode too: callers ask only after a save).
std::string CHero::GetBeginMpml() { return GetBeginText("BeginMpml", false); }

std::string CHero::GetBeginState() { return GetBeginText("BeginState", true); }

std::string CHero::GetBeginText(const std::string& name, bool state)
{
    const bren::CTypedValue* value = FindVariable("rg" + name);
    // A register value counts only when it is a string; any other type falls through to the mode's
    // variable. That one may hold any type except nil, which is treated like a missing variable.
    if (!value || value->GetType() != bren::TYPE_STRING)
        value = FindVariable(Scoped(GetHolder(), name));
    if (!value || value->GetType() == bren::TYPE_NIL)
        return DefaultBeginField(GetHeroTable().Find(id_), state);
    return value->ToText();
}

void CHero::SaveStartPoint(const std::string& mapName, const std::string& state)
{
    std::string map = mapName;
    std::string where = state;
    CCharacter* character = GetCharacter();
    // The character is needed only to fill in an empty argument, so a hero without one can still
    // save when both texts are given. The throw comes before either variable is written.
    if ((map.empty() || where.empty()) && !character)
        throw bren::Common::CNullPointerException("null");
    if (map.empty()) {
        CScene* scene = character->GetScene();
        if (scene && !scene->GetMap().empty())
            map = scene->GetMap()->GetName();
    }
    if (where.empty()) {
        // Where it stands: a resumed game places the feet there.
        const D3DXVECTOR3 p = character->GetPosition() - D3DXVECTOR3(0, character->GetRadius(), 0);
        // Feet position, then facing, rounded to two decimals. A centre of (10, 1.5, -4) with
        // radius 0.5 and direction (0, 0, 1) gives "10.00:1.00:-4.00:0.00:0.00:1.00".
        const D3DXVECTOR3 d = character->GetDirection();
        where = bren::FormatString("%.2f:%.2f:%.2f:%.2f:%.2f:%.2f", p.x, p.y, p.z, d.x, d.y, d.z);
    }
    CPlayerBase& holder = GetHolder();
    // Only the current mode's variables are written. A string in the "rg" variable still takes
    // precedence when GetBeginText reads the point back.
    GetVariable(Scoped(holder, "BeginMpml")).SetString(map);
    GetVariable(Scoped(holder, "BeginState")).SetString(where);
}

CMapStateStore& CHero::GetMapStates()
{
    // Created on first use, so the methods below can call this without checking whether the hero
    // has a store yet.
    if (!mapStates_)
        mapStates_ = std::make_shared<CMapStateStore>();
    return *mapStates_;
}

// States are kept per game mode and map record; a scene without a map, or a map without a record,
// yields an empty reference.
bren::ref_object<CMapState> CHero::GetMapState(CScene& scene)
{
    const MapRef& map = scene.GetMap();
    if (map.empty() || !map->GetRecord())
        return bren::ref_object<CMapState>();
    return GetMapStates().Get(GetHolder().GetGameMode(), *map->GetRecord());
}

void CHero::AdvanceMapStates(std::int32_t amount) { GetMapStates().AddTime(GetHolder().GetGameMode(), amount); }

void CHero::ClearMapStates() { GetMapStates().Clear(GetHolder().GetGameMode()); }

void CHero::CancelMapQuests() { GetMapStates().CancelQuestEnemies(GetHolder().GetGameMode()); }

// Picks the highest free id, or kNone when the range is used up. Nothing is reserved: until
// RegisterTeleportPoint is called with the id, another call returns the same one.
std::int32_t FreeTeleportPointId()
{
    const std::set<std::int32_t>& ids = Registry();
    for (std::int32_t id = CTeleportPoint::kNone - 1; id >= kLowestTeleportId; --id)
        if (ids.count(id) == 0)
            return id;
    return CTeleportPoint::kNone;
}

void RegisterTeleportPoint(const CTeleportPoint& point) { Registry().insert(point.id); }

void UnregisterTeleportPoint(const CTeleportPoint& point) { Registry().erase(point.id); }

bool CHero::GetTeleportPoint(CTeleportPoint& out)
{
    CPlayerBase& holder = GetHolder();
    const bren::CTypedValue* id = FindVariable(Scoped(holder, "TPid"));
    const bren::CTypedValue* map = FindVariable(Scoped(holder, "TPmpml"));
    const bren::CTypedValue* pos = FindVariable(Scoped(holder, "TPpos"));
    // The point exists only if all three variables are present and not nil; otherwise the caller
    // gets a reset point and false.
    if (!id || !map || !pos || id->GetType() == bren::TYPE_NIL || map->GetType() == bren::TYPE_NIL ||
        pos->GetType() == bren::TYPE_NIL) {
        out.Reset();
        return false;
    }
    std::int32_t value = 0;
    out.id = bren::ParseInt(id->ToText().c_str(), value) ? value : 0;
    out.mapName = map->ToText();
    D3DXVECTOR3 position(0, 0, 0);
    bren::ParseVec3(pos->ToText().c_str(), &position);
    out.position = position;
    return true;
}

std::int32_t CHero::SetTeleportPoint(const std::string& mapName, const D3DXVECTOR3& position)
{
    CTeleportPoint present;
    // A hero has at most one point per mode: setting it again moves the point and keeps its id,
    // and only a first point asks for a free one.
    const std::int32_t id = GetTeleportPoint(present) ? present.id : FreeTeleportPointId();
    CPlayerBase& holder = GetHolder();
    GetVariable(Scoped(holder, "TPid")).SetString(bren::FormatString("%d", id));
    GetVariable(Scoped(holder, "TPmpml")).SetString(mapName);
    GetVariable(Scoped(holder, "TPpos")).SetString(Vec3ToText(position));
    return id;
}

void CHero::DeleteTeleportPoint()
{
    CTeleportPoint present;
    // Read before the variables go, because the id to unregister is stored in them.
    const bool had = GetTeleportPoint(present);
    CPlayerBase& holder = GetHolder();
    for (const char* name : {"TPid", "TPmpml", "TPpos"})
        DeleteVariable(Scoped(holder, name));
    if (had)
        UnregisterTeleportPoint(present);
}

void CHero::OnEnemyKilled(std::uint32_t enemyId, std::int32_t dropIndex)
{
    // The callback is found by enemy id: for enemy 42 the variable is "hrKillCB42", and its text
    // is the script's name.
    const std::string name = bren::FormatString("hrKillCB%lu", static_cast<unsigned long>(enemyId));
    bren::CTypedValue& callback = GetVariable(name);
    CPlayerBase& holder = GetHolder();
    if (callback.GetType() == bren::TYPE_STRING && bren::HasSuffixNoCase(callback.ToText(), "lua") && !OpenResource(callback.ToText())) {
        // The name is save data: a script the mount list lacks is dropped, never looked for elsewhere.
        bren::WriteLog("NotFound:" + callback.ToText());
        DeleteVariable(name);
    } else if (callback.GetType() == bren::TYPE_STRING && bren::HasSuffixNoCase(callback.ToText(), "lua")) {
        bren::CScriptState state;
        OpenHostLibraries(state, ScriptHost::PlayerCondition);
        holder.SetScriptGlobals(state);
        lua_pushnumber(state.GetState(), static_cast<lua_Number>(enemyId));
        lua_setglobal(state.GetState(), "g_enemyid");
        bren::CScriptChunk chunk = MakeNamedChunk(callback.ToText());
        // The script decides whether it stays attached. It must run without error and return a
        // true result to be called for the next kill of this enemy id; otherwise its variable is
        // deleted.
        const bool kept = state.Run(chunk) == 0 && state.GetResult();
        if (!kept)
            DeleteVariable(name);
    }
    // Queued after the callback has run, and also when there was no callback or its script was not
    // found.
    holder.QueueKill(enemyId, dropIndex);
}

} // namespace thv
