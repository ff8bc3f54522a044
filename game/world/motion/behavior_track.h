#pragma once
// Motion command tracks and the registry of the 55 commands. A track is one command column of
// one motion: keys by exact frame, and a prototype key asked on frames without a key. A
// behaviour set is a behaviour file's tracks by motion index; its Run fires the current
// motion's tracks once a frame (the character's per-frame step and plain-model sources call
// it). Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "game/world/characters/input_interface.h"
#include "game/world/motion/behavior_key.h"

namespace thv {

class CBehaviorTrack {
public:
    CBehaviorTrack() = default;
    CBehaviorTrack(const CBehaviorTrack&) = delete;
    CBehaviorTrack& operator=(const CBehaviorTrack&) = delete;

    // A new track of this command read from a column: keyCount times a u16 frame and the
    // key's record; a frame given twice keeps the later record. Reading stops (logged
    // "Failed Read:" + file) where the column's bytes end. Owned by the caller.
    virtual CBehaviorTrack* Create(bren::CStream& stream, std::int32_t motion, std::uint8_t flag, std::uint8_t count,
                                   const std::uint8_t* codes, std::uint16_t keyCount) const = 0;
    virtual ~CBehaviorTrack() = default;
    // The key at the target's exact frame (Accept), else the prototype key (AcceptIdle).
    virtual std::int32_t Run(std::uint8_t flags, CInputInterface& target) = 0;
    // A default key's Reset: puts the command's neutral state back when the motion is left.
    virtual void Reset(CInputInterface& target) = 0;
    virtual std::int32_t GetPriority() const { return 0; }

    virtual const CBehaviorKey& GetPrototypeKey() const = 0;
    virtual std::size_t GetKeyCount() const = 0;
    // The key at exactly frame, or null.
    virtual const CBehaviorKey* FindKey(std::uint16_t frame) const = 0;
};

using BehaviorTrackRef = bren::ref_object<CBehaviorTrack>;

// Logs "Failed Read:" + the file being read.
void ReportShortColumn();

template <class Key>
class TBehaviorTrack final : public CBehaviorTrack {
public:
    CBehaviorTrack* Create(bren::CStream& stream, std::int32_t motion, std::uint8_t, std::uint8_t, const std::uint8_t*,
                           std::uint16_t keyCount) const override
    {
        auto* track = new TBehaviorTrack<Key>();
        for (std::uint32_t i = 0; i < keyCount; ++i) {
            WORD frame = 0;
            if (!stream.ReadU16(frame)) {
                ReportShortColumn();
                break;
            }
            Key& key = track->keys_.try_emplace(frame).first->second;
            key.Parse(stream, motion, frame);
        }
        return track;
    }
    std::int32_t Run(std::uint8_t flags, CInputInterface& target) override
    {
        auto it = keys_.find(target.GetMotionFrame());
        if (it != keys_.end())
            return it->second.Accept(flags, target);
        return prototype_.AcceptIdle(flags, target);
    }
    void Reset(CInputInterface& target) override
    {
        Key key;
        key.Reset(target);
    }
    const CBehaviorKey& GetPrototypeKey() const override { return prototype_; }
    std::size_t GetKeyCount() const override { return keys_.size(); }
    const CBehaviorKey* FindKey(std::uint16_t frame) const override
    {
        auto it = keys_.find(frame);
        return it == keys_.end() ? nullptr : &it->second;
    }
    // Tests and tools build tracks in code.
    Key& AddKey(std::uint16_t frame) { return keys_[frame]; }

private:
    Key prototype_;
    std::map<std::uint16_t, Key> keys_;
};

class CBehaviorSet {
public:
    // Restarts (motion replaced, or run flags asking for it) allowed within one run: data that
    // replaces a motion with itself at its own key's frame would restart without end.
    static constexpr int kMaxRestarts = 8;

    virtual ~CBehaviorSet() = default;

    // Fires the tracks of the target's current motion (see behavior_track.cpp); answers the
    // last result. A motion index outside the set runs nothing and answers the run flags.
    std::int32_t Run(CInputInterface& target);
    // Resets every track of the motion (nothing for an index outside the set).
    void ResetMotion(std::int32_t motion, CInputInterface& target);

    std::vector<std::vector<BehaviorTrackRef>> motions;
    // The file it was read from, for log lines.
    std::string name;

private:
    std::set<std::int32_t> reportedLoops_;
};

using BehaviorSetRef = bren::ref_object<CBehaviorSet>;

// ---- registry -------------------------------------------------------------------------------

// The command registry by name; the first insertion under a name stays.
std::map<std::string, BehaviorTrackRef>& BehaviorCommandRegistry();
// Inserts unless the name is present (then the given prototype is dropped); true when kept.
bool InsertBehaviorCommand(const std::string& name, const BehaviorTrackRef& prototype);
// The command's prototype track; empty for a name not registered.
BehaviorTrackRef FindBehaviorCommand(const std::string& name);
// Fills the registry with the 55 commands; run once at start-up, before any behaviour file
// is read. A second call keeps the first prototypes.
void RegisterBehaviorCommands();

} // namespace thv
