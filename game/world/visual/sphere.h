#pragma once
// Spheres that a visual description places on a body: head, foot and focus points, push
// spheres, hit collisions with a rate, and ext collisions that sweep a limb's movement against
// the scenery and push the owner back when it is blocked.
#include <cstdint>
#include <functional>

#include "framework/core/ref_object.h"
#include "framework/scene/collision.h"
#include "framework/scene/transform_node.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CXmlReader;
}

namespace thv {

class CGeographySet;

// What a sphere reads of the world object that wears it. The world object implements it; tests
// use a double.
class ISphereOwner {
public:
    virtual ~ISphereOwner() = default;
    // The movement of the current move record, not yet applied.
    virtual D3DXVECTOR3 GetPendingMove() = 0;
    // Position of the move record plus its movement, lowered by the owner's height.
    virtual D3DXVECTOR3 GetNextFootPosition() = 0;
    // The node for an attachment index (-2 answered by the owner itself); may be null.
    virtual bren::CTransformNode* GetNode(std::int32_t index) = 0;
    // The current move record: its position, flag word and result slots.
    virtual bren::CSphereSweep& GetMoveRecord() = 0;
    virtual bren::CTransformNode* GetBaseNode() = 0;
    // The scale of the owner's visual.
    virtual D3DXVECTOR3 GetVisualScale() = 0;
};

class CSphereBase {
public:
    CSphereBase() = default;
    CSphereBase(std::int32_t parent, float radius, const D3DXVECTOR3& pos) : parent(parent), radius(radius), pos(pos) {}
    virtual ~CSphereBase() = default;
    virtual std::int32_t GetParent() const = 0;
    // Without an owner the radius; with one, times the x scale of its visual.
    virtual float GetRadius(ISphereOwner* owner) const = 0;
    virtual D3DXVECTOR3 GetWorldPosition(ISphereOwner& owner) const = 0;

    std::int32_t parent = -2;
    float radius = 0.5f;
    D3DXVECTOR3 pos{0, 0, 0};
};

class CSphere : public CSphereBase {
public:
    using CSphereBase::CSphereBase;
    std::int32_t GetParent() const override { return parent; }
    float GetRadius(ISphereOwner* owner) const override;
    D3DXVECTOR3 GetWorldPosition(ISphereOwner& owner) const override;
    // parent, radius and pos from the element, each its default when absent or unreadable.
    void Read(bren::CXmlReader& reader, const char** attributes, std::int32_t defaultParent, float defaultRadius,
              const D3DXVECTOR3& defaultPos);
};

using SphereRef = bren::ref_object<CSphere>;

class CExtCollisionSphere : public CSphere {
public:
    using CSphere::CSphere;
    // Records the world position of the parent node.
    void Arm(ISphereOwner& owner);
    // Sweeps the node's movement since Arm against the movement layer; a blocked sweep moves the
    // owner back (never upwards, never vertically while it stands on ground). Only once per Arm.
    void Resolve(ISphereOwner& owner, CGeographySet& geography, float scale);

    bool armed = false;
    D3DXVECTOR3 lastPosition{0, 0, 0};
    // The same with the sweep given (the scenery's movement layer in Resolve).
    void Resolve(ISphereOwner& owner, float scale, const std::function<void(bren::CSphereSweep&)>& sweep);
};

class CHitCollisionSphere : public CSphere {
public:
    using CSphere::CSphere;
    float rate = 1.0f;
};

// World position of the owner's node for an attachment index; the origin without a node.
D3DXVECTOR3 NodeWorldPosition(ISphereOwner& owner, std::int32_t index);

} // namespace thv
