#pragma once
// What start-up calls of the characters.
#include <string>
#include <vector>

namespace thv {

// The small-value threshold against which world code compares floats.
extern float g_smallValueThreshold;

// Fills the player character's motion-event table "cb_pc" and logs its names.
void RegisterMotionEventHandlers();
// The one call here that does its work: fills the humanoid's motion-event table "cb_local" and logs its names.
void InitHumanoidMotionHandlers();
// Fills the fighters' motion-event table "cb_npc" and logs its names.
void InitNpcMotionHandlers();

// The names of the calls above, in the order they ran (for start-up and shut-down checks).
std::vector<std::string>& WorldServiceJournal();

} // namespace thv
