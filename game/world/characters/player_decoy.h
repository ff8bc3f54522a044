#pragma once
// The player's summons: a partner entry of the hero made from a list of texts, and the
// temporary companions of a summon kind with their lifetime, invincibility and farewell.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/world/action/action.h"
#include "game/world/action/simple_actions.h"

namespace thv {

class CHero;

// Lifetimes in frames of the summon kinds (0 for any other kind above 0).
inline constexpr std::uint32_t kSummonKind = 11100;
inline constexpr std::uint32_t kDecoyKind = 11101;
inline constexpr std::uint32_t kInvincibleKind = 11102;
std::int32_t DecoyLifetimeFrames(std::int32_t kind);

// The summon id of a list: the SHA-1 of its texts joined, 40 lower-case hex digits; empty for a
// list of four texts or fewer.
std::string SummonId(const std::vector<std::string>& texts);

// Removes the hero's partner entry of the id once its frames have run out.
class CDecoyLifetimeAction : public CAction {
public:
    CDecoyLifetimeAction(CHero* hero, std::string id, std::int32_t frames)
        : CAction(kNoActionKind), hero_(hero), id_(std::move(id)), frames_(frames)
    {
    }
    CAction* Clone() const override { return new CDecoyLifetimeAction(hero_, id_, frames_); }
    bool IsAlive() const override { return frames_ >= 0; }
    void Step(CCharacter* owner, const CActionPosition* position) override;
    std::int32_t GetFramesLeft() const { return frames_; }

private:
    CHero* hero_;
    std::string id_;
    std::int32_t frames_;
};

// Its owner is invincible from its start to its end.
class CDecoyInvincibleAction : public CAction {
public:
    CDecoyInvincibleAction() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CDecoyInvincibleAction(); }
    bool IsAlive() const override { return true; }
    void Start(CCharacter* owner) override;
    void End(CCharacter* owner) override;

private:
    bren::ref_entry<std::uint8_t> entry_;
};

// A fallen companion leaves the hero's partners (instead of being deactivated) with effect 389.
class CDecoyDeadAction : public CDeadAction {
public:
    CDecoyDeadAction(CHero* hero, std::string id) : CDeadAction(true, false, false), hero_(hero), id_(std::move(id)) {}
    CAction* Clone() const override { return new CDecoyDeadAction(hero_, id_); }
    void RemoveOwner(CCharacter* owner) override;
    void PlayDeathEffect(CCharacter* owner, const CActionPosition* position) override;

private:
    CHero* hero_;
    std::string id_;
};

} // namespace thv
