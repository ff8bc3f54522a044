/*
 * Keeps a tree of named matrices and works out world-space results from them on demand. Setters
 * change the local matrix and mark the caches of the node and its listed descendants stale;
 * getters recompute only what is stale. The placing methods bring their input into the node's own
 * frame through an inverse of the world matrix, then multiply on the left of the local one. Points
 * are row vectors, so products apply left to right. Parents hold references to children, while
 * children hold a plain pointer back.
 */
#include "framework/scene/transform_node.h"

#include "framework/core/log.h"
#include "framework/core/ref_block.h"
#include "framework/scene/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace bren {

namespace {

// The node's caches, as bits of its stale set.
constexpr std::uint8_t kStaleWorld = 0x01;
constexpr std::uint8_t kStaleInverse = 0x02;
// The world matrix has no inverse: remembered until the next invalidation.
constexpr std::uint8_t kNoInverse = 0x04;
constexpr std::uint8_t kStaleMaxScale = 0x08;
constexpr std::uint8_t kStaleAxisLengths = 0x10;
// 0x01 | 0x02 | 0x08 | 0x10 = 0x1B. kNoInverse is not included, so assigning this value clears it
// and the inversion is tried again.
constexpr std::uint8_t kStaleAll = kStaleWorld | kStaleInverse | kStaleMaxScale | kStaleAxisLengths;

bool IsDegenerate(const D3DXVECTOR3& v)
{
    return std::fabs(v.x) <= DegenerateEpsilon && std::fabs(v.y) <= DegenerateEpsilon &&
           std::fabs(v.z) <= DegenerateEpsilon;
}

void SetRow(D3DXMATRIX* m, int r, const D3DXVECTOR3& v)
{
    m->m[r][0] = v.x;
    m->m[r][1] = v.y;
    m->m[r][2] = v.z;
}

D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR4 r;
    Vec3Transform(&r, &v, &m);
    return D3DXVECTOR3(r.x, r.y, r.z);
}

D3DXMATRIX WithoutTranslation(const D3DXMATRIX& m)
{
    D3DXMATRIX r = m;
    r._41 = r._42 = r._43 = 0.0f;
    return r;
}

// The fourth row stays (0, 0, 0, 1), so multiplying this before a local matrix turns the axes and
// leaves the position alone.
D3DXMATRIX RotationRows(const D3DXVECTOR3& x, const D3DXVECTOR3& y, const D3DXVECTOR3& z)
{
    D3DXMATRIX r;
    D3DXMatrixIdentity(&r);
    SetRow(&r, 0, x);
    SetRow(&r, 1, y);
    SetRow(&r, 2, z);
    return r;
}

} // namespace

void CTransformHook::Apply(D3DXMATRIX*, CCamera*) {}

// The caller takes over the raw pointer. A derived hook without its own override would be copied
// as this do-nothing base.
CTransformHook* CTransformHook::Clone() const { return new CTransformHook(); }

// Stores the parent pointer without entering the parent's child list. Everything starts stale, so
// the unset cache fields are computed before they are read.
CTransformNode::CTransformNode(const std::string& name, const D3DXMATRIX& local, CTransformNode* parent)
    : name_(name), local_(local), stale_(kStaleAll), parent_(parent)
{
}

CTransformNode::~CTransformNode() { DetachAllChildren(); }

TransformNodeRef CreateTransformNode(const std::string& name, const D3DXMATRIX& m)
{
    // Node and count in one heap block: effects make and drop nodes by the dozen each frame.
    return MakeRefObject<CTransformNode>(name, m, nullptr);
}

// The hook is cloned and the models are copied, but the animation list copies references, so both
// nodes use the same tracks. The copy keeps the default animationIndex of -1.
TransformNodeRef CTransformNode::Clone(bool deep, CTransformNode* parent) const
{
    TransformNodeRef copy(new CTransformNode(name_, local_, parent));
    if (hook_)
        copy->hook_ = ref_object<CTransformHook>(hook_->Clone());
    copy->animations = animations;
    copy->models_ = models_;
    CompactChildren();
    for (const TransformNodeRef& child : children_)
        copy->AddChild(child->Clone(deep, copy.get()));
    return copy;
}

bool CTransformNode::AddChild(const TransformNodeRef& child)
{
    if (!child)
        return false;
    for (const CTransformNode* n = this; n; n = n->parent_) {
        if (n == child.get()) {
            WriteLog("Failed AddChild:" + child->GetName());
            return false;
        }
    }
    // Keep the child alive while it leaves its old parent.
    TransformNodeRef keep = child;
    // Use keep from here on: child may refer to the very slot in the old parent's list that Detach
    // empties. Detach must also come before children_.size() is read, since re-adding a node to
    // the same parent can compact the list.
    keep->Detach();
    keep->SetParent(this);
    keep->slot_ = children_.size();
    children_.push_back(keep);
    return true;
}

bool CTransformNode::RemoveChild(CTransformNode* child)
{
    if (!child)
        return false;
    std::size_t at = child->slot_;
    if (at >= children_.size() || children_[at].get() != child) {
        // A node whose parent was set by hand may sit elsewhere: look for it.
        auto it = std::find_if(children_.begin(), children_.end(),
                               [child](const TransformNodeRef& c) { return c.get() == child; });
        if (it == children_.end())
            return false;
        at = std::size_t(it - children_.begin());
    }
    TransformNodeRef keep = children_[at];
    keep->SetParent(nullptr);
    // The hole keeps the other children's slots valid. With four children the third removal
    // compacts: 3 * 2 = 6 > 4, while 2 * 2 = 4 is not enough.
    children_[at].release();
    // Close up once the holes are half the list, so the list never grows past twice its children.
    if (++childHoles_ * 2 > children_.size())
        CompactChildren();
    return true;
}

const std::vector<TransformNodeRef>& CTransformNode::GetChildren() const
{
    CompactChildren();
    return children_;
}

// Moves the remaining references down over the holes: [A, hole, B] becomes [A, B] and B's slot
// goes from 2 to 1. Positions shift although the method is const, so keep no index across a call.
void CTransformNode::CompactChildren() const
{
    if (childHoles_ == 0)
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!children_[i])
            continue;
        if (kept != i)
            children_[kept] = std::move(children_[i]);
        if (children_[kept]->slot_ == i)
            children_[kept]->slot_ = kept;
        ++kept;
    }
    children_.resize(kept);
    childHoles_ = 0;
}

// If the parent held the last reference, the node is gone when RemoveChild returns, so nothing may
// touch it afterwards.
void CTransformNode::Detach()
{
    if (parent_)
        parent_->RemoveChild(this);
}

void CTransformNode::SetParent(CTransformNode* parent)
{
    parent_ = parent;
    Invalidate();
}

// Children held elsewhere outlive this list, so their parent pointers are cleared first. SetParent
// leaves the list alone; Detach would alter it while it is being walked.
void CTransformNode::DetachAllChildren()
{
    for (const TransformNodeRef& child : children_)
        if (child)
            child->SetParent(nullptr);
    children_.clear();
    childHoles_ = 0;
}

// The pointer stays valid while other models come and go, because std::list does not move its
// elements. DetachModel finds the model by this address.
CModel* CTransformNode::AttachModel(const CModel& model)
{
    models_.push_back(model);
    return &models_.back();
}

bool CTransformNode::DetachModel(CModel* model)
{
    for (auto it = models_.begin(); it != models_.end(); ++it) {
        if (&*it == model) {
            models_.erase(it);
            return true;
        }
    }
    return false;
}

// Children are visited even when this node's own models are out of view. The radius grows by the
// largest axis scale: radius 2 under scales 1, 3 and 1 is tested as 6.
void CTransformNode::QueueModels(CCamera* camera)
{
    CompactChildren();
    for (const TransformNodeRef& child : children_)
        if (child)
            child->QueueModels(camera);
    if (models_.empty())
        return;
    const D3DXMATRIX& w = GetWorldMatrix();
    const float scale = GetWorldMaxScale();
    const bool identity = D3DXMatrixIsIdentity(&w);
    const D3DXMATRIX& v = camera->GetView();
    for (CModel& model : models_) {
        D3DXVECTOR3 centre = model.sphereCentre;
        if (!identity) {
            D3DXVECTOR4 t;
            Vec3Transform(&t, &model.sphereCentre, &w);
            centre = D3DXVECTOR3(t.x, t.y, t.z);
        }
        if (!camera->GetFrustum().TestSphere(centre, model.sphereRadius * scale))
            continue;
        // The centre's z in view space: with a view that only shifts z by 10, a centre at z = 5
        // gives 15.
        const float depth = centre.x * v._13 + centre.y * v._23 + centre.z * v._33 + v._43;
        model.EnqueueMaterials(this, depth);
    }
}

void CTransformNode::Invalidate()
{
    // Computing a child's world matrix computes its parent's first, so below a stale node the
    // listed children are stale already and the walk can stop. Several changes between two reads
    // therefore count once in changes_.
    if (stale_ & kStaleWorld)
        return;
    ++changes_;
    stale_ = kStaleAll;
    for (const TransformNodeRef& child : children_)
        if (child)
            child->Invalidate();
}

void CTransformNode::LocalChanged()
{
    // GetScale can clear this bit while the world matrix is still stale, and Invalidate would then
    // return early. Setting it here keeps the lengths from going out of date.
    stale_ |= kStaleAxisLengths;
    Invalidate();
}

void CTransformNode::SetMatrix(const D3DXMATRIX& m)
{
    local_ = m;
    LocalChanged();
}

void CTransformNode::SetPosition(float x, float y, float z)
{
    local_._41 = x;
    local_._42 = y;
    local_._43 = z;
    LocalChanged();
}

void CTransformNode::OffsetPosition(float dx, float dy, float dz)
{
    local_._41 += dx;
    local_._42 += dy;
    local_._43 += dz;
    LocalChanged();
}

void CTransformNode::MultiplyMatrix(const D3DXMATRIX& m, bool before)
{
    D3DXMATRIX r;
    if (before)
        MatrixMultiply(&r, &m, &local_);
    else
        MatrixMultiply(&r, &local_, &m);
    local_ = r;
    LocalChanged();
}

// With a local x scale of 2, Translate(1, 0, 0, true) moves the node 2 units in its parent's
// space, because the offset passes through the local matrix; with before false it moves 1.
void CTransformNode::Translate(float x, float y, float z, bool before)
{
    D3DXMATRIX m;
    MatrixTranslation(&m, x, y, z);
    MultiplyMatrix(m, before);
}

void CTransformNode::Rotate(const D3DXVECTOR3& axis, float angle, bool before)
{
    D3DXMATRIX m;
    MatrixRotationAxis(&m, &axis, angle);
    MultiplyMatrix(m, before);
}

const D3DXMATRIX& CTransformNode::GetWorldMatrix()
{
    if (!(stale_ & kStaleWorld))
        return world_;
    D3DXMATRIX m;
    // An animation replaces the local matrix, except that the local position is kept when there is
    // no t track. The order is b, then a, then t. Changing animationIndex or animationFrame marks
    // nothing stale, so Invalidate must follow for the new pose to show. With an empty list the
    // index is ignored; otherwise a bad index other than -1 throws.
    if (animationIndex != -1 && !animations.empty()) {
        if (animationIndex < 0 || std::size_t(animationIndex) >= animations.size())
            throw Common::CIndexOutOfBoundsException("out of Index");
        const ref_object<CNodeAnimation>& anim = animations[std::size_t(animationIndex)];
        D3DXMatrixIdentity(&m);
        D3DXMATRIX track, r;
        if (anim && anim->b) {
            anim->b->GetMatrix(&track, animationFrame);
            MatrixMultiply(&r, &m, &track);
            m = r;
        }
        if (anim && anim->a) {
            anim->a->GetMatrix(&track, animationFrame);
            MatrixMultiply(&r, &m, &track);
            m = r;
        }
        if (anim && anim->t)
            anim->t->GetMatrix(&track, animationFrame);
        else
            MatrixTranslation(&track, local_._41, local_._42, local_._43);
        MatrixMultiply(&r, &m, &track);
        m = r;
    } else {
        m = local_;
    }
    if (parent_) {
        D3DXMATRIX r;
        MatrixMultiply(&r, &m, &parent_->GetWorldMatrix());
        m = r;
    }
    world_ = m;
    stale_ &= static_cast<std::uint8_t>(~kStaleWorld);
    return world_;
}

const D3DXMATRIX* CTransformNode::GetInverseWorldMatrix()
{
    // Fetching the world matrix clears its stale bit, so a later Invalidate does not return early
    // and leave this inverse in use. A failed inversion clears kStaleInverse too, so later calls
    // return null without trying again.
    if (stale_ & kStaleInverse) {
        const D3DXMATRIX& w = GetWorldMatrix();
        D3DXMATRIX inv;
        float det = 0.0f;
        if (MatrixInverse(&inv, &det, &w)) {
            inverse_ = inv;
            stale_ &= static_cast<std::uint8_t>(~(kStaleInverse | kNoInverse));
        } else {
            stale_ = static_cast<std::uint8_t>((stale_ & ~kStaleInverse) | kNoInverse);
        }
    }
    if (stale_ & kNoInverse)
        return nullptr;
    return &inverse_;
}

// World matrix times the other node's inverse: a node at world x = 5, seen from an unrotated,
// unscaled one at x = 2, lies at x = 3. On failure out is left untouched.
bool CTransformNode::GetMatrixRelativeTo(CTransformNode* node, D3DXMATRIX* out)
{
    if (!node) {
        *out = GetWorldMatrix();
        return true;
    }
    const D3DXMATRIX* inv = node->GetInverseWorldMatrix();
    if (!inv)
        return false;
    D3DXMATRIX r;
    MatrixMultiply(&r, &GetWorldMatrix(), inv);
    *out = r;
    return true;
}

bool CTransformNode::GetPositionRelativeTo(CTransformNode* node, D3DXVECTOR3* out)
{
    D3DXMATRIX m;
    if (!GetMatrixRelativeTo(node, &m))
        return false;
    *out = MatrixRow(m, 3);
    return true;
}

void CTransformNode::GetWorldPosition(D3DXVECTOR3* out) { *out = MatrixRow(GetWorldMatrix(), 3); }

D3DXVECTOR3 CTransformNode::GetLocalAxis(int kind) const
{
    if (kind < 0 || kind > 2)
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return MatrixRow(local_, kind);
}

void CTransformNode::GetWorldAxis(D3DXVECTOR3* out, int kind)
{
    if (kind < 0 || kind > 2) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return;
    }
    *out = MatrixRow(GetWorldMatrix(), kind);
}

bool CTransformNode::GetAxisRelativeTo(CTransformNode* node, D3DXVECTOR3* out, int kind)
{
    D3DXMATRIX m;
    if (!GetMatrixRelativeTo(node, &m))
        return false;
    *out = (kind < 0 || kind > 2) ? D3DXVECTOR3(0.0f, 0.0f, 0.0f) : MatrixRow(m, kind);
    return true;
}

// Uses the local matrix alone, so parents and tracks have no effect. Lengths carry no sign: after
// SetScale(-2, 1, 1) the first is 2.
const float* CTransformNode::GetScale()
{
    if (stale_ & kStaleAxisLengths) {
        float lengths[3];
        for (int i = 0; i < 3; ++i) {
            D3DXVECTOR3 r = MatrixRow(local_, i);
            lengths[i] = Vec3Length(&r);
        }
        std::memcpy(axisLengths_, lengths, sizeof lengths);
        stale_ &= static_cast<std::uint8_t>(~kStaleAxisLengths);
    }
    return axisLengths_;
}

float CTransformNode::GetWorldMaxScale()
{
    // Squared lengths are compared and one root is taken at the end: rows of length 1, 3 and 2
    // give 1, 9 and 4, so the result is 3.
    if (stale_ & kStaleMaxScale) {
        const D3DXMATRIX& w = GetWorldMatrix();
        float best = 0.0f;
        for (int i = 0; i < 3; ++i) {
            D3DXVECTOR3 r = MatrixRow(w, i);
            best = std::max(best, Vec3LengthSq(&r));
        }
        maxScale_ = Sqrt(best);
        stale_ &= static_cast<std::uint8_t>(~kStaleMaxScale);
    }
    return maxScale_;
}

// With point false the translation is dropped but scale still applies, so a unit direction may
// change length.
void CTransformNode::TransformVector(D3DXVECTOR3* out, const D3DXVECTOR3& v, bool point)
{
    const D3DXMATRIX& w = GetWorldMatrix();
    *out = Transform(v, point ? w : WithoutTranslation(w));
}

bool CTransformNode::InverseTransformVector(D3DXVECTOR3* out, const D3DXVECTOR3& v, bool point)
{
    const D3DXMATRIX* inv = GetInverseWorldMatrix();
    if (!inv)
        return false;
    *out = Transform(v, point ? *inv : WithoutTranslation(*inv));
    return true;
}

// Expresses the target in this node's own frame and moves the node there, leaving the axis rows
// alone. For a root at x = 2 with x scale 2, a world target of x = 6 becomes 2, and 2 * 2 + 2 = 6.
bool CTransformNode::SetPositionIn(CTransformNode* node, const D3DXVECTOR3& point)
{
    D3DXVECTOR3 p = point;
    if (node)
        p = Transform(p, node->GetWorldMatrix());
    const D3DXMATRIX* inv = GetInverseWorldMatrix();
    if (!inv)
        return false;
    p = Transform(p, *inv);
    D3DXMATRIX t;
    MatrixTranslation(&t, p.x, p.y, p.z);
    MultiplyMatrix(t, true);
    return true;
}

// Both directions are in node's space, or in world space when node is null. They are taken into
// this node's own frame so that the rotation can go before the local matrix.
bool CTransformNode::SetOrientation(CTransformNode* node, const D3DXVECTOR3& forward, const D3DXVECTOR3& up)
{
    D3DXVECTOR3 f = forward, u = up;
    if (node) {
        D3DXMATRIX nw = WithoutTranslation(node->GetWorldMatrix());
        f = Transform(f, nw);
        u = Transform(u, nw);
    }
    D3DXMATRIX w = WithoutTranslation(GetWorldMatrix());
    D3DXMATRIX winv;
    float det = 0.0f;
    if (!MatrixInverse(&winv, &det, &w))
        return false;
    D3DXVECTOR3 t = Transform(u, winv);
    Vec3Normalize(&u, &t);
    if (IsDegenerate(u))
        return false;
    t = Transform(f, winv);
    Vec3Normalize(&f, &t);
    if (IsDegenerate(f))
        return false;
    D3DXVECTOR3 r;
    // The up axis is rebuilt from forward and right, so the given one need not be perpendicular to
    // forward. If the two are parallel, the product collapses and the call fails with the local
    // matrix unchanged.
    Vec3CrossNormalized(&r, &u, &f);
    if (IsDegenerate(r))
        return false;
    Vec3Cross(&u, &f, &r);
    if (IsDegenerate(u))
        return false;
    MultiplyMatrix(RotationRows(r, u, f), true);
    return true;
}

// The output is written even when the result is degenerate, so check the return value before using
// it.
bool CTransformNode::AxisRowFromRelative(CTransformNode* ref, int row, D3DXVECTOR3* out)
{
    // The reference's axis seen from this node; without a reference, the world's axis.
    D3DXVECTOR3 a;
    if (ref) {
        if (!ref->GetAxisRelativeTo(this, &a, row))
            return false;
    } else {
        const D3DXMATRIX* inv = GetInverseWorldMatrix();
        if (!inv)
            return false;
        a = MatrixRow(*inv, row);
    }
    Vec3Normalize(out, &a);
    return !IsDegenerate(*out);
}

// Builds three axes in the node's own frame and multiplies them in last, so a failure leaves the
// local matrix unchanged. LookAtX, LookAtXFront and LookAtY keep the reference's axis and bend z
// to fit it, while LookAtZ keeps the aim and bends y.
bool CTransformNode::LookAt(CTransformNode* node, const D3DXVECTOR3& target, int kind)
{
    if (kind == LookAtFlatZ) {
        D3DXVECTOR3 forward(0.0f, 0.0f, target.z > GetWorldMatrix()._43 ? 1.0f : -1.0f);
        return SetOrientation(node, forward, D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    }
    if (kind != LookAtX && kind != LookAtXFront && kind != LookAtY && kind != LookAtZ)
        return false;

    D3DXVECTOR3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z, t;
    bool ok = InverseTransformVector(&t, target, true);
    if (ok)
        Vec3Normalize(&z, &t);
    if (!ok || IsDegenerate(z)) {
        if (!InverseTransformVector(&z, D3DXVECTOR3(0.0f, 0.0f, 1.0f), true))
            return false;
    }

    if (kind & 0x1) {
        if (!AxisRowFromRelative(node, 0, &x) &&
            !InverseTransformVector(&x, D3DXVECTOR3(1.0f, 0.0f, 0.0f), true))
            return false;
        Vec3CrossNormalized(&y, &z, &x);
        if (IsDegenerate(y))
            return false;
        Vec3Cross(&z, &x, &y);
        if (IsDegenerate(z))
            return false;
        if (kind == LookAtXFront) {
            D3DXVECTOR3 back;
            // Flipping both x and y is a half turn about z, so the aim stays and the axes keep
            // their handedness.
            if (AxisRowFromRelative(node, 2, &back) && Vec3Dot(&back, &z) < 0.0f) {
                x = -x;
                y = -y;
            }
        }
    } else {
        if (!AxisRowFromRelative(node, 1, &y) &&
            !InverseTransformVector(&y, D3DXVECTOR3(0.0f, 1.0f, 0.0f), true))
            return false;
        if (kind == LookAtY) {
            Vec3CrossNormalized(&x, &y, &z);
            if (IsDegenerate(x))
                return false;
            Vec3Cross(&z, &x, &y);
            if (IsDegenerate(z))
                return false;
        } else {
            // A y axis parallel or opposite to z would make the cross product collapse, so a
            // substitute is tried first. LookAtY has no such step and fails instead.
            float d = Vec3Dot(&z, &y);
            if (std::fabs(d - 1.0f) <= DegenerateEpsilon) {
                if (!InverseTransformVector(&y, D3DXVECTOR3(1.0f, 0.0f, 0.0f), true))
                    return false;
            } else if (std::fabs(d + 1.0f) <= DegenerateEpsilon) {
                if (!InverseTransformVector(&y, D3DXVECTOR3(-1.0f, 0.0f, 0.0f), true))
                    return false;
            }
            if (IsDegenerate(y))
                return false;
            Vec3CrossNormalized(&x, &y, &z);
            if (IsDegenerate(x))
                return false;
            Vec3Cross(&y, &z, &x);
            if (IsDegenerate(y))
                return false;
        }
    }
    MultiplyMatrix(RotationRows(x, y, z), true);
    return true;
}

// Each row is normalised before it is scaled, so repeated calls do not accumulate. A row that was
// scaled to 0 has lost its direction and is first rebuilt from the others.
void CTransformNode::SetScale(float sx, float sy, float sz)
{
    D3DXVECTOR3 r[3] = {MatrixRow(local_, 0), MatrixRow(local_, 1), MatrixRow(local_, 2)};
    bool bad[3] = {IsDegenerate(r[0]), IsDegenerate(r[1]), IsDegenerate(r[2])};
    int badCount = int(bad[0]) + int(bad[1]) + int(bad[2]);
    if (badCount == 1) {
        if (bad[0])
            Vec3Cross(&r[0], &r[1], &r[2]);
        else if (bad[1])
            Vec3Cross(&r[1], &r[2], &r[0]);
        else
            Vec3Cross(&r[2], &r[0], &r[1]);
    } else if (badCount == 2) {
        // The good row is kept, a fixed axis serves as a first guess, and two cross products
        // square the set up. From x = (2, 0, 0) and the guess (0, 1, 0) come z = (0, 0, 2) and y =
        // (0, 4, 0); the lengths are evened out below.
        if (!bad[0]) {
            r[1] = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
            Vec3Cross(&r[2], &r[0], &r[1]);
            Vec3Cross(&r[1], &r[2], &r[0]);
        } else if (!bad[1]) {
            r[2] = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
            Vec3Cross(&r[0], &r[1], &r[2]);
            Vec3Cross(&r[2], &r[0], &r[1]);
        } else {
            r[1] = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
            Vec3Cross(&r[0], &r[1], &r[2]);
            Vec3Cross(&r[1], &r[2], &r[0]);
        }
    } else if (badCount == 3) {
        r[0] = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        r[1] = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        r[2] = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    }
    const float s[3] = {sx, sy, sz};
    for (int i = 0; i < 3; ++i) {
        D3DXVECTOR3 n;
        Vec3Normalize(&n, &r[i]);
        SetRow(&local_, i, n * s[i]);
    }
    LocalChanged();
}

D3DXVECTOR3* MoveDirectionFromFlags(D3DXVECTOR3* out, WORD bits, CTransformNode* node)
{
    if ((bits & 0xf) == 0) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        return out;
    }
    D3DXVECTOR3 v(0.0f, 0.0f, 0.0f);
    if (bits & 0x4)
        v.x = -1.0f;
    if (bits & 0x8)
        v.x += 1.0f;
    if (bits & 0x1)
        v.z = 1.0f;
    if (bits & 0x2)
        v.z -= 1.0f;
    D3DXVECTOR3 d;
    node->TransformVector(&d, v, false);
    // Height is dropped before normalising, so a node tilted up or down does not shorten the
    // horizontal direction. Bits 0x9 on an unturned node give (1, 0, 1), normalised to about
    // (0.707, 0, 0.707).
    d.y = 0.0f;
    Vec3Normalize(out, &d);
    return out;
}

} // namespace bren
