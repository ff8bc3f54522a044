#pragma once
// The readings of a character the AI conditions, nodes and targets share: position, ground point,
// facing, body size and hit points.
#include <cstdint>

#include "game/world/characters/character.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

// Kind flags the AI tests.
enum : std::uint32_t {
    KIND_SEARCHES_CALM = 0x80,
    KIND_LARGE = 0x100,
    KIND_BOSS = 0x400,
    KIND_TURNS_ON_SPOT = 0x10000,
    KIND_AVOIDS = 0x80000,
    KIND_FIXED = 0x8000000,
};

// The centre of the character's body (its position).
inline D3DXVECTOR3 GetAiPosition(CCharacter& character) { return character.GetPosition(); }
// The squared distance from a position (one character's, read once for a walk over many) to the
// character's.
inline float GetAiDistanceSq(const D3DXVECTOR3& from, CCharacter& b)
{
    const D3DXVECTOR3 d = from - GetAiPosition(b);
    return D3DXVec3LengthSq(&d);
}
// The squared distance between the two characters' positions.
inline float GetAiDistanceSq(CCharacter& a, CCharacter& b) { return GetAiDistanceSq(GetAiPosition(a), b); }
// The position lowered by the body radius.
D3DXVECTOR3 GetGroundPoint(CCharacter& character);
// The unit facing direction.
D3DXVECTOR3 GetForward(CCharacter& character);
// The body radius times the visual's x scale.
float GetScaledRadius(CCharacter& character);
// The current hit points.
std::int32_t GetCurrentHp(CCharacter& character);

} // namespace thv
