#pragma once
// Stand-in: the motion, character and scene layers replace these journal-only calls.
// What start-up and shut-down call of the characters, motion tracks and maps.
// Until those layers exist their registries are empty and these only note that they ran.
#include <string>
#include <vector>

namespace thv {

// The small-value threshold against which world code compares floats.
extern float g_smallValueThreshold;

void RegisterMotionEventHandlers();
void InitHumanoidMotionHandlers();
void InitNpcMotionHandlers();
void RegisterBehaviorCommands();
void ReleaseSceneRegistries(bool first, bool second);
void ReleaseMinimap();

// The names of the calls above, in the order they ran (for start-up and shut-down checks).
std::vector<std::string>& WorldServiceJournal();

} // namespace thv
