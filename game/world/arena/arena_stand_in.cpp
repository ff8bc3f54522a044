/*
 * Answers each simulation with an empty text, leaving the definition untouched.
 */
#include "game/world/arena/arena_stand_in.h"

namespace thv {

std::string CArenaScene::Simulate(CArml&) { return std::string(); }

} // namespace thv
