/*
 * Derives the AI's readings of a character from its position, direction, radius, visual scale and
 * parameter block.
 */
#include "game/world/ai/ai_character.h"

namespace thv {

D3DXVECTOR3 GetGroundPoint(CCharacter& character)
{
    D3DXVECTOR3 point = character.GetPosition();
    // Uses the plain radius; the visual scale counts only in GetScaledRadius.
    point.y -= character.GetRadius();
    return point;
}

D3DXVECTOR3 GetForward(CCharacter& character)
{
    D3DXVECTOR3 direction;
    character.GetDirection(direction);
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &direction);
    return unit;
}

float GetScaledRadius(CCharacter& character) { return character.GetRadius() * character.GetVisualScale().x; }

std::int32_t GetCurrentHp(CCharacter& character) { return character.GetParamBlock().GetSlot(2).current; }

} // namespace thv
