// The geography set: ids, adding and removing pieces, and every query over the pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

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

// A gate's world box passes sight lines over without carrying them into its space: it must never
// hide a line the gate's own cast blocks. For gates placed near and far, turned, scaled unevenly,
// moved after a first look, tilted or sheared (no box: always cast) and not finite (no box), over
// a fan of lines through and around the gate, long ones stepped in pieces, and lines grazing
// the box's edges from both sides: a line the box passes over is one the cast finds clear, the
// set's answers are the cast's, and upright gates do pass lines over.
TEST_F(SetTest, GateBoxesNeverHideALineTheCastBlocks)
{
    thv::GeographyRef gate = Piece(3, "gate", Model({WallZ(0, -1.5f, 1.5f, 0, 3)}), thv::GEO_DYNAMIC);
    bren::CTransformNode& node = *gate->GetNode();
    const bren::CCollisionGrid* grid = gate->GetLayer(thv::GEO_SIGHT);
    ASSERT_NE(grid, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* pose;
        D3DXVECTOR3 at, scale;
        float turn, tilt;
        bool bounded;
    } poses[] = {
        {"at the origin", {0, 0, 0}, {1, 1, 1}, 0, 0, true},
        {"moved far", {400, 2, -250}, {1, 1, 1}, 0, 0, true},
        {"turned", {40, 0, 30}, {1, 1, 1}, 0.7f, 0, true},
        {"turned a half", {0, 0, 25}, {1, 1, 1}, 3.1415927f, 0, true},
        {"scaled unevenly", {-20, 0, 5}, {2, 0.5f, 0.5f}, 1.1f, 0, true},
        {"shrunk", {5, 0, 5}, {0.01f, 1, 0.01f}, 0.3f, 0, true},
        {"tilted", {40, 0, 30}, {1, 1, 1}, 0.7f, 0.3f, false},
        {"tilted a hair", {0, 0, 0}, {1, 1, 1}, 0, 1e-6f, false},
    };
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const auto place = [&](const D3DXVECTOR3& at, const D3DXVECTOR3& scale, float turn, float tilt) {
        node.SetMatrix(identity);
        node.SetScale(scale.x, scale.y, scale.z);
        node.Rotate(D3DXVECTOR3(1, 0, 0), tilt, false);
        node.Rotate(D3DXVECTOR3(0, 1, 0), turn, false);
        node.SetPosition(at.x, at.y, at.z);
    };
    struct Line {
        D3DXVECTOR3 from, to;
    };
    // Through and around a point: a fan of directions and lengths, and far lines that pass by.
    const auto fan = [](const D3DXVECTOR3& at) {
        std::vector<Line> lines;
        for (int k = 0; k < 16; ++k) {
            const float a = 0.3927f * float(k);
            const D3DXVECTOR3 d(std::sin(a), 0, std::cos(a));
            for (float reach : {0.5f, 6.0f, 40.0f, 3000.0f})
                for (float off : {0.0f, 1.0f, 2.5f, 20.0f, 60.0f}) {
                    const D3DXVECTOR3 side(d.z * off, 0, -d.x * off);
                    lines.push_back({at + side - d * reach, at + side + d * reach});
                    lines.push_back({at + side + d * 3.0f, at + side + d * (3.0f + reach)});
                }
        }
        return lines;
    };
    // The reference: the gate's own cast of the line carried into its space.
    const auto castBlocks = [&](const Line& line) {
        bren::CRaySweep ray;
        const D3DXVECTOR3 from(line.from.x, line.from.y + 0.5f, line.from.z);
        const D3DXVECTOR3 move = D3DXVECTOR3(line.to.x, line.to.y + 0.5f, line.to.z) - from;
        if (!node.InverseTransformVector(&ray.origin, from, true) ||
            !node.InverseTransformVector(&ray.movement, move, false))
            return false;
        return ray.Cast(*grid, nullptr, nullptr, true);
    };
    const auto check = [&](const std::string& pose, const std::vector<Line>& lines, bool bounded) {
        int passed = 0, blocked = 0;
        for (const Line& line : lines) {
            const bool cast = castBlocks(line);
            const bool over = gate->SightMissesBound(line.from, line.to);
            passed += over ? 1 : 0;
            blocked += cast ? 1 : 0;
            const std::string where = pose + ": " + std::to_string(line.from.x) + "," + std::to_string(line.from.z) +
                                      " -> " + std::to_string(line.to.x) + "," + std::to_string(line.to.z);
            EXPECT_FALSE(over && cast) << where << ": the box passed over a line the cast blocks";
            EXPECT_EQ(set_->IsSightClear(line.from, line.to, false), !cast) << where;
            EXPECT_EQ(set_->FindDynamicBlocker(line.from, line.to).get(), cast ? gate.get() : nullptr) << where;
        }
        EXPECT_GE(blocked, 8) << pose << ": the gate stands across a good part of the lines";
        if (bounded)
            EXPECT_GE(passed, int(lines.size()) / 8) << pose << ": an upright gate passes far lines over";
        else
            EXPECT_EQ(passed, 0) << pose << ": a gate without a box is always cast";
    };
    for (const auto& pose : poses) {
        place(pose.at, pose.scale, pose.turn, pose.tilt);
        std::vector<Line> lines = fan(pose.at);
        if (const thv::GeographySightBound* box = gate->CurrentSightBound()) {
            // Lines along the box's edges, just inside and outside of where it stops passing over.
            const float y = pose.at.y;
            for (float step : {-0.05f, -1e-3f, 0.0f, 1e-3f, 0.05f}) {
                const float from = box->minZ - 30, to = box->maxZ + 30;
                for (float x : {box->minX, box->maxX}) {
                    const float widen = 1.001f * box->gain *
                                        (1 + 0.02f * (box->scale * 2 * std::max(std::fabs(x), std::fabs(to)) +
                                                      2 * box->offset));
                    const float edge = x < pose.at.x ? x - widen + step : x + widen - step;
                    lines.push_back({{edge, y, from}, {edge, y, to}});
                }
            }
        }
        check(pose.pose, lines, pose.bounded);
    }

    // A gate that moves onto a line after the box was made for where it stood.
    place({0, 0, 0}, {1, 1, 1}, 0, 0);
    const Line across{{60, 0, -3}, {60, 0, 3}};
    EXPECT_TRUE(gate->SightMissesBound(across.from, across.to));
    EXPECT_TRUE(set_->IsSightClear(across.from, across.to, false));
    node.SetPosition(60, 0, 0);
    EXPECT_FALSE(gate->SightMissesBound(across.from, across.to));
    EXPECT_FALSE(set_->IsSightClear(across.from, across.to, false));
    // Moved with its parent: the box follows the node's world place, not its own matrix.
    bren::TransformNodeRef holder = bren::CreateTransformNode("holder", identity);
    root_->AddChild(holder);
    holder->AddChild(gate->GetNode());
    node.SetPosition(0, 0, 0);
    EXPECT_TRUE(set_->IsSightClear(across.from, across.to, false));
    holder->SetPosition(60, 0, 0);
    EXPECT_FALSE(gate->SightMissesBound(across.from, across.to));
    EXPECT_FALSE(set_->IsSightClear(across.from, across.to, false));
    check("moved with its parent", fan({60, 0, 0}), true);
    holder->SetPosition(0, 0, 0);

    // Not finite, or not invertible: no box, and the answers are the cast's.
    const struct {
        const char* what;
        float value;
    } broken[] = {{"a NaN in the matrix", nan}, {"an infinite scale", inf}, {"a flat scale", 0}};
    for (const auto& b : broken) {
        D3DXMATRIX m = identity;
        m._11 = b.value;
        m._33 = b.value;
        node.SetMatrix(m);
        EXPECT_EQ(gate->CurrentSightBound(), nullptr) << b.what;
        for (const Line& line : fan({0, 0, 0})) {
            const std::string where = std::string(b.what) + ": " + std::to_string(line.from.x) + "," +
                                      std::to_string(line.from.z);
            EXPECT_FALSE(gate->SightMissesBound(line.from, line.to)) << where;
            EXPECT_EQ(set_->IsSightClear(line.from, line.to, false), !castBlocks(line)) << where;
        }
    }
    // Lines that are not finite are never passed over.
    place({0, 0, 0}, {1, 1, 1}, 0, 0);
    for (const Line& line : {Line{{nan, 0, 50}, {1, 0, 60}}, Line{{50, 0, 50}, {inf, 0, 60}},
                             Line{{50, nan, 50}, {60, 0, 60}}, Line{{50, 0, 50}, {60, -inf, 60}},
                             Line{{50, 0, -inf}, {60, 0, 60}}}) {
        EXPECT_FALSE(gate->SightMissesBound(line.from, line.to)) << line.from.x << "," << line.to.x;
        EXPECT_EQ(set_->IsSightClear(line.from, line.to, false), !castBlocks(line));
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
