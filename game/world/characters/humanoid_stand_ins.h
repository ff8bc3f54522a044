#pragma once
// Stand-in: the scene's after-images (issue 54) replace this least body. It keeps what the
// humanoid hands over, so the callers run and tests can see what was asked for: an after-image
// of a visual with a preset's colours, count and vectors, alive for its count in frames; it
// draws nothing yet.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/scene/transform_node.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/visual/visual.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CCharacter;

struct CAfterImagePreset {
    std::uint32_t firstColour;
    std::uint32_t secondColour;
    std::int32_t count;
    D3DXVECTOR3 firstVector;
    D3DXVECTOR3 secondVector;
};

class CAfterImage final : public CDeferredCommand {
public:
    CAfterImage(const VisualRef& visual, const CAfterImagePreset& preset)
        : visual(visual), preset(preset), frames_(preset.count)
    {
    }
    bool IsAlive() override { return frames_ > 0; }
    void Update(CScene&) override { --frames_; }

    VisualRef visual;
    CAfterImagePreset preset;

private:
    std::int32_t frames_;
};

} // namespace thv
