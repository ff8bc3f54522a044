#pragma once
// The commands that move a character on their own: the approach walks or runs to the brain's
// target, straight when the way is clear and along the map's route points otherwise; the wander
// roams around a random point. Both pick the move motion by distance and keep the fast one once
// reached.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/world/ai/scheme_command.h"
#include "game/world/map/scene.h"

namespace thv {

class CAiTarget;

// The squared gap between the character and the target: for a character target the smallest
// (centre distance squared minus the squared sum of the scaled radii) over the pairs of their
// collision spheres, at least 0, 3.4028235e38 when either has no spheres; for a point the
// squared distance from the character's body centre.
float SquaredGap(CCharacter& character, const CAiTarget& target);

struct CApproachState {
    float factor = 1.0f;
    std::int32_t lead = 0;
    std::uint8_t direct = 0;
    std::uint8_t sightTimer = 128;
    std::uint8_t turnTimer = 128;
    std::uint8_t targetTimer = 128;
    RouteList route;
    std::int32_t frames = 0;
    std::string lastMotion;
    std::string keptMotion;
    std::uint8_t standing = 1;
    // The target's route point looked up in this frame (step 3), if any.
    MapPointRef targetPoint;
};

// One frame of an approach; shared with the charge command.
std::uint8_t RunApproach(CApproachState& state, CAiBrain& brain, std::int32_t& motionChanged);

class CApproachCommand : public CSchemeCommand {
public:
    // An empty name or "los" never aims ahead of a moving target.
    CApproachCommand(float factor, const std::string& name);
    SchemeCommandRef Clone() const override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

    const CApproachState& GetState() const { return *state_; }

private:
    bren::ref_object<CApproachState> state_;
};

class CWanderCommand : public CSchemeCommand {
public:
    CWanderCommand(float factor, std::int32_t minFrames, std::int32_t maxFrames);
    SchemeCommandRef Clone() const override;
    std::uint8_t Update(CAiBrain& brain, std::int32_t& motionChanged) override;

    std::int32_t GetFramesLeft() const { return framesLeft_; }

private:
    float factor_;
    std::int32_t framesLeft_ = 0;
    std::int32_t hold_ = 0;
    std::string lastMotion_;
    std::string keptMotion_;
    std::int32_t minFrames_;
    std::int32_t maxFrames_;
};

} // namespace thv
