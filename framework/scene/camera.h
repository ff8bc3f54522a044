#pragma once
// One 3D view: view, placement, projection, their product, billboard matrices built on demand,
// and the frustum that culls against it.
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/maths.h"
#include "framework/scene/transform_node.h"

namespace bren {

class CFrustum {
public:
    enum Mode : BYTE { ModeNone = 0, ModePerspective = 1, ModeOther = 2 };

    CFrustum();
    void SetPerspective(float nearZ, float farZ, float fovX, float fovY, const D3DXMATRIX& world);
    void Update(const D3DXMATRIX& world);
    bool TestSphere(const D3DXVECTOR3& centre, float radius) const;
    bool TestPoint(const D3DXVECTOR3& p) const;

    BYTE mode = ModeNone;
    float fovX = 0.0f;
    float fovY = 0.0f;
    float nearZ = 0.0f;
    float farZ = 3.4028235e+38f;
    D3DXVECTOR3 eye;
    D3DXVECTOR3 direction;
    // Outward normals: bottom and top (about the right axis), then left and right (about up).
    D3DXVECTOR4 sides[4];
};

class CCamera {
public:
    CCamera();

    void SetView(const D3DXMATRIX& view);
    bool SetWorld(const D3DXMATRIX& world);
    void SetTransform(CTransformNode* node);
    void SetWorldMatrix(const D3DXMATRIX& world);
    void SetPerspectiveFovX(float nearZ, float farZ, float degrees, float aspect);
    void SetPerspectiveFovY(float nearZ, float farZ, float degrees, float aspect);
    void SetProjection(const D3DXMATRIX& projection, float nearZ, float farZ, float fovX, float fovY);

    const D3DXMATRIX& GetBillboardMatrix();
    const D3DXMATRIX& GetFlippedBillboardMatrix();
    void WorldToScreen(float out[2], const D3DXVECTOR3& point, unsigned width, unsigned height) const;

    const D3DXMATRIX& GetView() const { return view_; }
    const D3DXMATRIX& GetWorld() const { return world_; }
    const D3DXMATRIX& GetProjection() const { return projection_; }
    const D3DXMATRIX& GetViewProjection() const { return viewProjection_; }
    const D3DXVECTOR3& GetForward() const { return forward_; }
    const CFrustum& GetFrustum() const { return frustum_; }

private:
    void BuildBillboards();

    D3DXMATRIX view_;
    D3DXMATRIX world_;
    D3DXVECTOR3 forward_;
    bool billboardValid_ = false;
    D3DXMATRIX billboard_;
    D3DXMATRIX flippedBillboard_;
    D3DXMATRIX projection_;
    D3DXMATRIX viewProjection_;
    CFrustum frustum_;
};

// The two-method interface through which frame code hands out a camera.
class CFrameHook {
public:
    virtual ~CFrameHook() = default;
    virtual CCamera* GetCamera() = 0;
    virtual CCamera* GetFrameCamera() = 0;
};

class CCameraHolder : public CFrameHook {
public:
    CCamera* GetCamera() override { return &camera_; }
    CCamera* GetFrameCamera() override { return &camera_; }

private:
    CCamera camera_;
};

// What a visibility predicate looks at: the object's node and its bounding radius.
struct CVisibleObject {
    ref_object<TransformNodeRef> node;
    float radius = 0.0f;
};

class CObjectPredicate {
public:
    virtual ~CObjectPredicate() = default;
    virtual bool Accepts(CVisibleObject& object) = 0;
};

class CFrustumPredicate : public CObjectPredicate {
public:
    explicit CFrustumPredicate(CCamera* camera) : camera_(camera) {}
    bool Accepts(CVisibleObject& object) override;

private:
    CCamera* camera_;
};

// True at the first predicate that accepts; false for none.
class CAnyPredicate : public CObjectPredicate {
public:
    bool Accepts(CVisibleObject& object) override;
    std::vector<ref_object<CObjectPredicate>> predicates;
};

} // namespace bren
