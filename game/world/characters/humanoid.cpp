/*
 * Moves a character body through named motions and turns their events into hits, effects, sounds
 * and changes of motion. Each frame the damage handler decides whether the behaviour tracks and
 * the visual advance; gravity and the physics velocity are then added to the move, and UpdateFall
 * ends a fall or a rise by what the collision found. The callbacks named On... do their work only
 * for a non-zero flag. The held object, the dead action, the definition state and the
 * invincibility entry belong to the character and are given up in its destructor at the latest.
 */
#include "game/world/characters/humanoid.h"

#include <algorithm>
#include <cmath>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/scene/animation_list.h"
#include "framework/sound/sound_bank.h"
#include "game/app/game_data.h"
#include "game/world/action/acml.h"
#include "game/world/action/simple_actions.h"
#include "game/world/map/after_image.h"
#include "game/world/map/scene_commands.h"
#include "game/world/characters/skill_cursor.h"
#include "game/world/effects.h"
#include "game/world/map/map.h"
#include "game/world/map/scene.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/motion/behavior_track.h"
#include "game/world/visual/model_visual.h"

namespace thv {

namespace {

constexpr float kFltEpsilon = 1.1920929e-07f;
// The start value of the target search, so large that the first sphere to qualify replaces it.
constexpr float kNoScore = 3.4028235e38f;

bool StartsWith(const std::string& name, const char* prefix) { return name.find(prefix) == 0; }

struct CAfterImagePreset {
    std::uint32_t firstColour;
    std::uint32_t secondColour;
    std::int32_t count;
    D3DXVECTOR3 firstScale;
    D3DXVECTOR3 secondScale;
};

// The style is used as an index without a check, so it must be 0 or 1; SetVisualAF turns other
// styles away first.
const CAfterImagePreset& AfterImagePreset(std::uint8_t style)
{
    // Built on first use and kept for the run.
    static const CAfterImagePreset presets[2] = {
        {0xff00ffffu, 0x0000ffffu, 10, D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 0, 0)},
        {0x80ffffffu, 0x00ffffffu, 10, D3DXVECTOR3(1.25f, 1.25f, 1.25f), D3DXVECTOR3(1, 1, 1)},
    };
    return presets[style];
}

// Point (or direction) through a node's world matrix; a missing node leaves it in world space.
D3DXVECTOR3 ThroughNode(bren::CTransformNode* node, const D3DXVECTOR3& v, bool point)
{
    if (!node)
        return v;
    D3DXVECTOR3 out;
    node->TransformVector(&out, v, point);
    return out;
}

// The ground kind of the ground under the feet; false when that ground carries none.
bool GroundKindOf(CCharacter& character, std::uint8_t& kind)
{
    const DWORD* attribute = character.GetGroundRecord().ground.GetAttribute();
    if (!attribute)
        return false;
    // The kind is the second-lowest byte of the attribute: 0x00000300 gives kind 3.
    kind = static_cast<std::uint8_t>((*attribute >> 8) & 0xFF);
    return true;
}

} // namespace

// ---- the motion-event table

CHumanoid::CallbackMap& CHumanoid::GetMotionCallbacks()
{
    // One table serves all humanoids and is built on the first call.
    static CallbackMap table("cb_local");
    return table;
}

void CHumanoid::RegisterMotionCallbacks()
{
    // Emptied before it is filled, so registering again does not add to old entries.
    CallbackMap& table = GetMotionCallbacks();
    table.Clear();
    RegisterHumanoidMotionCallbacks(table);
}

// ---- construction

CHumanoid::CHumanoid(std::uint32_t explicitId, std::int32_t side)
    : CCharacter(2, explicitId, side),
      deadAction_(new CDeadAction(true, true, false)),
      definitionState_(new CAcmlBehavior())
{
    // The radius is also the height of the body's centre above the feet, which is why methods
    // below find the feet by taking the radius off the position.
    SetRadius(kHumanoidCentreHeight);
    SetPhysics(bren::ref_object<CMotionPhysics>(new CMotionPhysics(kHumanoidGravity, kHumanoidMaxFall)));
}

CHumanoid::~CHumanoid()
{
    // Released by hand, so that these go while the character is still whole and before the base
    // class is torn down.
    held_.release();
    definitionState_.release();
    deadAction_.release();
    invincibility_ = bren::ref_entry<std::uint8_t>();
}

// ---- world object

void CHumanoid::Step()
{
    CScene* scene = GetScene();
    if (scene && scene->HasGeography())
        ResolveBoneSpheres(scene->GetGeography());
    BeginBoneSpheres();
    // A victim key lasts only while a behaviour track keeps setting it.
    GetDamageHandler().SetEvasionList(nullptr);
}

bren::TransformNodeRef CHumanoid::GetAttachNode(std::int32_t index)
{
    if (index == kNodeHeld) {
        // With nothing in hand the request falls back to the character's own node, so callers need
        // not ask first whether something is held.
        if (!held_.empty())
            return held_->GetNode();
        index = kNodeSelf;
    }
    return CCharacter::GetAttachNode(index);
}

void CHumanoid::HangInScene(CScene* scene)
{
    SetReferenceNode(scene->GetRoot());
    // Detached before it is added, so that a node still hanging under another parent moves to this
    // root.
    GetNode()->Detach();
    scene->GetRoot()->AddChild(GetNode());
    SetVisible(1);
}

void CHumanoid::EnterScene(CScene* scene)
{
    CCharacter::EnterScene(scene);
    if (scene)
        HangInScene(scene);
}

void CHumanoid::LeaveScene(CScene* scene)
{
    if (!held_.empty()) {
        // Effects are stopped while the reference is still held, since releasing it may end the
        // object.
        held_->StopEffects();
        held_.release();
    }
    OnHeldReleased();
    if (scene && IsHold()) {
        // The body stays where it fell after the character has gone: the scene takes the node and
        // the visual, and the character keeps a plain placeholder (whose change unhooks the body,
        // so it is hung back under the kept node).
        const VisualRef body = GetVisual();
        const bren::TransformNodeRef node = GetNode();
        // The base version is named outright, so no override in between runs. The body and the
        // node are already held by local references, so the swap cannot free what the scene is
        // about to take over.
        CWorldObject::SetVisual(VisualRef(new CModelVisual()));
        if (body->GetNode() && !body->GetNode()->GetParent())
            node->AddChild(body->GetNode());
        scene->AddSceneObject(DeferredCommandRef(new CSceneRemnant(node, body)));
    } else {
        SetVisible(0);
        GetNode()->Detach();
    }
    CCharacter::LeaveScene(scene);
}

// ---- character

void CHumanoid::PlaySound(std::uint32_t number)
{
    // These two numbers are bases to which the map adds the ground's offset: with an offset of 3,
    // 1000 plays as 1003. Other numbers play unchanged.
    if (number == 1000 || number == 1100) {
        // Footsteps sound as the ground under the feet: no ground kind, no step.
        std::uint8_t kind = 0;
        if (!GroundKindOf(*this, kind))
            return;
        CScene* scene = GetScene();
        if (scene && scene->GetMap())
            number += scene->GetMap()->GetFootEffect(kind).soundOffset;
    }
    PlaySe(static_cast<std::int32_t>(number));
}

void CHumanoid::PlayVoice(std::uint32_t number)
{
    if (!GetVoiceBank().empty())
        GetVoiceBank()->Play(number, true, true);
}

void CHumanoid::StepMotion()
{
    RequestRethink();
    // When the handler answers false, the tracks and the visual stand still for the frame, but
    // gravity, velocity and the action list below go on.
    if (GetDamageHandler().Update()) {
        if (!GetBehaviorTracks().empty())
            GetBehaviorTracks()->Run(*this);
        GetVisual()->StepFrame(false);
    }
    // Gravity and the physics velocity move the body after the tracks set them this frame, so a
    // velocity of |gravity| hangs for the frame; landing (UpdateFall) stops the fall after the
    // scene's collision.
    CMotionPhysics& body = *GetPhysics();
    body.ApplyGravity();
    AddMove(body.GetVelocity());
    GetActionList().Update();
}

void CHumanoid::UpdateFall()
{
    CMotionPhysics& body = *GetPhysics();
    const CMotionState& current = GetMotionState(true);
    const CMotionState& previous = GetMotionState(false);
    const float vy = body.GetVelocity().y;
    // Floor contact puts back the base gravity, which ends a rate set by SetGravityRate. Only a
    // downward velocity is stopped, so a jump that starts while the feet still touch the floor
    // keeps its rise.
    if (current.floorHit.face || current.floorHit.edge) {
        body.SetGravity(body.GetBaseGravity());
        if (vy < 0.0f)
            body.SetVelocity(D3DXVECTOR3(0, 0, 0));
    } else if ((current.ceilingHit.face || current.ceilingHit.edge) && !previous.ceilingHit.edge) {
        // A ceiling stops only a rising body, and only when there is no floor contact and the
        // previous state had no ceiling edge. Sideways velocity is lost along with the rise.
        if (vy > 0.0f)
            body.SetVelocity(D3DXVECTOR3(0, 0, 0));
    }
}

void CHumanoid::ReleaseHeld()
{
    if (!held_.empty()) {
        held_->StopEffects();
        held_.release();
    }
    OnHeldReleased();
}

void CHumanoid::BeginActionDefinition(const CAcml* definition, std::int32_t argument)
{
    definitionState_->Set(definition, nullptr);
    actionArgument_ = argument;
}

void CHumanoid::ExtendActionWait(std::int32_t amount) { definitionState_->TakeFollow(amount); }

// ---- movement and gravity

void CHumanoid::Translate(const D3DXVECTOR3& vector)
{
    if (HasExtraState(kExtraDnMove))
        return;
    // The move grows with the visual's scale, so a body at scale 2 covers 0.2 where one at scale 1
    // covers 0.1.
    AddLocalMove(vector * GetVisual()->GetScale().x);
}

void CHumanoid::RiseUp(float force)
{
    CMotionPhysics& body = *GetPhysics();
    // Base gravity comes back first, so that a rate left from an earlier motion does not change
    // the height of the rise. The sideways velocity is replaced too, not added to.
    body.SetGravity(body.GetBaseGravity());
    body.SetVelocity(D3DXVECTOR3(0, force, 0));
}

void CHumanoid::SetGravityRate(float rate)
{
    CMotionPhysics& body = *GetPhysics();
    // The rate is taken from the base gravity and not from the current one, so calls do not build
    // up: 0.5 set twice is still half. It holds until RiseUp, floor contact or another call
    // changes it.
    body.SetGravity(body.GetBaseGravity() * rate);
}

void CHumanoid::ResetGravity(std::uint8_t kind)
{
    CMotionPhysics& body = *GetPhysics();
    D3DXVECTOR3 v = body.GetVelocity();
    const float g = body.GetGravity();
    // Only the vertical velocity is changed, never the gravity itself. With gravity -0.02, kind 1
    // sets an upward speed of 0.02, which the next pull of gravity uses up, so the body hangs.
    // Kind 2 does the same but spares a body that is already rising. Kind 3 ends a rise and leaves
    // a fall alone; any other kind changes nothing.
    switch (kind) {
    case 1:
        v.y = std::fabs(g);
        break;
    case 2:
        if (v.y < kFltEpsilon)
            v.y = std::fabs(g);
        break;
    case 3:
        if (v.y > -kFltEpsilon)
            v.y = 0.0f;
        break;
    default:
        return;
    }
    body.SetVelocity(v);
}

void CHumanoid::ClearVictims() { GetDamageHandler().ClearHitRecords(); }

void CHumanoid::FlipDirection() { SetDirection(-GetDirection()); }

void CHumanoid::SetVisualAF(std::uint8_t style)
{
    // Checked here because the preset lookup does not do it. The message is written once per run,
    // so a motion that repeats the call cannot fill the log.
    if (style > 1) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            bren::WriteLog("VisualAF: no preset " + std::to_string(style));
        }
        return;
    }
    if (CScene* scene = GetScene()) {
        const CAfterImagePreset& p = AfterImagePreset(style);
        scene->AddVisualAfterImage(*GetNode(), GetVisual(), p.firstColour, p.secondColour, p.count, p.firstScale,
                                   p.secondScale);
    }
}

void CHumanoid::SetVisible(std::uint8_t on)
{
    const bren::TransformNodeRef& node = GetVisual()->GetNode();
    if (!node)
        return;
    if (!on) {
        // Hiding takes the visual's node out of the tree. Showing hangs it back only when it has
        // no parent, so showing it twice does no harm.
        node->Detach();
    } else if (!node->GetParent() && GetBaseNode()) {
        GetBaseNode()->AddChild(node);
    }
}

void CHumanoid::SetInvincible(std::uint8_t on)
{
    // The old entry is given back before a new one is taken, so repeated calls with the flag on
    // hold one entry and a single call with it off ends it.
    invincibility_ = bren::ref_entry<std::uint8_t>();
    if (on)
        invincibility_ = GetDamageHandler().TakeInvincibility();
}

void CHumanoid::ShakeEx(std::uint8_t level, std::uint8_t duration, float radius,
                        bren::ref_object<CShakeRequest>& request)
{
    CScene* scene = GetScene();
    // A request that is already filled keeps a second quake from starting.
    if (!request.empty() || !scene)
        return;
    D3DXVECTOR3 centre;
    GetSecondSphereCentre(centre);
    scene->AddSceneObject(DeferredCommandRef(new CQuake(level, duration, radius, centre)));
}

void CHumanoid::SkillSignalOff()
{
    // The voice is picked and played before the definition is applied to the character; a negative
    // number means there is none to play.
    const std::int32_t voice = definitionState_->PickVoice();
    if (voice >= 0)
        PlayVoice(static_cast<std::uint32_t>(voice));
    definitionState_->Apply(this);
}

// ---- effects, sounds and voices

void CHumanoid::PlayMotionEffect(std::uint8_t index)
{
    const AttackInnerMap<CAttackEffectRecord>* effects = GetAttackEffects();
    if (!effects)
        return;
    const CAttackEffectRecord* record = CAttackData::Find(*effects, GetCurrentMotionName(), index);
    if (!record || record->effectNumber == 0)
        return;
    std::uint32_t number = record->effectNumber;
    CScene* scene = GetScene();
    // The number 10000 is replaced by the foot effect of the ground under the character. It needs
    // floor contact in the previous motion state, so nothing plays in the air.
    if (number == 10000) {
        const CMotionState& previous = GetMotionState(false);
        if (!previous.floorHit.face && !previous.floorHit.edge)
            return;
        std::uint8_t kind = 0;
        if (GroundKindOf(*this, kind) && scene && scene->GetMap())
            number = scene->GetMap()->GetFootEffect(kind).effect;
    }
    // The offset is scaled only when a node places it: 0.5 at scale 2 becomes 1.0 before it goes
    // through that node's matrix. Without a node it is used in world space as written.
    const float s = record->scaleNode != kNodeNone ? GetVisual()->GetScale().x : 1.0f;
    bren::CTransformNode* scaleNode = record->scaleNode != kNodeNone ? GetNode(record->scaleNode) : nullptr;
    bren::CTransformNode* directionNode = record->directionNode != kNodeNone ? GetNode(record->directionNode) : nullptr;
    D3DXVECTOR3 position = ThroughNode(scaleNode, record->offset * s, true);
    const D3DXVECTOR3 direction = ThroughNode(directionNode, record->direction, false);
    if (record->snapToGround == 1 && scene) {
        CMotionState probe;
        probe.position = position;
        probe.radius = 0.5f;
        // Only the height is taken from the ground probe. If no ground is found, the effect stays
        // at the height it had.
        if (scene->QueryGround(probe))
            position.y = probe.groundPoint.y;
    }
    // Held by the effect: the visual that owns the node may be replaced while it follows.
    bren::TransformNodeRef attach;
    if (record->attachNode != kNodeNone && GetNode(record->attachNode))
        attach = GetAttachNode(record->attachNode);
    EffectRef effect = AddScaledEffect(number, attach, 0, position, direction, record->scale, this);
    if (effect && record->keepRunning)
        if (auto* instance = dynamic_cast<CEffectInstance*>(effect.get()))
            instance->keep = 1;
}

void CHumanoid::PlayMotionEffectIfToggled(std::uint8_t index)
{
    if (GetVisualToggle())
        PlayMotionEffect(index);
}

void CHumanoid::PlayMotionSound(const bren::CAnimationEntry* motion, std::uint8_t index)
{
    const AttackInnerMap<std::uint32_t>* sounds = GetAttackSounds();
    if (!sounds || !motion)
        return;
    // The sound is looked up under the name of the motion handed in, while effects and voices use
    // the character's current motion.
    if (const std::uint32_t* number = CAttackData::Find(*sounds, motion->name, index))
        PlaySound(*number);
}

void CHumanoid::PlayMotionVoice(std::uint8_t index)
{
    const AttackInnerMap<std::uint32_t>* voices = GetAttackVoices();
    if (!voices)
        return;
    if (const std::uint32_t* number = CAttackData::Find(*voices, GetCurrentMotionName(), index))
        PlayVoice(*number);
}

void CHumanoid::DecreaseHp(float share)
{
    const std::int32_t total = GetParamBlock().GetEffective(kStatHp);
    // The share is of the full hit points, not of those left: 0.1 of 250 takes 25. At least 1 is
    // taken, even when the product rounds down to 0.
    const std::int32_t amount = std::max(1, static_cast<std::int32_t>(static_cast<float>(total) * share));
    GetDamageHandler().AddHp(-amount, true);
}

// ---- attacks

bren::ref_object<CHit> CHumanoid::StartHit(const CAttackHitRecord& record)
{
    // This mode makes no hit. The record's action is applied to the character itself and the
    // answer is an empty reference, which callers have to expect.
    if (record.hitMode == kHitModeByAction) {
        if (record.action)
            record.action->Apply(this, ActionVariablesRef(), WorldObjectEntry());
        return {};
    }
    // Node A places the hit; with no origin an attach node carries it, else the own node.
    bren::TransformNodeRef node;
    if (record.originNode != kNodeNone)
        node = GetAttachNode(record.originNode);
    else if (record.hitAttachNode != kNodeNone)
        node = GetAttachNode(record.hitAttachNode);
    if (!node)
        node = GetNode();
    HitRef hit = thv::CreateHit(record, GetWorldSelf(), GetVisual()->GetScale().x, node, bren::TransformNodeRef());
    hit->attackerSide = GetGroup();
    if (CScene* scene = GetScene())
        scene->AddHit(hit);
    // The scene and the handler receive the hit before its values are set. They share the same
    // object, so everything written to it below reaches them too.
    GetDamageHandler().AttachHit(hit);
    CParamBlock& stats = GetParamBlock();
    hit->attackerLevel = static_cast<std::uint8_t>(stats.GetSlot(kStatLevel).current & 0xff);

    std::int32_t power = 0;
    std::int32_t floor = 0;
    // The power is the most the attack can bring and the floor is its lower bound, taken from
    // other stats. A purely physical attack with dexterity 40 has a floor of 60. An attack of both
    // kinds takes the mean of its two powers, so 100 and 60 give 80, and three quarters of
    // dexterity plus constitution as its floor.
    if (record.attackKind & kAttackPhysical) {
        const std::int32_t physical = stats.GetEffective(record.GetPhysicalAttackStat());
        if (record.attackKind & kAttackMagical) {
            power = static_cast<std::int32_t>(static_cast<float>(physical + stats.GetEffective(kStatMagicAtk)) * 0.5f);
            floor = static_cast<std::int32_t>(
                static_cast<float>(stats.GetEffective(kStatDex) + stats.GetEffective(kStatCon)) * 0.75f);
        } else {
            power = physical;
            floor = static_cast<std::int32_t>(static_cast<float>(stats.GetEffective(kStatDex)) * 1.5f);
        }
    } else {
        // Without the physical kind the magic attack is the power, unless both of these bits are
        // set, which selects the physical attack. The floor comes from the same stat either way.
        const bool both = (record.hitFlags & 0x30000000u) == 0x30000000u;
        power = stats.GetEffective(both ? kStatPhysicalAtk : kStatMagicAtk);
        floor = static_cast<std::int32_t>(static_cast<float>(stats.GetEffective(kStatCon)) * 1.5f);
    }

    float spread = 1.0f;
    if (power >= 1) {
        // The factor is spread evenly between floor / power and 1: power 200 with floor 100 gives
        // 0.5 to 1, and a draw of 0.5 gives 0.75. A floor above the power would push it over 1, so
        // it is capped there. A power below 1 skips the division and keeps the factor at 1.
        const float low = static_cast<float>(floor) / static_cast<float>(power);
        const float u = static_cast<float>(static_cast<double>(bren::GetRandom().Next()) * (1.0 / 4294967296.0));
        spread = std::min(1.0f, u * (1.0f - low) + low);
    }
    if (record.attackKind & kAttackChargeScaled) {
        // The ramp is rounded to ninetieths, then mapped to between half and full damage: a ramp
        // of 0 gives 0.5, 0.5 gives 45 steps and 0.75, and 1 gives 1.
        const std::int32_t charge = static_cast<std::int32_t>(std::lround(GetActionList().GetRamp() * 90.0f));
        hit->damageFactor *= (static_cast<float>(charge) / 90.0f + 1.0f) * 0.5f;
    }
    if (HasExtraState(kExtraCritical))
        hit->extraAttributes |= 0x40000000u;
    if (HasExtraState(kExtraDrain))
        hit->extraAttributes |= 0x800u;
    if (HasExtraState(kExtraCharm))
        hit->extraAttributes |= 0x2000000u;
    if (HasExtraState(kExtraHirisk))
        power = static_cast<std::int32_t>(static_cast<float>(power) * 2.0f);
    if ((hit->extraAttributes | record.hitFlags) & 0x1000000u) {
        const std::int32_t total = stats.GetEffective(kStatHp);
        const float h =
            total >= 1 ? static_cast<float>(stats.GetSlot(kStatHp).current) / static_cast<float>(total) : 0.0f;
        // The fewer hit points the attacker has left, the harder it hits: full health gives 0.4,
        // half gives 0.7 and none gives 1. A total below 1 counts as no health.
        hit->damageFactor *= (1.0f - h) * 0.6f + 0.4f;
    }
    hit->attackValue = power;
    hit->randomFactor = spread;
    // Called last, so that it sees the finished values; the version in this class changes nothing.
    AdjustHit(*hit);
    return hit;
}

void CHumanoid::AdjustHit(CHit&) {}

bool CHumanoid::FindAttackTarget(float range, float minimumCosine, D3DXVECTOR3& out)
{
    CScene* scene = GetScene();
    if (!scene)
        return false;
    float best = kNoScore;
    const D3DXVECTOR3 p = GetThirdAnchorPosition();
    const D3DXVECTOR3 f = GetDirection();
    const float h = GetRadius();
    // The range is tripled, so 2 reaches 6 units. The distance compared with it runs from surface
    // to surface, as both the character's radius and the sphere's are taken off.
    const float reach = range * 3.0f;
    for (const auto& [id, entity] : scene->GetEntities()) {
        if (entity.get() == this || entity->GetSide() == GetSide())
            continue;
        const VisualRef& visual = entity->GetVisual();
        if (visual.empty())
            continue;
        for (const CHitCollisionSphere& sphere : visual->GetHitCollisions()) {
            const D3DXVECTOR3 centre = sphere.GetWorldPosition(*entity);
            D3DXVECTOR3 d = centre - p;
            // A difference in height counts half, so a target 2 units above is treated as if it
            // were 1 unit above.
            d.y *= 0.5f;
            const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - h - sphere.GetRadius(entity.get());
            // Written as a negated test so that a distance that is not a number is skipped as
            // well.
            if (!(distance <= reach))
                continue;
            // The angle is judged on the level only. A sphere straight above or below leaves a
            // zero vector and so a cosine of 0.
            d.y = 0.0f;
            const float flat = std::sqrt(d.x * d.x + d.z * d.z);
            if (flat > 0.0f)
                d /= flat;
            const float c = f.x * d.x + f.y * d.y + f.z * d.z;
            if (!(c >= minimumCosine))
                continue;
            // The lowest score wins, weighing distance against angle: a sphere dead ahead at half
            // the reach scores 1.5 * 1 = 1.5 and beats one that touches the body at a right angle,
            // with 1 * 2 = 2.
            const float score = (distance / reach + 1.0f) * (2.0f - c);
            if (score < best) {
                best = score;
                out = centre;
            }
        }
    }
    // The start value lies far above this limit, so false means that no sphere qualified and that
    // the output was left as it was.
    return best < 10000.0f;
}

// ---- motion transitions

std::int32_t CHumanoid::InvokeMotionCallback(std::uint8_t flags, const NameListEntry& entry,
                                             CMotionCondition* condition)
{
    return InvokeFromTable(GetMotionCallbacks(), *this, flags, entry, condition);
}

std::int32_t CHumanoid::ChangeMotionTo(std::uint8_t flags, const NameListEntry& entry, std::int32_t number,
                                       CMotionCondition* condition)
{
    if (!flags)
        return 0;
    if (condition && !condition->Test(this))
        return 0;
    const std::string& name = entry.name;
    // Tested before the "run2" case, so this state wins when both are set: dodges and the two
    // jumps are refused, and each name starting with "run" becomes "walkF".
    if (HasExtraState(kExtraDnFast)) {
        if (StartsWith(name, "dodge") || name == "jump0" || name == "stand_jump")
            return 0;
        if (StartsWith(name, "run")) {
            SetMotion("walkF", number);
            return kMotionChanged;
        }
    }
    if (name == "run" && HasExtraState(kExtraRun2)) {
        SetMotion("run2", number);
        return kMotionChanged;
    }
    SetMotion(name, number);
    return kMotionChanged;
}

std::int32_t CHumanoid::FollowIf(bool allowed, std::uint8_t flags, const CNameListKeyValue& key)
{
    // The condition blocks only calls with non-zero flags. With zero flags the list is consulted
    // even when the condition fails.
    if (flags && !allowed)
        return 0;
    return GotoListedMotion(key, flags, *this);
}

std::int32_t CHumanoid::TryLand(std::uint8_t flags, const CNameListKeyValue& key)
{
    // Ground contact alone is not enough: a jump that has just begun may still touch the ground,
    // but its upward velocity keeps it from counting as a landing.
    return FollowIf(GetMotionState(true).IsOnGround() && GetPhysics()->GetVelocity().y <= 0.0f, flags, key);
}

std::int32_t CHumanoid::TryAir(std::uint8_t flags, const CNameListKeyValue& key)
{
    return FollowIf(!GetMotionState(true).IsOnGround(), flags, key);
}

std::int32_t CHumanoid::TryMinusGravity(std::uint8_t flags, const CNameListKeyValue& key)
{
    return FollowIf(GetPhysics()->GetVelocity().y <= 0.0f, flags, key);
}

std::int32_t CHumanoid::SetVictimMode(std::uint8_t flags, const CNameListKeyValue& key)
{
    if (!IsOnBattleMap())
        return 0;
    // The flags work the other way round here: a call with zero flags stores the key, and one with
    // non-zero flags only answers that the change is deferred. The handler gets the key's address,
    // so the key must stay alive until Step clears it.
    if (flags)
        return kMotionDeferred;
    GetDamageHandler().SetEvasionList(&key);
    return 0;
}

std::int32_t CHumanoid::CursorSkillTick(std::uint8_t flags, std::uint8_t replay)
{
    if (!flags || held_.empty())
        return 0;
    // Kept across the calls below: leaving the scene may drop other references.
    bren::ref_object<CCursorActor> cursor = held_;
    std::string motion;
    // A replay restarts the current motion from frame 0 and leaves the cursor alone. Otherwise the
    // cursor is either cancelled, which plays its cancel motion, or stepped. While it is not
    // finished the motion name stays empty and the answer is 0.
    if (replay) {
        motion = GetCurrentMotionName();
    } else if (cursor->IsCancelled()) {
        GetVisual()->SetAnimationByName(cursor->GetCancelMotion(), 0);
        cursor->LeaveScene(GetScene());
        OnHeldReleased();
        return kMotionChanged;
    } else {
        cursor->Step();
        if (cursor->IsFinished()) {
            motion = cursor->GetInvokeMotion();
            if (CScene* scene = GetScene())
                scene->AddEffect(kCursorInvokeEffect, {}, cursor->GetBasePosition(), D3DXVECTOR3(0, 0, 1), 1.0f,
                                 nullptr);
            cursor->LeaveScene(GetScene());
        }
    }
    if (motion.empty())
        return 0;
    GetVisual()->SetAnimationByName(motion, 0);
    return kMotionChanged;
}

// ---- motion callbacks

std::int32_t CHumanoid::OnChargeReset(std::uint8_t flag)
{
    if (flag)
        GetActionList().ResetRamp();
    return 0;
}

std::int32_t CHumanoid::OnLostLand(std::uint8_t flag)
{
    CScene* scene = GetScene();
    if (!flag || !scene)
        return 0;
    CMotionState probe;
    // The ground is looked for under the next position, while the height of the feet below comes
    // from the current one.
    probe.position = GetNextPosition();
    probe.radius = GetRadius();
    if (!scene->QueryGround(probe))
        return 0;
    D3DXVECTOR3 feet = GetPosition();
    feet.y -= GetRadius();
    // Low steps and slopes do not count as lost ground: with a radius of 0.8 the drop has to be
    // more than 1.2 units.
    if (!(feet.y - probe.groundPoint.y > 1.5f * GetRadius()))
        return 0;
    CMotionPhysics& body = *GetPhysics();
    D3DXVECTOR3 v = body.GetVelocity();
    // The fall starts from rest, while the sideways velocity carries on over the edge.
    v.y = 0.0f;
    body.SetVelocity(v);
    SetMotion("jump1", 0);
    return kMotionChanged;
}

std::int32_t CHumanoid::OnSlamLand(std::uint8_t flag) { return flag ? GetDamageHandler().OnSlamLand() : 0; }
std::int32_t CHumanoid::OnVictimLand(std::uint8_t flag) { return flag ? GetDamageHandler().OnVictimLand() : 0; }

std::int32_t CHumanoid::OnDeadCheck(std::uint8_t flag)
{
    if (!flag)
        return 0;
    CParamSlot& hp = GetParamBlock().GetSlot(kStatHp);
    if (hp.current > 0)
        return 0;
    // Looked for before any of the death handling. The action is cancelled as it is used, and the
    // zero answer lets the motion go on.
    if (CAction* reraise = GetActionList().FindById(kExtraReraise)) {
        reraise->Cancel(this);
        D3DXVECTOR3 feet = GetPosition();
        feet.y -= GetRadius();
        AddScaledEffect(kReraiseEffect, {}, 0, feet, D3DXVECTOR3(0, 0, 1), 1.0f, nullptr);
        const std::int32_t total = hp.GetEffective();
        // A total of 200 brings back 50. The upper bound is kept at 0 or more because std::clamp
        // needs its bounds in order, even with a negative total.
        hp.current = std::clamp(static_cast<std::int32_t>(static_cast<float>(total) * 0.25f), 0, std::max(total, 0));
        return 0;
    }
    const VisualRef& visual = GetVisual();
    // Going back one frame lets the next visual step return to the same frame, so the body holds
    // its pose while it is down. Frame 0 is the lowest.
    visual->SetAnimationByName(GetCurrentMotionName(), std::max(0, visual->GetFrame() - 1));
    CDamageHandler& handler = GetDamageHandler();
    handler.DetachFromTargets();
    if (!(handler.stateFlags & kDmgStateNoDeadAction) && !deadAction_.empty()) {
        // Moved out of the member before it is added, so that later checks on the same body find
        // it empty and do not start the dead action again.
        ActionRef action = deadAction_;
        deadAction_.release();
        GetActionList().Add(action);
    }
    return 0;
}

std::int32_t CHumanoid::OnDownRecover(std::uint8_t flag)
{
    if (!flag)
        return 0;
    CDamageHandler& handler = GetDamageHandler();
    // The effect is added as an action of its own, so the answer stays 0 and the motion is not
    // changed here.
    if ((handler.stateFlags & kDmgStateRecoverPending) && handler.downRecovery != 1) {
        auto* command = new CActEffectCommand(kRecoveryFrames);
        command->effectNumber = handler.recoveryEffect;
        GetActionList().Add(ActionRef(command));
    }
    return 0;
}

std::int32_t CHumanoid::OnMSWait(std::uint8_t flag)
{
    if (!flag)
        return 0;
    // Listeners are told only while a definition is set, and before the follow step decides the
    // answer.
    if (definitionState_->GetDefinition())
        NotifyListeners();
    return definitionState_->StepFollow(this);
}

std::int32_t CHumanoid::OnMSWait2(std::uint8_t flag) { return flag ? definitionState_->StepGiveUp(this) : 0; }

// ---- reads

bool CHumanoid::IsOnBattleMap() const
{
    CScene* scene = GetScene();
    // Map type 1 is the battle map; a character in no scene is not on one.
    return scene && scene->GetMapType() == 1;
}


D3DXVECTOR3 CHumanoid::GetThirdAnchorPosition()
{
    SphereRef anchor = GetVisual()->GetFocusSphere();
    // Without a focus sphere the position is used, so FindAttackTarget has a point to measure from
    // with any visual.
    return anchor ? anchor->GetWorldPosition(*this) : GetPosition();
}

} // namespace thv
