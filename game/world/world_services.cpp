/*
 * Registers the motion-event callbacks of three character classes at start-up. Each call notes its
 * own name in the journal before it fills and logs the class's table, so a journal entry shows
 * that the call began, not that it finished.
 */
#include "game/world/world_services.h"

#include <cfloat>

#include "framework/core/log.h"
#include "game/world/characters/humanoid.h"
#include "game/world/characters/npc_fighter.h"
#include "game/world/characters/player_char.h"

namespace thv {

float g_smallValueThreshold = FLT_EPSILON;

std::vector<std::string>& WorldServiceJournal()
{
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static std::vector<std::string> journal;
    return journal;
}

namespace {

template <class Table>
void LogTable(const Table& table)
{
    std::string names;
    // The separator depends on the text so far, so "a" and "b" give "a,b" with no leading comma.
    for (const std::string& name : table.GetNames())
        names += (names.empty() ? "" : ",") + name;
    bren::GetLogStream() << "Register " << table.GetKind() << ":" << names << std::endl;
}

} // namespace

void RegisterMotionEventHandlers()
{
    WorldServiceJournal().push_back("RegisterMotionEventHandlers");
    CPlayerChar::RegisterMotionCallbacks();
    LogTable(CPlayerChar::GetMotionCallbacks());
}
void InitHumanoidMotionHandlers()
{
    WorldServiceJournal().push_back("InitHumanoidMotionHandlers");
    CHumanoid::RegisterMotionCallbacks();
    LogTable(CHumanoid::GetMotionCallbacks());
}
void InitNpcMotionHandlers()
{
    WorldServiceJournal().push_back("InitNpcMotionHandlers");
    CNpcFighter::RegisterMotionCallbacks();
    LogTable(CNpcFighter::GetMotionCallbacks());
}

} // namespace thv
