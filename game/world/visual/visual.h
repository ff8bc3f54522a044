#pragma once
// What a world object holds as its model: its nodes by index, the spheres its description
// places on the body, its scale and its main model.
//
// Stand-in: the character visuals (issue 38) replace this least body: CVisual holds the spheres,
// nodes, scale and owner that tests and the world objects set directly, and CModelVisual is the
// plain visual a world object makes for itself.
#include <cstdint>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/model.h"
#include "framework/scene/transform_node.h"
#include "game/world/visual/sphere.h"
#include "platform/d3dx/d3dx_math.h"

namespace thv {

class CWorldObject;

class CVisual {
public:
    CVisual();
    virtual ~CVisual() = default;
    CVisual(const CVisual&) = delete;
    CVisual& operator=(const CVisual&) = delete;

    // The visual's node of that index (bones and attachment points), or an empty handle.
    virtual bren::TransformNodeRef GetNode(std::int32_t index);
    // The owner takes the visual, and lets it go.
    virtual void Bind(CWorldObject* owner);
    virtual void Unbind(CWorldObject* owner);
    // The description's "head" and "focus" sphere attachments (defaults when it names none).
    virtual const CSphere& GetHeadSphere() const;
    virtual const CSphere& GetFocusSphere() const;
    // The bone spheres that keep limbs out of walls.
    virtual std::vector<bren::ref_object<CExtCollisionSphere>>& GetBoneSpheres();
    // The hit-collision spheres that hits are tested against.
    virtual const std::vector<CHitCollisionSphere>& GetHitVolumes() const;
    virtual D3DXVECTOR3 GetScale() const;
    // The main model, or null.
    virtual bren::CModel* GetMainModel();

    CWorldObject* GetOwner() const { return owner_; }

    // The stand-in's contents, set by their users.
    std::vector<bren::TransformNodeRef> nodes;
    CSphere headSphere;
    CSphere focusSphere;
    std::vector<bren::ref_object<CExtCollisionSphere>> boneSpheres;
    std::vector<CHitCollisionSphere> hitVolumes;
    D3DXVECTOR3 scale{1, 1, 1};
    bren::ref_object<bren::CModel> mainModel;

private:
    CWorldObject* owner_ = nullptr;
};

// The plain visual that a world object makes for itself.
class CModelVisual : public CVisual {
public:
    CModelVisual() = default;
};

using VisualRef = bren::ref_object<CVisual>;

} // namespace thv
