/*
 * Runs the ailments that a damage handler holds for its character, from the first effect to the
 * clean-up. MakeAbnormalState picks the class for a kind; after that the handler drives the object
 * through Start, Update, OnHit and End or Cancel, and Update's result decides whether the state
 * goes on. The states keep little of their own and work through the handler's shared fields, such
 * as its reaction state, saved push weight and knock accumulators, so what Start or Update changes
 * there must be undone in End. Burn, freeze and shock strike by adding new hits to the scene,
 * built from the hit that caused the ailment.
 */
#include "game/world/combat/abnormal_state.h"

#include <algorithm>
#include <map>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/effect/effect.h"
#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/data/enumerations.h"
#include "game/world/action/simple_actions.h"
#include "game/world/characters/character.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

// A handler without an owner is an error here, not a case to skip: the exception leaves the
// state's method at once, so callers use the reference without a test.
CCharacter& Owner(CDamageHandler& handler)
{
    CCharacter* owner = handler.GetOwner();
    if (!owner)
        throw bren::Common::CNullPointerException("null");
    return *owner;
}

std::int32_t CurrentHp(CCharacter& c) { return c.GetParamBlock().GetSlot(kStatHp).current; }

D3DXVECTOR3 NodeWorldPosition(CCharacter& c, std::int32_t index)
{
    // A missing node throws, unlike in CShockState::Start, which passes over the nodes a visual
    // lacks.
    bren::TransformNodeRef node = c.GetAttachNode(index);
    if (node.empty())
        throw bren::Common::CNullPointerException("null");
    D3DXVECTOR3 out;
    node->GetWorldPosition(&out);
    return out;
}

// Held states make the character harder to push while they last.
void RaisePushWeight(CDamageHandler& handler)
{
    // Works from the saved weight, not the current one, so raising twice does not add up: a saved
    // 10 gives 17 each time. 255 is left alone, since adding 7 would wrap the byte round to 6.
    if (handler.savedPushWeight != 255)
        Owner(handler).SetPushWeight(static_cast<std::uint8_t>(handler.savedPushWeight + 7));
}

void RestorePushWeight(CDamageHandler& handler) { Owner(handler).SetPushWeight(handler.savedPushWeight); }

// A line naming who an ailment takes hold of, so a run shows when it did. Heroes carry no name of
// their own here (theirs comes from the player's scripts).
void LogAilment(CCharacter& owner, const char* what)
{
    const std::string& name = owner.GetName();
    bren::WriteLog("combat: " + (name.empty() ? std::string(owner.GetHero() ? "the hero" : "someone") : name) + " " +
                   what);
}

// Tests the hit before its attacker, so a state made without a cause hit can ask too.
bool HasAttacker(const HitRef& hit) { return !hit.empty() && !hit->attacker.empty(); }

// A scene hit of a "sys" record for the cause hit's attacker, hung under the scene's root; null
// when the record is missing or the character is in no scene.
HitRef MakeSystemHit(CCharacter& owner, const HitRef& cause, const char* name, bool activate)
{
    const CAttackDefinition* definition = GetAbnormalHitDefinition(name);
    CScene* scene = owner.GetScene();
    // The cause needs to exist but its attacker is not tested here; states that strike only on
    // behalf of an attacker call HasAttacker first.
    if (!definition || !scene || cause.empty())
        return {};
    HitRef hit = MakeHit(*cause, *definition, scene->GetRoot(), 1.0f);
    // The hit joins the scene before it has its final place, so the caller sets the position on
    // the returned hit, after checking that it is not empty.
    if (activate)
        hit->Activate(nullptr, 0);
    scene->AddHit(hit);
    return hit;
}

} // namespace

const CAttackDefinition* GetAbnormalHitDefinition(const std::string& name)
{
    // Looked up each time: a reload of the tables replaces the records.
    const CAttackDefinition* found = CAttackData::Find(CAttackData::HitsOf("sys"), name, 0);
    if (!found && CAttackData::FirstTellOfMissing("sys/" + name))
        bren::WriteLog("combat: attack record sys/" + name + " missing, the ailment strikes nothing");
    return found;
}

// ---- base

void CAbnormalState::Start(CDamageHandler&) {}
void CAbnormalState::End(CDamageHandler&) {}
void CAbnormalState::OnHit(CDamageHandler&) {}
// End is virtual, so a state that overrides only End gets the same clean-up on recovery.
void CAbnormalState::Cancel(CDamageHandler& handler) { End(handler); }
// Burn, poison and the countdown override this; the other states are not carried over to a new
// handler.
CAbnormalState* CAbnormalState::Clone() const { return nullptr; }

// ---- burn and poison

CTickingState::CTickingState(std::uint32_t kind, std::int32_t duration, const HitRef& cause,
                             std::int32_t effectPeriod, std::int32_t damagePeriod, float fraction)
    : duration(duration), kind(kind), effectPeriod(effectPeriod), damagePeriod(damagePeriod), tickAmount(-1),
      cause(cause)
{
    const std::uint8_t level = cause.empty() ? 0 : cause->attackerLevel;
    // The product is cut towards zero and then raised to at least 1, so a tick always costs
    // something: a scaled value of 55 at poison's 0.3 gives 16.5, then 16, and a tick amount of
    // -16.
    const auto scaled = static_cast<std::int32_t>(static_cast<float>(LevelScaledValue(50.0f, level)) * fraction);
    tickAmount = -std::max(1, scaled);
}

// Both periods are tested on the frames left after the decrement, and the last frame returns
// before either test. A burn of 90 frames therefore strikes with 60 and 30 left, not at 90 or 0,
// and a poison of 240 frames hurts once, with 120 left.
std::int32_t CTickingState::Update(CDamageHandler& handler)
{
    CScene* scene = Owner(handler).GetScene();
    if (scene && scene->GetMapType() == 0)
        return 0;
    if (delay > 0)
        --delay;
    if (--duration == 0)
        return 0;
    if (duration % effectPeriod == 0)
        TickEffect(handler);
    // The delay holds back only the damage; the periodic effect goes on during it.
    if (duration % damagePeriod == 0 && delay < 1)
        TickDamage(handler);
    return 1;
}

void CTickingState::TickDamage(CDamageHandler& handler)
{
    CCharacter& owner = Owner(handler);
    // A character already at zero takes no further ticks and shows no number.
    if (CurrentHp(owner) <= 0)
        return;
    handler.AddHp(tickAmount, true);
    // The tick amount is negative, so it is negated for display: -16 shows as 16.
    handler.ShowDamage(-tickAmount, NodeWorldPosition(owner, 7));
}

void CTickingState::SetDelay(std::int32_t n)
{
    delay = n;
    // Lengthening the state by the same n keeps the rhythm: after n updates the remaining frames
    // are back where they stood, so ticks fall at the same remaining counts as before.
    duration += n;
}

// The fraction is 0 because the burn hurts through a scene hit; its TickDamage override does not
// read the tick amount.
CBurnState::CBurnState(std::int32_t duration, const HitRef& cause)
    : CTickingState(kAbnormalBurn, duration, cause, 10, 30, 0.0f)
{
}

void CBurnState::TickEffect(CDamageHandler& handler) { StartCharacterEffect(Owner(handler), 390, 1.0f, true); }

void CBurnState::TickDamage(CDamageHandler& handler)
{
    CCharacter& owner = Owner(handler);
    HitRef hit = MakeSystemHit(owner, cause, "abns_burn", true);
    if (hit.empty())
        return;
    // Placed slightly ahead of node 7, along the way the character faces.
    hit->SetPosition(NodeWorldPosition(owner, 7) + owner.GetDirection() * 0.05f);
}

CAbnormalState* CBurnState::Clone() const
{
    // With 50 frames left the copy gets 80, the first of them under the delay. The caller receives
    // a newly allocated object that nothing else holds yet.
    auto* copy = new CBurnState(duration, cause);
    copy->SetDelay(30);
    return copy;
}

CPoisonState::CPoisonState(std::int32_t duration, const HitRef& cause)
    : CTickingState(kAbnormalPoison, duration, cause, 10, 120, 0.3f)
{
}

void CPoisonState::TickEffect(CDamageHandler& handler) { StartCharacterEffectAlt(Owner(handler), 405, 1.0f, true); }

CAbnormalState* CPoisonState::Clone() const
{
    auto* copy = new CPoisonState(duration, cause);
    copy->SetDelay(30);
    return copy;
}

// ---- timed states

CTimedState::~CTimedState() { StopEffects(); }

// A duration of 3 answers -1, -1 and then 0, so the character is held for one frame fewer than the
// duration.
std::int32_t CTimedState::Update(CDamageHandler&) { return --duration != 0 ? -1 : 0; }

void CTimedState::End(CDamageHandler&) { StopEffects(); }

// Emptying the list makes a second call harmless, which matters because both End and the
// destructor come here; the destructor covers a state dropped without End.
void CTimedState::StopEffects()
{
    for (AbnormalEffectRef& effect : effects)
        if (!effect.empty())
            effect->Finish();
    effects.clear();
}

void CFaintState::Start(CDamageHandler& handler)
{
    // With the start-now flag the motion is set here; otherwise Update sets it later. The log line
    // and the lasting effect come at once in both cases.
    if (started) {
        handler.SetMotion("faint", 0);
        handler.reactionState = kReactFaint;
    }
    LogAilment(Owner(handler), "has fainted");
    effects.push_back(StartCharacterEffectAlt(Owner(handler), 267, 1.0f, true));
}

// The frame count plays no part: the base Update is not called, and the motion's name decides the
// end. Since this answers 1 and not -1, fainting does not hold the character the way the other
// timed states do.
std::int32_t CFaintState::Update(CDamageHandler& handler)
{
    CCharacter& owner = Owner(handler);
    if (!started) {
        // The motion waits until the brain is enabled and ready to rethink. The frame that sets it
        // answers 1 without looking at the motion name.
        if (owner.GetBrain().IsEnabled() && owner.GetBrain().CanRethink()) {
            handler.SetMotion("faint", 0);
            started = true;
        }
        return 1;
    }
    return owner.GetCurrentMotionName() == "faint" ? 1 : 0;
}

void CFaintState::OnHit(CDamageHandler& handler)
{
    // Only the first batch clears the accumulators; from the second on, stagger adds up as usual
    // during the faint.
    if (hitSeen)
        return;
    hitSeen = true;
    handler.groundAccumulator = 0;
    handler.airAccumulator = 0;
}

// ---- held states

CHeldState::CHeldState(const HitRef& cause, std::uint32_t kind, std::uint8_t reactionCode, std::int32_t duration)
    : CTimedState(kind, duration), cause(cause), reactionCode(reactionCode)
{
}

// The reaction code is compared in Update but not set here, so the handler's reaction state must
// hold it by the first Update or the state breaks at once. The earlier reaction is saved for End
// to put back.
void CHeldState::Start(CDamageHandler& handler)
{
    savedReaction = handler.reactionState;
    grounded = Owner(handler).GetMotionState(false).IsOnGround();
    RaisePushWeight(handler);
}

std::int32_t CHeldState::Update(CDamageHandler& handler)
{
    // The newer reaction is left in place, because something else has already taken the character
    // over.
    if (handler.reactionState != reactionCode) {
        broken = true;
        return 0;
    }
    const bool groundedNow = Owner(handler).GetMotionState(false).IsOnGround();
    // Only a landing breaks the state. Taking off is merely recorded: a character knocked into the
    // air stays held until it touches the ground again, which then counts as the break.
    if (groundedNow && !grounded) {
        broken = true;
        handler.reactionState = savedReaction;
        return 0;
    }
    grounded = groundedNow;
    return CTimedState::Update(handler);
}

// Being replaced by another state leaves broken false, so it takes the same path as running out:
// the reaction is restored and OnExpire undoes what is left.
void CHeldState::End(CDamageHandler& handler)
{
    StopEffects();
    RestorePushWeight(handler);
    if (broken) {
        OnBreak(handler);
    } else {
        handler.reactionState = savedReaction;
        OnExpire(handler);
    }
}

void CHeldState::Cancel(CDamageHandler& handler)
{
    // Clearing the flag makes recovery take the expiry path, so a cured stone state gives the
    // texture back and does not shatter the character.
    broken = false;
    End(handler);
}

void CHeldState::OnExpire(CDamageHandler&) {}
void CHeldState::OnBreak(CDamageHandler&) {}

CFreezeState::CFreezeState(std::int32_t duration, const HitRef& cause)
    : CHeldState(cause, kAbnormalFreeze, kReactFreeze, duration)
{
}

void CFreezeState::Start(CDamageHandler& handler)
{
    CHeldState::Start(handler);
    CCharacter& owner = Owner(handler);
    LogAilment(owner, "is frozen");
    effects.push_back(StartCharacterEffect(owner, 295, 1.0f, true));
    PlaySe(kSeFreeze);
}

void CFreezeState::OnBreak(CDamageHandler& handler)
{
    CCharacter& owner = Owner(handler);
    StartCharacterEffect(owner, 296, 1.0f, false);
    PlaySe(kSeShatter);
    // The shatter effect and sound have already played by now; only the hit depends on the
    // attacker.
    if (!HasAttacker(cause))
        return;
    HitRef hit = MakeSystemHit(owner, cause, "abns_freeze", true);
    if (!hit.empty())
        hit->SetPosition(owner.GetNextFeet());
}

CShockState::CShockState(std::int32_t duration, const HitRef& cause)
    : CHeldState(cause, kAbnormalShock, kReactShock, duration)
{
}

void CShockState::Start(CDamageHandler& handler)
{
    CHeldState::Start(handler);
    CCharacter& owner = Owner(handler);
    const VisualRef& visual = owner.GetVisual();
    if (visual.empty())
        throw bren::Common::CNullPointerException("null");
    if (CScene* scene = owner.GetScene()) {
        // Follows the x scale of the visual, so a larger character gets larger sparks: a scale of
        // 1.5 gives 3.
        const float scale = 2.0f * visual->GetScale().x;
        for (std::int32_t index = 0; index < 8; ++index) {
            bren::TransformNodeRef node = visual->GetAttachNode(index);
            if (node.empty())
                continue;
            effects.push_back(scene->AddEffect(1160, node, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), scale,
                                               &owner));
        }
    }
    LogAilment(owner, "is paralysed");
    PlaySe(kSeParalysis);
    owner.SetMotion("dmgS_0", 0);
}

void CShockState::OnBreak(CDamageHandler& handler)
{
    if (!HasAttacker(cause))
        return;
    CCharacter& owner = Owner(handler);
    // Added without being activated here, unlike the burn and freeze hits.
    HitRef hit = MakeSystemHit(owner, cause, "abns_shock", false);
    if (!hit.empty())
        hit->SetPosition(owner.GetNextFeet());
    StartCharacterEffect(owner, 1485, 0.5f, false);
    PlaySe(kSeShock);
}

CStoneState::CStoneState(std::int32_t duration, const HitRef& cause)
    : CHeldState(cause, kAbnormalStone, kReactStone, duration)
{
}

void CStoneState::Start(CDamageHandler& handler)
{
    CHeldState::Start(handler);
    CCharacter& owner = Owner(handler);
    LogAilment(owner, "is turned to stone");
    effects.push_back(StartCharacterEffect(owner, 301, 1.0f, true));
    PlaySe(kSeStone);
    // From here each missing piece (texture name, visual, model or material) just leaves the look
    // unchanged; the state itself still holds the character.
    const std::string name = handler.GetStoneTextureName();
    if (name.empty())
        return;
    bren::CModel* model = owner.GetVisual().empty() ? nullptr : owner.GetVisual()->FindMainModel();
    if (!model || model->materials.empty())
        return;
    bren::CModelMaterial& material = model->materials.front();
    savedTexture = material.texture;
    material.SetTexture(bren::LoadTexture(name, 1, static_cast<D3DPOOL>(1), 1, 0));
    // Set only after a real swap, so OnExpire cannot overwrite a texture with a handle that was
    // never filled.
    swapped = true;
}

void CStoneState::OnExpire(CDamageHandler& handler)
{
    if (!swapped)
        return;
    CCharacter& owner = Owner(handler);
    // The model is looked up again because the visual may have changed or gone since Start.
    bren::CModel* model = owner.GetVisual().empty() ? nullptr : owner.GetVisual()->FindMainModel();
    if (model && !model->materials.empty())
        model->materials.front().SetTexture(savedTexture);
    swapped = false;
}

void CStoneState::OnBreak(CDamageHandler& handler)
{
    CCharacter& owner = Owner(handler);
    if (CScene* scene = owner.GetScene())
        scene->AddSceneObject(DeferredCommandRef(new CStoneShatter(owner)));
    // The stone texture is not put back, as the character is on its way out.
    owner.GetActionList().Add(ActionRef(new CRemoveOwnerAction()));
}

// ---- stop

void CStopState::OnHit(CDamageHandler& handler)
{
    // Update lowers the count before testing it, so 3 gives two free frames and the hold begins on
    // the third. Hit points are read when the batch arrives; at zero or below the count is too
    // large to run out in practice.
    freeFrames = CurrentHp(Owner(handler)) > 0 ? 3 : INT_MAX;
}

void CStopState::Start(CDamageHandler& handler)
{
    OnHit(handler);
    RaisePushWeight(handler);
    LogAilment(Owner(handler), "is held fast");
}

// A duration of 5 without further hits gives two free frames, two held ones and then the end.
std::int32_t CStopState::Update(CDamageHandler& handler)
{
    if (--duration <= 0)
        return 0;
    if (--freeFrames > 0)
        return 1;
    CCharacter& owner = Owner(handler);
    // Repeated on every held frame, so movement or gravity set in between does not last.
    owner.GetMotionState(true).movement = D3DXVECTOR3(0, 0, 0);
    CMotionPhysics& physics = *owner.GetPhysics();
    physics.Reset();
    physics.SetGravity(0.0f);
    return -1;
}

void CStopState::End(CDamageHandler& handler)
{
    RestorePushWeight(handler);
    CCharacter& owner = Owner(handler);
    if (owner.GetScene()) {
        StartCharacterEffect(owner, 2209, 1.0f, false);
        PlaySe(kSeFreeze);
    }
    CMotionPhysics& physics = *owner.GetPhysics();
    // Update may have left gravity at zero, so the base value is put back even outside a scene.
    physics.SetGravity(physics.GetBaseGravity());
}

// ---- delayed death

void CDelayedDeathState::Start(CDamageHandler& handler)
{
    CCharacter& owner = Owner(handler);
    // Update uses the cause without a test and relies on this check.
    if (cause.empty())
        throw bren::Common::CNullPointerException("null");
    const std::int32_t number = cause->definition->GetSpecialEffect();
    if (number != 0)
        effect = StartCharacterEffect(owner, static_cast<std::uint32_t>(number), 1.0f, false);
    // Stays at 0, since End and Cancel do nothing for this state.
    owner.SetPushWeight(0);
    if (!owner.GetVisual().empty())
        owner.GetVisual()->SetMaterialCode(0);
}

// Waits for the effect to finish; without one, because the number was 0 or none was started, the
// death follows on the first update. After that it answers -1 every frame and never 0, holding the
// character until the removal action takes it out.
std::int32_t CDelayedDeathState::Update(CDamageHandler& handler)
{
    if (!effect.empty() && !effect->IsFinished())
        return 1;
    CCharacter& owner = Owner(handler);
    if (attribute == kAbnormalMobCoreDeath)
        cause->extraAttributes |= kAbnormalMobCoreDeath;
    PendingHit killing;
    killing.hit = cause;
    handler.SetKiller(killing);
    // Mended: one removal action is enough; adding one every frame grew the list without bound.
    if (!removalAdded) {
        removalAdded = true;
        owner.GetActionList().Add(ActionRef(new CRemoveOwnerAction()));
    }
    return -1;
}

// ---- countdown

std::int32_t CCountdownState::Update(CDamageHandler& handler)
{
    if (!HasAttacker(cause))
        return 0;
    CCharacter& owner = Owner(handler);
    const std::int32_t number = cause->definition->GetSpecialEffect();
    const std::int32_t c = duration;
    duration = c - 1;
    // With 90 frames and number 2022 the effects are 2024 at 90, 2023 at 60 and 2022 at 30. The
    // second test leaves out 0, where the number would fall one below the first effect.
    if (c % 30 == 0 && c / 30 - 1 >= 0)
        StartCharacterEffectAlt(owner, static_cast<std::uint32_t>(number + c / 30 - 1), 1.0f, false);
    // The count has to drop below zero, so the blow falls one update after the frame that began at
    // 1.
    if (duration >= 0)
        return 1;
    StartCharacterEffectAlt(owner, static_cast<std::uint32_t>(number + 7), 1.0f, false);
    // The attacker may be something other than a character, or have no hit records; the countdown
    // then ends without a blow, though the final effect has played.
    auto* attacker = dynamic_cast<CCharacter*>(cause->attacker.get());
    if (!attacker || !attacker->GetAttackHits())
        return 0;
    LogAilment(owner, "is struck by the knell");
    const char* name = number == 2022 ? "js1340" : "js1341";
    if (const CAttackHitRecord* record = CAttackData::Find(*attacker->GetAttackHits(), name, 1)) {
        HitRef hit = attacker->StartHit(*record);
        if (!hit.empty()) {
            // The knell falls where the marked one stands: the point is a world one, so the hit
            // leaves its attacker's node (which would carry it along with the attacker) for the
            // world's frame.
            hit->SetPosition(NodeWorldPosition(owner, 7));
            D3DXMATRIX world;
            D3DXMatrixIdentity(&world);
            hit->SetTransform(world);
        }
    }
    return 0;
}

// ---- the states by kind

AbnormalStateRef MakeAbnormalState(std::uint32_t kind, std::int32_t frames, const HitRef& cause)
{
    // Matches one exact kind, not a set of bits: a combined word such as 0x3 gives an empty
    // reference, as any unknown kind does, so callers must split the word and test the result.
    switch (kind) {
    case kAbnormalFaint:
        return AbnormalStateRef(new CFaintState(frames != 0));
    case kAbnormalBurn:
        return AbnormalStateRef(new CBurnState(frames, cause));
    case kAbnormalPoison:
        return AbnormalStateRef(new CPoisonState(frames, cause));
    case kAbnormalFreeze:
        return AbnormalStateRef(new CFreezeState(frames, cause));
    case kAbnormalShock:
        return AbnormalStateRef(new CShockState(frames, cause));
    case kAbnormalStop:
        return AbnormalStateRef(new CStopState(frames));
    case kAbnormalStone:
        return AbnormalStateRef(new CStoneState(frames, cause));
    case kAbnormalDelayedDeath:
    case kAbnormalMobCoreDeath:
        return AbnormalStateRef(new CDelayedDeathState(cause, kind));
    case kAbnormalCountdown:
        return AbnormalStateRef(new CCountdownState(frames, cause));
    default:
        return {};
    }
}

} // namespace thv
