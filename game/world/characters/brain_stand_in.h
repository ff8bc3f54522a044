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
    // Stand-in: the brains (issue 56) answer these for the damage handler: whether the brain is
    // enabled (the default brain is not), whether it wants its owner to collapse at 0 HP, the
    // interruption (2: hit hard, guarded fully or collapsed), the flag word the handler ORs hit
    // results into (2 landed, 4 guarded) and the emptying of the target.
    virtual bool IsEnabled() { return false; }
    virtual bool ShouldCollapse() { return false; }
    virtual void Interrupt(std::int32_t /*reason*/) {}
    void AddFlags(std::uint32_t flags) { flags_ |= flags; }
    std::uint32_t GetFlags() const { return flags_; }
    void ClearTarget() { target_ = WorldObjectEntry(); }
    CCharacter* GetOwner() const { return owner_; }

private:
    CCharacter* owner_;
    WorldObjectEntry target_;
    std::uint32_t flags_ = 0;
};

using BrainRef = bren::ref_object<CAiBrain>;

} // namespace thv
