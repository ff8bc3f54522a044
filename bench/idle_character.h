#pragma once
// A character of a side that does nothing by itself: the benches move, hit and look at it.
#include <cstdint>

#include "game/world/characters/character.h"

namespace benchsupport {

class IdleCharacter final : public thv::CCharacter {
public:
    explicit IdleCharacter(std::int32_t side = 1) : CCharacter(side) {}
    void Step() override {}
    void StepMotion() override {}
    bool HasAttackEffects() override { return false; }
    bool HasAttackHits() override { return false; }
    bool HasAttackSounds() override { return false; }
    bool HasAttackVoices() override { return false; }
};

} // namespace benchsupport
