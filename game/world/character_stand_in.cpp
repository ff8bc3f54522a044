#include "game/world/character_stand_in.h"

namespace thv {

CCharacter::CCharacter(std::int32_t side)
    : side_(side), params_(new CParamBlock()), actionList_(new CActionList(this))
{
}

CCharacter::~CCharacter() = default;

std::uint32_t CCharacter::GetId() const { return 0; }
std::int32_t CCharacter::GetSide() const { return side_; }
void CCharacter::Step() {}

CWaitTimer& CCharacter::GetWaitTimer()
{
    static CWaitTimer shared;
    return shared;
}

void CCharacter::ResetInput() {}
WorldObjectEntry CCharacter::GetBrainTarget() { return WorldObjectEntry(); }
float CCharacter::FilterEffectChance(std::uint32_t, float chance) { return chance; }
void CCharacter::StartEffectAlt(std::int32_t, float, std::int32_t) {}
std::vector<CCharacter*> CCharacter::GetSceneCharacters() { return {}; }

std::int32_t GetEffectiveLevel(CCharacter& character) { return character.GetParamBlock().GetEffective(kStatLevel); }

} // namespace thv
