#include "game/world/geography/geography.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "framework/scene/maths.h"
#include "framework/scene/material_lighting.h"
#include "game/world/geography/geography_model.h"
#include "game/world/geography/geography_set.h"
#include "game/world/geography/grid_bounds.h"
#include "game/world/visual/texture_replace.h"
#include "game/world/world_services.h"

namespace thv {

namespace {

using bren::CCollisionGrid;
using bren::CSphereSweep;

constexpr std::uint32_t kLayerKinds[4] = {GEO_MOVE, GEO_CAMERA, GEO_EFFECT, GEO_SIGHT};

bool HasSurface(const bren::ref_object<bren::CModel>& model)
{
    return model && model->mesh && model->subsets && model->subsets->GetFaceCount() >= 2;
}

// Keeps the highest contact of a pass: the hit fields of the last piece that hit, the contact
// point and plane of the highest one.
template <class Test>
bool MergeContact(CSphereSweep& record, Test test)
{
    const bren::CollisionHit earlier = record.ground;
    const D3DXVECTOR3 point = record.groundPoint;
    const D3DXPLANE plane = record.groundPlane;
    record.ground = bren::CollisionHit();
    const bool result = test();
    if (earlier.IsSet()) {
        if (!record.ground.IsSet()) {
            record.ground = earlier;
        } else if (point.y > record.groundPoint.y) {
            record.groundPoint = point;
            record.groundPlane = plane;
        }
    }
    return result;
}

bool RunSweep(CSphereSweep& record, const CCollisionGrid& grid, GeographySweep routine)
{
    switch (routine) {
    case GeographySweep::CameraFirst:
        return record.MoveAll(grid);
    case GeographySweep::CameraSecond:
        return record.MoveUntilHit(grid);
    case GeographySweep::Sphere:
        break;
    }
    return record.Move(grid);
}

} // namespace

CGeography::CGeography(CGeographySet& set, std::int32_t id, bren::CTransformNode* parentNode,
                       const CGeographyDef& def, CTextureReplacer* replacer, std::uint32_t mask)
    : id_(id), type_(def.type), mask_(mask), collisionType_(def.collisionType), cellX_(def.cellX),
      cellZ_(def.cellZ), parentNode_(parentNode), node_(bren::CreateTransformNode(std::string(), bren::IdentityMatrix()))
{
    if (!parentNode_) {
        node_->SetPosition(def.pos);
        node_->SetOrientation(nullptr, def.dir, D3DXVECTOR3(0, 1, 0));
    }
    const float eps = g_smallValueThreshold;
    if (std::fabs(def.scale.x - 1) > eps || std::fabs(def.scale.y - 1) > eps || std::fabs(def.scale.z - 1) > eps)
        node_->SetScale(def.scale.x, def.scale.y, def.scale.z);
    try {
        BuildVisual(set, def, replacer);
        BuildCollision(set, def);
        Finalize();
    } catch (...) {
        // The half-built piece must not stay in the scene's node tree.
        node_->Detach();
        throw;
    }
}

CGeography::CGeography(std::int32_t id, float cellX, float cellZ, const CollisionGridRef (&fixedGrids)[4])
    : id_(id), type_(0), mask_(GEO_ALL & ~GEO_VISUAL), collisionType_(GEO_FIXED), cellX_(cellX), cellZ_(cellZ),
      node_(bren::CreateTransformNode(std::string(), bren::IdentityMatrix()))
{
    for (int i = 0; i < 4; ++i)
        layers_[i] = fixedGrids[i];
    Finalize();
}

CGeography::~CGeography()
{
    if (node_)
        node_->Detach();
}

void CGeography::BuildVisual(CGeographySet& set, const CGeographyDef& def, CTextureReplacer* replacer)
{
    if (def.visual && (mask_ & GEO_VISUAL)) {
        bren::ref_object<bren::CModel> model = BuildGeographyModel(def, GEO_LAYER_VISUAL);
        if (model && type_ == 0 && model->materials.size() == 1 && !parentNode_) {
            const float eps = g_smallValueThreshold;
            D3DXMATRIX matrix = bren::IdentityMatrix();
            if (std::fabs(def.pos.x) > eps || std::fabs(def.pos.y) > eps || std::fabs(def.pos.z) > eps ||
                std::fabs(def.dir.x) > eps || std::fabs(def.dir.y) > eps || std::fabs(def.dir.z - 1) > eps) {
                // The angle from +z carries no side: the batch turns mirrored directions alike.
                const D3DXVECTOR3 forward(0, 0, 1);
                D3DXMATRIX turn, move;
                bren::MatrixRotationY(&turn, bren::Acos(bren::Vec3Dot(&forward, &def.dir)));
                bren::MatrixTranslation(&move, def.pos.x, def.pos.y, def.pos.z);
                bren::MatrixMultiply(&matrix, &turn, &move);
            }
            set.GetBatch()->AddMesh(*model, matrix);
        } else if (model) {
            attachment_ = node_->AttachModel(*model);
            // Dressed on the node's own copy, so the cached model keeps its textures for others.
            if (replacer)
                replacer->ReplaceModelTextures(*attachment_, def.texturesrc);
            attachment_->SetLightingMode(bren::ref_object<bren::CMaterialLighting>(new bren::CUnlitLighting()));
            attachment_->SetMaterialParam(0, -1);
        }
    }
    bren::CTransformNode* parent = parentNode_ ? parentNode_ : set.GetRoot().get();
    if (parent)
        parent->AddChild(node_);
}

void CGeography::BuildCollision(CGeographySet& set, const CGeographyDef& def)
{
    if (!def.collision)
        return;
    bren::ref_object<bren::CModel> remembered[4];
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t kind = kLayerKinds[i];
        if (!(mask_ & kind))
            continue;
        bren::ref_object<bren::CModel> model = BuildGeographyModel(def, std::uint8_t(i));
        if (model) {
            if (!IsDynamic()) {
                model = bren::ref_object<bren::CModel>(new bren::CModel(*model));
                model->Transform(node_->GetWorldMatrix());
            }
            if (collisionType_ == GEO_FIXED) {
                remembered[i] = model;
                set.AddFixedModel(kind, cellX_, cellZ_, model);
            } else if (HasSurface(model)) {
                layers_[i] = CollisionGridRef(new CCollisionGrid());
                layers_[i]->AddModel(*model);
            }
        } else if (def.explicitLayers) {
            // Named layers never fall back.
        } else if (collisionType_ == GEO_FIXED) {
            if (i > 0)
                remembered[i] = remembered[i - 1];
            if (remembered[i])
                set.AddFixedModel(kind, cellX_, cellZ_, remembered[i]);
        } else if (i > 0) {
            layers_[i] = layers_[i - 1];
        }
    }
}

void CGeography::Finalize()
{
    std::set<CCollisionGrid*> built;
    for (const CollisionGridRef& grid : layers_)
        if (grid && built.insert(grid.get()).second)
            grid->Build(cellX_, cellZ_);
}

CCollisionGrid* CGeography::GetLayer(std::uint32_t mask) const
{
    for (int i = 0; i < 4; ++i)
        if ((mask & kLayerKinds[i]) && (mask_ & kLayerKinds[i]))
            return layers_[i].get();
    return nullptr;
}

bool CGeography::ToLocal(const CSphereSweep& record, CSphereSweep& local)
{
    local = record;
    return node_->InverseTransformVector(&local.position, record.position, true) &&
           node_->InverseTransformVector(&local.movement, record.movement, false);
}

void CGeography::ContactToWorld(CSphereSweep& record, const CSphereSweep& local)
{
    node_->TransformVector(&record.groundPoint, local.groundPoint, true);
    // The plane's normal turns with the node; its distance stays as the local test left it.
    const D3DXVECTOR3 localNormal(local.groundPlane.a, local.groundPlane.b, local.groundPlane.c);
    D3DXVECTOR3 normal;
    node_->TransformVector(&normal, localNormal, false);
    record.groundPlane = D3DXPLANE(normal.x, normal.y, normal.z, local.groundPlane.d);
}

bool CGeography::Sweep(CSphereSweep& record, const CCollisionGrid& grid, GeographySweep routine, bool contactBack)
{
    if (!IsDynamic())
        return RunSweep(record, grid, routine);
    CSphereSweep local;
    if (!ToLocal(record, local))
        return false;
    const bool hit = RunSweep(local, grid, routine);
    if (!hit && !(contactBack && local.ground.IsSet()))
        return false;
    // Without a new contact the copy still holds the caller's contact, unchanged.
    record = local;
    node_->TransformVector(&record.position, local.position, true);
    node_->TransformVector(&record.movement, local.movement, false);
    if (contactBack && local.ground.IsSet())
        ContactToWorld(record, local);
    return hit;
}

bool CGeography::TestGround(CSphereSweep& record)
{
    CCollisionGrid* grid = GetLayer(GEO_MOVE);
    if (!grid)
        return false;
    return MergeContact(record, [&] {
        if (!IsDynamic())
            return grid->FindGround(record);
        CSphereSweep local;
        if (!ToLocal(record, local) || !grid->FindGround(local))
            return false;
        // A moving platform counts as ground: its hit comes back with its contact.
        record.ground = local.ground;
        ContactToWorld(record, local);
        return true;
    });
}

bool CGeography::TestMover(CSphereSweep& record, CGeographyMover& mover)
{
    CCollisionGrid* grid = GetLayer(GEO_MOVE);
    if (!grid)
        return false;
    const bool hit = MergeContact(record, [&] { return Sweep(record, *grid, GeographySweep::Sphere, true); });
    if (hit && record.floorHit.IsSet())
        mover.blockingId = id_;
    return hit;
}

bool CGeography::TestEffect(CSphereSweep& record)
{
    CCollisionGrid* grid = GetLayer(GEO_EFFECT);
    if (!grid)
        return false;
    return MergeContact(record, [&] { return Sweep(record, *grid, GeographySweep::Sphere, true); });
}

bool CGeography::TestMove(CSphereSweep& record)
{
    CCollisionGrid* grid = GetLayer(GEO_MOVE);
    if (!grid)
        return false;
    return MergeContact(record, [&] { return Sweep(record, *grid, GeographySweep::Sphere, true); });
}

bool CGeography::TestSweep(CSphereSweep& record, std::uint32_t kind, GeographySweep routine)
{
    CCollisionGrid* grid = GetLayer(kind);
    if (!grid)
        return false;
    return Sweep(record, *grid, routine, false);
}

bool CGeography::TestRay(const CSphereSweep& record, std::uint32_t kind)
{
    CCollisionGrid* grid = GetLayer(kind);
    if (!grid)
        return false;
    bren::CRaySweep ray;
    ray.origin = record.position;
    ray.movement = record.movement;
    if (IsDynamic() && (!node_->InverseTransformVector(&ray.origin, record.position, true) ||
                        !node_->InverseTransformVector(&ray.movement, record.movement, false)))
        return false;
    // A moving piece (a gate) far off the line is passed over in its own space before the cast.
    if (IsDynamic() && MissesGrid(*grid, ray.origin, ray.origin + ray.movement))
        return false;
    return ray.Cast(*grid, nullptr, nullptr, true);
}

CGeography* CGeography::TestSight(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    CSphereSweep record;
    record.position = D3DXVECTOR3(from.x, from.y + 0.5f, from.z);
    const D3DXVECTOR3 end(to.x, to.y + 0.5f, to.z);
    record.movement = end - record.position;
    return TestRay(record, GEO_SIGHT) ? this : nullptr;
}

// The sight cast meets a face only through the cell found for the end of one of its pieces, and
// CellAt finds one only for a point whose piece-space x lies within (low - 2 cells, low + (count
// + 1) cells) and whose z likewise. While the inverse world matrix carries no world height into
// the piece's x and z (entries _21 and _23 zero: the node neither tilts nor shears), the piece-
// space x and z of a world point are an affine map of its world x and z alone, so that region is
// a parallelogram on the world's ground plane: its box is kept here for the current matrix. The
// pieces' ends stray from the exact line by the rounding of the carried origin and of up to
// 65536 added steps, under 0.01 of the coordinates' size: a line whose box stays clear of the
// parallelogram's box widened by twice that (and a unit, as the grid's own pass-over allows)
// can meet no cell.
void CGeography::MakeSightBound()
{
    GeographySightBound& b = sightBound_;
    b.usable = false;
    const D3DXMATRIX* found = node_->GetInverseWorldMatrix();
    // The count after reading: reading makes the matrices current and changes nothing.
    b.changes = node_->GetChangeCount();
    const CCollisionGrid* grid = GetLayer(GEO_SIGHT);
    if (!found || !grid || grid->nx <= 0 || grid->nz <= 0)
        return;
    const D3DXMATRIX& inv = *found;
    if (inv._21 != 0.0f || inv._23 != 0.0f)
        return;
    for (float k : {inv._11, inv._31, inv._41, inv._13, inv._33, inv._43})
        if (!std::isfinite(k))
            return;
    // Piece space from world: (x, z) -> (a * x + c * z + tx, e * x + g * z + tz).
    const double a = inv._11, c = inv._31, tx = inv._41, e = inv._13, g = inv._33, tz = inv._43;
    const double det = a * g - c * e;
    if (!std::isfinite(det) || det == 0.0)
        return;
    // World from piece space.
    const double ia = g / det, ic = -c / det, ie = -e / det, ig = a / det;
    const double lowX = double(grid->boxMin.x) - 2.0 * grid->cellSizeX;
    const double highX = double(grid->boxMin.x) + double(grid->nx + 1) * grid->cellSizeX;
    const double lowZ = double(grid->boxMin.z) - 2.0 * grid->cellSizeZ;
    const double highZ = double(grid->boxMin.z) + double(grid->nz + 1) * grid->cellSizeZ;
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minZ = HUGE_VAL, maxZ = -HUGE_VAL, size = 0;
    for (double px : {lowX, highX})
        for (double pz : {lowZ, highZ}) {
            const double wx = ia * (px - tx) + ic * (pz - tz);
            const double wz = ie * (px - tx) + ig * (pz - tz);
            minX = std::min(minX, wx);
            maxX = std::max(maxX, wx);
            minZ = std::min(minZ, wz);
            maxZ = std::max(maxZ, wz);
            size = std::max({size, std::fabs(wx), std::fabs(wz)});
        }
    // Room for the rounding of this sum and of the floats it ends in.
    const double pad = 1e-4 * (size + 1.0);
    const double gain = (1.0 + 1e-4) * std::max(std::fabs(ia) + std::fabs(ic), std::fabs(ie) + std::fabs(ig));
    const double scale = (1.0 + 1e-4) * std::max(std::fabs(a) + std::fabs(c), std::fabs(e) + std::fabs(g));
    const double offset = (1.0 + 1e-4) * std::max(std::fabs(tx), std::fabs(tz));
    const double limit = 1e30;
    if (!(size + gain + scale + offset < limit))
        return;
    b.minX = float(minX - pad);
    b.maxX = float(maxX + pad);
    b.minZ = float(minZ - pad);
    b.maxZ = float(maxZ + pad);
    b.gain = float(gain);
    b.scale = float(scale);
    b.offset = float(offset);
    b.usable = true;
}

} // namespace thv
