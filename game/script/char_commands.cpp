/*
 * Commands that steer one character step by step: turning, walking, playing a motion, moving the
 * lips and being knocked back. OnPosted prepares a command, and each Update advances it by one
 * step. A command looks its character up again each time, since it may have gone in the meantime.
 * ParseCharWalk turns a text into a queue of commands, and CCharScriptCommand posts them to the
 * scene one after another, watching the handle of the current one to know when the next may start.
 */
#include "game/script/char_commands.h"

#include <cmath>

#include "framework/core/text.h"
#include "framework/scene/maths.h"
#include "game/world/characters/character.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

const D3DXVECTOR3 kUp(0.0f, 1.0f, 0.0f);

float LengthSq(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// One turn step toward the target, at most `speed`; true when the facing reached the target's
// direction in this step.
bool TurnStep(CCharacter& character, const D3DXVECTOR3& target, float speed)
{
    // Measured afresh at each step, so the turn corrects itself when the character moves. With a
    // speed of 10, an angle of 25 shrinks to 15 and then 5, and the third step turns the last 5
    // and returns true.
    const float angle = SignedTurnAngle(character, target);
    if (std::fabs(angle) > speed) {
        character.Rotate(angle > 0.0f ? speed : -speed, kUp);
        return false;
    }
    if (angle != 0.0f)
        character.Rotate(angle, kUp);
    return true;
}

} // namespace

D3DXVECTOR3 GetScriptPosition(CCharacter& character)
{
    D3DXVECTOR3 feet = character.GetPosition();
    // Lowers a copy by the radius, from the body's centre to its feet: height 5 with radius 1
    // gives 4. The character itself is not moved.
    feet.y -= character.GetRadius();
    return feet;
}

float SignedTurnAngle(CCharacter& character, const D3DXVECTOR3& target)
{
    const D3DXVECTOR3 p = character.GetPosition();
    // The height difference is left out because characters turn only about the vertical axis.
    D3DXVECTOR3 level(target.x - p.x, 0.0f, target.z - p.z);
    // No direction to turn to: the turn is over.
    if (level.x == 0.0f && level.z == 0.0f)
        return 0.0f;
    D3DXVECTOR3 d;
    D3DXVec3Normalize(&d, &level);
    D3DXVECTOR3 f;
    character.GetDirection(f);
    // TurnStep and the timed turn hand the sign of this angle to Rotate unchanged, so the order of
    // the two directions matters.
    return bren::Vec3Angle(&d, &f, true);
}

// ---- base

CCharCommand::CCharCommand(CCharacter& character) : character_(character.GetCharacterSelf()) {}

CCharCommand::~CCharCommand() = default;

// Null once the character is gone or LetGo has been called, so callers must test the result at
// each use.
CCharacter* CCharCommand::GetCharacter() const { return character_.empty() ? nullptr : character_.get(); }

void CCharCommand::LetGo() { character_ = CharacterEntry(); }

void CCharCommand::End()
{
    LetGo();
    // Releasing the handle is what tells a waiting CCharScriptCommand that it may go on.
    ReleaseHandle();
}

// ---- turns

void CCharLookCommand::Update(CScene&)
{
    CCharacter* character = GetCharacter();
    if (!character) {
        ReleaseHandle();
        return;
    }
    if (TurnStep(*character, target_, turnSpeed_))
        End();
}

CCharTimedTurnCommand::CCharTimedTurnCommand(CCharacter& character, const D3DXVECTOR3& target, std::int32_t steps)
    : CCharCommand(character), target_(target), remaining_(steps < 1 ? 1 : steps)
{
    // Fewer than one step counts as one, which also keeps this from dividing by zero. The angle is
    // measured once, here, so later movement of the character is not followed: 90 over 30 steps
    // turns 3 each time.
    turnPerStep_ = SignedTurnAngle(character, target) / static_cast<float>(remaining_);
}

void CCharTimedTurnCommand::Update(CScene&)
{
    CCharacter* character = GetCharacter();
    if (!character) {
        ReleaseHandle();
        return;
    }
    // With 3 steps the counter goes to 2, 1 and 0, turning each time; the fourth update reaches -1
    // and ends the command without turning.
    if (--remaining_ >= 0)
        character->Rotate(turnPerStep_, kUp);
    else
        End();
}

// ---- walking

void CCharMoveCommand::OnPosted(CScene&)
{
    if (CCharacter* character = GetCharacter())
        character->SetMotion(walk_, 0);
}

void CCharMoveCommand::Update(CScene& scene)
{
    CCharacter* character = GetCharacter();
    if (!character)
        return;
    // Nothing here changes the position; the command only turns the character and switches
    // motions. The turn goes on even while the way is blocked.
    const bool turned = TurnStep(*character, target_, turnSpeed_);
    if (mode_ == Yielding)
        UpdateBlocking(scene, *character);
    if (!turned)
        return;
    // Tested only once the character faces the target. The distance runs from the feet and
    // includes the height, so the target must be a point on the ground.
    if (LengthSq(target_ - GetScriptPosition(*character)) < kArrivalRadiusSq) {
        character->SetMotion(stop_, 0);
        LetGo();
    }
}

void CCharMoveCommand::UpdateBlocking(CScene& scene, CCharacter& mover)
{
    D3DXVECTOR3 facing;
    mover.GetDirection(facing);
    const D3DXVECTOR3& at = mover.GetPosition();
    for (CCharacter* other : scene.GetCharacters()) {
        // The mover never blocks itself (a team-1 mover would otherwise stand for good).
        if (other == &mover || other->GetSide() != 1)
            continue;
        const D3DXVECTOR3 v = other->GetPosition() - at;
        const float reach = kBlockingFactor * (other->GetRadius() + mover.GetRadius());
        // A negative dot product means the other stands behind the mover and does not block.
        // Distances are compared as squares, which saves the root: two radii of 1 give a reach of
        // twice kBlockingFactor.
        if (v.x * facing.x + v.y * facing.y + v.z * facing.z < 0.0f || LengthSq(v) >= reach * reach)
            continue;
        // Motions are set only when the state changes: "stand" on the first blocked step, the walk
        // on the first free one. Setting them at every step would keep issuing the same motion.
        if (!blocked_)
            mover.SetMotion("stand", 0);
        blocked_ = 1;
        return;
    }
    if (blocked_)
        mover.SetMotion(walk_, 0);
    blocked_ = 0;
}

// ---- motions

void CCharAnimationCommand::OnPosted(CScene&)
{
    CCharacter* character = GetCharacter();
    if (!character)
        return;
    character->Reset();
    character->SetMotion(name_, flag_);
}

void CCharAnimationCommand::Update(CScene&)
{
    CCharacter* character = GetCharacter();
    if (!character) {
        ReleaseHandle();
        return;
    }
    // "!end" waits until the visual reports its animation finished. Any other text is a motion
    // name, and the command ends once the character is playing that motion, for example after
    // falling back to "stand".
    const bool over = endName_ == "!end" ? character->GetVisual()->IsAnimationFinished()
                                          : character->GetCurrentMotionName() == endName_;
    if (over)
        End();
}

// ---- lips

CCharSayCommand::CCharSayCommand(CCharacter& character, CPlayerBase* player, const bren::HandleEntry& message,
                                 const std::string& emotion)
    : CCharCommand(character), lips_(player, message)
{
    // An unknown emotion is no error: emotion_ keeps its initial content.
    if (const CFaceEmotionRecord* record = GetFaceEmotionTable().Find(emotion))
        emotion_ = *record;
}

void CCharSayCommand::OnPosted(CScene&)
{
    CCharacter* character = GetCharacter();
    if (!character)
        return;
    // Checked: a character without a visual throws the null-handle exception.
    CVisual& visual = *character->GetVisual();
    lips_.Start(visual.CreateEmotionSource(), emotion_.text2);
}

void CCharSayCommand::Update(CScene&)
{
    // The character is tested first, so the lips are not stepped once it has gone.
    if (!GetCharacter() || !lips_.Step(emotion_.text2, emotion_.text1))
        End();
}

// ---- knock-back

void CCharBlowOffCommand::OnPosted(CScene&)
{
    CCharacter* character = GetCharacter();
    if (!character)
        return;
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &velocity_);
    // The character faces against its direction of flight. Only the direction of the given
    // velocity is kept and its length comes from speed_: (0, 0, 4) with speed 0.5 becomes (0, 0,
    // 0.5).
    character->SetDirection(-direction);
    velocity_ = direction * speed_;
    CMotionPhysics& physics = *character->GetPhysics();
    D3DXVECTOR3 v = physics.GetVelocity();
    // Lift is added only to a character rising more slowly than the lift itself: 0.3 on top of 0.1
    // gives 0.4, while one already rising at 0.5 keeps its speed and its gravity.
    if (lift_ > 0.0f && lift_ > v.y) {
        physics.SetGravity(kBlowOffGravity);
        v.y += lift_;
        physics.SetVelocity(v);
    }
}

void CCharBlowOffCommand::Update(CScene&)
{
    CCharacter* character = GetCharacter();
    if (!character || LengthSq(velocity_) < kBlowOffStop) {
        End();
        return;
    }
    // The move comes before the damping, so the first step uses the full speed. With a damping of
    // 0.5 the steps shrink as 1, 0.5, 0.25 until the squared length falls below kBlowOffStop.
    character->AddMove(velocity_);
    velocity_ *= damping_;
}

// ---- scripted walk

void CCharScriptCommand::OnPosted(CScene& scene)
{
    if (queue_.empty())
        finished_ = 1;
    else
        StartNext(scene);
}

void CCharScriptCommand::Update(CScene& scene)
{
    // As long as the handle still leads to the current command, that command is running and the
    // queue waits.
    if (bren::GetHandleTarget(current_) != nullptr)
        return;
    if (queue_.empty())
        finished_ = 1;
    else
        StartNext(scene);
}

void CCharScriptCommand::StartNext(CScene& scene)
{
    // The queue must not be empty; both callers test that. The local reference keeps the command
    // alive after it leaves the queue.
    CharCommandRef next = queue_.front();
    queue_.pop_front();
    scene.AddSceneObject(DeferredCommandRef(next));
    current_ = next->GetHandle();
}

std::deque<CharCommandRef> ParseCharWalk(CCharacter& character, const std::string& text)
{
    std::deque<CharCommandRef> queue;
    for (const std::string& statement : bren::Tokenize(text, "/", "'\"")) {
        const std::vector<std::string> parts = bren::Tokenize(statement, ",()", "'\"");
        const bool move = !parts.empty() && parts[0] == "mv";
        const bool look = !parts.empty() && parts[0] == "lk";
        // Statements are split at "/" and their parts at commas and brackets:
        // "mv(1,0,2,walk)/lk(0,0,5)" gives a move with five parts and a look with four. Unknown or
        // short statements are skipped and the rest still run; surplus parts are ignored.
        if ((!move && !look) || parts.size() < (move ? 5u : 4u))
            continue;
        D3DXVECTOR3 target;
        // One unreadable coordinate drops the whole statement, so no command gets a half-filled
        // target.
        if (!bren::ParseFloat(parts[1].c_str(), target.x) || !bren::ParseFloat(parts[2].c_str(), target.y) ||
            !bren::ParseFloat(parts[3].c_str(), target.z))
            continue;
        if (move)
            queue.emplace_back(new CCharMoveCommand(character, target, parts[4], "stand", kDefaultTurnSpeed,
                                                    CCharMoveCommand::Plain));
        else
            queue.emplace_back(new CCharLookCommand(character, target, kDefaultTurnSpeed));
    }
    return queue;
}

} // namespace thv
