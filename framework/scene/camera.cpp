/*
 * Keeps the matrices of one view in step and culls spheres and points against its frustum. A new
 * view or world matrix yields the other by inversion; the view-projection product and the frustum
 * are then refreshed and the billboards marked stale. A new projection refreshes the product and
 * the frustum alone. The frustum predicate reads the camera as it stands at the call, so the
 * camera has to be placed first.
 */
#include "framework/scene/camera.h"

#include <cmath>
#include <cstring>

namespace bren {

namespace {

constexpr float kHalfPi = 1.5707964f;

D3DXVECTOR4 Rotated(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle)
{
    D3DXMATRIX r;
    MatrixRotationAxis(&r, &axis, angle);
    D3DXVECTOR4 out;
    Vec3Transform(&out, &v, &r);
    return out;
}

float Depth(const D3DXVECTOR3& direction, const D3DXVECTOR3& v)
{
    return Vec3Dot(&direction, &v);
}

float SideDot(const D3DXVECTOR4& n, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 n3(n.x, n.y, n.z);
    return Vec3Dot(&n3, &v);
}

bool SameBytes(const D3DXMATRIX& a, const D3DXMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// With direction and sides at zero, this frustum passes any finite sphere of positive radius and
// rejects every point, until SetPerspective runs.
CFrustum::CFrustum() : eye(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f)
{
    for (D3DXVECTOR4& s : sides)
        s = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
}

void CFrustum::SetPerspective(float nearValue, float farValue, float fovXValue, float fovYValue,
                              const D3DXMATRIX& world)
{
    mode = ModePerspective;
    nearZ = nearValue;
    farZ = farValue;
    fovX = fovXValue;
    fovY = fovYValue;
    eye = MatrixRow(world, 3);
    direction = MatrixRow(world, 2);
    const D3DXVECTOR3 right = MatrixRow(world, 0);
    const D3DXVECTOR3 up = MatrixRow(world, 1);
    // Turning the forward vector by a right angle plus half the opening gives a side's outward
    // normal. With fovX at 90 degrees it turns 135, so a point straight ahead has a dot product of
    // about -0.71 per unit and counts as inside.
    sides[2] = Rotated(direction, up, -(kHalfPi + fovX / 2.0f));
    sides[3] = Rotated(direction, up, kHalfPi + fovX / 2.0f);
    sides[0] = Rotated(direction, right, -(kHalfPi + fovY / 2.0f));
    sides[1] = Rotated(direction, right, kHalfPi + fovY / 2.0f);
}

void CFrustum::Update(const D3DXMATRIX& world)
{
    if (mode == ModePerspective)
        SetPerspective(nearZ, farZ, fovX, fovY, world);
}

// The sphere passes unless it lies wholly beyond one plane, so one near a corner may pass though
// it is outside. The negated comparisons make a NaN fail. With nearZ 1 and radius 2, a centre at
// depth -0.5 still passes the near test, as -1 is less.
bool CFrustum::TestSphere(const D3DXVECTOR3& centre, float radius) const
{
    const D3DXVECTOR3 v = centre - eye;
    const float depth = Depth(direction, v);
    if (!(nearZ - radius < depth))
        return false;
    if (!(depth < farZ + radius))
        return false;
    for (const D3DXVECTOR4& n : sides)
        if (!(SideDot(n, v) < radius))
            return false;
    return true;
}

bool CFrustum::TestPoint(const D3DXVECTOR3& p) const
{
    const D3DXVECTOR3 v = p - eye;
    const float depth = Depth(direction, v);
    if (!(nearZ < depth && depth < farZ))
        return false;
    for (const D3DXVECTOR4& n : sides)
        if (!(SideDot(n, v) < 0.0f))
            return false;
    return true;
}

CCamera::CCamera()
{
    D3DXMatrixIdentity(&view_);
    D3DXMatrixIdentity(&billboard_);
    D3DXMatrixIdentity(&flippedBillboard_);
    // Undefined until the first projection; identity keeps it harmless.
    D3DXMatrixIdentity(&projection_);
    D3DXMatrixIdentity(&viewProjection_);
    SetWorldMatrix(view_);
}

// Sets world_ and its heading on the ground plane, with y dropped; the caller brings view, product
// and frustum into line.
void CCamera::SetWorldMatrix(const D3DXMATRIX& world)
{
    world_ = world;
    forward_ = D3DXVECTOR3(world._31, 0.0f, world._33);
    if (std::fabs(world._31) > DegenerateEpsilon && std::fabs(world._33) > DegenerateEpsilon) {
        D3DXVECTOR3 f = forward_;
        Vec3Normalize(&forward_, &f);
    }
}

void CCamera::SetView(const D3DXMATRIX& view)
{
    if (SameBytes(view, view_))
        return;
    view_ = view;
    D3DXMATRIX world;
    float det = 0.0f;
    if (!MatrixInverse(&world, &det, &view_))
        return;
    // The frustum takes its eye and axes from world_, so the placement must be stored before
    // Update.
    SetWorldMatrix(world);
    MatrixMultiply(&viewProjection_, &view_, &projection_);
    frustum_.Update(world_);
    billboardValid_ = false;
}

// False when the matrix has no inverse; view, product and frustum then keep their earlier values.
bool CCamera::SetWorld(const D3DXMATRIX& world)
{
    SetWorldMatrix(world);
    D3DXMATRIX v;
    float det = 0.0f;
    if (!MatrixInverse(&v, &det, &world))
        return false;
    if (SameBytes(v, view_))
        return true;
    view_ = v;
    MatrixMultiply(&viewProjection_, &view_, &projection_);
    frustum_.Update(world_);
    billboardValid_ = false;
    return true;
}

void CCamera::SetTransform(CTransformNode* node) { SetWorld(node->GetWorldMatrix()); }

void CCamera::SetPerspectiveFovX(float nearZ, float farZ, float degrees, float aspect)
{
    const float fov = degrees * 0.017453292f;
    // The angle itself is divided, not its tangent: 90 degrees at aspect 1.5 gives 60 vertical.
    const float fovy = fov / aspect;
    D3DXMATRIX p;
    MatrixPerspectiveFov(&p, fovy, aspect, nearZ, farZ);
    if (!SameBytes(p, projection_))
        SetProjection(p, nearZ, farZ, fov, fovy);
}

void CCamera::SetPerspectiveFovY(float nearZ, float farZ, float degrees, float aspect)
{
    const float fovy = degrees * 0.017453292f;
    D3DXMATRIX p;
    MatrixPerspectiveFov(&p, fovy, aspect, nearZ, farZ);
    if (!SameBytes(p, projection_))
        SetProjection(p, nearZ, farZ, fovy * aspect, fovy);
}

void CCamera::SetProjection(const D3DXMATRIX& projection, float nearZ, float farZ, float fovX, float fovY)
{
    projection_ = projection;
    MatrixMultiply(&viewProjection_, &view_, &projection_);
    frustum_.SetPerspective(nearZ, farZ, fovX, fovY, world_);
}

void CCamera::BuildBillboards()
{
    if (billboardValid_)
        return;
    // For a view without scale the transpose undoes the rotation. It also moves the view's
    // translation into the fourth column, which is cleared next so that the orientation alone
    // stays.
    MatrixTranspose(&billboard_, &view_);
    billboard_._14 = billboard_._24 = billboard_._34 = 0.0f;
    billboard_._41 = billboard_._42 = billboard_._43 = 0.0f;
    billboard_._44 = 1.0f;
    flippedBillboard_ = billboard_;
    // Negating the right and forward rows is a half turn about the billboard's own up axis.
    for (int c = 0; c < 4; ++c) {
        flippedBillboard_.m[0][c] = -flippedBillboard_.m[0][c];
        flippedBillboard_.m[2][c] = -flippedBillboard_.m[2][c];
    }
    billboardValid_ = true;
}

const D3DXMATRIX& CCamera::GetBillboardMatrix()
{
    BuildBillboards();
    return billboard_;
}

const D3DXMATRIX& CCamera::GetFlippedBillboardMatrix()
{
    BuildBillboards();
    return flippedBillboard_;
}

void CCamera::WorldToScreen(float out[2], const D3DXVECTOR3& point, unsigned width, unsigned height) const
{
    D3DXVECTOR4 p;
    Vec3Transform(&p, &point, &viewProjection_);
    float x = p.x, y = p.y;
    // A zero w skips the division. At 800 by 600, (0, 0) maps to (400, 300), and y is flipped so
    // that 1 lands on row 0.
    if (p.w != 0.0f) {
        x /= p.w;
        y /= p.w;
    }
    out[0] = (x + 1.0f) * (float(width) * 0.5f);
    out[1] = (1.0f - y) * (float(height) * 0.5f);
}

bool CFrustumPredicate::Accepts(CVisibleObject& object)
{
    // The sphere is centred on the node's world position, and radius is used without the node's
    // scale.
    TransformNodeRef& node = object.node[0];
    D3DXVECTOR3 centre;
    node->GetWorldPosition(&centre);
    return camera_->GetFrustum().TestSphere(centre, object.radius);
}

bool CAnyPredicate::Accepts(CVisibleObject& object)
{
    for (const ref_object<CObjectPredicate>& p : predicates)
        if (p && p->Accepts(object))
            return true;
    return false;
}

} // namespace bren
