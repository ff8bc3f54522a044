#include "game/world/world_services.h"

#include <cfloat>

namespace thv {

float g_smallValueThreshold = FLT_EPSILON;

std::vector<std::string>& WorldServiceJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

void RegisterMotionEventHandlers() { WorldServiceJournal().push_back("RegisterMotionEventHandlers"); }
void InitHumanoidMotionHandlers() { WorldServiceJournal().push_back("InitHumanoidMotionHandlers"); }
void InitNpcMotionHandlers() { WorldServiceJournal().push_back("InitNpcMotionHandlers"); }

} // namespace thv
