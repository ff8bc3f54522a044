#pragma once
// PlaySe recorded instead of played, for a scope: the recorder is a global of the game, so a test
// that sets it by hand and fails (or throws) before clearing it leaves it pointing at a dead list.
#include <cstdint>
#include <optional>
#include <vector>

#include "game/app/game_data.h"

namespace thvtest {

// While it lives, PlaySe records the ids instead of playing them: into its own list, or into the
// one given, which must outlive it. A fixture that records for part of its set-up holds one in a
// std::optional declared after the list.
class SeRecorder {
public:
    SeRecorder() { thv::SetSeRecorder(&ids); }
    explicit SeRecorder(std::vector<std::int32_t>& into) { thv::SetSeRecorder(&into); }
    ~SeRecorder() { thv::SetSeRecorder(nullptr); }
    SeRecorder(const SeRecorder&) = delete;
    SeRecorder& operator=(const SeRecorder&) = delete;
    std::vector<std::int32_t> ids;
};

} // namespace thvtest
