#pragma once
// The act library's nodes for items, stats and recovery: using up the item in use, changing hit
// points, stat modifiers held for a while, repairing equipment, regeneration, curing abnormal
// states and shortening the charge. All but the stat modifiers work once, in Start.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/world/action/action.h"
#include "game/world/combat/param_block.h"

namespace thv {

// The change an amount makes to a slot: with percent a fraction of the slot's total (base plus
// bonus and modifiers), else the amount itself, truncated toward zero; never 0 (1 for an amount
// of 0 or more, -1 below).
std::int32_t ModifierDelta(CParamSlot& slot, float amount, bool percent);

// What the nodes ask of a performer that only some characters do: the player's character
// answers from its hero, every other character does nothing.
void ConsumeUsedItem(CCharacter& performer);
void RefreshStats(CCharacter& performer);

class CActConsumptionItem : public CAction {
public:
    CActConsumptionItem() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CActConsumptionItem(); }
    void Start(CCharacter* owner) override;
};

// Heals or hurts a living performer, or (with revive) brings back a fallen one.
class CActModifyHp : public CAction {
public:
    CActModifyHp(float amount, bool percent, bool revive)
        : CAction(kNoActionKind), amount(amount), percent(percent), revive(revive)
    {
    }
    CActModifyHp(const CActModifyHp& other)
        : CAction(other), amount(other.amount), percent(other.percent), revive(other.revive)
    {
    }
    CAction* Clone() const override { return new CActModifyHp(*this); }
    void Start(CCharacter* owner) override;

    float amount;
    bool percent;
    bool revive;
};

// Modifiers on every stat of the mask, held for frames steps (0: added and dropped in one frame)
// and renewed when the performer enters a new scene.
class CActModifyStatus : public CAction {
public:
    CActModifyStatus(std::uint32_t mask, float amount, bool percent, std::int32_t frames)
        : CAction(kNoActionKind), mask(mask), amount(amount), percent(percent), frames(frames)
    {
    }
    // The clone holds no modifiers.
    CActModifyStatus(const CActModifyStatus& other)
        : CAction(other), mask(other.mask), amount(other.amount), percent(other.percent), frames(other.frames)
    {
    }
    CAction* Clone() const override { return new CActModifyStatus(*this); }
    bool IsAlive() const override { return frames > 0; }
    void Start(CCharacter* owner) override;
    void OnEnterScene(CCharacter* owner) override;
    void End(CCharacter* owner) override;
    void Step(CCharacter*, const CActionPosition*) override { --frames; }

    std::uint32_t mask;
    float amount;
    bool percent;
    std::vector<std::unique_ptr<CParamModifierCell>> modifiers;
    std::int32_t frames;
};

// The equipped item of a slot regains durability; -1 (65535) restores it fully.
class CActRepairEquip : public CAction {
public:
    CActRepairEquip(std::uint8_t slot, std::int16_t amount) : CAction(kNoActionKind), slot(slot), amount(amount) {}
    CActRepairEquip(const CActRepairEquip& other) : CAction(other), slot(other.slot), amount(other.amount) {}
    CAction* Clone() const override { return new CActRepairEquip(*this); }
    void Start(CCharacter* owner) override;

    std::uint8_t slot;
    std::int16_t amount;
};

// Pending regeneration, capped at the hit points the performer is missing.
class CActRegene : public CAction {
public:
    explicit CActRegene(std::int32_t amount) : CAction(kNoActionKind), amount(amount) {}
    CActRegene(const CActRegene& other) : CAction(other), amount(other.amount) {}
    CAction* Clone() const override { return new CActRegene(*this); }
    void Start(CCharacter* owner) override;

    std::int32_t amount;
};

// Ends the abnormal state and the extra states 300 to 306 of at most the level.
class CActRecoverAbnormal : public CAction {
public:
    explicit CActRecoverAbnormal(std::int32_t level) : CAction(kNoActionKind), level(level) {}
    CActRecoverAbnormal(const CActRecoverAbnormal& other) : CAction(other), level(other.level) {}
    CAction* Clone() const override { return new CActRecoverAbnormal(*this); }
    void Start(CCharacter* owner) override;

    std::int32_t level;
};

// A running charge countdown loses the factor of its total (at least one frame stays).
class CActRecoverCharge : public CAction {
public:
    explicit CActRecoverCharge(float factor) : CAction(kNoActionKind), factor(factor) {}
    CActRecoverCharge(const CActRecoverCharge& other) : CAction(other), factor(other.factor) {}
    CAction* Clone() const override { return new CActRecoverCharge(*this); }
    void Start(CCharacter* owner) override;

    float factor;
};

} // namespace thv
