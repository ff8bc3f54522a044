#pragma once
// Extra states: the timed buffs and debuffs of characters (shields, counters, evasions, auras,
// movement and skill locks, charm and puppetry). Each is an action in its owner's action list,
// known by its number; the rest of the game asks the list whether a number is present. The state
// object holds the number, the frames left and a level, counts down once a frame and answers the
// few hits that need state of its own (a shield's capacity, a counter's charges, the escape).
#include <cstdint>
#include <string>

#include "game/world/action/action.h"

namespace thv {

// The number of a state name; 0 for any word that names none. "hok" is not among them.
std::int32_t ExtraStateId(const std::string& name);

class CExtraState : public CAction {
public:
    // time: frames left, -1 never runs out; for the counters (212, 213) the charges.
    // level: what CancelById compares, -1 for none.
    CExtraState(std::int32_t id, std::int32_t time, std::int32_t level);
    CExtraState(const CExtraState& other);

    CAction* Clone() const override;
    std::int32_t GetId() const override { return id_; }
    bool IsAlive() const override { return time_ > 0 || time_ == -1; }
    void Cancel(CCharacter* owner) override;
    void Start(CCharacter* owner) override;
    void OnLeaveScene(CCharacter* owner) override;
    // amount 0 and guarded false: a batch was evaded; amount -damage with guarded = every hit of
    // the batch guarded: damage; the drained amount with guarded true: a guard drain. False when
    // the state broke.
    bool OnHit(CCharacter* owner, std::int32_t amount, CHit* hit, bool guarded) override;
    void Step(CCharacter* owner, const CActionPosition* position) override;
    std::int32_t GetLevel() const override { return level_; }

    std::int32_t GetTime() const { return time_; }
    std::int32_t GetCounter() const { return counter_; }
    bool IsFirstStart() const { return firstStart_; }

protected:
    CExtraState(std::int32_t kind, std::int32_t id, std::int32_t time, std::int32_t level);

    std::int32_t id_;
    std::int32_t time_;
    bool firstStart_ = true;
    std::int32_t counter_ = 0;
    std::int32_t level_;

private:
    // "utusemi": the owner escapes upwards from the attacker's feet.
    void Escape(CCharacter& owner, CHit* hit);
    // "spikeA", "spikeB", "spikeC": the owner's counter attack of that name with its effect.
    static void CounterAttack(CCharacter& owner, std::uint32_t effect, const char* attack);
    // "acounterA", "acounterB": the counter motion, one charge used.
    void CounterMotion(CCharacter& owner, const char* motion);
};

// "charm" (304) and "marionette" (305) as the act library makes them: the owner changes side
// (charm: no side; marionette: the source's side, following the source) and gets its side and
// leader back when the state ends in any way. A newer one replaces an older one (its own kind).
class CAllegianceState final : public CExtraState {
public:
    static constexpr std::int32_t kKind = 100000;

    CAllegianceState(std::int32_t id, std::int32_t time);
    CAllegianceState(const CAllegianceState& other);

    CAction* Clone() const override;
    void Cancel(CCharacter* owner) override;
    void Start(CCharacter* owner) override;
    void End(CCharacter* owner) override;
    void OnLeaveScene(CCharacter* owner) override;

    std::int32_t GetSavedSide() const { return savedSide_; }

private:
    std::int32_t savedSide_ = -1;
    WorldObjectEntry savedLeader_;
    // The leader before the state, which may have been none.
    bool leaderSaved_ = false;
};

// "hok": 600 frames whatever the script asks, found under the number of "haou".
class CHokState final : public CAction {
public:
    static constexpr std::int32_t kFrames = 600;

    CHokState() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CHokState(); }
    std::int32_t GetId() const override { return 307; }
    bool IsAlive() const override { return time_ > 0; }
    void Cancel(CCharacter*) override { time_ = -1; }
    bool OnHit(CCharacter*, std::int32_t, CHit*, bool) override { return true; }
    void Step(CCharacter*, const CActionPosition*) override { --time_; }

    std::int32_t GetTime() const { return time_; }

private:
    std::int32_t time_ = kFrames;
};

// The state the act library's "extrastate" appends: "hok" a CHokState, "charm" and "marionette"
// a CAllegianceState, any other name a CExtraState of its number with level -1.
// Cancels and ends every extra state in the character's action list (entering a normal map).
void ClearExtraStates(CCharacter& character);

ActionRef MakeExtraStateAction(const std::string& name, std::int32_t time);
// The state the char library's "setabnormal" adds: always a plain CExtraState.
ActionRef MakeSetAbnormalAction(const std::string& name, std::int32_t time, std::int32_t level = -1);

} // namespace thv
