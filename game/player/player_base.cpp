/*
 * Supplies the fallback behaviour of a seat: loading, saving and posting requests do nothing here,
 * and CPlayer defines its own versions of several of these methods. Named variables are the shared
 * state. GetVariable picks a store from the name and hero id, and the current board, the
 * script-set flags and the clearing methods all work through those stores. Board lookups combine
 * the configured server list with the name kept in g_CurBbs. SetScriptGlobals hands the seat, its
 * display and its scene to a Lua state.
 */
#include "game/player/player.h"

#include "framework/core/exception.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"
#include "game/ui/hud/hud.h"

extern "C" {
#include <lua.h>
}

namespace thv {

namespace {

// The board servers of the network settings; none without settings (a tool or test run).
const std::vector<CServerEntry>* BoardServers()
{
    try {
        bren::ref_object<CNetworkConfig> config = CGameState::GetInstance().networkConfig;
        // The pointer is borrowed from the configuration, and the local reference ends on return,
        // so use it at once and don't store it.
        return config.empty() ? nullptr : &config->GetBbsServers();
    } catch (const bren::Common::CException&) {
        return nullptr;
    }
}

} // namespace

// GetVersion dereferences saveVersion_ without a check, so the object has to exist from
// construction on.
CPlayerBase::CPlayerBase() : saveVersion_(new CSaveVersion()) {}

CPlayerBase::~CPlayerBase() = default;

// A character set directly on the seat wins over the active hero's; null means neither exists.
CCharacter* CPlayerBase::GetCharacter() const
{
    if (!character_.empty())
        return character_.get();
    const bren::ref_object<CHero> hero = GetActiveHeroRef();
    return hero.empty() ? nullptr : hero->GetCharacter();
}

// Null drops the direct character, after which GetCharacter falls back to the active hero.
void CPlayerBase::SetCharacter(CCharacter* character)
{
    if (character)
        character_ = character->GetCharacterSelf();
    else
        character_ = bren::ref_entry<CCharacter>();
}

bool CPlayerBase::Load(const bren::StreamRef&, const std::string&, std::int32_t) { return false; }
bool CPlayerBase::Reload() { return false; }
void CPlayerBase::Reset() {}
bool CPlayerBase::WriteSave(bool, const std::vector<std::int32_t>*) { return false; }
bool CPlayerBase::Save() { return false; }
// Nonzero means not usable: CPlayerLight clears its seat index on it, and FormatUserError tells -2
// apart from the rest.
std::int32_t CPlayerBase::CheckVersion() { return -1; }

std::pair<std::int32_t, std::int32_t> CPlayerBase::GetVersion() const
{
    return {saveVersion_->major, saveVersion_->minor};
}

void CPlayerBase::RemoveSeat(CPlayerBase*) {}
bool CPlayerBase::IsSystemUser() const { return GetName() == "system"; }
bool CPlayerBase::IsOnlineRegistered() const { return GetOnlineId() > 0; }
CVariableStore& CPlayerBase::GetLocalStore() { return localVars_; }
void CPlayerBase::PostRequest(const std::map<std::string, std::string>&, bool) {}
void CPlayerBase::StepRequests() {}

// With servers A and B, g_CurBbs "B" gives B, while an unset, non-string or unlisted value gives
// A, the front of the list. The entry is returned as a copy.
CServerEntry CPlayerBase::GetCurrentBbs()
{
    const std::vector<CServerEntry>* servers = BoardServers();
    // No board server at all: an empty entry, so that no request goes anywhere.
    if (servers == nullptr || servers->empty())
        return CServerEntry();
    const bren::CTypedValue& current = GetVariable("g_CurBbs");
    if (current.GetType() == bren::TYPE_STRING) {
        const std::string name = current.ToText();
        for (const CServerEntry& entry : *servers)
            if (entry.name == name)
                return entry;
    }
    return servers->front();
}

// The name is stored only if a configured server bears it; otherwise the previous choice stays and
// the result is false.
bool CPlayerBase::SetCurrentBbs(const std::string& name)
{
    const std::vector<CServerEntry>* servers = BoardServers();
    if (servers == nullptr)
        return false;
    for (const CServerEntry& entry : *servers)
        if (entry.name == name) {
            GetVariable("g_CurBbs").SetString(name);
            return true;
        }
    return false;
}

bren::ref_object<CBbsLog> CPlayerBase::GetBbsLog(const std::string& name)
{
    // One record for every board, named by the first caller.
    if (bbsLog_.empty())
        bbsLog_.reset(new CBbsLog(name));
    return bbsLog_;
}

// Names need at least three characters: "ab" is logged and refused, "g_x" reaches its store.
bren::CTypedValue& CPlayerBase::GetVariable(const std::string& name, std::int32_t heroId)
{
    if (name.size() < 3) {
        bren::WriteLog("Invalid Variable:" + name);
        // One value of no store: whatever a caller wrote to it is gone at the next refusal.
        static bren::CTypedValue refused;
        refused.SetNil();
        return refused;
    }
    return GetVariableStore(name, heroId).Get(name);
}

// Empties the whole store that the name selects, not just the variable of that name.
void CPlayerBase::ClearVariables(const std::string& name, std::int32_t heroId)
{
    GetVariableStore(name, heroId).Clear();
}

void CPlayerBase::DeleteVariable(const std::string& name, std::int32_t heroId)
{
    GetVariableStore(name, heroId).Erase(name);
}

// The prefix both selects the store and matches the names in it, so one call covers a single
// store.
void CPlayerBase::DeleteVariablesByPrefix(const std::string& prefix, std::int32_t heroId)
{
    GetVariableStore(prefix, heroId).EraseByPrefix(prefix);
}

void CPlayerBase::SetScriptGlobals(bren::CScriptState& state)
{
    lua_State* L = state.GetState();
    bren::SetContextGlobal(L, "g_player", this);
    bren::ref_object<CHud> hud = GetHud();
    bren::SetContextGlobal(L, "g_sprite", hud.empty() ? nullptr : &hud->GetSpriteMonitor());
    // The map and the visitor only while the active hero's character is in a scene.
    const bren::ref_object<CHero> hero = GetActiveHeroRef();
    // Taken from the hero itself, so a character given to SetCharacter does not count here.
    CCharacter* character = hero.empty() ? nullptr : hero->GetCharacter();
    CScene* scene = character ? character->GetScene() : nullptr;
    if (!scene)
        return;
    bren::SetContextGlobal(L, "g_map", scene);
    bren::SetContextGlobal(L, "g_visitor", character);
}

// Unset means enabled. Once set, only boolean false keeps it enabled; true or a value of another
// type, such as a number, disables it.
bool Is2DMapEnabled(CPlayerBase& player)
{
    const bren::CTypedValue& value = player.GetVariable("rg2DMapDisable");
    if (value.GetType() == bren::TYPE_NIL)
        return true;
    return value.GetType() == bren::TYPE_BOOL && !*static_cast<bool*>(value.GetData());
}

// The default is the reverse of Is2DMapEnabled: unset means off, and only boolean true turns it
// on. The type test must come first, as the data is read as a bool.
bool IsMCEnabled(CPlayerBase& player)
{
    const bren::CTypedValue& value = player.GetVariable("rgMCEnable");
    return value.GetType() == bren::TYPE_BOOL && *static_cast<bool*>(value.GetData());
}

} // namespace thv
