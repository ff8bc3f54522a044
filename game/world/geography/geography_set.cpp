/*
 * Keeps a map's pieces by id and answers movement, ground, camera, ray and sight queries by
 * handing one record or line from piece to piece. Fixed geometry is gathered per layer by
 * AddFixedModel and becomes a single piece in Finish, so it takes part in queries only after that
 * call. Sight tests are served from a flat list of the pieces and a memory of earlier answers.
 * Both hold bare piece pointers, so each change to the piece map has to mark them stale.
 */
#include "game/world/geography/geography_set.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/scene/maths.h"
#include "game/world/geography/grid_bounds.h"

namespace thv {

namespace {

using bren::CSphereSweep;

constexpr DWORD kLowFlags = 0xffffu;
constexpr float kGroundLift = 0.025f;
// Lines remembered for the fixed pieces' sight answers before the memory starts again.
constexpr std::size_t kFixedSightLines = 8192;

} // namespace

// Position, movement, radius and flags are left alone, so a record can be cleared after its query
// has been filled in.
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
    // The counter stays on the id it returns: two calls with no Add between them give the same id.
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
    // A node given by the caller wins over the definition's parent. The parent piece is looked up
    // now, so it has to be added before its children.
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
    // The assignment may have dropped the last reference to a piece under the same id, which the
    // sight list would still point to.
    MarkSightPiecesStale();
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
    MarkSightPiecesStale();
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
    // One cell size serves the four layers, and the finest wins: models asking for 2.5 and 4 give
    // 2.5. A model turned away above has no say.
    fixedCellX_ = std::min(fixedCellX_, cellX);
    fixedCellZ_ = std::min(fixedCellZ_, cellZ);
}

CGeographySet::Batch CGeographySet::Finish()
{
    CollisionGridRef grids[4];
    for (int i = 0; i < 4; ++i) {
        // Grid i belongs to the layer bit GEO_MOVE shifted left by i; models added under another
        // kind are dropped with the clear below.
        auto found = fixedLayers_.find(std::uint32_t(GEO_MOVE) << i);
        if (found != fixedLayers_.end())
            grids[i] = found->second;
    }
    pieces_[GEO_FIXED_ID] = GeographyRef(new CGeography(GEO_FIXED_ID, fixedCellX_, fixedCellZ_, grids));
    MarkSightPiecesStale();
    // The gathered grids now belong to the fixed piece. A second Finish would replace that piece
    // with one made only of models added since.
    fixedLayers_.clear();
    batch_->Build();
    return batch_;
}

bool CGeographySet::TestGround(CSphereSweep& record, const CGeography* excluded)
{
    for (auto& [id, piece] : pieces_)
        if (piece.get() != excluded)
            piece->TestGround(record);
    // Results are not cleared here: a ground already set in the record on entry also makes the
    // answer true.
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
    // Kept as the answer for a refused step, with the flags and results the mover had before.
    CSphereSweep unchanged = mover.GetMoveRecord(true);
    CSphereSweep record = unchanged;
    ClearResults(record);
    // Only the low 16 flag bits are replaced; the upper half stays as the mover set it.
    record.flags = (record.flags & ~kLowFlags) | bren::SWEEP_FIND_GROUND;
    for (auto& [id, piece] : pieces_)
        piece->TestMover(record, mover);
    // With no ground at all the contact is the cleared height 0.
    const float drop = std::fabs(record.position.y + record.movement.y - record.groundPoint.y);
    // The ground may lie at most one sphere diameter from the height aimed at. With radius 0.5, a
    // step to height 2.9 over ground at 2.4 passes (0.5 against 1.0); over ground at 1.7 (1.2) the
    // mover stays where it is.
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
    // The caller's earlier results go in uncleared, unlike in SweepMove and SweepLayer.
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
    // Rebuilt on the first sight test after a change, so adding many pieces in a row costs one
    // rebuild. The bare pointers hold because the piece map owns the pieces.
    if (sightPiecesStale_) {
        sightPieces_.clear();
        for (auto& [id, piece] : pieces_)
            sightPieces_.push_back({piece.get(), piece->GetLayer(GEO_SIGHT), piece->IsDynamic()});
        sightPiecesStale_ = false;
    }
    return sightPieces_;
}

void CGeographySet::MarkSightPiecesStale()
{
    sightPiecesStale_ = true;
    fixedSight_.clear();
}

bool CGeographySet::SightLine::operator==(const SightLine& other) const
{
    // Comparing bits, not floats, keeps a line equal to itself even with a NaN in it, as the hash
    // table needs; 0.0 and -0.0 merely count as two lines.
    return std::memcmp(bits, other.bits, sizeof bits) == 0 && excluded == other.excluded &&
           rounding == other.rounding;
}

std::size_t CGeographySet::SightLineHash::operator()(const SightLine& line) const
{
    std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(line.excluded)) * 0x9E3779B97F4A7C15ull;
    for (const std::uint32_t b : line.bits)
        h = (h ^ b) * 0x100000001B3ull;
    // Folds the high bits down, since a table may pick its bucket from the low ones.
    return std::size_t(h ^ (h >> 29) ^ (line.rounding ? 1u : 0u));
}

bool CGeographySet::FixedPieceBlocks(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const CGeography* excluded)
{
    const std::vector<SightPiece>& pieces = SightPieces();
    SightLine line{{std::bit_cast<std::uint32_t>(from.x), std::bit_cast<std::uint32_t>(from.y),
                    std::bit_cast<std::uint32_t>(from.z), std::bit_cast<std::uint32_t>(to.x),
                    std::bit_cast<std::uint32_t>(to.y), std::bit_cast<std::uint32_t>(to.z)},
                   excluded,
                   bren::IsRoundingMode()};
    const auto known = fixedSight_.find(line);
    if (known != fixedSight_.end())
        return known->second;
    bool blocked = false;
    for (const SightPiece& entry : pieces) {
        // Cheap tests come first: the cast below is made only for a piece with a sight grid whose
        // bounds the line comes near.
        if (entry.dynamic || entry.piece == excluded || !entry.grid || MissesGrid(*entry.grid, from, to))
            continue;
        if (entry.piece->TestSight(from, to)) {
            blocked = true;
            break;
        }
    }
    // Forgetting everything costs only new casts, as each answer can be worked out again from the
    // pieces.
    if (fixedSight_.size() >= kFixedSightLines)
        fixedSight_.clear();
    fixedSight_.emplace(line, blocked);
    return blocked;
}

bool CGeographySet::IsSightClear(const D3DXVECTOR3& from, const D3DXVECTOR3& to, bool skipDynamic,
                                 const CGeography* excluded)
{
    // Fixed pieces go first because their answer may be remembered. Dynamic ones are asked afresh
    // on each call, since they can move.
    if (FixedPieceBlocks(from, to, excluded))
        return false;
    if (skipDynamic)
        return true;
    // A moving piece (a gate) keeps a world box for where it stands: one far off the line is
    // passed over before the cast is set up.
    for (const SightPiece& entry : SightPieces()) {
        if (!entry.dynamic || entry.piece == excluded)
            continue;
        const GeographySightBound* bound = entry.piece->CurrentSightBound();
        if (bound && bound->Misses(from, to))
            continue;
        if (entry.piece->TestSight(from, to))
            return false;
    }
    return true;
}

GeographyRef CGeographySet::FindDynamicBlocker(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
{
    // With several blockers on the line, the one with the lowest id is returned, not the nearest.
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
    // The real sweep starts from the settled point, so the end of the move is the record's
    // position plus its movement, not from plus movement.
    record.position = from + record.movement;
    record.movement = move;
    record.radius = radius;
    // Drops the low flags left by the settling pass; the result slots are not cleared between the
    // passes.
    record.flags &= ~kLowFlags;
    for (auto& [id, piece] : pieces_)
        piece->TestSweep(record, GEO_CAMERA, routine);
    return record;
}

} // namespace thv
