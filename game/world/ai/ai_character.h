#pragma once
// The readings of a character the AI conditions, nodes and targets share: position, ground point,
// facing, body size and hit points.
#include <cstdint>
#include <string>

#include "game/world/ai/ai_character_stand_in.h"
#include "game/world/characters/character.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

// The centre of the character's body (its position).
D3DXVECTOR3 GetAiPosition(CCharacter& character);
// The position lowered by the body radius.
D3DXVECTOR3 GetGroundPoint(CCharacter& character);
// The unit facing direction.
D3DXVECTOR3 GetForward(CCharacter& character);
// The body radius times the visual's x scale.
float GetScaledRadius(CCharacter& character);
// The current hit points.
std::int32_t GetCurrentHp(CCharacter& character);

} // namespace thv
