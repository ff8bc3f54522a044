// Geography pieces: visual placement, collision layers by collision type, fallbacks.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "framework/core/exception.h"
#include "framework/scene/material_lighting.h"
#include "tests/game/world/geography/geo_fixture.h"

namespace {

using namespace geotest;
using thv::CGeographyDef;
using thv::CGeographySet;
using thv::GEO_ALL;

class PieceTest : public GeoTest {
protected:
    CGeographySet& Set()
    {
        // The set is made on first use and kept for the rest of the test; a test that resets set_
        // gets an empty set from its next call.
        if (!set_)
            set_.reset(new CGeographySet(root_, "test", GEO_ALL));
        return *set_;
    }
    // The layer indices in which a ray straight down at (x, z) from y 10 hits the piece.
    static std::vector<int> LayersHit(thv::CGeography& piece, float x, float z)
    {
        CSphereSweep record;
        record.position = {x, 10, z};
        // The movement is a displacement, so the ray ends at y -10 and a floor at height 0 lies
        // halfway along it.
        record.movement = {0, -20, 0};
        std::vector<int> out;
        // Shifting GEO_MOVE by the index relies on the four layer flags being adjacent bits in
        // layer order, starting with GEO_MOVE.
        for (int i = 0; i < 4; ++i)
            if (piece.TestRay(record, thv::GEO_MOVE << i))
                out.push_back(i);
        return out;
    }
    std::unique_ptr<CGeographySet> set_;
};

TEST_F(PieceTest, PiecesWithoutLayerModelsTakePartInNoTest)
{
    for (std::uint8_t type : {thv::GEO_FIXED, thv::GEO_STATIC, thv::GEO_DYNAMIC}) {
        auto piece = Set().Add(Collision("nothing", type), nullptr, nullptr, thv::GEO_AUTO_ID);
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(piece->GetGrid(i)) << int(type);
        EXPECT_TRUE(LayersHit(*piece, 0, 0).empty());
        CSphereSweep record;
        EXPECT_FALSE(piece->TestGround(record));
    }
    // Finish comes before the lookup because fixed geometry is gathered in one piece under
    // GEO_FIXED_ID; that piece must exist even when nothing was gathered.
    Set().Finish();
    auto fixed = Set().Find(thv::GEO_FIXED_ID);
    ASSERT_TRUE(fixed);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(fixed->GetGrid(i)) << "a map without fixed geometry";
}

TEST_F(PieceTest, MissingLayersFallBackToTheLayerBelow)
{
    // The two floors cover separate x ranges, 0 to 4 and 10 to 14, so the place where a ray hits
    // tells which file a layer was made from.
    PutModel("0_f.msh", Model({Floor(0, 0, 4, 4, 0)}));
    PutModel("2_f.msh", Model({Floor(10, 0, 14, 4, 0)}));
    // Fixed: the fixed-geometry piece gets all four layers, 1 from 0 and 3 from 2.
    Set().Add(Collision("f"), nullptr, nullptr, 1);
    Set().Finish();
    auto fixed = Set().Find(thv::GEO_FIXED_ID);
    EXPECT_EQ(LayersHit(*fixed, 2, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(LayersHit(*fixed, 12, 2), (std::vector<int>{2, 3}));
    // Static: layers 1 and 3 share the grids of 0 and 2; two grids are built.
    auto piece = Set().Add(Collision("f", thv::GEO_STATIC), nullptr, nullptr, 2);
    EXPECT_EQ(piece->GetGrid(1).get(), piece->GetGrid(0).get());
    EXPECT_EQ(piece->GetGrid(3).get(), piece->GetGrid(2).get());
    EXPECT_NE(piece->GetGrid(0).get(), piece->GetGrid(2).get());
    // The static piece was added after Finish, so its grids have to be built by Add itself.
    EXPECT_TRUE(piece->GetGrid(0)->builder.empty()) << "built";
    EXPECT_EQ(LayersHit(*piece, 2, 2), (std::vector<int>{0, 1}));
}

TEST_F(PieceTest, ExplicitLayersDoNotFallBack)
{
    PutModel("char.msh", Model({Floor(0, 0, 4, 4, 0)}));
    for (std::uint8_t type : {thv::GEO_STATIC, thv::GEO_DYNAMIC}) {
        CGeographyDef d = Collision("", type);
        // With explicit layers each model is named outright. Only entry 0 is set, so layers 1 to 3
        // stay without a grid, where file names made from src would have shared the grid of layer
        // 0.
        d.explicitLayers = true;
        d.layerModels[0] = "char.msh";
        auto piece = Set().Add(d, nullptr, nullptr, thv::GEO_AUTO_ID);
        EXPECT_TRUE(piece->GetGrid(0)) << int(type);
        for (int i = 1; i < 4; ++i)
            EXPECT_FALSE(piece->GetGrid(i)) << int(type);
    }
}

TEST_F(PieceTest, ASingleTriangleGivesNoGrid)
{
    PutModel("0_t.msh", Triangle());
    auto piece = Set().Add(Collision("t", thv::GEO_STATIC), nullptr, nullptr, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(piece->GetGrid(i));
    Set().Add(Collision("t"), nullptr, nullptr, 2);
    Set().Finish();
    EXPECT_FALSE(Set().Find(thv::GEO_FIXED_ID)->GetGrid(0));
}

TEST_F(PieceTest, AChildSitsAtItsParentsOriginWhateverItsPosition)
{
    PutModel("0_f.msh", Model({Floor(0, 0, 1, 1, 0)}));
    CGeographyDef parent = Collision("f", thv::GEO_STATIC);
    parent.pos = {10, 0, 20};
    // The parent has to be in the set first: a child whose parent id is not found is hung under
    // the root instead.
    Set().Add(parent, nullptr, nullptr, 3);
    CGeographyDef child = Collision("f", thv::GEO_STATIC);
    child.parent = 3;
    // Were this position used, the child would stand at x 15 and the ray at x 10.5 would miss its
    // floor.
    child.pos = {5, 0, 0};
    auto piece = Set().Add(child, nullptr, nullptr, 4);
    D3DXVECTOR3 at;
    piece->GetNode()->GetWorldPosition(&at);
    EXPECT_EQ(at, D3DXVECTOR3(10, 0, 20));
    // Its static grid is in world space, where its parent put it.
    EXPECT_EQ(LayersHit(*piece, 10.5f, 20.5f), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(PieceTest, PlainVisualsGoIntoTheStaticBatch)
{
    // A model whose one vertex of interest lies at local +z.
    PutModel("arrow.msh", Model({Floor(0, 0, 1, 2, 0)}));
    // The tip shows the turn: for direction -x the batch sends local +z to +x, so (0, 0, 2)
    // becomes (2, 0, 0), while an attached piece sends it to (-2, 0, 0).
    const struct {
        const char* what;
        std::uint32_t type;
        D3DXVECTOR3 dir, scale;
        bool batched;
        D3DXVECTOR3 tip; // where local (0, 0, 2) ends up
    } cases[] = {
        {"identity, scale ignored", 0, {0, 0, 1}, {2, 2, 2}, true, {0, 0, 2}},
        {"facing -x turns like +x", 0, {-1, 0, 0}, {1, 1, 1}, true, {2, 0, 0}},
        {"type 1 is attached and faces -x", 1, {-1, 0, 0}, {1, 1, 1}, false, {-2, 0, 0}},
    };
    for (const auto& c : cases) {
        // Each case needs a new set, or the batch would still hold quads from the cases before,
        // and both the empty check and vertex 1 would describe those.
        set_.reset();
        CGeographyDef d;
        d.src = "arrow";
        d.visual = true;
        d.type = c.type;
        d.dir = c.dir;
        d.scale = c.scale;
        auto piece = Set().Add(d, nullptr, nullptr, 1);
        auto batch = Set().GetBatch();
        EXPECT_EQ(!batch->IsEmpty(), c.batched) << c.what;
        EXPECT_EQ(piece->GetAttachment() != nullptr, !c.batched) << c.what;
        EXPECT_EQ(piece->GetNode()->GetParent(), root_.get()) << c.what;
        // The node keeps the defined scale even where the batched vertices ignore it.
        EXPECT_NEAR(piece->GetNode()->GetScale()[0], c.scale.x, 1e-5f) << c.what;
        D3DXVECTOR3 tip;
        if (c.batched) {
            // The batch keeps the model's size; (0, 0, 2) is the second corner of the first quad.
            const auto& v = (*batch->vertices)[1];
            tip = {v.x, v.y, v.z};
        } else {
            ASSERT_EQ(piece->GetAttachment()->lighting->GetMode(), 0) << c.what;
            EXPECT_EQ(piece->GetAttachment()->materials[0].order, 0) << c.what;
            piece->GetNode()->TransformVector(&tip, D3DXVECTOR3(0, 0, 2), true);
        }
        EXPECT_NEAR(tip.x, c.tip.x, 1e-5f) << c.what;
        EXPECT_NEAR(tip.z, c.tip.z, 1e-5f) << c.what;
    }
}

TEST_F(PieceTest, AFailedPieceLeavesNothingBehind)
{
    PutModel("vis.msh", Model({Floor(0, 0, 1, 1, 0)}));
    CGeographyDef d;
    d.src = "vis";
    d.type = 1;
    d.visual = true;
    d.collision = true;
    d.collisionType = thv::GEO_STATIC;
    // The visual model can be loaded and only the named layer file is missing, so Add fails on a
    // piece that is partly valid. Neither its node under the root nor its id in the set may
    // remain.
    d.explicitLayers = true;
    d.layerModels[0] = "missing.msh";
    EXPECT_THROW(Set().Add(d, nullptr, nullptr, 5), Common::CException);
    EXPECT_TRUE(root_->GetChildren().empty());
    EXPECT_FALSE(Set().Find(5));
}

} // namespace
