#pragma once
// What start-up calls of the characters.
// Stand-in: the motion-callback maps of the player character and the fighters (issues 46, 48)
// replace the journal-only RegisterMotionEventHandlers and InitNpcMotionHandlers.
#include <string>
#include <vector>

namespace thv {

// The small-value threshold against which world code compares floats.
extern float g_smallValueThreshold;

void RegisterMotionEventHandlers();
// The one call here that does its work: fills the humanoid's motion-event table "cb_local" and logs its names.
void InitHumanoidMotionHandlers();
void InitNpcMotionHandlers();

// The names of the calls above, in the order they ran (for start-up and shut-down checks).
std::vector<std::string>& WorldServiceJournal();

} // namespace thv
