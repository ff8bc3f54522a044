#pragma once
// The character the 3D preview widget shows in its own small scene (character select, lobby,
// monster dictionary, talk portraits): a character with a damage handler and behaviour tracks
// that belongs to no map. It takes the widget's effect manager, ignores entering and leaving a
// scene, answers no to the fighting queries and runs only its motion step, without actions.
#include "game/world/characters/character.h"

namespace thv {

class CPreviewActor final : public CCharacter {
public:
    // Full hit points of 1 plus the slot's bonus; radius 0.6. The manager is the widget's.
    explicit CPreviewActor(CEffectManager* effectManager);
    ~CPreviewActor() override;

    // The visual's frame through the motion step; the victim key lasts one frame.
    void Step() override;
    CEffectManager* GetEffectManager() override { return effectManager_; }
    void EnterScene(CScene*) override {}
    void LeaveScene(CScene*) override {}
    bool HasAttackEffects() override { return false; }
    bool HasAttackHits() override { return false; }
    bool HasAttackSounds() override { return false; }
    bool HasAttackVoices() override { return false; }
    // The humanoid's motion step without the action list.
    void StepMotion() override;
    // A name-list entry switches the motion only when the key is on and its condition holds.
    std::int32_t ChangeMotionTo(std::uint8_t flags, const NameListEntry& entry, std::int32_t number,
                                CMotionCondition* condition) override;

private:
    CEffectManager* effectManager_;
};

} // namespace thv
