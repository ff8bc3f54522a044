#pragma once
// The presentation the damage handler adds to hits: the absorb orbs (five small billboards that
// fly from the hit point to the attacker when an absorbing or draining hit lands) and the front
// effect (an effect and a sound just in front of a character: reflect, guard, guard break).
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/model.h"
#include "framework/scene/transform_node.h"
#include "game/world/action/action.h"
#include "game/world/combat/deferred_command.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;

// A scene object: five orbs hung under the scene's root, each moving a growing share of its way
// to the target's node 7 every frame (0.12, 0.144, 0.1728, ... at most 0.95) and ending with
// effect 284 when it arrives. Over once the target has gone or the share reached 0.94.
class CAbsorbOrbs final : public CDeferredCommand {
public:
    static constexpr int kOrbCount = 5;
    static constexpr std::uint32_t kArrivalEffect = 284;

    CAbsorbOrbs(CCharacter& target, const D3DXVECTOR3& start);
    ~CAbsorbOrbs() override;

    bool IsAlive() override;
    void Update(CScene& scene) override;
    void OnPosted(CScene& scene) override;
    void OnRemoved(CScene& scene) override;

    const std::vector<bren::TransformNodeRef>& GetOrbs() const { return orbs_; }
    float GetSpeed() const { return speed_; }

private:
    CharacterEntry target_;
    std::vector<bren::TransformNodeRef> orbs_;
    D3DXVECTOR3 start_;
    float speed_ = 0.1f;
};

// The orb model "dark0012.msh" (render preset 4000, a tenth of its size), shared by every orb:
// the first damage handler loads it and the last one lets it go. Headless runs (no device) and
// a missing file leave it empty; orbs then fly without a model.
void AcquireOrbModel();
void ReleaseOrbModel();
const bren::CModel* GetOrbModel();

// The effect in front of the character's body sphere along direction, sized to the sphere, and
// the sound.
void PlayFrontEffect(CCharacter& character, const D3DXVECTOR3& direction, std::int32_t sound, std::uint32_t effect);

// The effect a landed hit with the element-effect flag starts at the attacker's node 1; the
// element flags outside the ten elements (and none) take 1344.
std::uint32_t ElementHitEffect(std::uint32_t element);

} // namespace thv
