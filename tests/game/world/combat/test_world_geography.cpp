// A world object moved by the geography set's movement pass: the pass sweeps a copy of the
// current motion state and stores it back, keeping the collision flags, and ApplyMove lands it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/world/characters/actor.h"
#include "game/world/map/scene.h"
#include "game/world/visual/shadow.h"
#include "game/world/characters/humanoid.h"
#include "tests/game/world/characters/harness/char_harness.h"
#include "tests/game/world/characters/humanoid_harness.h"
#include "tests/game/world/geography/geo_fixture.h"
#include "tests/game/world/world_fixture.h"

namespace {

using namespace geotest;

class WorldGeographyTest : public GeoTest {
protected:
    void SetUp() override
    {
        GeoTest::SetUp();
        set_.reset(new thv::CGeographySet(root_, "test", thv::GEO_ALL));
        PutModel("0_floor.msh", Model({Floor(-4, -4, 4, 4, 0)}));
        set_->Add(Collision("floor", thv::GEO_STATIC), nullptr, nullptr, 3);
    }
    std::unique_ptr<thv::CGeographySet> set_;
};

TEST_F(WorldGeographyTest, FallingObjectLandsOnTheFloor)
{
    worldtest::TestObject o;
    o.SetRadius(0.5f);
    o.Place(D3DXVECTOR3(0, 1.5f, 0), D3DXVECTOR3(0, 0, 1));
    o.GetMotionState(true).flags = 0x00050008u;
    o.AddMove(D3DXVECTOR3(0, -3, 0));
    const bren::CSphereSweep& moved = set_->MoveMover(o);
    EXPECT_EQ(&moved, static_cast<bren::CSphereSweep*>(&o.GetMotionState(true)));
    EXPECT_EQ(o.blockingId, 3);
    EXPECT_TRUE(o.GetMotionState(true).IsOnGround());
    EXPECT_FALSE(o.GetMotionState(false).IsOnGround());
    EXPECT_EQ(o.GetMotionState(true).flags & 0xFFFFu, 0x8u);
    EXPECT_NEAR(o.GetMotionState(false).movement.y, -3.0f, 1e-6f);
    o.ApplyMove();
    EXPECT_NEAR(o.GetPosition().y, 0.5f, 1e-4f);
    worldtest::ExpectNear(worldtest::WorldPosition(*o.GetNode()), 0, 0, 0, 1e-4f);
}

// An actor that walks by a fixed step each frame and notes where its late step finds it.
class Walker : public thv::CActor {
public:
    explicit Walker(std::vector<std::string>& journal) : CActor(2, 0), journal_(journal) {}
    void Step() override { AddMove(step); }
    void EnterScene(thv::CScene* scene) override { SetScene(scene); }
    void LeaveScene(thv::CScene*) override { ClearScene(); }
    void LateStep(thv::CScene&) override
    {
        D3DXVECTOR3 move;
        GetMove(move);
        journal_.push_back("late " + std::to_string(GetId()) + (GetMotionState(true).IsOnGround() ? " ground" : "") +
                           (move.z < step.z ? " stopped" : ""));
    }
    D3DXVECTOR3 step{0, 0, 0};

private:
    std::vector<std::string>& journal_;
};

class SceneCollisionTest : public WorldGeographyTest {
protected:
    void SetUp() override
    {
        WorldGeographyTest::SetUp();
        // A wall across z = 2 from the floor up.
        PutModel("0_wall.msh", Model({WallZ(2, -4, 4, 0, 3)}));
        set_->Add(Collision("wall", thv::GEO_STATIC), nullptr, nullptr, 4);
        scene_.SetGeography(bren::ref_object<thv::CGeographySet>(set_.release()));
    }
    Walker* Add(const D3DXVECTOR3& feet, const D3DXVECTOR3& step)
    {
        auto* walker = new Walker(journal_);
        walker->SetRadius(0.5f);
        walker->Place(feet, D3DXVECTOR3(0, 0, 1));
        walker->step = step;
        scene_.AddEntity(bren::ref_object<thv::CActor>(walker));
        return walker;
    }
    thv::CScene scene_;
    std::vector<std::string> journal_;
};

// The frame's moves meet the map before anything moves: the late step sees them shortened and
// the physics keep the move as it was asked for; the movement pass then lands them.
TEST_F(SceneCollisionTest, MovesMeetTheWallBeforeTheLateStepAndTheMovementPass)
{
    Walker* blocked = Add(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -0.1f, 3));
    Walker* free = Add(D3DXVECTOR3(0, 0, -3), D3DXVECTOR3(0, -0.1f, 1));
    scene_.Update(nullptr);
    EXPECT_EQ((std::vector<std::string>{"late " + std::to_string(blocked->GetId()) + " ground stopped",
                                        "late " + std::to_string(free->GetId()) + " ground"}),
              journal_);
    EXPECT_NEAR(blocked->GetPhysics()->GetLastMove().z, 3.0f, 1e-6f);
    EXPECT_LE(blocked->GetPosition().z, 1.5f + 1e-3f) << "the wall at 2 holds a sphere of radius 0.5";
    EXPECT_GT(blocked->GetPosition().z, 1.0f);
    EXPECT_NEAR(free->GetPosition().z, -2.0f, 1e-4f);
    EXPECT_NEAR(free->GetPosition().y, 0.5f, 1e-3f) << "the floor holds it";
}

// Notes where its owner's ground test lays it.
class NotedShadow : public thv::CShadowNode {
public:
    explicit NotedShadow(thv::CVisual* owner) : CShadowNode(owner, D3DXVECTOR3(1, 1, 1)) {}
    thv::ShadowNodeRef Clone(thv::CVisual* owner) override { return thv::ShadowNodeRef(new NotedShadow(owner)); }
    D3DXVECTOR3 GetPosition() override { return at; }
    void SetPlacement(const D3DXVECTOR3& point, const D3DXVECTOR3& n, const D3DXVECTOR3&) override
    {
        at = point;
        normal = n;
        ++placed;
    }
    D3DXVECTOR3 at{0, 0, 0};
    D3DXVECTOR3 normal{0, 0, 0};
    int placed = 0;
};

// A character's shadow lies on the ground below it wherever it goes, so the airborne tests of
// the attack windows measure its height above the ground.
TEST_F(SceneCollisionTest, TheShadowLiesOnTheGroundBelowTheCharacter)
{
    auto* c = new charharness::TestCharacter(1);
    c->Rig();
    auto* shadow = new NotedShadow(c->GetVisual().get());
    c->GetVisual()->GetShadowNode() = thv::ShadowNodeRef(shadow);
    c->SetRadius(0.5f);
    scene_.AddEntity(bren::ref_object<thv::CActor>(c));
    c->Place(D3DXVECTOR3(1, 1.5f, -1), D3DXVECTOR3(0, 0, 1));
    EXPECT_GT(shadow->placed, 0);
    worldtest::ExpectNear(shadow->at, 1, 0, -1, 1e-3f);
    worldtest::ExpectNear(shadow->normal, 0, 1, 0, 1e-3f);
    c->AddMove(D3DXVECTOR3(1, 0, 0));
    scene_.Update(nullptr);
    worldtest::ExpectNear(shadow->at, 2, 0, -1, 1e-3f);
}

// The late step of a character is its landing: a fall that met the floor this frame ends there,
// its gravity back to the base; a rise that met nothing goes on.
TEST_F(SceneCollisionTest, TheLateStepLandsAFallThatMetTheFloor)
{
    const struct {
        const char* what;
        float fall; // the frame's move down
        D3DXVECTOR3 velocityAfter;
    } cases[] = {
        {"a fall onto the floor", 2.0f, {0, 0, 0}},
        {"a fall short of it", 0.1f, {0, -0.3f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* h = new humanoidtest::TestHumanoid(1);
        h->Rig({"stand"});
        h->SetRadius(0.5f);
        scene_.AddEntity(bren::ref_object<thv::CActor>(h));
        h->Place(D3DXVECTOR3(3, 1, 3), D3DXVECTOR3(0, 0, 1));
        thv::CMotionPhysics& body = *h->GetPhysics();
        body.SetGravity(body.GetBaseGravity() * 0.5f);
        body.SetVelocity(D3DXVECTOR3(0, -0.3f, 0));
        h->AddMove(D3DXVECTOR3(0, -c.fall, 0));
        scene_.CollideEntities();
        worldtest::ExpectNear(body.GetVelocity(), c.velocityAfter.x, c.velocityAfter.y, c.velocityAfter.z, 1e-6f);
        EXPECT_EQ(c.velocityAfter.y == 0.0f, body.GetGravity() == body.GetBaseGravity());
        scene_.RemoveAllEntities();
    }
}

// A jump through a behaviour file: the RiseUp key lifts the humanoid, gravity brings it back, and
// the late step lands it on the floor with its fall stopped.
TEST_F(SceneCollisionTest, ARiseUpKeyLiftsTheHumanoidAndItFallsBackOntoTheFloor)
{
    charharness::BehaviorFiles files;
    ASSERT_TRUE(files.Write("jump.mta", {"stand", "hop"}, "row 1 hop 60\ncommand RiseUp\nkey 1 0.3\n"));
    auto* h = new humanoidtest::TestHumanoid(1);
    h->Visual().motionList = "jump.mta";
    h->Rig({"stand", "hop"});
    h->SetRadius(0.5f);
    scene_.AddEntity(bren::ref_object<thv::CActor>(h));
    h->Place(D3DXVECTOR3(-2, 0, -2), D3DXVECTOR3(0, 0, 1));
    h->SetMotion("hop", 0);
    thv::CMotionPhysics& body = *h->GetPhysics();
    float peak = 0.0f;
    int landedAt = -1;
    for (int frame = 0; frame < 40 && landedAt < 0; ++frame) {
        scene_.Update(nullptr);
        const float feet = h->GetPosition().y - 0.5f;
        peak = std::max(peak, feet);
        if (frame > 2 && h->GetMotionState(true).IsOnGround())
            landedAt = frame;
    }
    // 0.3 a frame less 0.025 each frame: about 1.8 units up, back down in some 25 frames.
    EXPECT_GT(peak, 1.5f);
    EXPECT_LT(peak, 2.0f);
    EXPECT_GT(landedAt, 20) << "landed at frame " << landedAt;
    EXPECT_NEAR(0.0f, h->GetPosition().y - 0.5f, 1e-3f) << "stands on the floor";
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), body.GetVelocity()) << "the fall stopped";
    EXPECT_EQ(body.GetBaseGravity(), body.GetGravity());
    // Standing on: gravity keeps pressing into the floor and the floor keeps it there.
    for (int frame = 0; frame < 5; ++frame)
        scene_.Update(nullptr);
    EXPECT_NEAR(0.0f, h->GetPosition().y - 0.5f, 1e-3f);
    scene_.RemoveAllEntities();
}

} // namespace
