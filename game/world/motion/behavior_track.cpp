#include "game/world/motion/behavior_track.h"

#include "framework/core/log.h"
#include "framework/core/text.h"

namespace thv {

void ReportShortColumn() { bren::WriteLog("Failed Read:" + CBehaviorReadScope::CurrentFile()); }

void CBehaviorSet::ResetMotion(std::int32_t motion, CInputInterface& target)
{
    if (motion < 0 || std::size_t(motion) >= motions.size())
        return;
    for (const BehaviorTrackRef& track : motions[std::size_t(motion)])
        track->Reset(target);
}

// One run: the run flags first (a character's brain steps here, once per run); then every
// track of the motion with flags 1, where immediate keys act and deferred keys answer 4; then
// the deferred tracks with flags 0, until one answers bit 1. A replaced motion (bit 2 from the
// run flags or from a first-pass key) resets the old motion's tracks, drops the deferred ones
// and runs again for the new motion, at most kMaxRestarts times.
std::int32_t CBehaviorSet::Run(CInputInterface& target)
{
    std::vector<CBehaviorTrack*> deferred;
    for (int restarts = 0;; ++restarts) {
        const std::int32_t motion = target.GetMotionIndex();
        std::int32_t result = target.ApplyRethink();
        if (motion < 0 || std::size_t(motion) >= motions.size())
            return result;
        const std::vector<BehaviorTrackRef>& tracks = motions[std::size_t(motion)];
        bool restart = (result & kMotionChanged) != 0;
        if (!restart) {
            deferred.clear();
            for (const BehaviorTrackRef& ref : tracks) {
                CBehaviorTrack& track = *ref;
                result = track.Run(1, target);
                if (result & kMotionDeferred) {
                    deferred.push_back(&track);
                } else if (result & kMotionChanged) {
                    restart = true;
                    break;
                }
            }
        }
        if (!restart) {
            for (CBehaviorTrack* track : deferred) {
                result = track->Run(0, target);
                if (result & kMotionEndPass)
                    break;
            }
            return result;
        }
        ResetMotion(motion, target);
        if (restarts >= kMaxRestarts) {
            if (reportedLoops_.insert(motion).second)
                bren::WriteLog(bren::FormatString("Behavior:%s motion %d restarts without end; run stopped after %d",
                                                  name.c_str(), int(motion), kMaxRestarts));
            return result;
        }
    }
}

std::map<std::string, BehaviorTrackRef>& BehaviorCommandRegistry()
{
    static std::map<std::string, BehaviorTrackRef> registry;
    return registry;
}

bool InsertBehaviorCommand(const std::string& name, const BehaviorTrackRef& prototype)
{
    return BehaviorCommandRegistry().emplace(name, prototype).second;
}

BehaviorTrackRef FindBehaviorCommand(const std::string& name)
{
    const auto& registry = BehaviorCommandRegistry();
    auto it = registry.find(name);
    return it == registry.end() ? BehaviorTrackRef() : it->second;
}

} // namespace thv
