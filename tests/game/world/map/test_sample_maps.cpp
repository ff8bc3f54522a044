// The sample maps on the map fixture: they load from the built sample and run, their effects
// show, their route links follow the gate, and a broken copy says which file failed.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/core/log.h"
#include "framework/effect/effect_manager.h"
#include "game/data/map_table.h"
#include "game/world/combat/motion_state.h"
#include "game/world/geography/geography_set.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/sample_copy.h"

namespace {

// True when the text holds neither of the two load complaints. Other errors do not count, and an
// empty log passes.
bool Clean(const std::string& log)
{
    return log.find("Failed Load:") == std::string::npos && log.find("NotFound:") == std::string::npos;
}

// Pixels that differ from the background colour.
int Drawn(const std::vector<DWORD>& frame, DWORD background, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 480)
{
    int n = 0;
    // Both ranges leave out their end, so the defaults cover exactly 640 by 480 pixels. The row
    // length is fixed at 640, so a frame of another width would be read askew. The masks drop the
    // top byte: a pixel that differs only in alpha counts as background.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (frame[std::size_t(y) * 640 + std::size_t(x)] & 0xFFFFFFu) != (background & 0xFFFFFFu);
    return n;
}

TEST(SampleMapTest, EveryMapLoadsAndRunsTwoSecondsCleanly)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    for (const char* name :
         {"title01.mpml", "01_town.mpml", "02_field.mpml", "practice00.mpml", "practice02.mpml", "03_depths.mpml"}) {
        SCOPED_TRACE(name);
        thv::CScene& scene = fx.Enter(name);
        ASSERT_TRUE(scene.GetMap());
        fx.Step(120);
        // The one fixture enters six maps in turn, so exactly 120 here also means that entering a
        // map starts the count again from zero.
        EXPECT_EQ(scene.GetFrameCount(), 120u);
        EXPECT_TRUE(scene.HasGeography());
    }
    EXPECT_TRUE(Clean(fx.Log())) << fx.Log();
    // The loop ends on 03_depths.mpml, so that is the map the scene still holds. A name added
    // after it in the list would make the two checks below look at another map.
    const thv::CMap& depths = *fx.Scene().GetMap();
    EXPECT_EQ(depths.GetType(), 1) << "battle, from the imported meadows";
    EXPECT_EQ(depths.GetBgColor(), 0xff101018u);
}

TEST(SampleMapTest, TheTownIsAFullMap)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    const thv::CMap& town = *scene.GetMap();
    EXPECT_EQ(town.GetMapNumber(), 1);
    EXPECT_EQ(town.GetType(), 0);
    EXPECT_TRUE(town.IsTeleportUsable());
    EXPECT_EQ(town.GetDisplayName(), "Riverside");
    EXPECT_EQ(town.GetRecord(), thv::FindMapRecord("01_town.mpml"));
    EXPECT_EQ(town.GetGeography().at(0).chipCells.size(), 12u);
    EXPECT_EQ(town.GetReplaceList()->GetTextures().count("GEOGRAPHY"), 1u);
    EXPECT_EQ(town.GetEntities().at(1)->GetDefinition()->name, "teleport") << "props.etml includes tp.etml ow";
    EXPECT_EQ(town.GetEntities().at(3)->GetDefinition()->name, "signpost");
    EXPECT_EQ(town.GetEntities().at(3)->GetDefinition()->triggerKind, 8) << "its later definition wins";
    EXPECT_EQ(scene.GetGeography().GetPieces().count(4), 1u);

    // The gate (dynamic) cuts the lane's link both ways; opened, the next round makes it passable.
    const thv::MapPointRef inside = town.GetPoints().at(90004), outside = town.GetPoints().at(90006);
    ASSERT_TRUE(inside->IsLinkPassable(outside.get())) << "passable until stepped";
    fx.Step(2);
    EXPECT_FALSE(inside->IsLinkPassable(outside.get()));
    EXPECT_FALSE(outside->IsLinkPassable(inside.get()));
    // Piece 4 stays in the geography set and only its node moves, to x 40, z 40. The links can
    // open again only if the scene tests them against where the piece stands now.
    scene.GetGeography().Find(4)->GetNode()->SetPosition(D3DXVECTOR3(40, 0, 40));
    fx.Step(2);
    EXPECT_TRUE(inside->IsLinkPassable(outside.get()));
    EXPECT_TRUE(outside->IsLinkPassable(inside.get()));
    // The ramp's platform (level 1) is reached from the floor and left again.
    const thv::MapPointRef platform = town.GetPoints().at(90005), corner = town.GetPoints().at(90002);
    // Passability is asked for each direction on its own, so one answer says nothing about the way
    // back.
    EXPECT_TRUE(corner->IsLinkPassable(platform.get()));
    EXPECT_TRUE(platform->IsLinkPassable(corner.get()));
    EXPECT_TRUE(Clean(fx.Log())) << fx.Log();
}

TEST(SampleMapTest, TheTownAnswersGroundAndSightThroughItsGeography)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    thv::CMotionState record;
    // The query starts 5 units above the floor and writes its hit into the same record, as
    // groundPoint.
    record.position = D3DXVECTOR3(0, 5, -8);
    ASSERT_TRUE(scene.QueryGround(record));
    EXPECT_NEAR(record.groundPoint.y, 0.0f, 1e-3f) << "the yard floor under begin point 0";
    EXPECT_TRUE(scene.IsLineBlocked(D3DXVECTOR3(0, 5, -8), D3DXVECTOR3(0, -10, 0))) << "through the floor";
    EXPECT_FALSE(scene.IsLineBlocked(D3DXVECTOR3(0, 5, -8), D3DXVECTOR3(0, 10, 0))) << "up into the sky";

    // A scene that was never given a map answers false to both questions. For the line this reads
    // as not blocked, although the town's floor stops the very same line above.
    thv::CScene bare;
    EXPECT_FALSE(bare.QueryGround(record)) << "no geography";
    EXPECT_FALSE(bare.IsLineBlocked(D3DXVECTOR3(0, 5, -8), D3DXVECTOR3(0, -10, 0)));
}

TEST(SampleMapTest, EffectsAddedToTheTownShow)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    fx.Step(5);
    const DWORD sky = scene.GetMap()->GetBgColor();
    const D3DXVECTOR3 eye(0, 4, -10), at(0, 1.5f, 2);
    // Both pictures use the same eye and target, so a pixel that differs later cannot come from a
    // moved camera.
    const std::vector<DWORD> before = fx.Draw(eye, at);
    ASSERT_EQ(before.size(), 640u * 480u);
    EXPECT_GT(Drawn(before, sky), 100000) << "the yard fills most of the view";

    // A flash in the middle, a spark burst to the left and a ring to the right.
    scene.AddEffect(100, nullptr, 0, D3DXVECTOR3(0, 1.5f, 0), D3DXVECTOR3(0, 0, -1), 1.0f, {});
    scene.AddEffect(110, nullptr, 0, D3DXVECTOR3(-3, 1.5f, 0), D3DXVECTOR3(0, 0, -1), 1.0f, {});
    scene.AddEffect(111, nullptr, 0, D3DXVECTOR3(3, 1.5f, 0), D3DXVECTOR3(0, 0, -1), 1.0f, {});
    // Counted before the next step, so an effect that ends early cannot lower the number.
    EXPECT_EQ(fx.Scene().GetEffectManager()->effects.GetCount(), 3u);
    fx.Step(4);
    const std::vector<DWORD> after = fx.Draw(eye, at);
    // Changed pixels by column band: 0 to 239, 240 to 399 and 400 to 639. The effects stand at x
    // -3, 0 and 3, so 110 falls in the first band, 100 in the second and 111 in the third.
    int changed[3] = {0, 0, 0};
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::size_t i = std::size_t(y) * 640 + std::size_t(x);
            if ((before[i] & 0xFFFFFFu) != (after[i] & 0xFFFFFFu))
                ++changed[x < 240 ? 0 : x < 400 ? 1 : 2];
        }
    EXPECT_GT(changed[0], 50) << "sparks";
    EXPECT_GT(changed[1], 50) << "flash";
    EXPECT_GT(changed[2], 50) << "ring";
    EXPECT_TRUE(Clean(fx.Log())) << fx.Log();
}

// Fixtures run one after another in one process (a test program run whole) draw the town's props
// alike: the second device never draws textures the first one's entities kept.
TEST(SampleMapTest, ASecondFixtureDrawsThePropsAsTheFirst)
{
    DWORD crate[2] = {0, 0};
    for (DWORD& pixel : crate) {
        // Built inside the loop, so the first fixture is torn down before the second one starts.
        thvtest::MapFixture fx;
        ASSERT_TRUE(fx.Started()) << fx.Log();
        fx.Enter("01_town.mpml");
        fx.Step(2);
        // The heavy crate (yellow checks) in the middle of the picture.
        const std::vector<DWORD> frame = fx.Draw(D3DXVECTOR3(4, 2, -7), D3DXVECTOR3(4, 0.4f, -3));
        ASSERT_EQ(frame.size(), 640u * 480u);
        // A single pixel at column 320, ten rows below the middle, with alpha masked off.
        pixel = frame[std::size_t(250) * 640 + 320] & 0xFFFFFFu;
    }
    EXPECT_EQ(crate[1], crate[0]);
    // Two equal pixels could still both be wrong, so the colour is tested too. Yellow has high red
    // and low blue: 0xE0C020 would pass with red 0xE0 and blue 0x20.
    EXPECT_GT((crate[0] >> 16) & 0xFF, 0x80u) << std::hex << crate[0];
    EXPECT_LT(crate[0] & 0xFF, 0x80u) << std::hex << crate[0];
}

TEST(SampleMapTest, TheBeginPointViewShowsTheYard)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("02_field.mpml");
    fx.Step(30);
    const std::vector<DWORD> frame = fx.Draw();
    ASSERT_EQ(frame.size(), 640u * 480u);
    // Only the lower half is counted, 640 by 240 or 153600 pixels, so about two thirds of it must
    // differ from the background.
    EXPECT_GT(Drawn(frame, scene.GetMap()->GetBgColor(), 0, 240, 640, 480), 100000) << "ground below the horizon";
}

TEST(SampleMapTest, ABrokenTitleMapSaysSo)
{
    thvtest::MapFixture::Options options;
    options.device = false;
    options.prepare = [](thvtest::SampleCopy& copy) { copy.RepackDamaged("map", {"title01.mpml"}); };
    thvtest::MapFixture fx(options);
    ASSERT_TRUE(fx.Started()) << fx.Log();
    // As the field task reports a map that does not load.
    try {
        // The constructor itself has to throw. If it returns, the failure is recorded and the log
        // check below still runs.
        thv::MapRef map(new thv::CMap("title01.mpml"));
        ADD_FAILURE() << "the broken map loaded";
    } catch (...) {
        // It takes no argument and so depends on the exception being handled at this moment: it
        // has to be called inside the catch block.
        bren::LogCaughtException();
    }
    EXPECT_NE(fx.Log().find("Failed Load:title01.mpml"), std::string::npos) << fx.Log();
}

TEST(SampleMapTest, TheProgramRunsHeadlessOnTheSample)
{
    thvtest::SampleCopy copy;
    EXPECT_EQ(copy.RunGame({"--frames", "60"}), 0) << copy.Log();
}

} // namespace
