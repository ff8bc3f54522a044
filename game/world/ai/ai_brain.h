#pragma once
// The brain of one character: the interface every brain shares (its operations in the order
// brains override them) and the base behaviour: a queue of scheme commands that the front
// command works off one frame at a time, a wait counter, holds, the calm flag and the targets.
// The brains driven by AI definitions derive from it.
#include <cstdint>
#include <deque>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/scene/typed_value.h"
#include "game/world/ai/ai_target.h"
#include "game/world/ai/scheme_command.h"
#include "game/world/combat/world_object.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;
class CMapPoint;

// Movement-mode bits of TurnToward and of the definitions' direction fixes.
enum : std::uint32_t {
    MOVE_CHASE = 0x01,
    MOVE_CHASE_TARGET = 0x02,
    MOVE_PROWL = 0x04,
    MOVE_ACTION = 0x08,
    MOVE_LOOK = 0x40,
    MOVE_LERP = 0x80,
};

// "chase" 1, "chase_target" 2, "prowl" 4, "action" 8, "look" 64, "lerp" 128; any other word 0.
std::uint32_t MovementModeFromName(const std::string& word);

using HolderEntry = bren::ref_entry<CWorldObject>;

class CAiBrain {
public:
    explicit CAiBrain(CCharacter* owner);
    CAiBrain(const CAiBrain&) = delete;
    CAiBrain& operator=(const CAiBrain&) = delete;

    virtual ~CAiBrain();
    // state = argument, state timer = 0.
    virtual void SetState(std::int32_t state);
    // The state timer halved (arithmetic shift).
    virtual std::int32_t GetStateTime();
    virtual bool IsCalm();
    virtual bool IsAlert();
    virtual bool IsPartner();
    virtual bool ShowsNotice();
    virtual void SetChaseTarget(const CharacterEntry& character);
    virtual void SetAssignedTarget(const AiTargetRef& target);
    // A shared empty reference here.
    virtual const AiTargetRef& GetAssignedTarget();
    virtual std::string GetActionMotion(const std::string& name);
    virtual std::string GetMoveMotion(float distanceSquared);
    // The identity value of the named action; 0 here.
    virtual std::int32_t GetActionKey(const std::string& name);
    virtual std::int32_t RandomDelay();
    virtual void SetInputKeys(const std::string& text);
    virtual const std::string& GetInputKeys();
    // Removes and answers the last character of the input keys; 0 when there is none.
    virtual char PopInputKey();
    // Turns the owner toward the point, at most by the mode's limit this frame.
    virtual void TurnToward(const D3DXVECTOR3& point, float rate, std::uint32_t modeBits);
    virtual float GetNearSense();
    virtual float GetSightRange();
    virtual float GetSightCos();
    virtual float GetRange();
    // Runs the queue; the front command's motion-changed value, or 0.
    virtual std::int32_t Update();
    virtual bool CanRethink();
    virtual void Think();
    virtual void ClearScheme(std::int32_t notify);
    // Tells the owner, empties the queue, stores the flag.
    virtual void SetCalm(bool calm);
    virtual void Wait(std::int32_t frames);
    // An empty holder adds one hold; a holder holds until it is destroyed or replaced.
    virtual void Suspend(const std::string& motionName, const HolderEntry& holder);
    virtual void Resume();
    // A shared nil value here.
    virtual bren::CTypedValue& GetVariable(const std::string& name);

    // ---- non-virtual operations
    // Current action key and event flags to 0; the owner's damage handler forgets its hits.
    void ResetMotion();
    bool HasFollowTarget() const;
    bool HasTarget() const;
    // Clones of the commands, appended in order.
    void AppendCommands(const SchemeCommandList& commands);
    void AppendCommand(const SchemeCommandRef& command) { queue_.push_back(command); }

    CCharacter* GetOwner() const { return owner_; }
    const AiTargetRef& GetFollowTarget() const { return followTarget_; }
    void SetFollowTarget(const AiTargetRef& target) { followTarget_ = target; }
    const AiTargetRef& GetCurrentTarget() const { return currentTarget_; }
    void SetCurrentTarget(const AiTargetRef& target) { currentTarget_ = target; }
    const std::deque<SchemeCommandRef>& GetQueue() const { return queue_; }
    std::int32_t GetState() const { return state_; }
    std::int32_t GetHoldCount() const { return holdCount_; }
    // Held: new attack and key commands of the owner's motions are refused.
    bool IsBusy() const { return holdCount_ > 0 || !holder_.empty(); }
    std::int32_t GetWaitCounter() const { return waitCounter_; }
    std::int32_t GetCurrentActionKey() const { return actionKey_; }
    void SetCurrentActionKey(std::int32_t key) { actionKey_ = key; }
    // Bit 0: the step flag; the combat code's hit flags 2 (landed) and 4 (guarded).
    std::uint32_t GetEventFlags() const { return eventFlags_; }
    void SetEventFlags(std::uint32_t flags) { eventFlags_ = flags; }
    bool IsTurningEnabled() const { return turning_ != 0; }
    void SetTurningEnabled(bool on) { turning_ = on ? 1 : 0; }

    // ---- what the character and combat code ask of the brain
    // Whether an AI drives the character (the passive and player brains answer false).
    virtual bool IsEnabled() { return false; }
    // The current target's character while it lives; empty otherwise.
    WorldObjectEntry GetTarget();
    // A character becomes the current target (an empty entry clears it).
    void SetTarget(const WorldObjectEntry& target);
    void ClearTarget() { currentTarget_.release(); }
    // What is left of the route the owner was carried along while the map was away (the
    // enemy's catch-up), first point first.
    const std::deque<bren::ref_object<CMapPoint>>& GetKeptRoute() const { return keptRoute_; }
    void KeepRoute(std::deque<bren::ref_object<CMapPoint>> route) { keptRoute_ = std::move(route); }

protected:
    std::deque<SchemeCommandRef>& Queue() { return queue_; }

private:
    CCharacter* owner_;
    AiTargetRef followTarget_;
    AiTargetRef currentTarget_;
    std::deque<SchemeCommandRef> queue_;
    std::int32_t waitCounter_ = 0;
    std::int32_t holdCount_ = 0;
    HolderEntry holder_;
    std::int32_t stateTimer_ = 0;
    std::int32_t state_ = 0;
    std::uint8_t calm_ = 1;
    std::int32_t actionKey_ = 0;
    std::uint32_t eventFlags_ = 0;
    std::string inputKeys_;
    std::uint8_t turning_ = 1;
    std::deque<bren::ref_object<CMapPoint>> keptRoute_;
};

using BrainRef = bren::ref_object<CAiBrain>;

} // namespace thv
