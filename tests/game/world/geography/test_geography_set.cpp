// The geography set: ids, adding and removing pieces, and every query over the pieces.
#include <gtest/gtest.h>

#include <memory>

#include "tests/game/world/geography/geo_fixture.h"
#include "tests/game/world/geography/geo_mover.h"

namespace {

using namespace geotest;
using thv::CGeographyDef;
using thv::CGeographySet;
using thv::GEO_AUTO_ID;

class SetTest : public GeoTest {
protected:
    void SetUp() override
    {
        GeoTest::SetUp();
        set_.reset(new CGeographySet(root_, "test", thv::GEO_ALL));
    }
    // A static or dynamic piece whose every layer is the given model.
    thv::GeographyRef Piece(std::int32_t id, const std::string& src, const ModelFileSource& model,
                            std::uint8_t type = thv::GEO_STATIC)
    {
        PutModel("0_" + src + ".msh", model);
        return set_->Add(Collision(src, type), nullptr, nullptr, id);
    }
    std::unique_ptr<CGeographySet> set_;
};

TEST_F(SetTest, IdsAndReplacedPieces)
{
    EXPECT_EQ(set_->NextFreeId(), 1073741823);
    EXPECT_EQ(set_->NextFreeId(), 1073741823) << "not moved on until the id is taken";
    Piece(1073741823, "a", Model({Floor(0, 0, 1, 1, 0)}));
    Piece(1073741824, "a", Model({Floor(0, 0, 1, 1, 0)}));
    EXPECT_EQ(set_->NextFreeId(), 1073741825);
    EXPECT_EQ(Piece(GEO_AUTO_ID, "a", Model({Floor(0, 0, 1, 1, 0)}))->GetId(), 1073741825);

    thv::GeographyRef first = Piece(7, "a", Model({Floor(0, 0, 1, 1, 0)}));
    thv::GeographyRef second = Piece(7, "a", Model({Floor(0, 0, 1, 1, 0)}));
    EXPECT_EQ(set_->Find(7).get(), second.get());
    EXPECT_EQ(root_->GetChildren().size(), 5u) << "the first still lives while held";
    first.release();
    EXPECT_EQ(root_->GetChildren().size(), 4u);
}

TEST_F(SetTest, RemovalTakesOnlyTheVeryPiece)
{
    thv::GeographyRef old = Piece(9, "a", Model({Floor(0, 0, 1, 1, 0)}));
    thv::GeographyRef newer = Piece(9, "a", Model({Floor(0, 0, 1, 1, 0)}));
    set_->Remove(old);
    EXPECT_EQ(set_->Find(9).get(), newer.get());
    EXPECT_NE(Log().find("Stale Geography remove:9\n"), std::string::npos) << Log();
    set_->Remove(newer);
    EXPECT_FALSE(set_->Find(9));
}

TEST_F(SetTest, AnUnknownParentHangsThePieceUnderTheRoot)
{
    PutModel("0_a.msh", Model({Floor(0, 0, 1, 1, 0)}));
    CGeographyDef d = Collision("a", thv::GEO_STATIC);
    d.parent = 42;
    d.pos = {3, 0, 4};
    auto piece = set_->Add(d, nullptr, nullptr, 1);
    EXPECT_EQ(piece->GetNode()->GetParent(), root_.get());
    D3DXVECTOR3 at;
    piece->GetNode()->GetWorldPosition(&at);
    EXPECT_EQ(at, D3DXVECTOR3(3, 0, 4));
    EXPECT_NE(Log().find("NotFound Geography parent:42 of 1\n"), std::string::npos) << Log();
}

TEST_F(SetTest, GroundKeepsTheHighestContactAndTheLastHit)
{
    Piece(1, "high", Model({Floor(0, 0, 4, 4, 2)}));
    auto low = Piece(2, "low", Model({Floor(0, 0, 4, 4, 1)}));
    CSphereSweep record;
    record.position = {2, 5, 2};
    ASSERT_TRUE(set_->TestGround(record, nullptr));
    EXPECT_EQ(record.groundPoint.y, 2);
    EXPECT_EQ(record.ground.face->v0.y, 1) << "the hit fields of the last piece that hit";
    CSphereSweep skipping;
    skipping.position = {2, 5, 2};
    ASSERT_TRUE(set_->TestGround(skipping, set_->Find(1).get()));
    EXPECT_EQ(skipping.groundPoint.y, 1);
    // Nothing below: the caller's hit fields stay.
    CSphereSweep away;
    away.position = {50, 5, 50};
    away.ground.edge = reinterpret_cast<const bren::CollisionEdge*>(&away);
    EXPECT_TRUE(set_->TestGround(away, nullptr));
    EXPECT_EQ(away.ground.edge, reinterpret_cast<const bren::CollisionEdge*>(&away));
    EXPECT_EQ(low->GetId(), 2);
}

TEST_F(SetTest, MoverMovesRecordTheirBlocker)
{
    Mover free({0, 5, 0}, {1, 0, 0}, 0.5f, 0x00050000u);
    free.blockingId = 3;
    set_->MoveMover(free);
    EXPECT_EQ(free.blockingId, GEO_AUTO_ID);
    EXPECT_EQ(free.sets, 1);
    EXPECT_EQ(free.current.movement, D3DXVECTOR3(1, 0, 0));

    Piece(3, "floor", Model({Floor(-4, -4, 4, 4, 0)}));
    Mover falling({0, 2, 0}, {0, -3, 0}, 0.5f, 0x00050000u);
    const CSphereSweep& moved = set_->MoveMover(falling);
    EXPECT_EQ(falling.blockingId, 3);
    EXPECT_NEAR(moved.movement.y, -1.5f, 1e-4f);
    EXPECT_EQ(moved.flags, 0x00050000u);
}

TEST_F(SetTest, MovesOnGroundLiftALittleAndRefuseDeepDrops)
{
    Piece(1, "upper", Model({Floor(0, 0, 4, 4, 5)}));
    Piece(2, "lower", Model({Floor(4, 0, 8, 4, 0), Floor(-8, 0, 0, 4, 0)}));
    const struct {
        const char* what;
        D3DXVECTOR3 from, move;
        D3DXVECTOR3 want;
    } cases[] = {
        {"level ground", {-6, 0.5f, 2}, {1, 0, 0}, {1, 0.025f, 0}},
        {"a drop of five", {3.5f, 5.5f, 2}, {2, 0, 0}, {0, 0, 0}},
        {"no ground: height 0 counts", {20, 0.5f, 20}, {1, 0, 0}, {1, 0.025f, 0}},
    };
    for (const auto& c : cases) {
        Mover mover(c.from, c.move, 0.5f);
        const CSphereSweep& result = set_->MoveMoverOnGround(mover);
        EXPECT_NEAR(result.movement.x, c.want.x, 1e-4f) << c.what;
        EXPECT_NEAR(result.movement.y, c.want.y, 1e-4f) << c.what;
        EXPECT_NEAR(result.movement.z, c.want.z, 1e-4f) << c.what;
    }
}

TEST_F(SetTest, SightRunsHalfAUnitAboveBothPoints)
{
    Piece(1, "low", Model({WallZ(5, -5, 5, 0, 0.4f)}));
    EXPECT_TRUE(set_->IsSightClear({0, 0, 0}, {0, 0, 10}, false));
    EXPECT_FALSE(set_->IsSightClear({0, -0.2f, 0}, {0, -0.2f, 10}, false));
    EXPECT_FALSE(set_->RayHits({0, 0.5f, 0}, {0, 0, 10}, nullptr));
    EXPECT_TRUE(set_->RayHits({0, 0.2f, 0}, {0, 0, 10}, nullptr));
    EXPECT_FALSE(set_->RayHits({0, 0.2f, 0}, {0, 0, 10}, set_->Find(1).get()));

    auto gate = Piece(2, "gate", Model({WallZ(8, -5, 5, 0, 3)}), thv::GEO_DYNAMIC);
    EXPECT_EQ(set_->FindDynamicBlocker({0, 0, 0}, {0, 0, 10}).get(), gate.get());
    EXPECT_FALSE(set_->IsSightClear({0, 0, 0}, {0, 0, 10}, false));
    EXPECT_TRUE(set_->IsSightClear({0, 0, 0}, {0, 0, 10}, true));
    gate->GetNode()->SetPosition(0, 0, 20);
    EXPECT_FALSE(set_->FindDynamicBlocker({0, 0, 0}, {0, 0, 10}));
}

// Sight passes over a fixed piece whose grid lies off the line before casting: every answer is
// the piece's own cast, for lines that stop short of the wall, end on it, cross it, graze the
// grid's edges, run past it, and a long one stepped in pieces.
TEST_F(SetTest, SightOverFarPiecesAnswersAsTheCastDoes)
{
    thv::GeographyRef wall = Piece(1, "wall", Model({WallZ(5, -1, 1, 0, 3), Floor(-1, 4, 1, 6, 0)}));
    const struct {
        D3DXVECTOR3 from, to;
    } lines[] = {
        {{0, 0, 0}, {0, 0, 4.9f}},      {{0, 0, 0}, {0, 0, 5.0f}},    {{0, 0, 0}, {0, 0, 10}},
        {{0, 0, 10}, {0, 0, 5.01f}},    {{-9, 0, 5.2f}, {-1.5f, 0, 4.8f}}, {{-9, 0, 4.8f}, {0, 0, 5.2f}},
        {{9, 0, 6}, {0.9f, 0, 4}},      {{-30, 0, 0}, {30, 0, 10}},   {{0, 0, -40}, {0, 0, 40}},
        {{-3, 0, -3}, {-3, 0, 13}},     {{-2.5f, 0, 0}, {2.5f, 0, 10}}, {{5, 0, 0}, {5, 0, 10}},
        {{0, 0, 0}, {0, 0, 0}},         {{0, 0, -5000}, {0, 0, 5000}}, {{-5000, 0, 5}, {5000, 0, 5}},
        {{0, 0, 10}, {0, 0, 4.95f}},    {{0, 0, 0}, {0, 0, 5.05f}},   {{-9, 0, 5.5f}, {-0.95f, 0, 4.5f}},
        {{9, 0, 4.5f}, {0.95f, 0, 5.5f}},  {{-0.98f, 0, 0}, {-0.9f, 0, 10}}, {{0.98f, 0, 10}, {0.9f, 0, 0}},
    };
    int blocked = 0;
    for (const auto& line : lines) {
        const bool cast = !wall->TestSight(line.from, line.to);
        blocked += cast ? 0 : 1;
        EXPECT_EQ(set_->IsSightClear(line.from, line.to, false), cast)
            << line.from.x << "," << line.from.z << " -> " << line.to.x << "," << line.to.z;
    }
    EXPECT_GE(blocked, 6) << "the wall stands across a good part of the lines";
}

// A moving piece far off the line is passed over without a cast: every answer is the cast of the
// line carried into the gate's space, for a gate turned a quarter round (and also scaled, or
// tilted, which keeps it from lying level) far from the origin, over lines that cross it, end on
// it, graze its grid's edges and pass it by.
TEST_F(SetTest, SightPastAMovedGateAnswersAsItsCastDoes)
{
    thv::GeographyRef gate = Piece(3, "gate", Model({WallZ(0, -1.5f, 1.5f, 0, 3)}), thv::GEO_DYNAMIC);
    bren::CTransformNode& node = *gate->GetNode();
    const bren::CCollisionGrid* grid = gate->GetLayer(thv::GEO_SIGHT);
    ASSERT_NE(grid, nullptr);
    const struct {
        D3DXVECTOR3 from, to;
    } lines[] = {
        {{34, 0, 30}, {46, 0, 30}},     {{34, 0, 30}, {39.9f, 0, 30}}, {{34, 0, 30}, {40, 0, 30}},
        {{34, 0, 28.4f}, {46, 0, 28.4f}}, {{34, 0, 28.6f}, {46, 0, 28.6f}}, {{34, 0, 31.6f}, {46, 0, 31.4f}},
        {{40, 0, 21}, {40, 0, 40}},     {{20, 0, 10}, {60, 0, 50}},    {{34, 0, 37}, {46, 0, 37}},
        {{37, 0, 25}, {37, 0, 35}},     {{43, 0, 25}, {43, 0, 35}},    {{40.1f, 0, 30}, {46, 0, 30}},
        {{-500, 0, 30}, {500, 0, 30}},  {{0, 0, 0}, {10, 0, 5}},       {{40, 0, 30}, {40, 0, 30}},
        {{34, 0, 27}, {46, 0, 27}},     {{34, 0, 33.5f}, {46, 0, 32.5f}}, {{20, 0, 30}, {30, 0, 30}},
    };
    const struct {
        const char* pose;
        float scale;
        float tilt;
    } poses[] = {{"turned", 1, 0}, {"turned and scaled", 2, 0}, {"turned and tilted", 1, 0.3f}};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (const auto& pose : poses) {
        node.SetMatrix(identity);
        node.SetScale(pose.scale, pose.scale, pose.scale);
        node.Rotate(D3DXVECTOR3(1, 0, 0), pose.tilt, false);
        node.Rotate(D3DXVECTOR3(0, 1, 0), 1.5707964f, false);
        node.SetPosition(40, 0, 30);
        int blocked = 0;
        for (const auto& line : lines) {
            bren::CRaySweep ray;
            const D3DXVECTOR3 from(line.from.x, line.from.y + 0.5f, line.from.z);
            const D3DXVECTOR3 move = D3DXVECTOR3(line.to.x, line.to.y + 0.5f, line.to.z) - from;
            ASSERT_TRUE(node.InverseTransformVector(&ray.origin, from, true));
            ASSERT_TRUE(node.InverseTransformVector(&ray.movement, move, false));
            const bool cast = !ray.Cast(*grid, nullptr, nullptr, true);
            blocked += cast ? 0 : 1;
            EXPECT_EQ(set_->IsSightClear(line.from, line.to, false), cast)
                << pose.pose << ": " << line.from.x << "," << line.from.z << " -> " << line.to.x << "," << line.to.z;
        }
        EXPECT_GE(blocked, 4) << pose.pose << ": the gate stands across a good part of the lines";
    }
}

TEST_F(SetTest, TheCameraSettlesThenSweeps)
{
    Piece(1, "wall", Model({WallZ(5, -20, 20, 0, 4)}));
    // Starting too close to the wall: the first pass pushes the sphere out.
    CSphereSweep back = set_->SweepCamera({0, 1, 4.8f}, 0.5f, {0, 0, -3}, false);
    EXPECT_NEAR(back.position.z, 4.5f, 1e-3f);
    EXPECT_NEAR(back.movement.z, -3, 1e-3f);
    // Sliding along the wall: the first routine slides on, the second stops at the first touch.
    CSphereSweep slide = set_->SweepCamera({0, 1, 0}, 0.5f, {4, 0, 8}, false);
    CSphereSweep stop = set_->SweepCamera({0, 1, 0}, 0.5f, {4, 0, 8}, true);
    EXPECT_NEAR(slide.movement.z, 4.5f, 1e-3f);
    EXPECT_NEAR(slide.movement.x, 4, 1e-3f);
    EXPECT_LT(stop.movement.x, 3);
    EXPECT_LE(stop.movement.z, 4.5f + 1e-3f);
}

TEST_F(SetTest, DynamicPiecesAreTestedWhereTheyMoved)
{
    auto lift = Piece(5, "lift", Model({Floor(-2, -2, 2, 2, 0)}), thv::GEO_DYNAMIC);
    lift->GetNode()->SetPosition(10, 1, 0);
    CSphereSweep on;
    on.position = {10, 3, 0.5f};
    ASSERT_TRUE(set_->TestGround(on, nullptr)) << "a moving platform counts as ground";
    EXPECT_NEAR(on.groundPoint.y, 1, 1e-5f);
    EXPECT_NEAR(on.groundPoint.x, 10, 1e-5f);
    EXPECT_NEAR(on.groundPlane.b, 1, 1e-5f);
    CSphereSweep off;
    off.position = {0, 3, 0};
    EXPECT_FALSE(set_->TestGround(off, nullptr));
    EXPECT_TRUE(set_->RayHits({10, 3, 0}, {0, -3, 0}, nullptr));

    Mover falling({10, 3, 0}, {0, -3, 0}, 0.5f);
    const CSphereSweep& moved = set_->MoveMover(falling);
    EXPECT_EQ(falling.blockingId, 5);
    EXPECT_NEAR(moved.position.y, 3, 1e-4f);
    EXPECT_NEAR(moved.movement.y, -1.5f, 1e-4f);
    EXPECT_NEAR(moved.position.x, 10, 1e-4f);

    CSphereSweep effect;
    effect.position = {10, 3, 0};
    effect.movement = {0, -3, 0};
    effect.radius = 0.5f;
    set_->SweepEffect(effect);
    EXPECT_NEAR(effect.movement.y, -1.5f, 1e-4f);
    CSphereSweep move = effect;
    move.movement = {0, -3, 0};
    set_->SweepMove(move);
    EXPECT_NEAR(move.movement.y, -1.5f, 1e-4f);
    EXPECT_TRUE(move.ground.IsSet()) << "ground test after the sweep";
    CSphereSweep layer = effect;
    layer.movement = {0, -3, 0};
    set_->SweepLayer(layer, thv::GEO_CAMERA);
    EXPECT_NEAR(layer.movement.y, -1.5f, 1e-4f);
}

} // namespace
