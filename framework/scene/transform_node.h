#pragma once
// The scene graph's node: a named local matrix under a parent, with cached world matrix, inverse
// and scales, optional key-frame tracks that replace the local rotation, and a hook that may
// adjust the world matrix at drawing time.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/maths.h"
#include "framework/scene/model.h"
#include "platform/win32/win_types.h"

namespace bren {

class CCamera;
class CTransformNode;

using TransformNodeRef = ref_object<CTransformNode>;

// One track of a node animation: a matrix for a frame number.
class CNodeTrack {
public:
    virtual ~CNodeTrack() = default;
    virtual void GetMatrix(D3DXMATRIX* out, int frame) = 0;
};

// Up to three tracks; without T the node's own position is used.
struct CNodeAnimation {
    ref_object<CNodeTrack> a;
    ref_object<CNodeTrack> b;
    ref_object<CNodeTrack> t;
};

// Adjusts a world matrix just before drawing (billboards and the like). The base does nothing.
class CTransformHook {
public:
    virtual ~CTransformHook() = default;
    virtual void Apply(D3DXMATRIX* world, CCamera* camera);
    virtual CTransformHook* Clone() const;
};

class CTransformNode {
public:
    enum LookAtKind { LookAtX = 1, LookAtXFront = 3, LookAtY = 4, LookAtFlatZ = 8, LookAtZ = 12 };

    CTransformNode(const std::string& name, const D3DXMATRIX& local, CTransformNode* parent);
    ~CTransformNode();
    CTransformNode(const CTransformNode&) = delete;
    CTransformNode& operator=(const CTransformNode&) = delete;

    const std::string& GetName() const { return name_; }
    const D3DXMATRIX& GetLocalMatrix() const { return local_; }
    CTransformNode* GetParent() const { return parent_; }
    const std::vector<TransformNodeRef>& GetChildren() const;

    // A copy of the subtree; not entered into parent's child list.
    TransformNodeRef Clone(bool deep, CTransformNode* parent) const;
    // False (and logged) for an empty reference, this node or one of its ancestors: a cycle
    // would never be freed and would recurse without end.
    bool AddChild(const TransformNodeRef& child);
    bool RemoveChild(CTransformNode* child);
    void Detach();
    void SetParent(CTransformNode* parent);
    void DetachAllChildren();
    // The node owns copies of its models.
    CModel* AttachModel(const CModel& model);
    bool DetachModel(CModel* model);
    void ClearModels() { models_.clear(); }
    std::list<CModel>& GetModels() { return models_; }
    void Clear()
    {
        ClearModels();
        DetachAllChildren();
    }

    void SetMatrix(const D3DXMATRIX& m);
    void SetPosition(const D3DXVECTOR3& p) { SetPosition(p.x, p.y, p.z); }
    void SetPosition(float x, float y, float z);
    void OffsetPosition(float dx, float dy, float dz);
    // before: m acts in the node's own frame (m x local); else in the parent's (local x m).
    void MultiplyMatrix(const D3DXMATRIX& m, bool before);
    void Translate(float x, float y, float z, bool before);
    void Rotate(const D3DXVECTOR3& axis, float angle, bool before);
    void SetScale(float sx, float sy, float sz);
    bool SetPositionIn(CTransformNode* node, const D3DXVECTOR3& point);
    bool SetOrientation(CTransformNode* node, const D3DXVECTOR3& forward, const D3DXVECTOR3& up);
    bool LookAt(CTransformNode* node, const D3DXVECTOR3& target, int kind);

    const D3DXMATRIX& GetWorldMatrix();
    // Null while the world matrix has no inverse.
    const D3DXMATRIX* GetInverseWorldMatrix();
    bool GetMatrixRelativeTo(CTransformNode* node, D3DXMATRIX* out);
    bool GetPositionRelativeTo(CTransformNode* node, D3DXVECTOR3* out);
    void GetWorldPosition(D3DXVECTOR3* out);
    D3DXVECTOR3 GetLocalAxis(int kind) const;
    void GetWorldAxis(D3DXVECTOR3* out, int kind);
    bool GetAxisRelativeTo(CTransformNode* node, D3DXVECTOR3* out, int kind);
    // Lengths of the local axis rows.
    const float* GetScale();
    float GetWorldMaxScale();
    // Offers the models of the subtree that the camera's frustum may see to their presets.
    void QueueModels(CCamera* camera);
    void TransformVector(D3DXVECTOR3* out, const D3DXVECTOR3& v, bool point);
    bool InverseTransformVector(D3DXVECTOR3* out, const D3DXVECTOR3& v, bool point);

    // Owners select and advance the animation; -1 is none.
    int animationIndex = -1;
    int animationFrame = 0;
    std::vector<ref_object<CNodeAnimation>> animations;

    // Null until one is set: a node without a hook draws with its world matrix as it is.
    CTransformHook* GetHook() const { return hook_.get(); }
    void SetHook(const ref_object<CTransformHook>& hook) { hook_ = hook; }

    void Invalidate();
    // Counts the times the world matrix went stale: while the count stays, the world matrix and
    // its inverse keep the values they were last read with.
    std::uint64_t GetChangeCount() const { return changes_; }

private:
    void LocalChanged();
    // Row `row` of the reference's matrix relative to this node, normalised; false when degenerate.
    bool AxisRowFromRelative(CTransformNode* ref, int row, D3DXVECTOR3* out);

    std::string name_;
    D3DXMATRIX local_;
    // Which of the caches below are to be worked out again: bits beside the local matrix, not
    // marks in each cache, so a change writes one or two cache lines.
    std::uint8_t stale_;
    D3DXMATRIX world_;
    D3DXMATRIX inverse_;
    float maxScale_;
    float axisLengths_[3];
    std::list<CModel> models_;
    // Drops the holes removals left in the child list, keeping the order of the rest.
    void CompactChildren() const;

    // A removed child leaves an empty slot, closed up in one pass before the list is next read:
    // detaching many children of one parent stays linear.
    mutable std::vector<TransformNodeRef> children_;
    mutable std::size_t childHoles_ = 0;
    // Where this node sits in its parent's child list (a hint, checked before use).
    std::size_t slot_ = 0;
    ref_object<CTransformHook> hook_;
    CTransformNode* parent_ = nullptr;
    std::uint64_t changes_ = 0;
};

// A new root node held by a new reference.
TransformNodeRef CreateTransformNode(const std::string& name, const D3DXMATRIX& m);

// Horizontal movement from direction bits (0x1 forward, 0x2 back, 0x4 left, 0x8 right) turned by
// the node's world matrix and normalised; (0, 0, 0) without any of them.
D3DXVECTOR3* MoveDirectionFromFlags(D3DXVECTOR3* out, WORD bits, CTransformNode* node);

} // namespace bren
