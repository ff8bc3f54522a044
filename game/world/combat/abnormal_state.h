#pragma once
// An abnormal state (ailment) that a damage handler holds, at most one at a time.
#include <cstdint>

#include "framework/core/ref_object.h"
#include "game/world/combat/hit.h"

namespace thv {

class CCharacter;
class CDamageHandler;

// Abnormal-state kinds (the bits of the hits' attribute words).
enum : std::uint32_t {
    kAbnormalFaint = 0x1,
    kAbnormalBurn = 0x2,
    kAbnormalFreeze = 0x4,
    kAbnormalShock = 0x8,
    kAbnormalStop = 0x10,
    kAbnormalStone = 0x20,
    kAbnormalPoison = 0x40,
    kAbnormal80 = 0x80,
    kAbnormal40000 = 0x40000,
    kAbnormal200000 = 0x200000,
};

class CAbnormalState {
public:
    virtual ~CAbnormalState() = default;
    virtual std::uint32_t GetKind() const = 0;
    // Answers what SetAbnormalState passes on.
    virtual std::int32_t Start(CDamageHandler& handler) = 0;
    // Once per frame: 0 ends the state, -1 holds the character this frame, else it runs on.
    virtual std::int32_t Update(CDamageHandler& handler) = 0;
    virtual void End(CDamageHandler& handler) = 0;
    virtual void Cancel(CDamageHandler& handler) = 0;
    // A batch of hits reached the held character.
    virtual void OnHit(CDamageHandler& handler) = 0;
    virtual CAbnormalState* Clone() const = 0;
};

using AbnormalStateRef = bren::ref_object<CAbnormalState>;

// Stand-in: the abnormal-state classes (issue 45) replace this timed state: it runs its frames
// and ends, and holds the character (Update -1) only when made holding. Every kind the hit
// resolution starts is one of these until then.
class CTimedAbnormalState : public CAbnormalState {
public:
    CTimedAbnormalState(std::uint32_t kind, std::int32_t frames, const HitRef& cause, bool holds = false)
        : kind_(kind), frames_(frames), cause_(cause), holds_(holds)
    {
    }
    std::uint32_t GetKind() const override { return kind_; }
    std::int32_t Start(CDamageHandler&) override
    {
        ++starts;
        return 1;
    }
    std::int32_t Update(CDamageHandler&) override
    {
        if (--frames_ <= 0)
            return 0;
        return holds_ ? -1 : 1;
    }
    void End(CDamageHandler&) override { ++ends; }
    void Cancel(CDamageHandler&) override { ++cancels; }
    void OnHit(CDamageHandler&) override { ++hits; }
    CAbnormalState* Clone() const override { return new CTimedAbnormalState(kind_, frames_, cause_, holds_); }
    std::int32_t GetFrames() const { return frames_; }
    const HitRef& GetCause() const { return cause_; }

    int starts = 0;
    int ends = 0;
    int cancels = 0;
    int hits = 0;

private:
    std::uint32_t kind_;
    std::int32_t frames_;
    HitRef cause_;
    bool holds_;
};

// Stand-in: issue 45's state classes; a timed state of the kind (faint: argument as frames 0).
AbnormalStateRef MakeAbnormalState(std::uint32_t kind, std::int32_t frames, const HitRef& cause);

// Stand-in: the extra states (issue 45) name how every extra state of a character is cleared;
// until then every running action of an extra-state number (100-114, 202-213, 300-307) is
// cancelled and ended, whatever its level.
void ClearExtraStates(CCharacter& character);

} // namespace thv
