/*
 * Supplies a plain character whose parameter block and action list really work, while the other
 * queries answer fixed neutral values such as motion index -1, an empty target or the chance
 * unchanged. Entering a scene sets the link before the action list is told, and leaving tells the
 * list before the link is cleared, so in both cases the list can still reach the scene through its
 * character.
 */
#include "game/world/character_stand_in.h"

namespace thv {

CCharacter::CCharacter(std::int32_t side)
    : CActor(2, 0), side_(side), params_(new CParamBlock()), actionList_(new CActionList(this))
{
}

CCharacter::~CCharacter() = default;

std::int32_t CCharacter::GetSide() const { return side_; }
void CCharacter::Step() { actionList_->Update(); }

std::int32_t CCharacter::GetMotionIndex() { return -1; }
std::uint16_t CCharacter::GetMotionFrame() { return 0; }
const bren::CAnimationEntry* CCharacter::GetMotionName() { return nullptr; }
std::int32_t CCharacter::ApplyRethink() { return 0; }
std::int32_t CCharacter::AcceptFirst(std::uint8_t, CBehaviorAction&) { return 0; }
std::int32_t CCharacter::AcceptSecond(std::uint8_t, CBehaviorAction&) { return 0; }
void CCharacter::RestartMotionTracks() {}

void CCharacter::EnterScene(CScene* scene)
{
    SetScene(scene);
    actionList_->OnEnterScene();
}

void CCharacter::LeaveScene(CScene*)
{
    actionList_->OnLeaveScene();
    ClearScene();
}

CWaitTimer& CCharacter::GetWaitTimer()
{
    static CWaitTimer shared;
    return shared;
}

WorldObjectEntry CCharacter::GetBrainTarget() { return WorldObjectEntry(); }
float CCharacter::FilterEffectChance(std::uint32_t, float chance) { return chance; }
void CCharacter::StartEffectAlt(std::int32_t, float, std::int32_t) {}
std::vector<CCharacter*> CCharacter::GetSceneCharacters() { return {}; }

std::int32_t GetEffectiveLevel(CCharacter& character) { return character.GetParamBlock().GetEffective(kStatLevel); }

} // namespace thv
