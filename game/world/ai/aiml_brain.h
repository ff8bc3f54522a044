#pragma once
// The brains of the AI family: the passive brain every character starts with, the brain driven
// by an AI definition (thinking when its queue runs empty, with built-in default commands), the
// enemy brain that watches for targets at a cadence and turns alert with a notice, and the brain
// a script loads by name.
#include <cstdint>
#include <string>
#include <vector>

#include "game/world/ai/ai_brain.h"
#include "game/world/ai/aiml.h"

namespace thv {

struct CEnemyRecord;

// The brain every character gets at construction: it runs nothing.
class CPassiveBrain : public CAiBrain {
public:
    explicit CPassiveBrain(CCharacter* owner) : CAiBrain(owner) {}
    std::int32_t Update() override { return 0; }
};

class CAimlBrain : public CAiBrain {
public:
    // The definition from the AI-definition cache.
    CAimlBrain(CCharacter* owner, const std::string& definitionName);
    CAimlBrain(CCharacter* owner, const AimlRef& definition);
    ~CAimlBrain() override;

    std::string GetActionMotion(const std::string& name) override;
    std::string GetMoveMotion(float distanceSquared) override;
    // -1 for "*", else the identity of the named action, 0 without one.
    std::int32_t GetActionKey(const std::string& name) override;
    bool CanRethink() override;
    void Think() override;
    void ClearScheme(std::int32_t notify) override;
    bren::CTypedValue& GetVariable(const std::string& name) override;

    bool IsEnabled() override { return true; }

    // The follow target is set, farther than factor x range (squared), and a route leads there.
    bool TargetBeyondRange(float factor);

    const AimlRef& GetDefinition() const { return definition_; }
    // 0 approach, 1 stay, 2 wander.
    const SchemeCommandList& GetDefaultCommands() const { return defaults_; }

private:
    void BuildDefaults();

    AimlRef definition_;
    SchemeCommandList defaults_;
};

class CEnemyBrain : public CAimlBrain {
public:
    // A negative sight angle leaves the sight cosine at -100.
    CEnemyBrain(CCharacter* owner, const AimlRef& definition, float nearSense, float sightRange,
                float sightAngleDegrees, float range, std::uint32_t senseFlags);
    ~CEnemyBrain() override;

    bool IsAlert() override { return !IsCalm(); }
    void SetChaseTarget(const CharacterEntry& character) override;
    void SetAssignedTarget(const AiTargetRef& target) override { assigned_ = target; }
    const AiTargetRef& GetAssignedTarget() override { return assigned_; }
    std::int32_t RandomDelay() override;
    float GetNearSense() override { return nearSense_; }
    float GetSightRange() override { return sightRange_; }
    float GetSightCos() override { return sightCos_; }
    float GetRange() override { return range_; }
    std::int32_t Update() override;
    void ClearScheme(std::int32_t notify) override;
    void Suspend(const std::string& motionName, const HolderEntry& holder) override;

    void SetDelayBounds(std::int32_t low, std::int32_t high)
    {
        delayLow_ = low;
        delayHigh_ = high;
    }
    std::int32_t GetDelayLow() const { return delayLow_; }
    std::int32_t GetDelayHigh() const { return delayHigh_; }
    std::uint32_t GetSenseFlags() const { return senseFlags_; }
    const CharacterEntry& GetChaseTarget() const { return chase_; }

private:
    // True when the checks found a target and the frame ends here.
    bool RunTargetChecks();
    // A target counts when its nearest route point can be reached (some link leads to it).
    bool IsReachable(CCharacter& target);
    bool RunAlertScan();
    void AvoidAttacks();

    float nearSense_;
    float sightRange_;
    float sightCos_;
    float range_;
    std::uint32_t senseFlags_;
    std::int32_t delayLow_ = 0;
    std::int32_t delayHigh_ = 0;
    std::uint8_t searchCounter_ = 0;
    std::uint8_t scanCounter_ = 0;
    CharacterEntry chase_;
    std::uint8_t chaseCounter_ = 0;
    AiTargetRef assigned_;
};

class CScriptAimlBrain : public CAimlBrain {
public:
    CScriptAimlBrain(CCharacter* owner, const std::string& definitionName) : CAimlBrain(owner, definitionName) {}
};

// A brain driven by the named AI definition.
BrainRef CreateAimlBrain(CCharacter* character, const std::string& name);

// The enemy's AI set-up: nothing (an empty handle) when the spawn record names no definition;
// else the monster's definition copied, the spawn record's loaded over it, the move motions set
// up, and an enemy brain with the record's senses, range, kind flags and delay bounds.
BrainRef CreateEnemyBrain(CCharacter* enemy, const CEnemyRecord& spawn);

// The delay bounds of a record: its two delay values when both are 0 or more, else (0, 0) for
// a boss, (0, 30) with 0x200, (0, 45) otherwise.
void GetEnemyDelayBounds(const CEnemyRecord& record, std::int32_t& low, std::int32_t& high);

} // namespace thv
