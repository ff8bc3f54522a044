#pragma once
// The motion source of a plain animated model that belongs to no character (talk portraits,
// emotion parts): the behaviour tracks of its motion list run on it as on a character's command
// part, but it knows only the model's motion and frame and how to change the motion by name;
// every other command does nothing.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/world/characters/input_interface.h"
#include "game/world/motion/behavior_track.h"

namespace bren {
class CModel;
}

namespace thv {

class CVisualMotionSource : public CInputInterface {
public:
    // The behaviour set of the motion list comes from the behaviour cache (a list that cannot be
    // loaded leaves the source without tracks). The model is not owned.
    CVisualMotionSource(bren::CModel* model, const std::string& motionList);
    ~CVisualMotionSource() override;

    // The tracks of the model's current motion, once; answers the run's flags.
    std::int32_t RunTracks();

    std::int32_t GetMotionIndex() override;
    std::uint16_t GetMotionFrame() override;
    const bren::CAnimationEntry* GetMotionName() override;
    // No brain: nothing to plan.
    std::int32_t ApplyRethink() override { return 0; }
    std::int32_t AcceptFirst(std::uint8_t flags, CBehaviorAction& key) override;
    std::int32_t AcceptSecond(std::uint8_t flags, CBehaviorAction& key) override;
    void RestartMotionTracks() override;
    // 0 with the flag clear; otherwise the entry's motion from frame `number`, and 2. The
    // condition is not tested.
    std::int32_t ChangeMotionTo(std::uint8_t flags, const NameListEntry& entry, std::int32_t number,
                                CMotionCondition* condition) override;

    bren::CModel* GetModel() const { return model_; }
    const BehaviorSetRef& GetTracks() const { return tracks_; }

private:
    bren::CModel* model_;
    BehaviorSetRef tracks_;
};

// Plays the named motion of the model from its start, then sets the frame (clamped to the
// motion's last frame); answers the frame set. A name the model does not know keeps the current
// motion (only the frame is set).
std::int32_t SetModelMotionByName(CVisualMotionSource& source, const std::string& name, std::int32_t frame);
std::int32_t SetModelMotionByName(bren::CModel& model, const std::string& name, std::int32_t frame);

} // namespace thv
