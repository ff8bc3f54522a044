#pragma once
// All scenery pieces of one loaded map and every collision query the game makes against them.
// Queries visit the pieces in ascending id order, the fixed-geometry piece (all fixed pieces'
// world-space geometry in shared grids, built at Finish) first.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/scene/collision.h"
#include "framework/scene/grid_mesh.h"
#include "framework/scene/transform_node.h"
#include "game/world/geography/geography.h"

namespace thv {

class CGeographySet {
public:
    using Batch = bren::ref_object<bren::CViewGridGeometry>;
    static constexpr float kBatchCellSize = 4.0f;

    CGeographySet(const bren::TransformNodeRef& root, const std::string& name, std::uint32_t mask);

    // Builds and registers a piece (GEO_AUTO_ID: the next free id), replacing one under the same
    // id. Without a parent node, the definition's parent piece gives it. Model failures throw,
    // and nothing is registered.
    GeographyRef Add(const CGeographyDef& definition, CTextureReplacer* replacer, bren::CTransformNode* parentNode,
                     std::int32_t id);
    // Only the very piece registered under its id goes.
    void Remove(const GeographyRef& piece);
    std::int32_t NextFreeId();
    // A fixed piece's world-space layer model (meshes of fewer than two triangles are ignored).
    void AddFixedModel(std::uint32_t kind, float cellX, float cellZ, const bren::ref_object<bren::CModel>& model);
    // Builds the fixed-geometry piece and the static batch; answers the batch.
    Batch Finish();

    bool TestGround(bren::CSphereSweep& record, const CGeography* excluded);
    bren::CSphereSweep SweepCamera(const D3DXVECTOR3& from, float radius, const D3DXVECTOR3& move, bool variant);
    void SweepEffect(bren::CSphereSweep& record);
    void SweepMove(bren::CSphereSweep& record);
    void SweepLayer(bren::CSphereSweep& record, std::uint32_t kind);
    const bren::CSphereSweep& MoveMover(CGeographyMover& mover);
    const bren::CSphereSweep& MoveMoverOnGround(CGeographyMover& mover);
    bool RayHits(const D3DXVECTOR3& start, const D3DXVECTOR3& move, const CGeography* excluded);
    // `excluded`, when given, is not asked (a breakable's own walls around the point looked at).
    bool IsSightClear(const D3DXVECTOR3& from, const D3DXVECTOR3& to, bool skipDynamic,
                      const CGeography* excluded = nullptr);
    GeographyRef FindDynamicBlocker(const D3DXVECTOR3& from, const D3DXVECTOR3& to);

    const bren::TransformNodeRef& GetRoot() const { return root_; }
    const Batch& GetBatch() const { return batch_; }
    std::uint32_t GetMask() const { return mask_; }
    const std::string& GetName() const { return name_; }
    const std::map<std::int32_t, GeographyRef>& GetPieces() const { return pieces_; }
    GeographyRef Find(std::int32_t id) const;

private:
    bren::TransformNodeRef root_;
    std::uint32_t mask_;
    std::string name_;
    Batch batch_;
    std::map<std::int32_t, GeographyRef> pieces_;
    std::int32_t nextId_ = 0x3fffffff;
    float fixedCellX_ = 3.4028235e38f;
    float fixedCellZ_ = 3.4028235e38f;
    std::map<std::uint32_t, CollisionGridRef> fixedLayers_;
    // The pieces in id order with what a sight test asks of each first, made again after the
    // pieces change: sight tests are many, and walking the map and finding layers is most of a
    // test that passes a piece by.
    struct SightPiece {
        CGeography* piece;
        const bren::CCollisionGrid* grid;
        bool dynamic;
    };
    const std::vector<SightPiece>& SightPieces();
    // Whether a fixed piece blocks the line: the AI asks the same lines many times a step (every
    // fighter looks for the route points nearest to each other fighter), and fixed pieces answer
    // the same until the pieces change. Keyed by the ends' bits, the rounding mode and the
    // excluded piece.
    bool FixedPieceBlocks(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const CGeography* excluded);
    void MarkSightPiecesStale();
    struct SightLine {
        std::uint32_t bits[6];
        const CGeography* excluded;
        bool rounding;
        bool operator==(const SightLine& other) const;
    };
    struct SightLineHash {
        std::size_t operator()(const SightLine& line) const;
    };
    std::vector<SightPiece> sightPieces_;
    std::unordered_map<SightLine, bool, SightLineHash> fixedSight_;
    bool sightPiecesStale_ = true;
};

// Zeroes every result of a query record: the three result slots, the hit fields, the contact.
void ClearResults(bren::CSphereSweep& record);

} // namespace thv
