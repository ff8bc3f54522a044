#pragma once
// Shadow nodes: what a visual holds to draw (or stand for) its owner's shadow on the ground,
// placed by the owner's ground test and scaled with the visual; and the scene's shadow pass,
// which keeps the registered nodes, steps the enabled ones and sets the shadow render states.
#include <string>

#include "framework/core/ref_object.h"
#include "framework/scene/render_queue_node.h"
#include "framework/scene/transform_node.h"
#include "platform/d3d8/d3d8.h"

namespace thv {

class CVisual;

// Render preset of the shadow model's materials, and the one the pass applies.
inline constexpr WORD kShadowMaterialCode = 2500;
inline constexpr WORD kShadowPassPresetCode = 2000;

class CShadowNode : public bren::CRenderQueueItem {
public:
    CShadowNode(CVisual* owner, const D3DXVECTOR3& scale) : owner_(owner), baseScale_(scale), scale_(scale) {}

    virtual bren::ref_object<CShadowNode> Clone(CVisual* newOwner) = 0;
    // The ground point below the owner that the shadow marks.
    virtual D3DXVECTOR3 GetPosition() = 0;
    // Lays the shadow on the ground: at point, in the plane of normal, facing forward.
    virtual void SetPlacement(const D3DXVECTOR3& point, const D3DXVECTOR3& normal, const D3DXVECTOR3& forward) = 0;

    // scale := base scale times factor, component by component (an earlier placement is kept);
    // answers the factor.
    D3DXVECTOR3 SetScaleFactor(const D3DXVECTOR3& factor);
    const D3DXVECTOR3& GetScale() const { return scale_; }
    const D3DXVECTOR3& GetBaseScale() const { return baseScale_; }
    CVisual* GetOwner() const { return owner_; }

protected:
    CVisual* owner_; // not owned
    D3DXVECTOR3 baseScale_;
    D3DXVECTOR3 scale_;
};

using ShadowNodeRef = bren::ref_object<CShadowNode>;

// The shadow every visual starts with: it draws nothing and sits nowhere.
class CNoShadow : public CShadowNode {
public:
    explicit CNoShadow(CVisual* owner) : CShadowNode(owner, D3DXVECTOR3(1, 1, 1)) {}
    ShadowNodeRef Clone(CVisual* newOwner) override { return ShadowNodeRef(new CNoShadow(newOwner)); }
    D3DXVECTOR3 GetPosition() override { return D3DXVECTOR3(0, 0, 0); }
    void SetPlacement(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&) override {}
};

// A transform node "sh" carrying an unlit copy of a shadow model from the "Mesh" cache, drawn
// with the scene's node tree while the node hangs below the pass's root.
class CModelShadow : public CShadowNode {
public:
    // Throws as the Mesh cache and the texture loader do for a model or texture they cannot load.
    CModelShadow(CVisual* owner, const std::string& modelName, const std::string& textureName,
                 const D3DXVECTOR3& scale);
    // Takes the node out of the tree too, so a shadow that is gone is no longer drawn.
    ~CModelShadow() override;

    void Attach(bren::CRenderQueueNode& pass) override;
    void Detach(bren::CRenderQueueNode& pass) override;
    ShadowNodeRef Clone(CVisual* newOwner) override;
    D3DXVECTOR3 GetPosition() override;
    void SetPlacement(const D3DXVECTOR3& point, const D3DXVECTOR3& normal, const D3DXVECTOR3& forward) override;

    const bren::TransformNodeRef& GetNode() const { return node_; }

private:
    CModelShadow(const CModelShadow& source, CVisual* newOwner);

    bren::TransformNodeRef node_;
};

// The scene's shadow pass over its root node.
class CShadowPass : public bren::CRenderQueueNode {
public:
    using CRenderQueueNode::CRenderQueueNode;
    // Applies the pixel, vertex and alpha-test blocks, preset 2000 (a missing preset throws the
    // empty-reference exception) and stage-0 modulate, then draws the enabled nodes in order.
    // A failed set-up step is logged ("dxerr:") and nothing is drawn; a node's failure is
    // logged and the next node drawn. The states are not restored afterwards.
    HRESULT Draw(bren::CCamera* camera, void* context);
    // Adds an enabled node that is not listed yet (a character's shadow, at each ground update).
    void Hold(const bren::ref_object<CShadowNode>& node);
    // Takes a listed node out (its owner leaves the scene); false when it was not listed.
    bool Release(CShadowNode* node) { return node && Remove(node); }
};

} // namespace thv
