/*
 * Makes extra states from script names and runs them as actions. One table links names to numbers,
 * and a plain state's number decides what Start, OnHit and OnLeaveScene do. time_ is the life of a
 * state: Step lowers it for timed ones, counters spend it in OnHit, and Cancel sets it to 0.
 * counter_ holds what the HP shield can still take, or how often a guard drain was reported. The
 * allegiance state saves the owner's side and leader in Start and gives them back in Cancel, which
 * End and leaving the scene also reach.
 */
#include "game/world/combat/extra_state.h"

#include <cstring>
#include <limits>

#include "game/app/game_data.h"
#include "game/data/attack_tables.h"
#include "game/world/characters/character.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/motion_state.h"
#include "game/world/geography/geography_set.h"
#include "game/world/map/scene.h"
#include "game/world/visual/visual.h"

namespace thv {

namespace {

struct NamedState {
    const char* name;
    std::int32_t id;
};

// ClearExtraStates walks this table too, so a state whose number is not listed here is not cleared
// by it. CHokState shares 307 with haou and is reached that way. Start scales the time of numbers
// above 299.
constexpr NamedState kStates[] = {
    {"cover", 100},      {"run2", 101},       {"tiptoe", 102},     {"utusemi", 103},    {"hirisk", 104},
    {"spikeA", 105},     {"avoid1", 106},     {"pavoid", 107},     {"pguard", 108},     {"sarmor", 109},
    {"rshield", 110},    {"wshield", 111},    {"hpshield", 112},   {"reraise", 113},    {"smoke", 114},
    {"reflect", 202},    {"berserk", 203},    {"pinvin", 204},     {"critical", 205},   {"addphys", 206},
    {"addmagic", 207},   {"guarddrain", 208}, {"spikeB", 209},     {"spikeC", 210},     {"drain", 211},
    {"acounterA", 212},  {"acounterB", 213},  {"dn_magic", 300},   {"dn_action", 301},  {"dn_move", 302},
    {"blind", 303},      {"charm", 304},      {"marionette", 305}, {"dn_fast", 306},    {"haou", 307},
};

constexpr std::int32_t kBerserk = 203;
constexpr std::int32_t kSmoke = 114;
constexpr std::int32_t kCharm = 304;
constexpr std::int32_t kMarionette = 305;

bool IsCounter(std::int32_t id) { return id == kActCounterA || id == kActCounterB; }

// Reaction and input part reset, then the motion from its first frame.
void StartOwnMotion(CCharacter& owner, const char* motion)
{
    owner.GetDamageHandler().EndReaction();
    owner.Reset();
    const VisualRef& visual = owner.GetVisual();
    if (!visual.empty())
        visual->SetAnimationByName(motion, 0);
}

} // namespace

std::int32_t ExtraStateId(const std::string& name)
{
    for (const NamedState& state : kStates)
        if (name == state.name)
            return state.id;
    return 0;
}

// ---- CExtraState

CExtraState::CExtraState(std::int32_t id, std::int32_t time, std::int32_t level)
    : CExtraState(kNoActionKind, id, time, level)
{
}

CExtraState::CExtraState(std::int32_t kind, std::int32_t id, std::int32_t time, std::int32_t level)
    : CAction(kind), id_(id), time_(time), level_(level)
{
}

// counter_ begins at 0 in a copy, and Start fills it again for the HP shield. firstStart_ is
// copied, so a state that was already started does not get its time scaled twice.
CExtraState::CExtraState(const CExtraState& other)
    : CAction(other), id_(other.id_), time_(other.time_), firstStart_(other.firstStart_), counter_(0),
      level_(other.level_)
{
}

CAction* CExtraState::Clone() const { return new CExtraState(*this); }

void CExtraState::Cancel(CCharacter*) { time_ = 0; }

void CExtraState::Start(CCharacter* owner)
{
    if (firstStart_) {
        // Ailment-like states last as long as the source's handler says, once.
        const CharacterEntry& source = GetSource();
        if (time_ != -1 && id_ > 299 && !source.empty())
            time_ = source->GetDamageHandler().ScaleAilmentDuration(time_);
        firstStart_ = false;
    }
    if (!owner)
        return;
    if (id_ == kActHpshield) {
        CParamSlot& hp = owner->GetParamBlock().GetSlot(kStatHp);
        // A quarter of the HP sum, cut to a whole number: 410 gives a capacity of 102.
        counter_ = static_cast<std::int32_t>(static_cast<float>(hp.base + hp.GetTotal()) * 0.25f);
    } else if (id_ == kSmoke) {
        for (CCharacter* other : owner->GetSceneCharacters()) {
            if (other->GetSide() == owner->GetSide())
                continue;
            WorldObjectEntry target = other->GetBrain().GetTarget();
            if (!target.empty() && target.get() == static_cast<CWorldObject*>(owner))
                other->GetBrain().ClearTarget();
        }
    }
}

void CExtraState::OnLeaveScene(CCharacter* owner)
{
    if (id_ == kBerserk) {
        End(owner);
        Cancel(owner);
    }
}

bool CExtraState::OnHit(CCharacter* owner, std::int32_t amount, CHit* hit, bool guarded)
{
    // One unguarded call uses the evasion up, yet the answer is true, since false stands for a
    // state that broke.
    if (!guarded && id_ == kActAvoid1) {
        Cancel(owner);
        return true;
    }
    if (!guarded && id_ == kActUtusemi) {
        if (owner)
            Escape(*owner, hit);
        Cancel(owner);
        return true;
    }
    if ((id_ == kActRshield || id_ == kActWshield) && amount < 0) {
        if (owner && !owner->GetDamageHandler().PayCost(-amount, id_ == kActRshield ? 90 : 80, true)) {
            Cancel(owner);
            return false;
        }
        return true;
    }
    if (id_ == kActHpshield && amount < 0) {
        counter_ += amount;
        // With 102 left, 60 damage leaves 42; another 42 reaches 0, which already breaks the
        // shield.
        if (counter_ < 1) {
            Cancel(owner);
            return false;
        }
        return true;
    }
    if (id_ == kActSpikeA || id_ == kActSpikeB || id_ == kActSpikeC) {
        // spikeA answers only when guarded is false, spikeB and spikeC only when it is true; equal
        // sides of this test mean the call is not one this spike answers.
        if ((id_ == kActSpikeA) == guarded || !owner)
            return true;
        if (id_ == kActSpikeA)
            CounterAttack(*owner, 573, "js608");
        else if (id_ == kActSpikeB)
            CounterAttack(*owner, 2096, "js707");
        else
            CounterAttack(*owner, 2032, "js708");
        return true;
    }
    if (id_ == kActGuardDrain) {
        // The sixteenth call breaks the state, whatever the amounts were.
        if (++counter_ > 15) {
            Cancel(owner);
            return false;
        }
        return true;
    }
    if ((id_ == kActCounterA && !guarded) || id_ == kActCounterB) {
        if (time_ < 1 || !owner)
            return true;
        CounterMotion(*owner, id_ == kActCounterA ? "CS114_0" : "CS116_0");
        return true;
    }
    return true;
}

void CExtraState::Step(CCharacter*, const CActionPosition*)
{
    // A counter's time_ holds charges, which CounterMotion spends, and -1 must stay untouched
    // because it means endless.
    if (time_ > 0 && !IsCounter(id_))
        --time_;
}

void CExtraState::Escape(CCharacter& owner, CHit* hit)
{
    CWorldObject* attacker = hit ? hit->attacker.get() : nullptr;
    const D3DXVECTOR3 from = attacker ? attacker->GetNextFeet() : owner.GetNextFeet();
    StartCharacterEffectOffset(owner, 566, 1.0f, false, D3DXVECTOR3(0, 0, 0));
    PlaySe(kSeSmash);

    CMotionState probe;
    // The probe starts 0.5 above the feet, as much as its radius, and aims 3 units up. Without
    // geography the full move stands, so feet at height 10 end at 13.5. Place has to read position
    // and movement after the sweep, which works on this same probe.
    probe.position = D3DXVECTOR3(from.x, from.y + 0.5f, from.z);
    probe.movement = D3DXVECTOR3(0, 3.0f, 0);
    probe.radius = 0.5f;
    probe.flags = 0;
    CScene* scene = owner.GetScene();
    if (scene && scene->HasGeography())
        scene->GetGeography().SweepMove(probe);
    owner.Place(probe.position + probe.movement, owner.GetDirection());
    StartOwnMotion(owner, "CS045_0");
}

void CExtraState::CounterAttack(CCharacter& owner, std::uint32_t effect, const char* attack)
{
    StartCharacterEffect(owner, effect, 1.0f, false);
    if (!owner.GetAttackHits())
        return;
    const CAttackHitRecord* record = CAttackData::Find(*owner.GetAttackHits(), attack, 0);
    if (!record)
        return;
    HitRef made = owner.StartHit(*record);
    if (made.empty())
        return;
    D3DXVECTOR3 centre;
    owner.GetSecondSphereCentre(centre);
    made->SetPosition(centre - owner.GetDirection() * 0.1f);
}

void CExtraState::CounterMotion(CCharacter& owner, const char* motion)
{
    StartOwnMotion(owner, motion);
    // OnHit lets only a time_ of 1 or more through. Of 3 charges, two are counted down here and
    // the last one ends the state through Cancel.
    if (time_ == 1)
        Cancel(&owner);
    else
        --time_;
}

// ---- CAllegianceState

CAllegianceState::CAllegianceState(std::int32_t id, std::int32_t time) : CExtraState(kKind, id, time, -1) {}

// The saved side and leader are not copied: they belong to the other state's owner, and this one
// saves its own in Start.
CAllegianceState::CAllegianceState(const CAllegianceState& other) : CExtraState(other) {}

CAction* CAllegianceState::Clone() const { return new CAllegianceState(*this); }

void CAllegianceState::Start(CCharacter* owner)
{
    CExtraState::Start(owner);
    const CharacterEntry& source = GetSource();
    // Nothing is saved without a source, so savedSide_ stays -1 and Cancel gives nothing back.
    if (!owner || source.empty())
        return;
    const std::int32_t side = id_ == kCharm ? -1 : source->GetSide();
    savedSide_ = owner->GetSide();
    // A marionette takes the source's side and so goes on to follow the source. A charm stops
    // here, unless the source's own side is -1 as well.
    if (side != source->GetSide()) {
        owner->SetSide(side);
        return;
    }
    savedLeader_ = owner->GetLeader();
    leaderSaved_ = true;
    owner->SetLeader(source->GetWorldSelf());
    owner->SetSide(side);
}

void CAllegianceState::Cancel(CCharacter* owner)
{
    time_ = 0;
    // The saved values are kept when there is no owner, so a later call with the owner can still
    // restore them.
    if (!owner)
        return;
    if (savedSide_ != -1) {
        owner->SetSide(savedSide_);
        if (leaderSaved_)
            owner->SetLeader(savedLeader_);
    }
    // With the saved values cleared, an End that follows Cancel restores nothing and cannot
    // overwrite a side set in between.
    savedSide_ = -1;
    leaderSaved_ = false;
    savedLeader_ = WorldObjectEntry();
}

void CAllegianceState::End(CCharacter* owner) { Cancel(owner); }

void CAllegianceState::OnLeaveScene(CCharacter* owner) { End(owner); }

// ---- what the script libraries make

ActionRef MakeExtraStateAction(const std::string& name, std::int32_t time)
{
    if (name == "hok")
        return ActionRef(new CHokState());
    const std::int32_t id = ExtraStateId(name);
    if (id == kCharm || id == kMarionette)
        return ActionRef(new CAllegianceState(id, time));
    // A name that is not in the table still makes a state, numbered 0.
    return ActionRef(new CExtraState(id, time, -1));
}

void ClearExtraStates(CCharacter& character)
{
    CActionList& actions = character.GetActionList();
    for (const NamedState& state : kStates)
        actions.CancelById(state.id, std::numeric_limits<std::int32_t>::max());
}

ActionRef MakeSetAbnormalAction(const std::string& name, std::int32_t time, std::int32_t level)
{
    // Even charm and marionette are plain states here: their number is present in the list, but
    // the owner's side and leader do not change.
    return ActionRef(new CExtraState(ExtraStateId(name), time, level));
}

} // namespace thv
