// Route commands on the sample town's route nodes: walking a route through given points to its
// end, walking it over and over for a number of frames, and giving way to characters of chosen
// sides. The tests place the character themselves and update the command.
#include "game/world/ai/aiml_brain.h"
#include "game/world/ai/route_commands.h"
#include "game/world/map/map_points.h"
#include "tests/game/world/ai/ai_fixture.h"
#include "tests/support/map_fixture/map_fixture.h"

using aitest::Doc;
using aitest::TestCharacter;

namespace {

// Route nodes of the town's yard floor.
constexpr std::int32_t kWest = 90000;  // (-8, 0, -8)
constexpr std::int32_t kSouth = 90001; // (0, 0, -8)
constexpr std::int32_t kEast = 90002;  // (8, 0, -8)

// GoogleTest builds a new fixture object for each test, so the town, the definition and the
// characters are never carried over from one test to the next.
class RouteCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fx.Started()) << fx.Log();
        scene = &fx.Enter("01_town.mpml");
        definition.reset(new thv::CAiml());
        // The method is the motion an action plays. "idle" has an empty one on purpose:
        // NoRouteStandsAndFails needs an action that asks for no motion.
        ASSERT_TRUE(definition->Load(Doc("<aiml><action key='walk' method='walk'/><action key='idle' method=''/></aiml>")));
        walk = definition->FindAction("walk");
    }
    // A character of the side standing at the feet position, facing the direction.
    TestCharacter* Add(std::int32_t side, const D3DXVECTOR3& feet, const D3DXVECTOR3& facing = D3DXVECTOR3(0, 0, 1))
    {
        TestCharacter* c = charharness::AddCharacter(*scene, feet, side);
        // The body knows just the two motions the commands switch between, so the tests can tell
        // waiting from walking by the current motion's name.
        c->SetVisual(thv::VisualRef(new charharness::BodyVisual(0.5f, {"stand", "walk"})));
        // The distances in the tests are chosen around this radius: a route point counts as
        // reached at 0.36 but not at 0.6.
        c->SetRadius(0.5f);
        c->Place(feet, facing);
        c->SetBrain(thv::BrainRef(new aitest::TestBrain(c, definition)));
        return c;
    }
    // One call is one update of the command. The tests expect 2 in changed when the update
    // switched the motion and 0 when it left things as they were.
    static std::uint8_t Run(thv::CSchemeCommand& command, thv::CCharacter* c, std::int32_t* changed = nullptr)
    {
        return aitest::RunCommand(command, c->GetBrain(), changed);
    }
    // Keeps the facing while changing the position, so a turn seen after the next update was made
    // by the command and not by the move.
    static void Move(thv::CCharacter* c, float x, float z)
    {
        D3DXVECTOR3 facing;
        c->GetDirection(facing);
        c->Place(D3DXVECTOR3(x, 0, z), facing);
    }

    thvtest::MapFixture fx;
    thv::CScene* scene = nullptr;
    thv::AimlRef definition;
    thv::AimlActionRef walk;
};

TEST_F(RouteCommands, RouteToEndsWithinTheRadiusOfItsLastPoint)
{
    TestCharacter* c = Add(2, D3DXVECTOR3(-8, 0, -6.5f));
    // The command that runs is a clone; the prototype is a temporary that is gone after this
    // statement.
    const thv::SchemeCommandRef command = thv::CRouteToCommand(walk, {kWest, kSouth}, {}).Clone();
    const auto& route = static_cast<thv::CRouteToCommand&>(*command);
    std::int32_t changed = 0;
    EXPECT_EQ(Run(*command, c, &changed), thv::SCHEME_RUNNING);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(c->GetCurrentMotionName(), "walk");
    // Fatal on purpose, since front() and back() on an empty route would be undefined.
    ASSERT_FALSE(route.GetRoute().empty());
    EXPECT_EQ(route.GetRoute().front()->GetId(), kWest);
    EXPECT_EQ(route.GetRoute().back()->GetId(), kSouth);
    EXPECT_EQ(Run(*command, c, &changed), thv::SCHEME_RUNNING);
    EXPECT_EQ(changed, 0) << "the motion plays already";

    // The offset from (-8, -8) is (0.3, -0.2), about 0.36 and so under the radius of 0.5. A
    // reached point is dropped from the route, which leaves the next one at the front.
    Move(c, -7.7f, -8.2f); // within the radius of the first point: on to the second
    EXPECT_EQ(Run(*command, c), thv::SCHEME_RUNNING);
    EXPECT_EQ(route.GetRoute().front()->GetId(), kSouth);
    D3DXVECTOR3 facing;
    c->GetDirection(facing);
    EXPECT_GT(facing.x, 0.0f) << "turning toward the second point";
    // 0.6 short of (0, -8), so the last point is not reached yet. The next move leaves (0.3, 0.2),
    // about 0.36, and ends the route.
    Move(c, -0.6f, -8.0f); // just outside
    EXPECT_EQ(Run(*command, c), thv::SCHEME_RUNNING);
    Move(c, -0.3f, -8.2f);
    EXPECT_EQ(Run(*command, c), thv::SCHEME_DONE);
    EXPECT_FLOAT_EQ(static_cast<thv::CRouteToCommand&>(*command).GetSpeed(), 0.125f);
}

TEST_F(RouteCommands, TheGiveWayTestNeedsAFacingCharacterWithinOneAndAHalfRadii)
{
    TestCharacter* c = Add(2, D3DXVECTOR3(-4, 0, -8), D3DXVECTOR3(1, 0, 0));
    // Both characters have the radius 0.5, and the cases at 1.4 and 1.6 close in on the limit from
    // both sides. What counts is whether the other one faces c: in the last case c looks along x,
    // past the other, and is still blocked.
    struct Case {
        D3DXVECTOR3 feet;
        D3DXVECTOR3 facing;
        bool blocks;
    } cases[] = {
        {{-2.6f, 0, -8}, {-1, 0, 0}, true},  // facing it, 1.4 away
        {{-2.6f, 0, -8}, {1, 0, 0}, false},  // facing away
        {{-2.6f, 0, -8}, {0, 0, 1}, true},   // beside it: the dot product is 0
        {{-2.4f, 0, -8}, {-1, 0, 0}, false}, // 1.6 away
        {{-4, 0, -6.6f}, {0, 0, -1}, true},  // from the side
    };
    for (const Case& k : cases) {
        TestCharacter* other = Add(-2, k.feet, k.facing);
        EXPECT_EQ(thv::BlocksWay(*other, *c), k.blocks) << k.feet.x << " " << k.feet.z;
        scene->RemoveEntity(other->GetId());
    }
}

TEST_F(RouteCommands, ItStandsForAnEnemyFacingItAndWalksOnWhenItTurnsAway)
{
    TestCharacter* c = Add(2, D3DXVECTOR3(-4, 0, -8), D3DXVECTOR3(1, 0, 0));
    // The last list holds the sides to give way to, here only -2.
    const thv::SchemeCommandRef command = thv::CRouteToCommand(walk, {kWest, kSouth}, {-2}).Clone();
    const auto& route = static_cast<thv::CRouteToCommand&>(*command);
    // Near enough at 1.2 and facing the walker, but its side 2 is not in the list. The enemy on
    // the same spot is listed but looks away, so each lacks one of the conditions.
    TestCharacter* friendly = Add(2, D3DXVECTOR3(-2.8f, 0, -8), D3DXVECTOR3(-1, 0, 0));
    TestCharacter* enemy = Add(-2, D3DXVECTOR3(-2.8f, 0, -8), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(Run(*command, c), thv::SCHEME_RUNNING);
    EXPECT_EQ(c->GetCurrentMotionName(), "walk") << "a friend of another side and an enemy facing away";
    EXPECT_TRUE(route.GetBlocker().empty());

    // Only the facing changes against the update before, so the stop can have no other cause.
    enemy->Place(D3DXVECTOR3(-2.8f, 0, -8), D3DXVECTOR3(-1, 0, 0));
    std::int32_t changed = 0;
    EXPECT_EQ(Run(*command, c, &changed), thv::SCHEME_RUNNING);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    EXPECT_EQ(route.GetBlocker().get(), enemy);
    EXPECT_EQ(Run(*command, c, &changed), thv::SCHEME_RUNNING);
    EXPECT_EQ(changed, 0) << "waiting changes nothing";

    enemy->Place(D3DXVECTOR3(-2.8f, 0, -8), D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(Run(*command, c, &changed), thv::SCHEME_RUNNING);
    EXPECT_TRUE(route.GetBlocker().empty());
    EXPECT_EQ(c->GetCurrentMotionName(), "walk");
    EXPECT_EQ(changed, 2);

    // A blocker that is gone is forgotten.
    enemy->Place(D3DXVECTOR3(-2.8f, 0, -8), D3DXVECTOR3(-1, 0, 0));
    Run(*command, c);
    ASSERT_FALSE(route.GetBlocker().empty());
    scene->RemoveEntity(enemy->GetId());
    // Checked before the next update: the command's reference empties with the removal itself, not
    // when the command runs again.
    EXPECT_TRUE(route.GetBlocker().empty());
    EXPECT_EQ(Run(*command, c), thv::SCHEME_RUNNING);
    EXPECT_EQ(c->GetCurrentMotionName(), "walk");
    (void)friendly;
}

TEST_F(RouteCommands, TraceCountsOnlyWalkingUpdates)
{
    TestCharacter* c = Add(2, D3DXVECTOR3(-4, 0, -8), D3DXVECTOR3(1, 0, 0));
    // With both bounds at 100 the drawn number of frames is exact, which the counting below
    // depends on.
    const thv::CTraceRouteCommand prototype(100, 100, walk, {kWest, kSouth, kEast}, {-1});
    const thv::SchemeCommandRef command = prototype.Clone();
    const auto& trace = static_cast<thv::CTraceRouteCommand&>(*command);
    EXPECT_EQ(trace.GetFramesLeft(), 100);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Run(*command, c), thv::SCHEME_RUNNING);
    EXPECT_EQ(trace.GetFramesLeft(), 60);
    // A character of side -1 (the side of an unknown side name) in the way.
    TestCharacter* stranger = Add(-1, D3DXVECTOR3(-3, 0, -8), D3DXVECTOR3(-1, 0, 0));
    // The stranger is 1 away, faces the walker and has a listed side, so these ten updates are
    // spent waiting and 60 frames remain.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Run(*command, c), thv::SCHEME_RUNNING);
    EXPECT_EQ(trace.GetFramesLeft(), 60) << "giving way does not count";
    scene->RemoveEntity(stranger->GetId());
    // Walked routes start again from the nearest point; where it stands does not matter.
    for (int i = 0; i < 59; ++i) {
        Move(c, i % 2 ? 8.0f : -8.0f, -8.0f);
        ASSERT_EQ(Run(*command, c), thv::SCHEME_RUNNING) << i;
    }
    EXPECT_EQ(Run(*command, c), thv::SCHEME_DONE) << "done on the 100th walking update";

    const thv::SchemeCommandRef lost = thv::CTraceRouteCommand(100, 100, walk, {12345}, {}).Clone();
    std::int32_t changed = 0;
    EXPECT_EQ(Run(*lost, c, &changed), thv::SCHEME_FAILED);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    EXPECT_EQ(static_cast<thv::CTraceRouteCommand&>(*lost).GetFramesLeft(), 100) << "a failed search does not count";

    // The bounds may come in either order: 9 and 5 give 5 to 9. Each clone is read before its
    // first update, and twenty are made because a single one could land in the range by chance.
    const thv::CTraceRouteCommand drawn(9, 5, walk, {kWest}, {});
    for (int i = 0; i < 20; ++i) {
        const std::int32_t frames = static_cast<thv::CTraceRouteCommand&>(*drawn.Clone()).GetFramesLeft();
        EXPECT_TRUE(frames >= 5 && frames <= 9) << frames;
    }
}

TEST_F(RouteCommands, NoRouteStandsAndFails)
{
    TestCharacter* c = Add(2, D3DXVECTOR3(-4, 0, -8));
    // Without a point there is no route, so the very first update fails and leaves the character
    // standing.
    const thv::SchemeCommandRef none = thv::CRouteToCommand(walk, {}, {}).Clone();
    std::int32_t changed = 0;
    EXPECT_EQ(Run(*none, c, &changed), thv::SCHEME_FAILED);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand");
    EXPECT_EQ(changed, 2);
    // An action without a motion walks in whatever the character plays.
    c->SetMotion("walk", 0);
    // changed still holds 2 from the failed command, so the 0 below has to come from this run.
    const thv::SchemeCommandRef plain = thv::CRouteToCommand(definition->FindAction("idle"), {kSouth}, {}).Clone();
    EXPECT_EQ(Run(*plain, c, &changed), thv::SCHEME_RUNNING);
    EXPECT_EQ(changed, 0);
}

// Names are matched exactly, case included, so "Enemy" ends up at -1 like an unknown or empty
// name. "player" and "partner" share side 1, so a side cannot be turned back into a single name.
TEST(SideNames, TheFourNamesAndAnyOther)
{
    const struct {
        const char* name;
        std::int32_t side;
    } cases[] = {{"player", 1}, {"partner", 1}, {"npc", 2}, {"enemy", -2}, {"ghost", -1}, {"", -1}, {"Enemy", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(thv::SideFromName(c.name), c.side) << c.name;
}

} // namespace
