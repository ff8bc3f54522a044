/*
 * Moves a skill's target cursor over the ground until its owner casts or cancels.
 * CCursorActor::Step drives each frame: it asks the virtual GetSteering for a direction, keeps the
 * goal within reach of the leash centre and settles the feet on the ground. CSkillCursor supplies
 * speed, range and area from the action definition and ties the leash to the owner, while the AI
 * and player versions differ in how they steer and when IsFinished answers true.
 */
#include "game/player/hero.h"
#include "game/world/characters/skill_cursor.h"

#include "framework/app/input_device.h"
#include "framework/core/random.h"
#include "framework/effect/effect.h"
#include "framework/scene/transform_node.h"
#include "game/data/enemy_tables.h"
#include "game/world/action/acml.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

float LengthSquared(const D3DXVECTOR3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float HorizontalSquared(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v)
{
    const float length = std::sqrt(LengthSquared(v));
    return length > 0.0f ? v * (1.0f / length) : D3DXVECTOR3(0, 0, 0);
}

void StopEffect(EffectRef& effect)
{
    // Releasing the reference makes a second call do nothing, so leaving the scene and the
    // destructor can both call this.
    if (!effect.empty())
        effect->Finish();
    effect.release();
}

// Lift of a cursor over the ground it is settled on.
constexpr float kGroundLift = 0.025f;
// Height above the leash centre where a cursor is put, and of its effects over it.
constexpr float kCursorRaise = 0.05f;

} // namespace

// ---- CCursorActor

CCursorActor::CCursorActor(CCharacter* owner, std::uint8_t idKind, std::uint32_t explicitId, std::int32_t lifetime,
                           float size)
    : CActor(idKind, explicitId), lifetime_(lifetime)
{
    if (owner)
        owner_ = owner->GetSelfReference();
    SetRadius(size * 0.5f);
}

CCursorActor::~CCursorActor()
{
    // Calls the helper directly, since a virtual StopEffects would not reach a derived class from
    // a destructor; the CSkillCursor destructor does the same for the aura.
    StopEffect(ring_);
    StopEffect(area_);
}

bool CCursorActor::IsActive() const { return !owner_.empty() && !ring_.empty() && !area_.empty(); }

D3DXVECTOR3 CCursorActor::GetBasePosition() const
{
    D3DXVECTOR3 feet = GetPosition();
    feet.y -= GetRadius();
    return feet;
}

void CCursorActor::Step()
{
    // Counts on while the cursor stands still and may go below 0.
    --lifetime_;
    const D3DXVECTOR3 v = GetSteering();
    if (LengthSquared(v) < kStillSquared)
        return;
    const float reach = GetReach(GetRange());
    const D3DXVECTOR3 centre = GetLeashCentre();
    const float speed = GetSpeed();
    const D3DXVECTOR3 base = GetBasePosition();
    D3DXVECTOR3 goal = base + v * speed;
    // With a reach of 10, a goal 12 away from the centre is pulled back to 10 in the same
    // direction, so the cursor can slide along the edge.
    if (LengthSquared(goal - centre) > reach * reach)
        goal = centre + Normalised(goal - centre) * reach;
    D3DXVECTOR3 delta = goal - base;
    // Pushes the move 3 units down so that the ground query can meet ground below the goal.
    // Without ground the same 3 are added back, so both numbers must change together.
    delta.y -= 3.0f;
    AddMove(delta);
    // Settle on the ground under the goal; without ground the cursor keeps its height.
    CMotionState record = GetMotionState(true);
    CScene* scene = GetScene();
    if (scene && scene->QueryGround(record))
        MoveFeetTo(record.groundPoint + D3DXVECTOR3(0, kGroundLift, 0));
    else
        GetMotionState(true).movement.y += 3.0f;
    ApplyMove();
}

void CCursorActor::EnterScene(CScene* scene)
{
    SetScene(scene);
    ResetBoneSpheres();
    GetPhysics()->Reset();
    ApplyMove();
    Place(GetLeashCentre() + D3DXVECTOR3(0, kCursorRaise, 0), D3DXVECTOR3(0, 0, 1));
    CCharacter* owner = GetOwner();
    if (!owner || !scene)
        return;
    const D3DXVECTOR3 raised(0, kCursorRaise, 0);
    const D3DXVECTOR3 forward(0, 0, 1);
    ring_ = scene->AddEffect(GetRingEffect(), GetNode(), raised, forward, 1.0f, owner);
    // The area is a radius and the effect is scaled by the diameter: an area of 3 gives 6.
    area_ = scene->AddEffect(GetAreaEffect(), GetNode(), raised, forward, 2.0f * GetArea(), owner);
}

void CCursorActor::LeaveScene(CScene*)
{
    StopEffects();
    ClearScene();
}

bool CCursorActor::IsFinished() { return lifetime_ <= 0; }
bool CCursorActor::IsCancelled() { return false; }

void CCursorActor::StopEffects()
{
    StopEffect(ring_);
    StopEffect(area_);
}

float CCursorActor::GetReach(float range) { return range; }

// ---- CSkillCursor

CSkillCursor::CSkillCursor(CCharacter* owner, const CAcml* definition, std::uint32_t ringEffect,
                           std::uint32_t areaEffect, bool aura, std::uint32_t explicitId)
    : CCursorActor(owner, 2, explicitId, definition->GetCast(), owner ? owner->GetVisual()->GetScale().x : 1.0f),
      definition_(definition),
      ringEffect_(ringEffect),
      areaEffect_(areaEffect),
      aura_(aura)
{
}

CSkillCursor::~CSkillCursor() { StopEffect(auraEffect_); }

D3DXVECTOR3 CSkillCursor::FocusOf(CWorldObject& object)
{
    D3DXVECTOR3 focus;
    object.GetSecondSphereCentre(focus);
    return focus;
}

void CSkillCursor::Step()
{
    CCursorActor::Step();
    CCharacter* owner = GetOwner();
    if (!owner)
        return;
    D3DXVECTOR3 away = GetBasePosition() - FocusOf(*owner);
    // Faces away from the owner on the flat; right over the owner there is no direction and the
    // old one stays.
    away.y = 0.0f;
    if (LengthSquared(away) > 0.0f)
        SetDirection(Normalised(away));
}

void CSkillCursor::EnterScene(CScene* scene)
{
    CCursorActor::EnterScene(scene);
    CCharacter* owner = GetOwner();
    if (aura_ && owner && scene)
        auraEffect_ = StartCharacterEffectOffset(*owner, kCursorAuraEffect, 1.0f, true, D3DXVECTOR3(0, 0, 0));
}

void CSkillCursor::StopEffects()
{
    CCursorActor::StopEffects();
    StopEffect(auraEffect_);
}

std::string CSkillCursor::GetInvokeMotion() { return definition_->GetInvoke(); }
std::string CSkillCursor::GetCancelMotion() { return definition_->GetCancel(); }
float CSkillCursor::GetSpeed() { return definition_->GetSpeed(); }
float CSkillCursor::GetRange() { return definition_->GetRange(); }
float CSkillCursor::GetArea() { return definition_->GetArea() * GetOwnerScale(); }

D3DXVECTOR3 CSkillCursor::GetLeashCentre()
{
    CCharacter* owner = GetOwner();
    if (!owner)
        return GetBasePosition();
    const D3DXVECTOR3 focus = FocusOf(*owner);
    // The centre lies under the owner's focus at the height of its feet, so the leash is measured
    // from there.
    return D3DXVECTOR3(focus.x, owner->GetPosition().y - owner->GetRadius(), focus.z);
}

float CSkillCursor::GetOwnerScale()
{
    CCharacter* owner = GetOwner();
    return owner ? owner->GetVisual()->GetScale().x : 1.0f;
}

// ---- CAiSkillCursor

CAiSkillCursor::CAiSkillCursor(CCharacter* owner, const CAcml* definition, std::uint32_t ringEffect,
                               std::uint32_t areaEffect, bool aura, std::uint32_t explicitId)
    : CSkillCursor(owner, definition, ringEffect, areaEffect, aura, explicitId),
      aimTime_(bren::GetRandom().Range(std::int32_t(90), std::int32_t(150))),
      patience_(definition->GetGiveUpTime()),
      holdTime_(owner ? owner->GetBrain().RandomDelay() : 0)
{
}

void CAiSkillCursor::Step()
{
    // A patience of -1 is left alone and means no limit in IsFinished; 0 means it has run out.
    if (patience_ > 0)
        --patience_;
    if (aimTime_ > 0)
        --aimTime_;
    CSkillCursor::Step();
}

bool CAiSkillCursor::WithinTargetCircle(CWorldObject& target)
{
    // Uses the definition's area without the owner's scale, so an area of 5 gives a circle of 4
    // for an owner of any size. Height is ignored.
    const float circle = 0.8f * GetDefinition().GetArea();
    return HorizontalSquared(GetBasePosition(), FocusOf(target)) < circle * circle;
}

D3DXVECTOR3 CAiSkillCursor::GetSteering()
{
    CCharacter* owner = GetOwner();
    if (arrived_ || !owner)
        return D3DXVECTOR3(0, 0, 0);
    const WorldObjectEntry target = owner->GetBrainTarget();
    if (target.empty() || WithinTargetCircle(*target))
        return D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 toward = FocusOf(*target) - GetBasePosition();
    toward.y = 0.0f;
    return Normalised(toward);
}

bool CAiSkillCursor::Arrive()
{
    arrived_ = 1;
    return holdTime_ < 1;
}

// Has side effects, so it should be asked once per frame: it counts down the hold time and counts
// the checks for a blocked line. A hold time of 3 finishes on the third call after the arriving
// one.
bool CAiSkillCursor::IsFinished()
{
    if (arrived_) {
        --holdTime_;
        return holdTime_ < 1;
    }
    if (lifetime_ > 0)
        return false;
    CCharacter* owner = GetOwner();
    const WorldObjectEntry target = owner ? owner->GetBrainTarget() : WorldObjectEntry();
    // A missing target, a spent aim time or spent patience makes the cursor settle where it is.
    // Past this line the target exists, and so does the owner it came from.
    if (target.empty() || aimTime_ < 1 || !(patience_ == -1 || patience_ >= 1))
        return Arrive();
    // Half the area is added to the range, since the area extends past the cursor: range 10 and
    // area 4 give 12.
    const float radius = GetArea() * 0.5f + GetRange();
    const D3DXVECTOR3 aim = FocusOf(*target);
    const D3DXVECTOR3 centre = GetLeashCentre();
    if (LengthSquared(aim - centre) <= radius * radius) {
        // The line test runs on each 31st check with the target in reach. A blocked line ends the
        // aiming at once, without the hold time.
        if (++rangeChecks_ > 30) {
            rangeChecks_ = 0;
            CScene* scene = owner->GetScene();
            if (scene && scene->IsLineBlocked(centre, aim - centre))
                return true;
        }
        if (!WithinTargetCircle(*target))
            return false;
        return Arrive();
    }
    // Out of reach: aim on until the end of the leash.
    const float leash = GetRange() * 0.99999f;
    // The slightly shortened range lets a cursor pulled back to the edge count as there despite
    // float rounding.
    if (HorizontalSquared(GetBasePosition(), centre) <= leash * leash)
        return false;
    return Arrive();
}

float CAiSkillCursor::GetSpeed()
{
    const float speed = CSkillCursor::GetSpeed();
    CCharacter* owner = GetOwner();
    const CEnemyRecord* record = owner ? owner->GetKindRecord() : nullptr;
    if (!record)
        return speed;
    // Tested first, so 0x200 wins when both flags are set: a speed of 8 becomes 10 with it and 12
    // with 0x400.
    if (record->flags & 0x200)
        return speed * 1.25f;
    if (record->flags & 0x400)
        return speed * 1.5f;
    return speed;
}

// ---- CPlayerSkillCursor

namespace {

std::uint16_t PressedButtons(CCharacter* owner)
{
    if (!owner)
        return 0;
    const bren::CInputDevice& device = owner->GetSteeringDevice();
    // An edge needs two states to compare, so a shorter history counts as no press.
    return device.GetHistoryLength() < 2 ? 0 : device.GetButtonEdges(true);
}

} // namespace

CPlayerSkillCursor::CPlayerSkillCursor(CCharacter* owner, const CAcml* definition, bool aura, std::uint32_t explicitId)
    : CSkillCursor(owner, definition, kPlayerRingEffect, kPlayerAreaEffect, aura, explicitId)
{
}

D3DXVECTOR3 CPlayerSkillCursor::GetSteering()
{
    CCharacter* owner = GetOwner();
    if (!owner)
        return D3DXVECTOR3(0, 0, 0);
    const WORD bits = owner->GetSteeringDevice().GetPadWord() & 0xF;
    D3DXVECTOR3 out(0, 0, 0);
    if (!bits)
        return out;
    bren::CTransformNode* camera = owner->GetCameraNode();
    bren::MoveDirectionFromFlags(&out, bits, camera ? camera : owner->GetBaseNode());
    return out;
}

bool CPlayerSkillCursor::IsFinished()
{
    // A confirm pressed before the cast time is over has no effect later, because the edges are
    // read on each call and not stored; cancelling works during the cast time too.
    return lifetime_ <= 0 && (PressedButtons(GetOwner()) & kCursorConfirmButtons) != 0;
}

bool CPlayerSkillCursor::IsCancelled() { return (PressedButtons(GetOwner()) & kCursorCancelButtons) != 0; }

// Widens the leash used by Step: a range of 10 with a sum of 0.2 reaches 12, while GetRange keeps
// 10.
float CPlayerSkillCursor::GetReach(float range)
{
    CCharacter* owner = GetOwner();
    CHero* hero = owner ? owner->GetHero() : nullptr;
    const float bonus = hero ? hero->GetPassiveValueSum(1500, 1501) : 0.0f;
    return range * (1.0f + bonus);
}

// ---- makers

void ChooseNpcCursorEffects(std::int32_t ownerSide, std::uint32_t& ring, std::uint32_t& area)
{
    ring = ownerSide == -2 ? kNpcFoeRingEffect : kNpcRingEffect;
    area = ownerSide == -2 ? kNpcFoeAreaEffect : kNpcAreaEffect;
}

CursorRef CreateAiSkillCursor(CCharacter* owner, const CAcml* definition, std::uint32_t ringEffect,
                              std::uint32_t areaEffect, bool aura, std::uint32_t explicitId)
{
    // A "SkillSignal" key outside an action definition has nothing to cast.
    if (!definition)
        return CursorRef();
    return CursorRef(new CAiSkillCursor(owner, definition, ringEffect, areaEffect, aura, explicitId));
}

CursorRef CreatePlayerSkillCursor(CCharacter* owner, const CAcml* definition, std::uint16_t, std::uint16_t, bool aura,
                                  std::uint32_t explicitId)
{
    // The constructor reads the definition's cast time, so null must stop here. The two unnamed
    // numbers are ignored, as a player's cursor uses fixed effects.
    if (!definition)
        return CursorRef();
    return CursorRef(new CPlayerSkillCursor(owner, definition, aura, explicitId));
}

} // namespace thv
