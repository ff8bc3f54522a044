/*
 * Keeps a character's combat state between frames and decides which hits reach it. A hit offered
 * during the hit pass goes through QueueHit, which tests it against the owner's placed volumes and
 * stores it in the pending queue for later resolution. ApplyDamage then routes a signed amount to
 * a shield action, a covering ally or the owner's own HP through AddHp. Update advances gauges,
 * heal pool, abnormal state and knockback by one frame and leaves reactions through EndReaction,
 * which resets the shared reaction fields. Many virtual methods here are neutral defaults that do
 * nothing or hand their argument back.
 */
#include "game/world/combat/damage_handler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/saturate.h"
#include "framework/scene/animation_list.h"
#include "game/app/game_data.h"
#include "game/world/action/action.h"
#include "game/world/characters/character.h"
#include "game/world/combat/abnormal_state.h"
#include "game/world/combat/absorb_orbs.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

const CAttackDefinition* GetBlowDefinition() { return CAttackData::Find(CAttackData::HitsOf("sys"), "blow", 0); }

// ---- heal pool

void HealPool::Add(std::int32_t amount, std::int32_t current, std::int32_t max)
{
    // Amounts come from scripts: held at the ends of the range.
    pool = bren::SaturateToInt32(std::min(static_cast<std::int64_t>(pool) + amount, static_cast<std::int64_t>(max) - current));
}

// Takes the slot and its maximum separately, so the caller decides which maximum applies; Update
// passes the slot's effective value.
void HealPool::Tick(CParamSlot& hp, std::int32_t max)
{
    if (++frames < 90)
        return;
    // The counter restarts before the pool is looked at, so the period runs on with an empty pool.
    // Healing added at count 60 therefore pays out after 30 more frames, not 90.
    frames = 0;
    if (pool < 1 || hp.current < 1)
        return;
    // The product is cut to a whole number: a max of 500 gives 3.5, so 3, while 100 gives 0.7, so
    // 0, which is raised to 1. With 2 left in the pool, the first case pays 2.
    std::int32_t h = std::max(1, static_cast<std::int32_t>(static_cast<float>(max) * 0.007f));
    h = std::min(h, pool);
    // The pool is charged the full step even when the clamp below lets less of it into HP.
    pool -= h;
    hp.current = std::clamp(hp.current + h, 0, std::max(max, 0));
}

// ---- construction

CDamageHandler::CDamageHandler(CCharacter* owner)
    : savedPushWeight(owner ? owner->GetPushWeight() : 0), owner_(owner), stun_(new StunGauge())
{
    // The token's registry counts the references others hold.
    bren::ref_registry* registry = bren::ref_registry::Create(&tokenByte_);
    // The registry is stored as the token's deleter; IsInvincible, TakeInvincibility and the
    // destructor fetch it back from there with a cast, so nothing else may be put in that place.
    token_.reset(&tokenByte_, true, 1, false, registry);
    BuildDownTimelines();
    AcquireOrbModel();
}

void CDamageHandler::SetBehaviorFlags(std::uint32_t flags)
{
    // Stored before the owner is told, because the owner refreshes its own copy from this field.
    behaviorFlags_ = flags;
    if (owner_)
        owner_->CopyPushPassThrough();
}

CDamageHandler::~CDamageHandler()
{
    hitTargets_.clear();
    attackers_.clear();
    // The blow hit is finished before the reference goes, so that others still holding it see it
    // as over. The attached hits below are merely let go.
    if (!blowHit_.empty())
        blowHit_->Finish();
    blowHit_.release();
    attached_.clear();
    stun_.release();
    abnormal_.release();
    killingHit_.release();
    killer_ = WorldObjectEntry();
    lastHit_.release();
    lyingTimeline_.clear();
    launchTimeline_.clear();
    landed_.clear();
    pending_.clear();
    if (!token_.empty()) {
        // The registry can be reached only through the token, so it is destroyed before the token
        // is released.
        static_cast<bren::ref_registry*>(token_.deleter())->Destroy();
        token_.release();
    }
    ReleaseOrbModel();
}

void CDamageHandler::TakeOver(CDamageHandler& previous)
{
    // Copies the frame counter along with the pool, so the running 90-frame period continues in
    // the new handler.
    heal_ = previous.heal_;
    const std::uint32_t kind = previous.GetAbnormalKind();
    // A clone is installed, not the shared state, so the previous handler can still end its own
    // without touching this one. SetAbnormalState also starts the clone on this handler.
    if (kind == kAbnormalBurn || kind == kAbnormalPoison)
        SetAbnormalState(AbnormalStateRef(previous.abnormal_->Clone()));
}

// Joins the two motions of a down sequence into one list of letter and frame pairs, so that a
// position in the whole fall is a single index. A missing owner, visual or motion leaves the list
// empty and the last frame at 0.
void CDamageHandler::BuildDownTimelines()
{
    auto build = [this](const std::string& prefix, std::vector<DownFrame>& timeline, std::int32_t& last) {
        timeline.clear();
        last = 0;
        if (!owner_)
            return;
        const VisualRef& visual = owner_->GetVisual();
        if (visual.empty())
            return;
        const bren::CAnimationEntry* first = nullptr;
        const bren::CAnimationEntry* second = nullptr;
        try {
            first = visual->FindAnimation(prefix + "0");
            second = visual->FindAnimation(prefix + "1");
        } catch (const bren::Common::CException&) {
            // A visual without motions (a breakable's crate) has no down timelines.
        }
        if (!first || !second)
            return;
        const auto n0 = static_cast<std::int32_t>(first->GetFrameCount());
        const auto n1 = static_cast<std::int32_t>(second->GetFrameCount());
        for (std::int32_t i = 0; i < n0; ++i)
            timeline.push_back({'0', i});
        // Starts at 1, leaving out the second motion's first frame. With 10 and 5 frames the
        // timeline has 10 + 4 = 14 entries, and the last frame of the first part is index 9.
        for (std::int32_t i = 1; i < n1; ++i)
            timeline.push_back({'1', i});
        last = std::max(0, n0 - 1);
    };
    build("dwnF_", lyingTimeline_, lyingLastFrame_);
    build("dwnBl_", launchTimeline_, launchLastFrame_);
}

// ---- helpers

CCharacter* CDamageHandler::AttackerOf(const CHit& hit)
{
    return dynamic_cast<CCharacter*>(hit.attacker.get());
}

bool CDamageHandler::Runs(std::int32_t n) const { return owner_->GetActionList().FindById(n) != nullptr; }

std::int32_t CDamageHandler::CurrentHp() const { return owner_->GetParamBlock().GetSlot(kStatHp).current; }

std::int32_t CDamageHandler::MaxHp() const { return owner_->GetParamBlock().GetEffective(kStatHp); }

void CDamageHandler::SetCurrentHp(std::int32_t hp) { owner_->GetParamBlock().GetSlot(kStatHp).current = hp; }

bool CDamageHandler::IsGrounded() { return owner_->GetMotionState(true).IsOnGround(); }

std::string CDamageHandler::MotionName() const { return owner_->GetCurrentMotionName(); }

std::int32_t CDamageHandler::MotionFrame() const
{
    const VisualRef& visual = owner_->GetVisual();
    return visual.empty() ? 0 : visual->GetFrame();
}

const CAttackDefinition& CDamageHandler::LastDefinition() const
{
    // Callers need a last hit on record; EndReaction releases it, so it must be read before the
    // reaction is ended.
    if (lastHit_.empty())
        throw bren::Common::CNullPointerException("null");
    return *lastHit_->definition;
}

// ---- slots

std::uint32_t CDamageHandler::GetOwnerId() { return owner_ ? owner_->GetId() : 0; }
std::int32_t CDamageHandler::GetOwnerSide() { return owner_ ? owner_->GetSide() : -1; }

const CPlacedHitVolumes* CDamageHandler::PlaceHitVolumes()
{
    const VisualRef& visual = owner_->GetVisual();
    if (visual.empty())
        return nullptr;
    const std::vector<CHitCollisionSphere>& volumes = visual->GetHitCollisions();
    // Outside a pass, or at its first hit that gets this far, the volumes are placed anew.
    if (!inHitPass_ || !volumesPlaced_ || places_.Size() != volumes.size()) {
        places_.Clear();
        for (const CHitCollisionSphere& volume : volumes)
            places_.Add(volume.GetWorldPosition(*owner_), volume.GetRadius(owner_));
        // Outside a pass this stays false, so the next call places the volumes again. Within a
        // pass they are reused until the number of volumes changes, which relies on the owner not
        // moving meanwhile.
        volumesPlaced_ = inHitPass_;
    }
    return &places_;
}

// Tests run from cheap to costly: state, side and earlier victims first, then the volumes, and the
// scene's line test last. The answer is true only when an entry was added to the pending queue; no
// damage is dealt here.
bool CDamageHandler::QueueHit(const HitRef& hitRef)
{
    if (hitRef.empty())
        return false;
    CHit& hit = *hitRef;
    const std::uint32_t flags = hit.definition->GetFlags();
    if (hit.IsFinished())
        return false;
    // A hit from the owner's own side is turned down unless its definition carries this bit.
    if (hit.attackerSide == GetOwnerSide() && !(flags & 0x2000000))
        return false;
    if (hit.IsVictim(static_cast<std::int32_t>(GetOwnerId())))
        return false;

    if (!PlaceHitVolumes())
        return false;
    const CHitCollisionSphere* touched = nullptr;
    D3DXVECTOR3 centre(0, 0, 0);
    const std::vector<CHitCollisionSphere>& volumes = owner_->GetVisual()->GetHitCollisions();
    if (!volumes.empty()) {
        // One call for all the volumes, with the hit's radius read once; a hit that cannot reach
        // the sphere around them tests none.
        const int first = hit.shape->FirstTouched(places_, hit.GetRadius());
        // The index is good for both lists, since PlaceHitVolumes adds the places in the order of
        // the visual's volumes. A negative index means that none was touched.
        if (first >= 0) {
            touched = &volumes[static_cast<std::size_t>(first)];
            centre = places_[static_cast<std::size_t>(first)].centre;
        }
    }
    if (!touched)
        return false;

    // The line test is left out for definitions with this bit and for owners without reaction
    // motions; for them touching a volume is enough.
    if (!(flags & 0x1000000) && !(behaviorFlags_ & kDmgNoReactionMotion)) {
        CCharacter* attacker = AttackerOf(hit);
        D3DXVECTOR3 source;
        // The line starts at the hit itself when the definition asks for it or when the attacker
        // is gone, otherwise at the attacker's next position.
        if ((flags & 0x4000000) || !attacker) {
            source = hit.GetPosition();
            source.y += 0.5f;
        } else {
            attacker->GetNextPosition(source);
        }
        D3DXVECTOR3 target;
        owner_->GetNextPosition(target);
        target.y += 0.1f;
        // The second argument is an offset, not an end point: from (0, 0.5, 0) to (3, 0.1, 4) it
        // is (3, -0.4, 4). Without a scene nothing can block the line.
        if (CScene* scene = owner_->GetScene())
            if (scene->IsLineBlocked(source, target - source, GetOwnerGeometry()))
                return false;
    }
    // The volume's values are copied, so the queued hit does not depend on the visual's volume
    // list still being the same when it is resolved.
    pending_.push_back({hitRef, touched->parent, touched->GetRadius(nullptr), centre, touched->rate});
    return true;
}

void CDamageHandler::RecordLandedHit(CCharacter& victim, const PendingHit& hit, std::int32_t volumeId)
{
    landed_.push_back({victim.GetWorldSelf(), hit.hit, volumeId});
}

void CDamageHandler::ReportCombo(std::int32_t, std::int32_t, std::int32_t, bool) {}
void CDamageHandler::OnHitLanded(CCharacter&) {}

// Losses are negative amounts. Exactly one of three routes takes the amount: a running shield
// action, an ally running the cover action, or the owner itself. Spike actions are told of the hit
// only on the last route.
void CDamageHandler::ApplyDamage(CHit& hit, std::int32_t amount, bool /*lethal*/, bool allGuarded)
{
    CActionList& actions = owner_->GetActionList();
    CAiBrain& brain = owner_->GetBrain();
    // Reached during a reaction, or when the owner does not flinch and its brain is enabled. The
    // attribute drops the brain's target; otherwise the scheme is cleared unless the definition's
    // bit forbids it.
    if (reactionState != 0 || (!IsFlinchable() && brain.IsEnabled())) {
        if (hit.HasAttribute(kAttrClearsTarget))
            brain.ClearTarget();
        else if (!(hit.definition->GetFlags() & 0x800000))
            brain.ClearScheme(2);
        actions.OnDamage();
    }
    static const std::int32_t shields[] = {kActHpshield, kActRshield, kActWshield};
    static const std::int32_t spikes[] = {kActSpikeA, kActSpikeB, kActSpikeC};
    if (CAction* shield = actions.FindAnyId(shields, 3)) {
        shield->OnHit(owner_, amount, &hit, allGuarded);
    } else {
        CCharacter* cover = nullptr;
        if (CScene* scene = owner_->GetScene()) {
            for (CCharacter* other : scene->GetCharacters()) {
                // The first match in the scene's order covers. The owner is excluded by pointer
                // and by id, so it cannot cover itself.
                if (other != owner_ && other->GetId() != owner_->GetId() && other->GetSide() == owner_->GetSide() &&
                    other->GetActionList().FindById(kActCover)) {
                    cover = other;
                    break;
                }
            }
        }
        if (cover) {
            CDamageHandler& ally = cover->GetDamageHandler();
            // The ally pays with sparing on, so covering leaves it at 1 HP at worst. An ally with
            // 30 HP taking -50 drops to 1, AddHp answers false, and its cover action is cancelled.
            if (!ally.AddHp(amount, true))
                if (CAction* action = cover->GetActionList().FindById(kActCover))
                    action->Cancel(cover);
            D3DXVECTOR3 centre;
            cover->GetSecondSphereCentre(centre);
            ally.ShowDamage(std::abs(amount), centre);
            StartCharacterEffect(*cover, 2211, 1.0f, false);
        } else {
            // Runs before the owner's HP changes, so the action still finds the value from before
            // this hit.
            if (CAction* spike = actions.FindAnyId(spikes, 3))
                spike->OnHit(owner_, amount, &hit, allGuarded);
            AddHp(amount, false);
        }
    }
    if (allGuarded || reactionState != 0)
        owner_->OnDamaged();
}

// The answer tells whether the amount was applied in full sense, not whether the owner survived:
// false means that a fatal loss was spared, while a loss down to 0 answers true.
bool CDamageHandler::AddHp(std::int32_t amount, bool spare)
{
    CParamSlot& hp = owner_->GetParamBlock().GetSlot(kStatHp);
    const std::int32_t max = hp.GetEffective();
    // Widened to 64 bits before the sign is turned, because the lowest 32-bit value has no
    // positive counterpart.
    if (spare && amount < 0 && hp.current > 0 && -static_cast<std::int64_t>(amount) >= hp.current) {
        hp.current = max <= 0 ? max : 1;
        return false;
    }
    hp.current = std::clamp(hp.current + amount, 0, std::max(max, 0));
    // Comes after the clamp, so an owner with this flag goes from 0 straight back to its maximum
    // and is not seen at 0 by later code.
    if ((behaviorFlags_ & kDmgRefillAtZero) && hp.current < 1)
        hp.current = std::max(max, 0);
    return true;
}

void CDamageHandler::ShowDamage(std::int32_t amount, const D3DXVECTOR3& point)
{
    if (CScene* scene = owner_->GetScene())
        scene->ShowDamageNumber(amount, point, GetOwnerSide());
}

bool CDamageHandler::AcceptHitLanded(CHit&) { return true; }
bool CDamageHandler::PayHitCost(const CAttackDefinition&) { return true; }

void CDamageHandler::StealItem(std::int32_t result[2], std::int32_t, float, bool)
{
    result[0] = -1;
    result[1] = 0;
}

void CDamageHandler::ReceiveStolen(CCharacter&, std::uint32_t, std::int32_t) {}

void CDamageHandler::SetKiller(const PendingHit& pending)
{
    // The first killing hit stands; later ones in the same batch change neither the hit nor the
    // killer.
    if (!killingHit_.empty())
        return;
    killingHit_ = pending.hit;
    CCharacter* attacker = AttackerOf(*pending.hit);
    if (!attacker)
        return;
    // Read before killer_ is overwritten. A killer recorded earlier through SetAttacker is
    // replaced by this hit's attacker, but a name already taken stays.
    const bool fresh = killer_.empty();
    killer_ = attacker->GetWorldSelf();
    if (fresh && killerName_.empty())
        killerName_ = attacker->GetName();
}

void CDamageHandler::SetAttacker(const WorldObjectEntry& attacker)
{
    if (!killer_.empty() || attacker.empty())
        return;
    killer_ = attacker;
    // An attacker that is not a character is still recorded as the killer, just without a name.
    if (auto* character = dynamic_cast<CCharacter*>(attacker.get()); character && killerName_.empty())
        killerName_ = character->GetName();
}

void CDamageHandler::OnDefeated(CDamageHandler&) {}

bool CDamageHandler::IsInvincible()
{
    // Holds as long as a reference handed out by TakeInvincibility is still registered; several
    // holders can overlap, and the last one to let go ends it.
    if (!token_.empty() && !static_cast<bren::ref_registry*>(token_.deleter())->entries().empty())
        return true;
    const std::string name = MotionName();
    // Needs at least one letter after the prefix: a motion named just "rc" does not protect,
    // though InRecoveryMotion accepts it.
    return name.size() >= 3 && name.compare(0, 2, "rc") == 0;
}

bren::ref_entry<std::uint8_t> CDamageHandler::TakeInvincibility()
{
    if (token_.empty())
        return {};
    return bren::ref_entry<std::uint8_t>(token_, static_cast<bren::ref_registry*>(token_.deleter()));
}

bool CDamageHandler::WasHitBy(const CCharacter& character)
{
    for (const AttackerEntry& e : attackers_)
        if (e.attacker.get() == static_cast<const CWorldObject*>(&character))
            return true;
    return false;
}

// A serial of -1 matches whichever serial was recorded. The unguarded value must be equal, so
// asking with 0 does not find a target recorded with 1.
bool CDamageHandler::HasHitTarget(std::int32_t serial, const CCharacter& character, std::uint8_t unguarded)
{
    for (const HitTargetEntry& e : hitTargets_)
        if (e.unguarded == unguarded && (serial == -1 || serial == e.serial) &&
            e.victim.get() == static_cast<const CWorldObject*>(&character))
            return true;
    return false;
}

void CDamageHandler::ClearHitRecords()
{
    attackers_.clear();
    hitTargets_.clear();
}

// Order matters: the abnormal state and the reaction timer run before the HP check, so a reaction
// that ends in this frame is followed at once by the zero-HP handling. False means that the
// abnormal state cut the frame short.
bool CDamageHandler::Update()
{
    CParamSlot& hp = owner_->GetParamBlock().GetSlot(kStatHp);
    // HP above zero reopens the latch of DetachFromTargets, so a revived owner can be detached
    // again at its next defeat.
    if (deathHandled && hp.current > 0)
        deathHandled = 0;
    heal_.Tick(hp, hp.GetEffective());
    if (countdown > 0)
        --countdown;
    if (guardGauge > 0 && MotionName() != "guard")
        --guardGauge;
    PruneFinishedHits();

    StunGauge& stun = *stun_;
    // The gauge drains by 1 a frame outside reactions, so one raise of 250 lasts 250 such frames;
    // during a reaction it holds still.
    if (reactionState == 0 && stun.gauge > 0)
        --stun.gauge;
    if (stun.count > 0) {
        // One stun is forgotten per 3600 frames: a count of 2 is back at 0 after 7200, unless
        // EndReaction adds another and restarts the timer.
        if (++stun.timer >= 3600) {
            stun.timer = 0;
            --stun.count;
        }
    } else {
        stun.timer = 0;
    }

    if (!abnormal_.empty()) {
        // This copy keeps the state alive while its Update runs, since that call is given the
        // handler and could replace or release abnormal_.
        AbnormalStateRef state = abnormal_;
        const std::int32_t result = state->Update(*this);
        if (result == 0) {
            state->End(*this);
            // Released only if it is still the installed one; a successor set during Update or End
            // is kept.
            if (abnormal_ == state)
                abnormal_.release();
        } else if (result == -1) {
            return false;
        }
    }

    // The blow hit lives only as long as the owner is being blown; any other reaction state ends
    // it here.
    if (!blowHit_.empty() && reactionState != kReactBlownX && reactionState != kReactBlownZ) {
        blowHit_->Finish();
        blowHit_.release();
    }

    // The timer stands still while the owner is flinchable, so for those owners it does not end
    // the reaction.
    if (reactionTimer > 0 && !IsFlinchable()) {
        if (--reactionTimer < 1)
            EndReaction();
    }

    if (reactionState == 0) {
        if (hp.current < 1) {
            CScene* scene = owner_->GetScene();
            // On maps of this type an owner without a reaction is lifted back to 1 HP instead of
            // going down; a maximum below 1 is used as it is.
            if (scene && scene->GetMapType() == 0) {
                const std::int32_t max = hp.GetEffective();
                hp.current = max < 1 ? max : 1;
            } else if (owner_->GetBrain().IsEnabled() && owner_->GetBrain().CanRethink()) {
                // Clears leftovers of the last reaction first. It sets reactionState to 0, so the
                // lying state has to be assigned after it.
                EndReaction();
                owner_->GetBrain().ClearScheme(2);
                reactionState = kReactLying;
                SetMotion("dwnF_0", 0);
            }
        }
    } else {
        // Moves first and decays after: a push of 1 with a decay of 0.5 moves the owner 1, 0.5,
        // 0.25 and so on, nearing 2 in total.
        owner_->AddMove(knockback);
        knockback *= knockbackDecay;
    }
    return true;
}

void CDamageHandler::PruneFinishedHits()
{
    attached_.remove_if([](const HitRef& h) { return h.empty() || h->IsFinished(); });
}

bool CDamageHandler::HasMobCoreDrop() { return false; }

bool CDamageHandler::IsStandingMotion()
{
    const std::string name = MotionName();
    return name == "stand" || name == "guard" || name == "land2";
}

std::string CDamageHandler::GetStoneTextureName() { return {}; }
std::uint32_t CDamageHandler::GetSourceId() { return 0; }
void CDamageHandler::OnKillRecord(std::uint32_t, std::int32_t) {}

void CDamageHandler::DetachFromTargets()
{
    if (deathHandled)
        return;
    // Set before the scene is looked up, so the work counts as done even without a scene.
    // EndReaction, or HP above zero in Update, clears it.
    deathHandled = 1;
    CScene* scene = owner_->GetScene();
    if (!scene)
        return;
    for (CCharacter* other : scene->GetCharacters()) {
        WorldObjectEntry target = other->GetBrain().GetTarget();
        if (!target.empty() && target.get() == static_cast<CWorldObject*>(owner_))
            other->GetBrain().ClearTarget();
    }
}

void CDamageHandler::OnPartnerDown(CCharacter&) {}

// Either of the two flags blocks both gauges. A kind other than 1 or 2 changes nothing.
void CDamageHandler::AddGauge(std::int32_t kind)
{
    if (behaviorFlags_ & (kDmgNoGaugeA | kDmgNoGaugeB))
        return;
    if (kind == 1) {
        guardGauge += 750;
    } else if (kind == 2) {
        StunGauge& stun = *stun_;
        const std::int32_t next = stun.gauge + 250;
        // A raise cannot carry the gauge across 1000: 800 + 250 = 1050 becomes 999, and the next
        // raise leaves it at 999. EndReaction stuns from 1000 on, so raises here do not cause a
        // stun by themselves. A gauge already at 1000 or more grows freely.
        stun.gauge = stun.gauge < 1000 && next >= 1000 ? 999 : next;
    }
}

void CDamageHandler::Hook31() {}
bool CDamageHandler::TryAvoid(const D3DXVECTOR3&, CCharacter*) { return false; }
bool CDamageHandler::TryGuard(std::uint16_t, std::uint16_t) { return true; }
float CDamageHandler::GuardDamageFactor(CHit&, float factor) { return factor * 0.5f; }
float CDamageHandler::CriticalChance(CHit&, float chance) { return chance; }

// The first listed bit found in effectBits decides alone. With 0x2000 and 0x4000 asked for and
// only 0x4000 in effectMask, the answer is 0. Effects outside the list keep their chance.
float CDamageHandler::FilterEffectChance(std::uint32_t effectBits, float chance)
{
    static const std::uint32_t conditional[] = {0x2000, 0x4000, 0x8000, 0x10000, 0x20000};
    for (std::uint32_t bit : conditional)
        if (effectBits & bit)
            return (effectMask & bit) ? chance : 0.0f;
    return chance;
}

std::int32_t CDamageHandler::ScaleAilmentDuration(std::int32_t frames) { return frames; }
float CDamageHandler::ScaleDefeatRate(float rate) { return rate; }
std::int32_t CDamageHandler::ScaleStagger(CHit&, std::int32_t value) { return value; }
bool CDamageHandler::AcceptsFacing() { return true; }
bool CDamageHandler::HasNoHitTargets() { return hitTargets_.empty(); }
std::uint32_t CDamageHandler::GetSightMask() { return 0; }
bool CDamageHandler::PayCost(std::int32_t, std::int32_t, bool) { return true; }
bool CDamageHandler::PayAttackCost(std::int32_t, std::int32_t) { return true; }
std::string CDamageHandler::GetSecondName() { return {}; }
std::int32_t CDamageHandler::ScaleAmount(std::int32_t n) { return n; }

bool CDamageHandler::InRecoveryMotion()
{
    const std::string name = MotionName();
    return name.compare(0, 2, "rc") == 0 && name.size() >= 2;
}

CGeography* CDamageHandler::GetOwnerGeometry() { return nullptr; }

// ---- non-virtual operations

bool CDamageHandler::IsFlinchable()
{
    // Without the may-flinch flag the owner does not flinch, the never-flinch flag overrides it,
    // and a running kActSarmor action suspends it. Update and ApplyDamage both branch on this.
    return !(behaviorFlags_ & kDmgNeverFlinch) && (behaviorFlags_ & kDmgMayFlinch) &&
           owner_->GetActionList().FindById(kActSarmor) == nullptr;
}

// The one way back to no reaction: it reports the combo, settles the stun and then resets the
// shared fields. Calling it with no reaction running is fine and just clears leftovers.
void CDamageHandler::EndReaction()
{
    StunGauge& stun = *stun_;
    // Worked out before the resets below, which wipe the state and the gauge it reads. States
    // above 12 are the down states, from kReactTumbleA on, so a flinch or ailment ending does not
    // stun.
    const bool stunned = (effectMask & 0x1) && reactionState > 12 && stun.gauge >= 1000;
    if (stunned) {
        stun.gauge = 0;
        stun.timer = 0;
        ++stun.count;
    }
    // Reported while the totals and the last hit still stand. Both sides get the same numbers; the
    // last argument tells the attacker's handler from the victim's.
    if (reactionState != 0 && !lastHit_.empty()) {
        if (CCharacter* attacker = AttackerOf(*lastHit_))
            attacker->GetDamageHandler().ReportCombo(reactionHits, reactionDamage, largestHit, true);
        ReportCombo(reactionHits, reactionDamage, largestHit, false);
    }
    if (!stunned && (behaviorFlags_ & kDmgRestoreOnLethal)) {
        stun.gauge = 0;
        stun.count = 0;
    }
    if (reactionState > 12) {
        // The records last for one whole down sequence and are dropped when it ends, not between
        // its hits.
        ClearHitRecords();
        if (stunned)
            SetAbnormalState(MakeAbnormalState(kAbnormalFaint, 0, HitRef()));
    }
    reactionState = 0;
    knockback = D3DXVECTOR3(0, 0, 0);
    knockbackDecay = 0.0f;
    appliedFreeze = appliedShock = appliedStop = 0;
    slamCount = blowCount = 0;
    reactionHits = reactionDamage = 0;
    groundAccumulator = airAccumulator = 0;
    lastHit_.release();
    reactionTimer = 0;
    deathHandled = 0;
    if (!blowHit_.empty()) {
        blowHit_->Finish();
        blowHit_.release();
    }
}

std::int32_t CDamageHandler::SetAbnormalState(const AbnormalStateRef& state)
{
    // The old state ends while it is still installed, and the new one starts once it is, so both
    // find themselves in the handler during the call.
    if (!abnormal_.empty())
        abnormal_->End(*this);
    abnormal_ = state;
    if (abnormal_.empty())
        return 0;
    abnormal_->Start(*this);
    return 1;
}

std::uint32_t CDamageHandler::GetAbnormalKind() const { return abnormal_.empty() ? 0 : abnormal_->GetKind(); }

void CDamageHandler::RecoverAbnormal(std::int32_t level)
{
    if (!abnormal_.empty()) {
        AbnormalStateRef state = abnormal_;
        // Emptied before Cancel, so the handler already reports no abnormal kind during that call;
        // the local reference keeps the state alive.
        abnormal_.release();
        state->Cancel(*this);
    }
    // Ailments are also kept as actions, kActBlind (303) among them; the level is passed on for
    // the action list to judge.
    for (std::int32_t id : {300, 301, 302, 303, 304, 305, 306})
        owner_->GetActionList().CancelById(id, level);
}

void CDamageHandler::PurgeAttached(bool all)
{
    for (auto it = attached_.begin(); it != attached_.end();) {
        // Without the all flag, only hits whose definition asks to be cancelled are finished.
        // Empty references are stepped over and left to PruneFinishedHits.
        if (!it->empty() && (all || (*it)->definition->GetCancelOnHit())) {
            (*it)->Finish();
            // Erasing answers the following element, so the loop must not advance a second time.
            it = attached_.erase(it);
        } else {
            ++it;
        }
    }
}

void CDamageHandler::SetMotion(const std::string& name, std::int32_t frame)
{
    // Happens even when there is no visual to play the motion on.
    owner_->Reset();
    const VisualRef& visual = owner_->GetVisual();
    if (!visual.empty())
        visual->SetAnimationByName(name, frame);
}

} // namespace thv
