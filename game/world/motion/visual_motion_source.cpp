/*
 * Lets a bare animated model stand as the target of behaviour tracks. RunTracks passes the source
 * itself to the behaviour set, which asks it for the model's motion and frame, and AcceptFirst and
 * AcceptSecond forward a key to its Execute or Idle. A motion change comes back through
 * ChangeMotionTo and ends in SetModelMotionByName. The model pointer is borrowed, so the model
 * must outlive the source.
 */
#include "game/world/motion/visual_motion_source.h"

#include "framework/core/exception.h"
#include "framework/scene/animation_list.h"
#include "framework/scene/model.h"
#include "game/world/motion/behavior_file.h"
#include "game/world/motion/behavior_key.h"

namespace thv {

CVisualMotionSource::CVisualMotionSource(bren::CModel* model, const std::string& motionList) : model_(model)
{
    try {
        tracks_ = GetBehaviorSet(motionList);
    } catch (const bren::Common::CException&) {
        // Logged by the loader; the model still animates, without commands.
    }
}

CVisualMotionSource::~CVisualMotionSource() { tracks_.release(); }

std::int32_t CVisualMotionSource::RunTracks() { return tracks_.empty() ? 0 : tracks_->Run(*this); }

// Without a model the index is -1, which lies outside any set, so running or resetting tracks does
// nothing.
std::int32_t CVisualMotionSource::GetMotionIndex() { return model_ ? model_->animation : -1; }
std::uint16_t CVisualMotionSource::GetMotionFrame() { return model_ ? static_cast<std::uint16_t>(model_->frame) : 0; }

const bren::CAnimationEntry* CVisualMotionSource::GetMotionName()
{
    if (!model_ || model_->animationList.empty())
        return nullptr;
    const auto& entries = model_->animationList->entries;
    if (model_->animation < 0 || static_cast<std::size_t>(model_->animation) >= entries.size())
        return nullptr;
    return &entries[static_cast<std::size_t>(model_->animation)];
}

std::int32_t CVisualMotionSource::AcceptFirst(std::uint8_t flags, CBehaviorAction& key) { return key.Execute(flags, *this); }
std::int32_t CVisualMotionSource::AcceptSecond(std::uint8_t flags, CBehaviorAction& key) { return key.Idle(flags, *this); }

void CVisualMotionSource::RestartMotionTracks()
{
    if (!tracks_.empty())
        tracks_->ResetMotion(GetMotionIndex(), *this);
}

std::int32_t CVisualMotionSource::ChangeMotionTo(std::uint8_t flags, const NameListEntry& entry, std::int32_t number,
                                                 CMotionCondition*)
{
    if (!flags)
        return 0;
    // The frame answered here is dropped: kMotionChanged comes back even if the name was unknown
    // and only the frame moved.
    SetModelMotionByName(*this, entry.name, number);
    return kMotionChanged;
}

std::int32_t SetModelMotionByName(CVisualMotionSource& source, const std::string& name, std::int32_t frame)
{
    return source.GetModel() ? SetModelMotionByName(*source.GetModel(), name, frame) : 0;
}

std::int32_t SetModelMotionByName(bren::CModel& model, const std::string& name, std::int32_t frame)
{
    if (!model.animationList.empty() && !model.animationList->entries.empty()) {
        const auto& names = model.animationList->numbersByName;
        const auto it = names.find(name);
        // Mended: an unknown name (index -1) never reaches the model; its motion stays.
        if (it != names.end() && it->second < model.animationList->entries.size()) {
            model.animation = static_cast<std::int32_t>(it->second);
            model.SetFrame(0);
        }
    }
    // This also runs for an unknown name. The frame is read back because SetFrame may clamp it:
    // asking for 50 in a motion that ends at 30 answers 30.
    model.SetFrame(frame);
    return model.frame;
}

} // namespace thv
