#include "game/world/world_services.h"

#include <cfloat>

#include "framework/core/log.h"
#include "game/world/characters/humanoid.h"

namespace thv {

float g_smallValueThreshold = FLT_EPSILON;

std::vector<std::string>& WorldServiceJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

void RegisterMotionEventHandlers() { WorldServiceJournal().push_back("RegisterMotionEventHandlers"); }
void InitHumanoidMotionHandlers()
{
    WorldServiceJournal().push_back("InitHumanoidMotionHandlers");
    CHumanoid::RegisterMotionCallbacks();
    const auto& table = CHumanoid::GetMotionCallbacks();
    std::string names;
    for (const std::string& name : table.GetNames())
        names += (names.empty() ? "" : ",") + name;
    bren::GetLogStream() << "Register " << table.GetKind() << ":" << names << std::endl;
}
void InitNpcMotionHandlers() { WorldServiceJournal().push_back("InitNpcMotionHandlers"); }

} // namespace thv
