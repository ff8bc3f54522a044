/*
 * Gives AI commands something to aim at, either a fixed point or a character that may vanish. The
 * character target looks at its entry on each call and answers with a fixed fallback value once
 * that entry is empty.
 */
#include "game/world/ai/ai_target.h"

#include <climits>

#include "game/world/ai/ai_character.h"
#include "game/world/combat/motion_state.h"
#include "game/world/map/scene.h"

namespace thv {

namespace {

// One shared empty entry, because GetCharacter returns a reference and a point target has no entry
// of its own to refer to.
const CharacterEntry& NoCharacter()
{
    static const CharacterEntry none;
    return none;
}

} // namespace

CPointTarget::CPointTarget(const D3DXVECTOR3& point, CScene* scene) : point_(point)
{
    if (!scene)
        return;
    CMotionState probe;
    probe.position = D3DXVECTOR3(point.x, point.y - 0.5f, point.z);
    probe.radius = 0.5f;
    probe.flags = MOTION_FIND_GROUND;
    if (!scene->QueryGround(probe) || !probe.ground.IsSet())
        return;
    // The level is the second-lowest byte of the ground attribute: 0x00000302 gives 3. Without a
    // scene, ground or attribute it stays 0.
    if (const DWORD* attribute = probe.ground.GetAttribute())
        level_ = static_cast<std::int32_t>((*attribute >> 8) & 0xFFu);
}

D3DXVECTOR3& CPointTarget::GetPosition(D3DXVECTOR3& out) const
{
    out = point_;
    return out;
}

const CharacterEntry& CPointTarget::GetCharacter() const { return NoCharacter(); }

D3DXVECTOR3& CCharacterTarget::GetPosition(D3DXVECTOR3& out) const
{
    out = character_.empty() ? D3DXVECTOR3(0.0f, 0.0f, 0.0f) : GetAiPosition(*character_);
    return out;
}

std::int32_t CCharacterTarget::GetLevel() const
{
    return character_.empty() ? INT_MAX : character_->GetRouteLevel();
}

float CCharacterTarget::GetRadius() const { return character_.empty() ? 0.0f : GetScaledRadius(*character_); }

AiTargetRef MakePointTarget(const D3DXVECTOR3& point, CScene* scene) { return AiTargetRef(new CPointTarget(point, scene)); }

AiTargetRef MakeCharacterTarget(const CharacterEntry& character)
{
    return AiTargetRef(new CCharacterTarget(character));
}

} // namespace thv
