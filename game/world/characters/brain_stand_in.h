#pragma once
// Stand-in: the AI brains (issue 56) replace this default brain. It holds what the character
// base and the skill cursors ask of a brain: the re-plan step, the state operation, the random
// cursor-hold count (0 here) and the current target. Tests derive doubles from it.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/world/combat/world_object.h"

namespace thv {

class CCharacter;

class CAiBrain {
public:
    explicit CAiBrain(CCharacter* owner) : owner_(owner) {}
    virtual ~CAiBrain() = default;
    CAiBrain(const CAiBrain&) = delete;
    CAiBrain& operator=(const CAiBrain&) = delete;

    // Plans anew when the character asks for it; answers run flags (2: the motion changed).
    virtual std::int32_t Replan() { return 0; }
    // The brain's state operation (the character calls it with 0 on returning to a basic motion).
    virtual void SetState(std::int32_t /*state*/) {}
    // Frames an AI skill cursor holds after it arrived.
    virtual std::int32_t GetCursorHoldCount() { return 0; }
    // The current target, empty when there is none.
    virtual WorldObjectEntry GetTarget() { return target_; }
    void SetTarget(const WorldObjectEntry& target) { target_ = target; }
    CCharacter* GetOwner() const { return owner_; }

private:
    CCharacter* owner_;
    WorldObjectEntry target_;
};

using BrainRef = bren::ref_object<CAiBrain>;

} // namespace thv
