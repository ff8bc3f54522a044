// A world object moved by the geography set's movement pass: the pass sweeps a copy of the
// current motion state and stores it back, keeping the collision flags, and ApplyMove lands it.
#include <gtest/gtest.h>

#include <memory>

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

} // namespace
