/*
 * Gives a script state its Lua libraries by joining two constant tables: one maps a library name
 * to its registrar, the other maps a host to an ordered list of names. Opening a host's set walks
 * that list, looks up each name and calls the registrar found on the state. The name text is the
 * only link between the tables, so its spelling must match in both.
 */
#include "game/script/script_hosts.h"

#include <cstring>
#include <map>

#include "game/script/act_library.h"
#include "game/script/ai_library.h"
#include "game/script/bust_library.h"
#include "game/script/camera_library.h"
#include "game/script/char_library.h"
#include "game/script/entity_library.h"
#include "game/script/hit_library.h"
#include "game/script/map_library.h"
#include "game/script/msg_library.h"
#include "game/script/player_library.h"
#include "game/script/sprite_library.h"
#include "game/script/sys_library.h"
#include "game/script/task_library.h"
#include "game/script/var_library.h"

namespace thv {

namespace {

struct Registrar {
    const char* name;
    LibraryRegistrar open;
};

// Every library a host may open, by name; the host table below picks per host.
constexpr Registrar kRegistrars[] = {
    {"sys", &OpenSysLibrary},
    {"task", &OpenTaskLibrary},
    {"var", &OpenVarLibrary},
    {"act", &OpenActLibrary},
    {"sprite", &OpenSpriteLibrary},
    {"bust", &OpenBustLibrary},
    {"ai", &OpenAiLibrary},
    {"char", &OpenCharLibrary},
    {"entity", &OpenEntityLibrary},
    {"hit", &OpenHitLibrary},
    {"map", &OpenMapLibrary},
    {"msg", &OpenMsgLibrary},
    {"player", &OpenPlayerLibrary},
    {"camera", &OpenCameraLibrary},
};

const std::map<ScriptHost, std::vector<const char*>>& HostTable()
{
    // Built on the first call and never changed afterwards, so references into it can be kept
    // while the program runs.
    static const std::map<ScriptHost, std::vector<const char*>> table = {
        {ScriptHost::SceneScript, {"sys", "task", "sprite"}},
        {ScriptHost::PlayerCondition, {"sys", "player", "var", "map"}},
        {ScriptHost::EntitySetup, {"sys", "player", "map", "entity", "char", "var"}},
        {ScriptHost::EntityEvent,
         {"sys", "player", "var", "map", "entity", "char", "camera", "msg", "bust", "ai", "sprite"}},
        {ScriptHost::VisitorEntity, {"sys", "player", "map", "entity", "var", "char"}},
        {ScriptHost::CharacterCallback, {"sys", "char", "player", "var", "entity", "sprite", "map"}},
        {ScriptHost::TrapScript, {"sys", "map", "var"}},
        {ScriptHost::TrapHit, {"hit"}},
        {ScriptHost::HitReaction, {"char", "hit", "camera", "sys"}},
        {ScriptHost::PlayerKey, {"player"}},
        {ScriptHost::ActionTask, {"act"}},
        {ScriptHost::ActionLua, {"sys", "map", "var"}},
        {ScriptHost::AiScheme, {"ai"}},
        {ScriptHost::MapSuspend, {"sys", "map", "player", "var", "sprite", "char", "msg"}},
        {ScriptHost::MediaScript, {"sys"}},
        {ScriptHost::PlainCondition, {}},
    };
    return table;
}

} // namespace

// at() throws std::out_of_range for a host without a row, so a new ScriptHost value needs one,
// even if empty like PlainCondition's.
const std::vector<const char*>& GetHostLibraries(ScriptHost host) { return HostTable().at(host); }

LibraryRegistrar FindLibraryRegistrar(const char* name)
{
    // The match is exact and case-sensitive: "sys" is found, "Sys" gives null.
    for (const Registrar& r : kRegistrars)
        if (std::strcmp(r.name, name) == 0)
            return r.open;
    return nullptr;
}

void OpenHostLibraries(bren::CLuaState& state, ScriptHost host)
{
    // TrapScript, for example, opens sys, map, then var. A name without a registrar is skipped,
    // and a registrar's bool result does not stop the ones after it.
    for (const char* name : GetHostLibraries(host))
        if (LibraryRegistrar open = FindLibraryRegistrar(name))
            open(state);
}

} // namespace thv
