#pragma once
// Stand-in: the character layer (issue 42) and the minimap (issue 59) replace these journal-only calls.
// What start-up and shut-down call of the characters and maps.
// Until those layers exist their registries are empty and these only note that they ran.
#include <string>
#include <vector>

namespace thv {

// The small-value threshold against which world code compares floats.
extern float g_smallValueThreshold;

void RegisterMotionEventHandlers();
// The one call here that does its work: fills the humanoid's motion-event table "cb_local" and logs its names.
void InitHumanoidMotionHandlers();
void InitNpcMotionHandlers();
void ReleaseMinimap();

// The names of the calls above, in the order they ran (for start-up and shut-down checks).
std::vector<std::string>& WorldServiceJournal();

} // namespace thv
