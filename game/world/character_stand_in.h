#pragma once
// Stand-in: the character base (issue 42) replaces this least body, which holds what actions and
// action definitions use of a character: its side, its action list, its parameter block, a
// registered handle to itself, its wait timer, the input reset, the target of its brain (issue
// 56), the effect chance filter of its damage handler (issue 43), the effect it shows on a
// rejected area target, and the characters of its scene (issue 51). Tests derive doubles from it.
// Its input part is the command interface with its do-nothing defaults.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/world/action/action.h"
#include "game/world/characters/actor.h"
#include "game/world/characters/input_interface.h"
#include "game/world/combat/param_block.h"

namespace thv {

// Frames left and full frames of a character's wait.
struct CWaitTimer {
    std::int32_t remaining = 0;
    std::int32_t full = 0;
};

class CCharacter : public CActor, public CInputInterface {
public:
    // An id of kind 2 drawn from its generator.
    explicit CCharacter(std::int32_t side);
    ~CCharacter() override;

    std::int32_t GetSide() const override;
    // Steps the action list.
    void Step() override;
    // Joins or leaves the scene; the action list follows.
    void EnterScene(CScene* scene) override;
    void LeaveScene(CScene* scene) override;

    // The current motion of the visual; none here.
    std::int32_t GetMotionIndex() override;
    std::uint16_t GetMotionFrame() override;
    const bren::CAnimationEntry* GetMotionName() override;
    // No brain, no tracks: the keys are not run.
    std::int32_t ApplyRethink() override;
    std::int32_t AcceptFirst(std::uint8_t flags, CBehaviorAction& key) override;
    std::int32_t AcceptSecond(std::uint8_t flags, CBehaviorAction& key) override;
    void RestartMotionTracks() override;

    CActionList& GetActionList() { return *actionList_; }
    CParamBlock& GetParamBlock() { return *params_; }
    // A registered handle to this character: it reads empty once the character is gone.
    CharacterEntry GetCharacterSelf() { return MakeSelfEntry(this); }
    // One record shared by every plain character.
    virtual CWaitTimer& GetWaitTimer();
    // The brain's current target when it holds an active one; empty here.
    virtual WorldObjectEntry GetBrainTarget();
    // The damage handler's adjustment of an effect's chance by the type flags; unchanged here.
    virtual float FilterEffectChance(std::uint32_t typeFlags, float chance);
    // The character effect of that number (scale, attached flag); nothing here.
    virtual void StartEffectAlt(std::int32_t number, float scale, std::int32_t attached);
    // The characters of the scene the character is in, in the order of its character map;
    // none here.
    virtual std::vector<CCharacter*> GetSceneCharacters();

private:
    std::int32_t side_;
    bren::ref_object<CParamBlock> params_;
    bren::ref_object<CActionList> actionList_;
};

// The level stat's effective value.
std::int32_t GetEffectiveLevel(CCharacter& character);

} // namespace thv
