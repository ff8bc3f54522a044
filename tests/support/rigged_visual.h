#pragma once
// A plain visual with what tests of world objects, hits and actions set on it directly: nodes
// by attachment index (as an extension frame set would give them), spheres, records, a scale
// and a main model, and the names of the animations asked for.
#include <string>
#include <vector>

#include "framework/scene/model.h"
#include "game/world/combat/world_object.h"
#include "game/world/visual/model_visual.h"

namespace thvtest {

class RiggedVisual : public thv::CModelVisual {
public:
    bren::TransformNodeRef GetAttachNode(std::int32_t index) override
    {
        if (index >= 0 && static_cast<std::size_t>(index) < nodes.size() && !nodes[static_cast<std::size_t>(index)].empty())
            return nodes[static_cast<std::size_t>(index)];
        return GetNode();
    }
    thv::SphereRef GetHeadSphere() override { return head.empty() ? CModelVisual::GetHeadSphere() : head; }
    thv::SphereRef GetFocusSphere() override { return focus.empty() ? CModelVisual::GetFocusSphere() : focus; }
    std::vector<thv::CExtCollisionSphere>& GetExtCollisions() override { return extCollisions; }
    std::vector<thv::CHitCollisionSphere>& GetHitCollisions() override { return hitCollisions; }
    D3DXVECTOR3 GetScale() override { return scale; }
    bren::CModel* FindMainModel() override { return mainModel.get(); }
    bren::CModel* GetMainModel() override { return mainModel.get(); }
    void SetAnimationByName(const std::string& name, std::int32_t frame) override
    {
        motions.push_back(name + "@" + std::to_string(frame));
    }

    std::vector<bren::TransformNodeRef> nodes;
    thv::SphereRef head;
    thv::SphereRef focus;
    std::vector<thv::CExtCollisionSphere> extCollisions;
    std::vector<thv::CHitCollisionSphere> hitCollisions;
    D3DXVECTOR3 scale{1, 1, 1};
    bren::ref_object<bren::CModel> mainModel;
    std::vector<std::string> motions;
};

// The object's rigged visual, set on it first when it holds another kind.
inline RiggedVisual& Rig(thv::CWorldObject& object)
{
    if (auto* rigged = dynamic_cast<RiggedVisual*>(object.GetVisual().get()))
        return *rigged;
    auto* rigged = new RiggedVisual();
    object.SetVisual(thv::VisualRef(rigged));
    return *rigged;
}

} // namespace thvtest
