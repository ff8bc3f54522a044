#pragma once
// A fading copy of a character's visual left behind in the scene ("VisualAF"): hung under its own
// "visAF" node at the pose the source had, it moves from one colour (and scale) to another over
// a number of frames and is then taken out.
#include <cstdint>

#include "framework/scene/transform_node.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/visual/visual.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

// Red, green, blue and alpha of an ARGB word, each 0..1.
D3DXVECTOR4 SplitArgb(std::uint32_t argb);

class CVisualAfterImage final : public CDeferredCommand {
public:
    CVisualAfterImage(const bren::TransformNodeRef& root, bren::CTransformNode& source, const VisualRef& visual,
                      std::uint32_t colourFrom, std::uint32_t colourTo, std::int32_t frames,
                      const D3DXVECTOR3& scaleFrom, const D3DXVECTOR3& scaleTo);
    ~CVisualAfterImage() override;

    bool IsAlive() override { return frame_ != count_; }
    void Update(CScene& scene) override;
    void OnRemoved(CScene& scene) override;

    const bren::TransformNodeRef& GetNode() const { return node_; }
    const VisualRef& GetVisual() const { return visual_; }
    const D3DXVECTOR4& GetColourFrom() const { return colourFrom_; }
    const D3DXVECTOR4& GetColourTo() const { return colourTo_; }
    const D3DXVECTOR3& GetScaleFrom() const { return scaleFrom_; }
    std::int32_t GetCount() const { return count_; }
    std::int32_t GetFrame() const { return frame_; }

private:
    void Apply();

    bren::TransformNodeRef node_;
    VisualRef visual_;
    float value_ = 0.0f;
    std::int32_t frame_ = 0;
    std::int32_t count_;
    D3DXVECTOR4 colourFrom_;
    D3DXVECTOR4 colourTo_;
    D3DXVECTOR3 scaleFrom_;
    D3DXVECTOR3 scaleTo_;
};

} // namespace thv
