#include "game/world/geography/geography_set.h"

#include <algorithm>
#include <cmath>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/world/geography/grid_bounds.h"

namespace thv {

namespace {

using bren::CSphereSweep;

constexpr DWORD kLowFlags = 0xffffu;
constexpr float kGroundLift = 0.025f;

} // namespace

void ClearResults(CSphereSweep& record)
{
    record.wallHit = bren::CollisionHit();
    record.floorHit = bren::CollisionHit();
    record.ceilingHit = bren::CollisionHit();
    record.ground = bren::CollisionHit();
    record.groundPoint = D3DXVECTOR3(0, 0, 0);
    record.groundPlane = D3DXPLANE(0, 0, 0, 0);
}

CGeographySet::CGeographySet(const bren::TransformNodeRef& root, const std::string& name, std::uint32_t mask)
    : root_(root), mask_(mask), name_(name), batch_(new bren::CViewGridGeometry(kBatchCellSize))
{
}

std::int32_t CGeographySet::NextFreeId()
{
    while (pieces_.count(nextId_))
        ++nextId_;
    return nextId_;
}

GeographyRef CGeographySet::Find(std::int32_t id) const
{
    auto found = pieces_.find(id);
    return found == pieces_.end() ? GeographyRef() : found->second;
}

GeographyRef CGeographySet::Add(const CGeographyDef& def, CTextureReplacer* replacer, bren::CTransformNode* parentNode,
                                std::int32_t id)
{
    if (id == GEO_AUTO_ID)
        id = NextFreeId();
    if (!parentNode && def.parent != -1) {
        GeographyRef parent = Find(def.parent);
        if (parent)
            parentNode = parent->GetNode().get();
        else
            // Placed as if it had no parent: under the root, where its own position says.
            bren::WriteLog(bren::FormatString("NotFound Geography parent:%d of %d", def.parent, id));
    }
    GeographyRef piece(new CGeography(*this, id, parentNode, def, replacer, mask_));
    pieces_[id] = piece;
    sightPiecesStale_ = true;
    return piece;
}

void CGeographySet::Remove(const GeographyRef& piece)
{
    if (!piece)
        return;
    auto found = pieces_.find(piece->GetId());
    // The id may have been given to another piece since; that one stays.
    if (found == pieces_.end() || found->second.get() != piece.get()) {
        bren::WriteLog(bren::FormatString("Stale Geography remove:%d", piece->GetId()));
        return;
    }
    pieces_.erase(found);
    sightPiecesStale_ = true;
}

void CGeographySet::AddFixedModel(std::uint32_t kind, float cellX, float cellZ,
                                  const bren::ref_object<bren::CModel>& model)
{
    if (!model || !model->mesh || !model->subsets || model->subsets->GetFaceCount() < 2)
        return;
    CollisionGridRef& grid = fixedLayers_[kind];
    if (!grid)
        grid = CollisionGridRef(new bren::CCollisionGrid());
    grid->AddModel(*model);
    fixedCellX_ = std::min(fixedCellX_, cellX);
    fixedCellZ_ = std::min(fixedCellZ_, cellZ);
}

CGeographySet::Batch CGeographySet::Finish()
{
    CollisionGridRef grids[4];
    for (int i = 0; i < 4; ++i) {
        auto found = fixedLayers_.find(std::uint32_t(GEO_MOVE) << i);
        if (found != fixedLayers_.end())
            grids[i] = found->second;
    }
    pieces_[GEO_FIXED_ID] = GeographyRef(new CGeography(GEO_FIXED_ID, fixedCellX_, fixedCellZ_, grids));
    sightPiecesStale_ = true;
    fixedLayers_.clear();
    batch_->Build();
    return batch_;
}

bool CGeographySet::TestGround(CSphereSweep& record, const CGeography* excluded)
{
    for (auto& [id, piece] : pieces_)
        if (piece.get() != excluded)
            piece->TestGround(record);
    return record.ground.IsSet();
}

const CSphereSweep& CGeographySet::MoveMover(CGeographyMover& mover)
{
    mover.blockingId = GEO_AUTO_ID;
    CSphereSweep record = mover.GetMoveRecord(true);
    ClearResults(record);
    for (auto& [id, piece] : pieces_)
        piece->TestMover(record, mover);
    return mover.SetMoveRecord(record);
}

const CSphereSweep& CGeographySet::MoveMoverOnGround(CGeographyMover& mover)
{
    mover.blockingId = GEO_AUTO_ID;
    CSphereSweep unchanged = mover.GetMoveRecord(true);
    CSphereSweep record = unchanged;
    ClearResults(record);
    record.flags = (record.flags & ~kLowFlags) | bren::SWEEP_FIND_GROUND;
    for (auto& [id, piece] : pieces_)
        piece->TestMover(record, mover);
    // With no ground at all the contact is the cleared height 0.
    const float drop = std::fabs(record.position.y + record.movement.y - record.groundPoint.y);
    if (2.0f * mover.GetRadius() >= drop) {
        record.movement.y += kGroundLift;
        return mover.SetMoveRecord(record);
    }
    unchanged.movement = D3DXVECTOR3(0, 0, 0);
    return mover.SetMoveRecord(unchanged);
}

void CGeographySet::SweepMove(CSphereSweep& record)
{
    record.flags = (record.flags & ~kLowFlags) | bren::SWEEP_FIND_GROUND;
    ClearResults(record);
    for (auto& [id, piece] : pieces_)
        piece->TestMove(record);
}

void CGeographySet::SweepLayer(CSphereSweep& record, std::uint32_t kind)
{
    ClearResults(record);
    for (auto& [id, piece] : pieces_)
        piece->TestSweep(record, kind, GeographySweep::Sphere);
}

void CGeographySet::SweepEffect(CSphereSweep& record)
{
    for (auto& [id, piece] : pieces_)
        piece->TestEffect(record);
}

bool CGeographySet::RayHits(const D3DXVECTOR3& start, const D3DXVECTOR3& move, const CGeography* excluded)
{
    CSphereSweep record;
    record.position = start;
    record.movement = move;
    for (auto& [id, piece] : pieces_)
        if (piece.get() != excluded && piece->TestRay(record, GEO_MOVE))
            return true;
    return false;
}

const std::vector<CGeographySet::SightPiece>& CGeographySet::SightPieces()
{
    if (sightPiecesStale_) {
        sightPieces_.clear();
        for (auto& [id, piece] : pieces_)
            sightPieces_.push_back({piece.get(), piece->GetLayer(GEO_SIGHT), piece->IsDynamic()});
        sightPiecesStale_ = false;
    }
    return sightPieces_;
}

bool CGeographySet::IsSightClear(const D3DXVECTOR3& from, const D3DXVECTOR3& to, bool skipDynamic,
                                 const CGeography* excluded)
{
    for (const SightPiece& entry : SightPieces()) {
        if (entry.piece == excluded)
            continue;
        // A piece far off the line is passed over before the cast is set up (a world twice as
        // large has twice the pieces to ask): a fixed piece's grid is in world space, a moving
        // one (a gate) keeps a world box for where it stands.
        if (entry.dynamic) {
            if (skipDynamic)
                continue;
            const GeographySightBound* bound = entry.piece->CurrentSightBound();
            if (bound && bound->Misses(from, to))
                continue;
        } else if (!entry.grid || MissesGrid(*entry.grid, from, to)) {
            continue;
        }
        if (entry.piece->TestSight(from, to))
            return false;
    }
    return true;
}

GeographyRef CGeographySet::FindDynamicBlocker(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    for (auto& [id, piece] : pieces_)
        if (piece->IsDynamic() && !piece->SightMissesBound(from, to) && piece->TestSight(from, to))
            return piece;
    return GeographyRef();
}

CSphereSweep CGeographySet::SweepCamera(const D3DXVECTOR3& from, float radius, const D3DXVECTOR3& move, bool variant)
{
    const GeographySweep routine = variant ? GeographySweep::CameraSecond : GeographySweep::CameraFirst;
    // First settle the sphere where it starts; the routine writes the push-out into the movement.
    CSphereSweep record;
    record.position = from;
    record.radius = radius;
    for (auto& [id, piece] : pieces_)
        piece->TestSweep(record, GEO_CAMERA, routine);
    record.position = from + record.movement;
    record.movement = move;
    record.radius = radius;
    record.flags &= ~kLowFlags;
    for (auto& [id, piece] : pieces_)
        piece->TestSweep(record, GEO_CAMERA, routine);
    return record;
}

} // namespace thv
