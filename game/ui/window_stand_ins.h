#pragma once
// Stand-in: the windows a script opens that come with later issues. Each factory takes what its
// window will take, logs one line naming it and its arguments, and answers no window; the opener
// then returns nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "game/ui/modal_window.h"

namespace thv {

class CPlayer;

// Stand-in: the arena list window (issue 99).
WindowRef ArenaListWindowStandIn(CPlayer& player, const std::string& first, const std::string& second,
                                 const std::vector<std::string>& more);

} // namespace thv
