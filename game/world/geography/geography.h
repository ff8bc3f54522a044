#pragma once
// One placed piece of a map's scenery: a transform node, maybe a visual model (on the node or
// merged into the map's static batch), and up to four collision layers. Fixed pieces hand their
// world-space geometry to the set's shared grids, static pieces keep world-space grids of their
// own, dynamic pieces keep local grids tested through their node's current world matrix.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/core/ref_object.h"
#include "framework/scene/collision.h"
#include "framework/scene/model.h"
#include "framework/scene/transform_node.h"
#include "game/world/geography/geography_def.h"

namespace thv {

class CGeographySet;
class CTextureReplacer;

// Layer bits.
enum : std::uint32_t {
    GEO_VISUAL = 1,
    GEO_MOVE = 2,
    GEO_CAMERA = 4,
    GEO_EFFECT = 8,
    GEO_SIGHT = 16,
    GEO_ALL = 31,
};

inline constexpr std::int32_t GEO_AUTO_ID = 0x7fffffff;
inline constexpr std::int32_t GEO_FIXED_ID = std::int32_t(0x80000000u);

using CollisionGridRef = bren::ref_object<bren::CCollisionGrid>;

// The world object's side of the set's moves; the world object implements it.
class CGeographyMover {
public:
    virtual ~CGeographyMover() = default;
    // The current record, or the previous one.
    virtual const bren::CSphereSweep& GetMoveRecord(bool current) = 0;
    // Makes the record current (keeping the current record's low 16 flag bits) and answers it.
    virtual const bren::CSphereSweep& SetMoveRecord(const bren::CSphereSweep& record) = 0;
    virtual float GetRadius() = 0;

    // The piece whose move layer stopped the last move; GEO_AUTO_ID for none.
    std::int32_t blockingId = GEO_AUTO_ID;
};

// Where the sight cast of a dynamic piece can meet its grid, as a box on the world's ground
// plane, made for one transform of its node (see CGeography::SightMissesBound).
struct GeographySightBound {
    // True only when a sight line from..to surely meets no cell of the piece's grid.
    bool Misses(const D3DXVECTOR3& from, const D3DXVECTOR3& to) const
    {
        // Heights never reach the piece's x and z, but a height that is not finite would.
        if (!(std::fabs(from.y) + std::fabs(to.y) < 1e30f))
            return false;
        const float sizes = std::max(std::fabs(from.x), std::fabs(from.z)) + std::max(std::fabs(to.x), std::fabs(to.z));
        if (!(sizes < 1e30f))
            return false;
        const float widen = 1.001f * gain * (1.0f + 0.02f * (scale * sizes + 2.0f * offset));
        return std::max(from.x, to.x) < minX - widen || std::min(from.x, to.x) > maxX + widen ||
               std::max(from.z, to.z) < minZ - widen || std::min(from.z, to.z) > maxZ + widen;
    }

    // The node's change count the box was made at.
    std::uint64_t changes = ~std::uint64_t(0);
    bool usable = false;
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    // World distance per unit of the piece's ground plane.
    float gain = 0;
    // A bound of the piece-space |x| and |z| of a world point: scale * max(|x|, |z|) + offset.
    float scale = 0;
    float offset = 0;
};

// The grid routines a sweep may use.
enum class GeographySweep { Sphere, CameraFirst, CameraSecond };

class CGeography {
public:
    CGeography(CGeographySet& set, std::int32_t id, bren::CTransformNode* parentNode, const CGeographyDef& definition,
               CTextureReplacer* replacer, std::uint32_t mask);
    // The fixed-geometry piece over the set's shared grids of kinds 2, 4, 8 and 16.
    CGeography(std::int32_t id, float cellX, float cellZ, const CollisionGridRef (&fixedGrids)[4]);
    ~CGeography();
    CGeography(const CGeography&) = delete;
    CGeography& operator=(const CGeography&) = delete;

    // The grid of the first of the kinds 2, 4, 8, 16 in both masks; null when that layer is empty.
    bren::CCollisionGrid* GetLayer(std::uint32_t mask) const;

    // The layer tests of the set's queries. Each answers false, the record untouched, when the
    // piece has no such layer.
    bool TestGround(bren::CSphereSweep& record);
    bool TestMover(bren::CSphereSweep& record, CGeographyMover& mover);
    bool TestEffect(bren::CSphereSweep& record);
    bool TestMove(bren::CSphereSweep& record);
    bool TestSweep(bren::CSphereSweep& record, std::uint32_t kind, GeographySweep routine);
    bool TestRay(const bren::CSphereSweep& record, std::uint32_t kind);
    // This piece when it blocks the line 0.5 above both points, else null.
    CGeography* TestSight(const D3DXVECTOR3& from, const D3DXVECTOR3& to);
    // True only when TestSight of a dynamic piece surely answers null, decided in world space
    // without carrying the line into the piece's space. False when it may block, and always for a
    // piece whose node tilts, shears or is not finite.
    bool SightMissesBound(const D3DXVECTOR3& from, const D3DXVECTOR3& to)
    {
        const GeographySightBound* bound = CurrentSightBound();
        return bound && bound->Misses(from, to);
    }
    // The box for the node's transform as it is now, made again when it has changed; null for a
    // piece that has none.
    const GeographySightBound* CurrentSightBound()
    {
        if (!IsDynamic())
            return nullptr;
        if (sightBound_.changes != node_->GetChangeCount())
            MakeSightBound();
        return sightBound_.usable ? &sightBound_ : nullptr;
    }

    std::int32_t GetId() const { return id_; }
    std::uint32_t GetType() const { return type_; }
    std::uint32_t GetMask() const { return mask_; }
    std::uint8_t GetCollisionType() const { return collisionType_; }
    bool IsDynamic() const { return collisionType_ == GEO_DYNAMIC; }
    const CollisionGridRef& GetGrid(int index) const { return layers_[index]; }
    const bren::TransformNodeRef& GetNode() const { return node_; }
    bren::CModel* GetAttachment() const { return attachment_; }

private:
    void BuildVisual(CGeographySet& set, const CGeographyDef& definition, CTextureReplacer* replacer);
    void BuildCollision(CGeographySet& set, const CGeographyDef& definition);
    void Finalize();
    // Runs a sphere sweep in the piece's space; false when nothing was hit.
    bool Sweep(bren::CSphereSweep& record, const bren::CCollisionGrid& grid, GeographySweep routine, bool contactBack);
    // The record carried into a dynamic piece's space; false when the node cannot be inverted.
    bool ToLocal(const bren::CSphereSweep& record, bren::CSphereSweep& local);
    void ContactToWorld(bren::CSphereSweep& record, const bren::CSphereSweep& local);
    void MakeSightBound();


    std::int32_t id_;
    std::uint32_t type_ = 0;
    std::uint32_t mask_;
    std::uint8_t collisionType_ = GEO_FIXED;
    float cellX_;
    float cellZ_;
    CollisionGridRef layers_[4];
    bren::CTransformNode* parentNode_ = nullptr;
    bren::CModel* attachment_ = nullptr;
    bren::TransformNodeRef node_;
    GeographySightBound sightBound_;
};

using GeographyRef = bren::ref_object<CGeography>;

} // namespace thv
