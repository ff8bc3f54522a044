/*
 * Works one character's behaviour off as a queue of commands, from the front, one Update call at a
 * time. An update passes the wait counter and the holds, asks CanRethink and Think for new
 * commands only when the queue is empty, then runs the front command and acts on the status it
 * returns. Many of the remaining methods are neutral defaults (false, 0, an empty string, no
 * effect) for derived brains to override. SetCalm and Suspend empty the queue, so the front
 * command may vanish while it is still running.
 */
#include "game/world/ai/ai_brain.h"

#include <climits>
#include <cmath>

#include "framework/scene/maths.h"
#include "game/world/ai/ai_character.h"
#include "game/world/characters/character.h"

namespace thv {

std::uint32_t MovementModeFromName(const std::string& word)
{
    // Whole words are compared and one bit comes back, so a text that joins several words gives 0.
    if (word == "chase")
        return MOVE_CHASE;
    if (word == "chase_target")
        return MOVE_CHASE_TARGET;
    if (word == "prowl")
        return MOVE_PROWL;
    if (word == "action")
        return MOVE_ACTION;
    if (word == "look")
        return MOVE_LOOK;
    if (word == "lerp")
        return MOVE_LERP;
    return 0;
}

CAiBrain::CAiBrain(CCharacter* owner) : owner_(owner) {}

CAiBrain::~CAiBrain() = default;

void CAiBrain::SetState(std::int32_t state)
{
    // Setting the state it already has still restarts the timer.
    state_ = state;
    stateTimer_ = 0;
}

// Update adds one per call, waiting and held calls included, so 61 calls after SetState this
// answers 30.
std::int32_t CAiBrain::GetStateTime() { return stateTimer_ >> 1; }

bool CAiBrain::IsCalm() { return calm_ != 0; }

bool CAiBrain::IsAlert() { return false; }

bool CAiBrain::IsPartner() { return false; }

bool CAiBrain::ShowsNotice() { return true; }

void CAiBrain::SetChaseTarget(const CharacterEntry&) {}

void CAiBrain::SetAssignedTarget(const AiTargetRef&) {}

const AiTargetRef& CAiBrain::GetAssignedTarget()
{
    // Static because the caller gets a reference, which must outlive the call.
    static const AiTargetRef none;
    return none;
}

std::string CAiBrain::GetActionMotion(const std::string&) { return std::string(); }

std::string CAiBrain::GetMoveMotion(float) { return std::string(); }

std::int32_t CAiBrain::GetActionKey(const std::string&) { return 0; }

std::int32_t CAiBrain::RandomDelay() { return 0; }

void CAiBrain::SetInputKeys(const std::string& text) { inputKeys_ = text; }

const std::string& CAiBrain::GetInputKeys() { return inputKeys_; }

char CAiBrain::PopInputKey()
{
    if (inputKeys_.empty())
        return 0;
    // Keys leave from the back: "abc" yields c, b, a and then 0.
    const char key = inputKeys_.back();
    inputKeys_.pop_back();
    return key;
}

void CAiBrain::TurnToward(const D3DXVECTOR3& point, float rate, std::uint32_t modeBits)
{
    if (!turning_ || !owner_)
        return;
    D3DXVECTOR3 toward = point - GetAiPosition(*owner_);
    // Height is dropped so that a point above or below the owner does not add to the angle; the
    // turn is about the y axis alone.
    toward.y = 0.0f;
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &toward);
    const D3DXVECTOR3 facing = GetForward(*owner_);
    float angle = bren::Vec3Angle(&direction, &facing, true);
    float limit;
    // Chase and look close a share of the gap: with rate 0.1 an angle of 90 degrees turns 9 now,
    // and half a turn is the only cap. The other modes ignore rate and turn by a fixed number of
    // degrees at most. With both kinds of bits set, this branch wins.
    if (modeBits & (MOVE_CHASE | MOVE_LOOK)) {
        angle *= rate;
        limit = 3.14159274f;
    } else {
        float degrees = (modeBits & MOVE_CHASE_TARGET) ? 5.0f : 10.0f;
        // Large bodies turn slower by their scaled diameter: radius 1.5 at scale 2 gives size 6,
        // so 10 degrees become about 1.67. A size below 1 raises the limit instead, and size 0
        // leaves it alone.
        if (owner_->GetKindFlags() & KIND_LARGE) {
            const float size = 2.0f * owner_->GetRadius() * owner_->GetVisualScale().x;
            if (size > 0.0f)
                degrees /= size;
        }
        limit = degrees * 0.0174533f;
    }
    if (angle > limit)
        angle = limit;
    if (angle < -limit)
        angle = -limit;
    owner_->Rotate(angle, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
}

float CAiBrain::GetNearSense() { return 0.0f; }

float CAiBrain::GetSightRange() { return 0.0f; }

float CAiBrain::GetSightCos() { return 0.0f; }

float CAiBrain::GetRange() { return 0.0f; }

std::int32_t CAiBrain::Update()
{
    // Stops at the maximum, since signed overflow is undefined.
    if (stateTimer_ < INT_MAX)
        ++stateTimer_;
    // Wait(3) skips the next three updates; the fourth goes on.
    if (waitCounter_ > 0) {
        --waitCounter_;
        return 0;
    }
    if (holdCount_ != 0 || !holder_.empty())
        return 0;
    if (queue_.empty() && CanRethink())
        Think();
    if (queue_.empty())
        return 0;
    // The command may clear the queue while it runs: keep it alive for the call.
    SchemeCommandRef front = queue_.front();
    std::int32_t out = 0;
    const std::uint8_t status = front->Update(*this, out);
    switch (status) {
    case SCHEME_DONE:
        // The command may have emptied or refilled the queue during its call; an unchecked pop
        // would then drop a command that never ran.
        if (!queue_.empty() && queue_.front().get() == front.get())
            queue_.pop_front();
        break;
    case SCHEME_ABANDON:
        ClearScheme(0);
        break;
    case SCHEME_FAILED:
        ClearScheme(0);
        // Goes through the owner, so it reaches whichever brain the owner answers with at this
        // moment.
        owner_->GetBrain().SetCalm(true);
        break;
    case SCHEME_UNREACHABLE: {
        // Copied before the calls below, because an overridden ClearScheme or SetCalm may drop the
        // current target.
        CharacterEntry chased;
        if (!currentTarget_.empty())
            chased = currentTarget_->GetCharacter();
        ClearScheme(0);
        CAiBrain& current = owner_->GetBrain();
        current.SetCalm(true);
        current.SetChaseTarget(chased);
        break;
    }
    default:
        break;
    }
    return out;
}

bool CAiBrain::CanRethink() { return false; }

void CAiBrain::Think() { ResetMotion(); }

void CAiBrain::ClearScheme(std::int32_t) {}

void CAiBrain::SetCalm(bool calm)
{
    // The owner hears first: an enemy turning alert starts its battle music, calm hands it back.
    if (owner_)
        owner_->RequestMusic(calm ? 1 : 0);
    // Happens on each call, even when the flag does not change.
    queue_.clear();
    calm_ = calm ? 1 : 0;
}

void CAiBrain::Wait(std::int32_t frames) { waitCounter_ = frames; }

void CAiBrain::Suspend(const std::string& motionName, const HolderEntry& holder)
{
    // Holds without a holder are counted and need one Resume each; a holder's hold is not lifted
    // by Resume.
    if (holder.empty())
        ++holdCount_;
    else
        holder_ = holder;
    queue_.clear();
    currentTarget_.release();
    // A motion already playing under this name is not restarted.
    if (owner_ && !motionName.empty() && motionName != owner_->GetCurrentMotionName())
        owner_->SetMotion(motionName, 0);
}

void CAiBrain::Resume()
{
    if (holdCount_ > 0)
        --holdCount_;
}

bren::CTypedValue& CAiBrain::GetVariable(const std::string&)
{
    // Callers may write to it: hand out a fresh nil each time.
    static bren::CTypedValue nil;
    // One object serves every name, so this also wipes what was written through an earlier
    // reference.
    nil = bren::CTypedValue();
    return nil;
}

void CAiBrain::ResetMotion()
{
    actionKey_ = 0;
    eventFlags_ = 0;
    if (owner_)
        owner_->GetDamageHandler().ClearHitRecords();
}

bool CAiBrain::HasFollowTarget() const { return !followTarget_.empty() && followTarget_->IsValid(); }

bool CAiBrain::HasTarget() const { return !currentTarget_.empty() && currentTarget_->IsValid(); }

WorldObjectEntry CAiBrain::GetTarget()
{
    if (currentTarget_.empty())
        return WorldObjectEntry();
    const CharacterEntry& character = currentTarget_->GetCharacter();
    if (character.empty() || !character->IsActive())
        return WorldObjectEntry();
    return character->GetWorldSelf();
}

void CAiBrain::SetTarget(const WorldObjectEntry& target)
{
    // An object that is not a character clears the target, just as an empty entry does.
    auto* character = target.empty() ? nullptr : dynamic_cast<CCharacter*>(target.get());
    if (character)
        currentTarget_ = MakeCharacterTarget(character->GetCharacterSelf());
    else
        currentTarget_.release();
}

void CAiBrain::AppendCommands(const SchemeCommandList& commands)
{
    // Commands keep running state of their own, so each queue gets clones and the source list can
    // be used again.
    for (const SchemeCommandRef& command : commands)
        queue_.push_back(command->Clone());
}

} // namespace thv
