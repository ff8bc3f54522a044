#pragma once
// Stand-in: the arena scene with its headless battle (issue 90) replaces CArenaScene; until
// then a simulation answers an empty text.
#include <string>

#include "game/world/arena/arml.h"

namespace thv {

class CArenaScene {
public:
    // The result text of the definition's battle run without display.
    std::string Simulate(CArml& definition);
};

} // namespace thv
