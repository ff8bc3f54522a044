// rollpos against the geography of a scene: the rolled sphere stops short of a wall, lands on the
// ground when asked to, and turns its offset by a yaw.
#include <gtest/gtest.h>

#include "game/world/action/action_position.h"
#include "tests/game/script/act/act_fixture.h"
#include "tests/game/world/geography/geo_fixture.h"

namespace {

using geotest::Floor;
using geotest::Model;
using geotest::WallZ;

class RollPos : public geotest::GeoTest {
protected:
    void SetUp() override
    {
        GeoTest::SetUp();
        set_ = bren::ref_object<thv::CGeographySet>(new thv::CGeographySet(root_, "test", thv::GEO_ALL));
        scene_.SetGeography(set_);
        performer_ = charharness::AddCharacter<acttest::RecordingPerformer>(scene_, D3DXVECTOR3(0, 0, 0));
        // Facing -z, so the performer's node is not turned: offsets read as world vectors.
        performer_->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, -1));
    }
    void Piece(std::int32_t id, const std::string& src, const geotest::ModelFileSource& model)
    {
        PutModel("0_" + src + ".msh", model);
        set_->Add(Collision(src, thv::GEO_STATIC), nullptr, nullptr, id);
    }
    // The point rollpos stores for the arguments after its name.
    bool Roll(const std::string& arguments, D3DXVECTOR3* point)
    {
        thv::CAcml acml(acttest::Doc(acttest::Action("act.rollpos('r', " + arguments + ")")));
        thv::ActionVariablesRef vars(new thv::CActionVariables());
        performer_->GetActionList().AddClones(acml.GetActNodes(), {}, vars, {});
        performer_->GetActionList().Update();
        auto it = vars->find("r");
        return it != vars->end() && thv::ReadPositionValue(it->second, point, nullptr);
    }

    bren::ref_object<thv::CGeographySet> set_;
    charharness::FakeScene scene_;
    acttest::RecordingPerformer* performer_ = nullptr;
};

TEST_F(RollPos, StopsShortOfAWall)
{
    Piece(1, "wall", Model({WallZ(2, -20, 20, 0, 4)}));
    D3DXVECTOR3 p;
    ASSERT_TRUE(Roll("-2, 0, 0, 5, false", &p));
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.5f, 1e-4f) << "half a unit above the anchor";
    EXPECT_GT(p.z, 1.0f);
    EXPECT_LE(p.z, 1.5f + 1e-3f) << "the sphere of radius 0.5 touches the wall";

    // Nothing in the way: the whole offset.
    ASSERT_TRUE(Roll("-2, 0, 0, -5, false", &p));
    EXPECT_NEAR(p.z, -5.0f, 1e-4f);
}

TEST_F(RollPos, LandsOnTheGroundAndTurnsByAYaw)
{
    Piece(1, "floor", Model({Floor(-20, -20, 20, 20, -1)}));
    D3DXVECTOR3 p;
    ASSERT_TRUE(Roll("-2, 0, 0, 3", &p));
    EXPECT_NEAR(p.y, -1.0f, 1e-3f) << "on the ground, raised by the offset's y (0)";
    EXPECT_NEAR(p.z, 3.0f, 1e-3f);
    ASSERT_TRUE(Roll("-2, 0, 0, 3, false, 90", &p));
    EXPECT_NEAR(p.x, 3.0f, 1e-3f) << "a quarter turn about the vertical axis";
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.5f, 1e-3f);
}

TEST_F(RollPos, OutsideASceneNothingIsStored)
{
    acttest::RecordingPerformer alone;
    thv::CActRollPos node("r", -2, D3DXVECTOR3(0, 0, 1), true, 0.0f);
    thv::ActionVariablesRef vars(new thv::CActionVariables());
    node.Setup({}, vars, {});
    node.Start(&alone);
    EXPECT_TRUE(vars->empty());
}

} // namespace
