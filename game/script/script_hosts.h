#pragma once
// Which script libraries each kind of script gets. The table in script_hosts.cpp alone decides
// it; a host makes its state, opens its set here, sets its globals and runs its script. Lua's
// io, os, debug and package libraries are never opened.
#include <vector>

namespace bren {
class CLuaState;
}

namespace thv {

enum class ScriptHost {
    SceneScript,        // the script task: g_task, g_sprite
    PlayerCondition,    // condition and event scripts of the active player
    EntitySetup,        // map entity set-up scripts
    EntityEvent,        // map entity event scripts
    VisitorEntity,      // visitor entity scripts
    CharacterCallback,  // character callbacks
    TrapScript,         // trap and breakable scripts
    TrapHit,            // trap and breakable hit scripts
    HitReaction,        // hit reaction scripts of damaged characters
    PlayerKey,          // the player character's key script (opened into an existing state)
    ActionTask,         // action tasks
    ActionLua,          // scripts called from an action sequence
    AiScheme,           // AI scheme scripts
    MapSuspend,         // scripts run by map.suspend
    MediaScript,        // the start-up script "media01.lua"
    PlainCondition,     // mission entry and hero data conditions: no library at all
};

using LibraryRegistrar = bool (*)(bren::CLuaState& state);

// The names of the host's libraries, in the order they are opened.
const std::vector<const char*>& GetHostLibraries(ScriptHost host);
// The registrar of a library name; null for a library whose registrar is not built yet.
LibraryRegistrar FindLibraryRegistrar(const char* name);
// Opens the host's libraries in order.
void OpenHostLibraries(bren::CLuaState& state, ScriptHost host);

} // namespace thv
