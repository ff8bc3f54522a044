/*
 * Exercises an arena battle from its scoring and display helpers up to whole fights. Plain tests
 * call free functions directly, while the fixture tests put a scene on a map, begin a definition
 * on it and step it with Update, or let Simulate run a battle in one call. Definitions come from
 * the sample arml or from XML strings assembled by small helpers, so a test can choose teams,
 * rounds and time limit. A second fixture adds an owner, fonts and a sound recorder, so the intro
 * and the fight are drawn and pixels can be read back. In both fixtures the map, and the owner if
 * there is one, must be set before Begin.
 */
#include <algorithm>
#include <set>
// The arena scene on the sample: fighters from mob cores, rounds, scoring and the headless battle.
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/effect/effect_manager.h"
#include "framework/app/task_manager.h"
#include "framework/scene/maths.h"
#include "game/app/game_data.h"
#include "game/data/region_tables.h"
#include "game/world/arena/arena_scene.h"
#include "game/world/characters/enemy.h"
#include "game/world/characters/fighter_damage_handler.h"
#include "game/world/combat/damage_handler.h"
#include "game/item/mob_core.h"
#include "game/online/online_request.h"
#include "game/world/map/map.h"
#include "game/world/map/scene_commands.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "game/world/visual/shadow.h"
#include "game/world/visual/visual.h"
#include "framework/sound/dsound8.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/scene/transform_node.h"
#include "game/app/game_state.h"
#include "game/ui/arena/arena_bar.h"
#include "game/world/map/camera.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/se_recorder.h"
#include "game/ui/effects/screen_effect_setup.h"
#include "game/ui/effects/screen_effects.h"
#include "game/ui/effects/screen_transition.h"
#include <cmath>

namespace {

using thv::ArmlRef;
using thv::CArenaScene;

// The score is the remaining percentage, truncated: 2 of 3 gives 66. A maximum of zero or less
// scores 0 instead of dividing, and the result is not capped, so 150 of 100 stays 150.
TEST(ArenaScoring, RemainingHitPointsInSinglePrecision)
{
    struct Case {
        int current, maximum, score;
    };
    // 29/100 and 57/100 truncate to 28 and 56 when the ratio is taken in double precision.
    const Case cases[] = {{1, 3, 33}, {2, 3, 66}, {29, 100, 29}, {57, 100, 57}, {3, 3, 100},
                          {0, 50, 0}, {7, 0, 0},  {7, -4, 0},    {150, 100, 150}};
    for (const Case& c : cases)
        EXPECT_EQ(thv::ArenaHpScore(c.current, c.maximum), c.score) << c.current << "/" << c.maximum;
}

// A draw, written as an empty owner, needs every score to be equal, which includes a lone team and
// an empty list. A tie only at the top goes to the earlier entry: 150, 150, 90 is won by "a".
// Negative scores compare like others, so -5 beats -7.
TEST(ArenaScoring, TheBestTeamOfLowestNumberWinsAndTiesDraw)
{
    struct Case {
        std::vector<thv::ArenaScore> scores;
        std::string winner;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"a", 300}}, ""},
        {{{"a", 300}, {"b", 300}}, ""},
        {{{"a", 0}, {"b", 0}}, ""},
        {{{"a", 150}, {"b", 150}, {"c", 90}}, "a"},
        {{{"a", 90}, {"b", 150}, {"c", 150}}, "b"},
        {{{"a", 10}, {"b", 20}}, "b"},
        {{{"a", -5}, {"b", -7}}, "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thv::ChooseArenaWinner(c.scores), c.winner) << c.scores.size();
}

// Thirty frames make a second and fractions are dropped, so 1799 frames show 0:59 and 29 show
// 0:00. The largest count expects 35791:23, which is 2147483647 milliseconds written out (2147483
// seconds), not the 1193046:28 that a plain division by 30 would give.
TEST(ArenaDisplay, RoundTimeInMinutesAndSeconds)
{
    const std::pair<int, const char*> cases[] = {{1800, "1:00"}, {1799, "0:59"}, {0, "0:00"}, {18000, "10:00"},
                                                 {30, "0:01"},   {29, "0:00"}, {INT32_MAX, "35791:23"}};
    for (const auto& [frames, text] : cases)
        EXPECT_EQ(thv::FormatArenaTime(frames), text) << frames;
}

// Flash sets the value to 250 and each Step takes 10 off, hence 240 after the first step and 0
// after 25. The further step checks that it stops at 0 and does not go negative.
TEST(ArenaDisplay, AHitFlashesThePlateFor25Frames)
{
    thv::CArenaBar bar(bren::ref_entry<thv::CActor>(), 0, 0, 0);
    bar.Flash();
    bar.Step();
    EXPECT_EQ(bar.GetFlash(), 240);
    // Ten more steps bring the flash down to 140, so the second hit arrives while the first is
    // still fading. The 250 that follows shows that hits do not add up.
    for (int i = 0; i < 10; ++i)
        bar.Step();
    bar.Flash();
    EXPECT_EQ(bar.GetFlash(), 250) << "a second hit restarts it";
    for (int i = 0; i < 25; ++i)
        bar.Step();
    EXPECT_EQ(bar.GetFlash(), 0);
    bar.Step();
    EXPECT_EQ(bar.GetFlash(), 0);
    EXPECT_EQ(bar.GetFill(), 0.0f) << "a plate without its fighter shows an empty bar";
}

// The nine cells form a 3 by 3 grid with 5 units between neighbours: x is (cell % 3 - 1) * 5 and z
// is (cell / 3 - 1) * 5. Cell 2 gives 5, -5 and the centre cell 4 gives 0, 0. Side 1 negates both,
// so cell 3 moves from -5, 0 to 5, 0.
TEST(ArenaFighters, GridCellsTurnHalfRoundForSideOne)
{
    struct Case {
        int cell, side;
        float x, z;
    };
    const Case cases[] = {{4, 0, 0, 0}, {4, 1, 0, 0}, {0, 0, -5, -5}, {0, 1, 5, 5},
                          {2, 0, 5, -5}, {6, 0, -5, 5}, {8, 1, -5, -5}, {3, 1, 5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(thv::ShiftGridOffsetX(c.cell, c.side), c.x) << c.cell << " side " << c.side;
        EXPECT_EQ(thv::ShiftGridOffsetZ(c.cell, c.side), c.z) << c.cell << " side " << c.side;
    }
    thv::CShiftRecord shift;
    // ShiftSlot returns a pointer into the record it is given, so the result is valid only as long
    // as that record. Callers must handle null for an index past the third slot.
    EXPECT_EQ(thv::ShiftSlot(shift, 0), &shift.shiftA);
    EXPECT_EQ(thv::ShiftSlot(shift, 2), &shift.shiftC);
    EXPECT_EQ(thv::ShiftSlot(shift, 3), nullptr) << "a fourth fighter has no slot";
}

TEST(ArenaFighters, StatusHoldsFourteenValuesWithTheSlotsModifiers)
{
    thv::CItemStatBlock stats("", "", "");
    // Each stat gets its own position as its base, 1 to 14, so a value that lands in the wrong
    // place of the output shows at once.
    for (std::size_t i = 0; i < thv::kArenaStatCount; ++i)
        thv::EntryForFlagBit(stats, thv::kArenaStatFlags[i]).base = static_cast<int>(i) + 1;
    thv::EntryForFlagBit(stats, 2).bonus = 10; // the item's own bonus counts
    thv::CShiftOption none;
    EXPECT_EQ(thv::FormatArenaStatus(stats, none), "11,2,3,4,5,6,7,8,9,10,11,12,13,14");
    thv::CShiftOption slot;
    // The deltas do not line up one to one with the output, because the second value has none.
    // Delta 0 changes the first value (11 - 20 = -9), delta 1 the third (3 + 1 = 4) and delta 6
    // the eighth (8 - 9 = -1). Negative results are written as they are.
    slot.deltas = {-20, 1, 0, 0, 0, 0, -9}; // HP, Str .. Men
    EXPECT_EQ(thv::FormatArenaStatus(stats, slot), "-9,2,4,4,5,6,7,-1,9,10,11,12,13,14");
}

// Definitions of the sample's mob cores on its arena map.
std::string Core(int enemy) { return "<item category=\"mobcore\" baseid=\"" + std::to_string(1000000 + enemy) +
                                     "\" rank=\"1\" hp=\"2\" ip=\"12\" skill=\"0\" status=\"1:1:1:1:1:1\"/>"; }
// The id becomes the team of the group's fighters, and the owner is the name reported when that
// team wins.
std::string Group(int id, const std::string& owner, const std::string& items)
{
    return "<group id=\"" + std::to_string(id) + "\" owner=\"" + owner + "\">" + items + "</group>";
}
// The attributes are pasted straight behind the tag name, so they must begin with a space, as in "
// time=\"1\"". The same CArml constructor also takes the name of an arml file, as other tests do.
ArmlRef Definition(const std::string& rounds, const std::string& attributes = "")
{
    ArmlRef arml(new thv::CArml("<?xml version=\"1.0\"?><arml" + attributes + ">" + rounds + "</arml>"));
    return arml;
}
std::string Round(const std::string& groups) { return "<round>" + groups + "</round>"; }

// Gives each test a started map fixture of its own, so scenes can load models and maps. Scenes
// made by Enter have no owner and therefore no camera, display or intro: their round runs from the
// first Update.
class ArenaSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        thvtest::MapFixture::Options options;
        fx_ = std::make_unique<thvtest::MapFixture>(options);
        ASSERT_TRUE(fx_->Started()) << fx_->Log();
    }
    // Queued tasks and sound threads are cleared while the map fixture still exists, and only then
    // is the fixture dropped. A task change posted by one test must not remain for the next.
    void TearDown() override
    {
        bren::GetTaskManager().Clear();
        bren::CDSound8::GetInstance().ClearThreads();
        fx_.reset();
    }
    // A scene on the arena map, prepared with the definition and its round built.
    std::unique_ptr<CArenaScene> Enter(const ArmlRef& arml)
    {
        auto scene = std::make_unique<CArenaScene>();
        // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a scene. Begin needs the map's start points, so the map has to be
        // set first.
        EXPECT_TRUE(scene->SetMap(thv::MapRef(new thv::CMap("arena00.mpml")))) << fx_->Log();
        scene->Begin(arml);
        return scene;
    }

    // Held by pointer so that SetUp can build it and TearDown can destroy it at a chosen moment,
    // after the clears.
    std::unique_ptr<thvtest::MapFixture> fx_;
};

// Checks each fighter against positions recomputed from the map's start point and the shift
// record. It also covers what is attached to a fighter on the way: team, status bar, shadow,
// facing and damage handler flags.
TEST_F(ArenaSceneTest, FightersStandInTheirShiftOnTheirSidesStartPoint)
{
    const ArmlRef arml(new thv::CArml("arena00.arml"));
    auto scene = Enter(arml);
    const thv::MapRef& map = scene->GetMap();
    ASSERT_EQ(scene->GetFighters().size(), 6u);
    const thv::ArenaRound& round = arml->GetEntry(-1);
    // Counts through all fighters while the inner loop restarts at each group: the scene lists
    // them group by group, so the second group's first fighter is at index 3.
    std::size_t n = 0;
    for (std::size_t g = 0; g < 2; ++g) {
        const int side = static_cast<int>(g);
        const D3DXVECTOR3 p = map->GetPoint(CArenaScene::kSideStartPoint[side])->GetPosition();
        // The formation is taken from the enemy record of the group's first core and applies to
        // all three fighters of that group.
        const thv::CShiftRecord* shift =
            thv::GetShiftTable().Find(round[g].GetItems()[0]->AsMobCore()->GetEnemy().shiftId);
        ASSERT_NE(shift, nullptr);
        const auto& path = scene->GetPaths()[g];
        ASSERT_EQ(path.size(), 5u);
        // The first path point lies 5 above the start point and 8 along z, towards positive z for
        // side 0 and towards negative z for side 1.
        EXPECT_EQ(path[0], D3DXVECTOR3(p.x, p.y + 5, p.z + (side == 0 ? 8.0f : -8.0f)));
        for (int i = 0; i < 3; ++i, ++n) {
            auto* fighter = dynamic_cast<thv::CEnemy*>(scene->GetFighters()[n].get());
            ASSERT_NE(fighter, nullptr);
            EXPECT_EQ(fighter->GetSide(), round[g].GetId()) << "the team is the group's id";
            const int cell = thv::ShiftSlot(*shift, i)->cell;
            const D3DXVECTOR3 at = fighter->GetPosition();
            EXPECT_FLOAT_EQ(at.x, p.x + thv::ShiftGridOffsetX(cell, side)) << g << "/" << i;
            EXPECT_FLOAT_EQ(at.z, p.z + thv::ShiftGridOffsetZ(cell, side)) << g << "/" << i;
            EXPECT_EQ(path[static_cast<std::size_t>(i) + 2], at);
            const thv::ArenaBarRef& bar = fighter->GetArenaBar();
            ASSERT_FALSE(bar.empty()) << "every arena fighter has its bar";
            // Bars are 192 pixels apart. The top row starts at x 0, 192 and 384 and so ends at
            // 576, which leaves the right 64 pixels to the clock; the bottom row starts at 64 and
            // ends at the screen's right edge.
            EXPECT_EQ(bar->GetX(), (side == 0 ? 0 : 64) + 192 * i);
            EXPECT_EQ(bar->GetY(), side == 0 ? 0 : 435);
            EXPECT_EQ(bar->GetPlateImage(), side == 0 ? "arg_g.tml" : "arg_s.tml");
            EXPECT_EQ(bar->GetBarImage(), side == 0 ? "durbar_w.tml" : "durbar_r.tml");
            EXPECT_EQ(bar->GetFill(), 1.0f);
            // The side's colour under the fighter.
            auto* shadow = dynamic_cast<thv::CModelShadow*>(fighter->GetVisual()->GetShadowNode().get());
            EXPECT_NE(shadow, nullptr) << g << "/" << i;
            D3DXVECTOR3 facing;
            fighter->GetDirection(facing);
            EXPECT_FLOAT_EQ(facing.z, side == 0 ? 1.0f : -1.0f);
            EXPECT_NE(fighter->GetDamageHandler().GetBehaviorFlags() & thv::kFighterPartnerMode, 0u)
                << "its combos follow its AI's commands";
        }
        // The first fighter's position fills two places of the path, so three fighters and the
        // raised point give five entries: raised point, first, first, second, third.
        EXPECT_EQ(path[1], path[2]);
    }
    EXPECT_EQ(scene->GetTeams().size(), 2u);
    EXPECT_EQ(scene->GetTeams().at(-2).size(), 3u);
    // Without a group of the player's, the focus is the last group's first fighter.
    EXPECT_EQ(scene->GetFocusFighter().get(), scene->GetFighters()[3].get());
    EXPECT_TRUE(scene->GetCaption().empty()) << "a one-round arena has no caption";
}

// Limits on a definition's contents: three fighters per group at most, items that are not mob
// cores ignored, and groups after the second placed on side 1.
TEST_F(ArenaSceneTest, ExtraGroupsShareSideOneAndExtraFightersOrNonCoresAreSkipped)
{
    const std::string four = Core(1) + Core(1) + Core(25) + Core(25);
    const std::string withTool = "<item category=\"tool\" baseid=\"2\"/>" + Core(1);
    auto scene = Enter(Definition(Round(Group(-2, "a", four) + Group(-3, "b", withTool) + Group(-4, "c", Core(25)))));
    ASSERT_EQ(scene->GetFighters().size(), 5u) << "three of four, one core of two items, one";
    const D3DXVECTOR3 north = scene->GetMap()->GetPoint(100001)->GetPosition();
    EXPECT_EQ(scene->GetPaths()[1][0].z, north.z - 8) << "the third group stands at 100001 as well";
    EXPECT_EQ(scene->GetTeams().size(), 3u);
    // CountTeams gives 2 although the team map holds three entries, so it must not be used as the
    // size of that map.
    EXPECT_EQ(scene->CountTeams(), 2);
}

// Calls BuildArenaFighter directly, because the two fallbacks need a shift record with a bad cell
// and a slot index that a group of three does not reach.
TEST_F(ArenaSceneTest, ACellOffTheGridOrASlotPastTheShiftStandsOnTheStartPoint)
{
    const thv::ItemRef core = thv::MakeMobCore(thv::kMobCoreIdBase + 1, "", 0, 2, 12, "0", "", "", "");
    thv::CShiftRecord shift;
    // Cell 9 is the first one past the grid. The grid formula would still yield an offset for it
    // (5, -10 on side 1), so the expected start point proves that the cell is range checked.
    shift.shiftA.cell = 9;
    shift.shiftB.cell = 0;
    const D3DXVECTOR3 start(1, 0, 2);
    for (int slot : {0, 3}) {
        const thv::EnemyRef fighter = thv::BuildArenaFighter(core, {}, 7, 10, &shift, slot, start, 1);
        ASSERT_TRUE(fighter);
        EXPECT_EQ(fighter->GetSide(), 7);
        EXPECT_FLOAT_EQ(fighter->GetPosition().x, 1) << slot;
        EXPECT_FLOAT_EQ(fighter->GetPosition().z, 2) << slot;
    }
    // The regular case for contrast: cell 0 is -5, -5, side 1 turns that into 5, 5, and the start
    // point at 1, 2 gives 6, 7.
    const thv::EnemyRef second = thv::BuildArenaFighter(core, {}, 7, 10, &shift, 1, start, 1);
    EXPECT_FLOAT_EQ(second->GetPosition().x, 6) << "cell 0 on side 1";
    EXPECT_FLOAT_EQ(second->GetPosition().z, 7);
    EXPECT_FALSE(thv::BuildArenaFighter(thv::ItemRef(), {}, 7, 10, &shift, 0, start, 0)) << "no mob core, no fighter";
}

// Two groups with the same id form one team, whatever their owners are. The id -1 must not be
// mistaken for "no team yet" while counting, and a definition without a round must still begin and
// give 0.
TEST_F(ArenaSceneTest, TeamsAreCountedByIdFromTheFirstFighterOn)
{
    struct Case {
        std::string definition;
        int count;
    };
    const Case cases[] = {
        // Group id -1 is a team like any other.
        {Round(Group(-1, "a", Core(1)) + Group(-2, "b", Core(1))), 2},
        {Round(Group(-2, "a", Core(1)) + Group(-2, "b", Core(1))), 1},
        {Round(Group(-2, "a", Core(1))), 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        auto scene = Enter(Definition(c.definition));
        EXPECT_EQ(scene->CountTeams(), c.count) << c.definition;
    }
    // A duel builds no fighters here, and an empty side still has five path points.
    const ArmlRef duelDefinition = Definition(Round(Group(-2, "a", Core(1)) + Group(-3, "b", Core(1))));
    // The type has to be set before Enter, since Begin decides there whether fighters are built.
    duelDefinition->SetType(2);
    auto duel = Enter(duelDefinition);
    EXPECT_EQ(duel->CountTeams(), 0);
    EXPECT_EQ(duel->GetPaths()[0].size(), 5u);
    EXPECT_EQ(duel->GetPaths()[1].size(), 5u);
}

// With a time limit of one frame, three updates walk through the whole ending. The first uses up
// the frame, the second ends the round and returns the hold flag for the result, and the third
// finishes the scene and issues the follow-up.
TEST_F(ArenaSceneTest, ARoundEndsShowsItsResultAndPostsTheFollowUp)
{
    const ArmlRef arml = Definition(Round(Group(-2, "a", Core(1)) + Group(-3, "b", Core(1))), " time=\"1\"");
    // The first entry names the task to change to and the rest become its arguments, so only x and
    // y are expected in the command.
    arml->SetFollowUp({"title", "x", "y"});
    auto scene = Enter(arml);
    EXPECT_TRUE(scene->HasHudHold());
    EXPECT_EQ(scene->Update(nullptr), 0u) << "the running round steps the scene";
    EXPECT_EQ(scene->GetRoundState(), CArenaScene::kRunning);
    EXPECT_EQ(scene->Update(nullptr), CArenaScene::kHoldResult);
    EXPECT_EQ(scene->GetRoundState(), CArenaScene::kResultShown);
    scene->Update(nullptr);
    EXPECT_EQ(scene->GetRoundState(), CArenaScene::kFinished);
    EXPECT_FALSE(scene->HasHudHold());
    auto* change = dynamic_cast<thv::CTaskChangeCommand*>(scene->GetFollowUpCommand().get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetArguments(), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(change->GetTaskName().empty()) << "the change ran in the same frame";
}

// The round text comes from a string table and may hold stray percent signs. Only the first %s is
// replaced by the round number; %n and the second %s disappear. Handed to printf, %n would write
// through an argument that was not passed.
TEST_F(ArenaSceneTest, TheRoundCaptionNeverTakesItsTextAsAFormat)
{
    thv::CStringRecord* round = thv::GetStringTable().Find("_round");
    ASSERT_NE(round, nullptr);
    // The table is shared by the whole test program, so the original text is kept and put back as
    // soon as Enter has built the caption.
    const std::string kept = round->text;
    round->text = "%s. round %n%s";
    const std::string rounds = Round(Group(-2, "a", Core(1)) + Group(-3, "b", Core(1))) +
                               Round(Group(-2, "a", Core(25)) + Group(-3, "b", Core(25)));
    auto scene = Enter(Definition(rounds));
    round->text = kept;
    EXPECT_EQ(scene->GetCaption(), "1. round ");
}

// Covers both ways out of a round that is not the last one. A held definition finishes and stays
// at round index 0, while a normal one fades to black, moves to index 1 and runs again.
TEST_F(ArenaSceneTest, NextRoundsFadeInUnlessHeld)
{
    const std::string rounds = Round(Group(-2, "a", Core(1)) + Group(-3, "b", Core(1))) +
                               Round(Group(-2, "a", Core(25)) + Group(-3, "b", Core(25)));
    // With time 0 the first Update already finds the time used up, so no blow can influence the
    // outcome.
    const ArmlRef held = Definition(rounds, " time=\"0\"");
    held->SetHoldRounds(true);
    auto scene = Enter(held);
    for (int i = 0; i < 3; ++i)
        scene->Update(nullptr);
    EXPECT_EQ(scene->GetRoundState(), CArenaScene::kFinished) << "a held definition ends after its round";
    EXPECT_EQ(held->GetRoundIndex(), 0);
    // No follow-up was set on this definition, yet a change command is still issued, with an empty
    // argument list.
    EXPECT_EQ(dynamic_cast<thv::CTaskChangeCommand*>(scene->GetFollowUpCommand().get())->GetArguments().size(), 0u);

    const ArmlRef next = Definition(rounds, " time=\"0\"");
    auto two = Enter(next);
    two->Update(nullptr); // time up: ended, and the result shown
    EXPECT_EQ(two->GetRoundState(), CArenaScene::kResultShown);
    two->Update(nullptr); // the result window does not force: the fade starts
    EXPECT_EQ(two->GetRoundState(), CArenaScene::kFading);
    auto* fade = dynamic_cast<thv::CFadeTransition*>(two->GetOverlay().get());
    ASSERT_NE(fade, nullptr) << "the fade to black is the scene's overlay";
    EXPECT_EQ(fade->GetFrom(), 0x00000000u);
    EXPECT_EQ(fade->GetTo(), 0xFF000000u);
    EXPECT_EQ(fade->GetFrames(), CArenaScene::kFadeFrames);
    // The fade ends once its last colour was drawn: its 15 steps, then the update that hears it.
    int frames = 0;
    // This scene has no owner and is not drawn, so the test renders the overlay itself; without
    // that the fade would not report its end. The limit of 100 turns a stuck fade into a failed
    // count instead of an endless loop.
    for (; frames < 100 && two->GetRoundState() == CArenaScene::kFading; ++frames) {
        if (two->GetOverlay())
            two->GetOverlay()->Render();
        two->Update(nullptr);
    }
    EXPECT_EQ(frames, CArenaScene::kFadeFrames + 1);
    EXPECT_FALSE(two->GetOverlay());
    EXPECT_EQ(two->GetRoundState(), CArenaScene::kRunning);
    EXPECT_EQ(next->GetRoundIndex(), 1);
    // The time limit applies to every round, so the second one starts with 0 frames as well.
    EXPECT_EQ(two->GetFramesLeft(), 0);
    ASSERT_EQ(two->GetFighters().size(), 2u) << "the second round's fighters, built afresh";
    EXPECT_NE(two->GetCaption(), "") << "a definition of two rounds names its round";
}

// Simulate loads the definition's map and plays the battle without Enter or Begin. Two runs must
// name the same winner, and the modes changed for the run must be back afterwards, even when it
// throws.
TEST_F(ArenaSceneTest, SimulationIsRepeatableAndRestoresItsModes)
{
    // Read before a scene exists, because the constructor switches the rounding mode on. The inner
    // block destroys the scene, so the comparison after it sees what the destructor left.
    const bool rounding = bren::IsRoundingMode();
    std::string first;
    {
        CArenaScene scene;
        EXPECT_TRUE(bren::IsRoundingMode());
        first = scene.Simulate(ArmlRef(new thv::CArml("arena00.arml")));
        // The fighters strike each other: hit points are lost and a side wins.
        int hurt = 0;
        for (const thv::ActorEntry& entry : scene.GetFighters())
            if (auto* c = dynamic_cast<thv::CCharacter*>(entry.get())) {
                // A fighter counts as hurt when its current hit points lie below the effective
                // maximum. Removed fighters are no longer in the list and are not counted.
                thv::CParamSlot& hp = c->GetParamBlock().GetSlot(thv::kStatHp);
                hurt += hp.current < hp.GetEffective() ? 1 : 0;
            }
        EXPECT_GE(hurt, 2) << "blows were exchanged";
        EXPECT_NE(first, "") << "the sample battle has a winner";
        EXPECT_TRUE(thv::IsSeEnabled());
    }
    EXPECT_EQ(bren::IsRoundingMode(), rounding) << "the scene's end restores the rounding mode";
    CArenaScene again;
    EXPECT_EQ(again.Simulate(ArmlRef(new thv::CArml("arena00.arml"))), first);

    CArenaScene broken;
    const ArmlRef missing = Definition(Round(Group(-2, "a", Core(1))));
    missing->SetMapName("no_such_arena.mpml");
    // A try block is used instead of EXPECT_THROW because the message is checked too: it must name
    // the map that failed.
    try {
        broken.Simulate(missing);
        ADD_FAILURE() << "a map that cannot be entered throws";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(e.Text().find("Failed Initialize(no_such_arena.mpml)"), std::string::npos) << e.Text();
    }
    EXPECT_TRUE(thv::IsSeEnabled()) << "sound effects come back after a throw";
}

// The town uses the shared effect manager, while an arena must bring its own. Otherwise a battle
// simulated from a map would move the shared root node or clear the effects running there.
TEST_F(ArenaSceneTest, AHeadlessBattleLeavesTheEffectsOfTheMapItRunsFrom)
{
    thv::CScene& town = fx_->Enter("01_town.mpml");
    bren::CEffectManager& shared = thv::GetEffectManager();
    ASSERT_EQ(town.GetEffectManager(), &shared);
    const bren::EffectRef running = town.AddEffect(120, nullptr, 0, {0, 1, 0}, {0, 0, 1}, 1.0f, {});
    ASSERT_TRUE(running);
    // Taken after the test effect was added, so that effect is part of the count that must survive
    // the battle.
    const std::size_t count = shared.effects.GetCount();
    {
        // The arena lives in a block of its own, so the checks below also cover what its
        // destruction does to the shared manager.
        CArenaScene arena;
        ASSERT_NE(arena.GetEffectManager(), nullptr);
        EXPECT_NE(arena.GetEffectManager(), &shared) << "the arena runs effects of its own";
        arena.Simulate(ArmlRef(new thv::CArml("arena00.arml")));
    }
    EXPECT_EQ(shared.rootNode, town.GetRoot().get()) << "the map's effects still hang under the map";
    EXPECT_EQ(shared.effects.GetCount(), count) << "the map's effects still run";
    const bren::EffectRef later = town.AddEffect(120, nullptr, 0, {0, 1, 0}, {0, 0, 1}, 1.0f, {});
    EXPECT_EQ(shared.effects.GetCount(), count + 1) << "and later ones join them";
}

TEST_F(ArenaSceneTest, PreparingSweepsTheFinishedOnlineRequests)
{
    // A request parked while it ran, done since.
    thv::OnlineRequestRef parked(new thv::COnlineRequest(thv::OnlineFieldsRef(new thv::OnlineFields())));
    // ReleaseRequest moves the request into the pending list. This second reference lets the test
    // finish the request afterwards, here by giving it an error.
    const thv::OnlineRequestRef held = parked;
    ASSERT_TRUE(thv::ReleaseRequest(parked));
    ASSERT_EQ(thv::CountPendingRequests(), 1u);
    held->SetError("test");
    CArenaScene arena;
    // A battle of no frames is enough, since the sweep belongs to the preparation and not to the
    // fight.
    arena.Simulate(Definition(Round(Group(-2, "a", Core(1))), " time=\"0\""));
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
}

// A team's score is the sum of its fighters' percentages, so two unhurt fighters make 200.
// ScoreTeams lists teams by ascending number, which puts -3 ("b") before -2 ("a").
TEST_F(ArenaSceneTest, SimulationScoresRemainingHitPoints)
{
    const std::string groups = Group(-2, "a", Core(1) + Core(1)) + Group(-3, "b", Core(1) + Core(1));
    // Time 0 runs no step: both keep their full hit points and tie.
    CArenaScene still;
    EXPECT_EQ(still.Simulate(Definition(Round(groups), " time=\"0\"")), "");
    const std::vector<thv::ArenaScore> full = still.ScoreTeams();
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].owner, "b") << "ascending team number";
    EXPECT_EQ(full[0].score, 200);
    EXPECT_EQ(full[1].score, 200);

    // One side hurt, the other with a fighter gone.
    CArenaScene hurt;
    hurt.Simulate(Definition(Round(groups), " time=\"0\""));
    auto* a0 = dynamic_cast<thv::CCharacter*>(hurt.GetTeams().at(-2)[0].get());
    thv::CParamSlot& hp = a0->GetParamBlock().GetSlot(2);
    // Leaves the fighter about a third of its maximum, which is base plus total. Team "a" then
    // scores 100 plus roughly 33 and beats "b", whose only remaining fighter gives 100.
    hp.current = (hp.base + hp.GetTotal()) / 3;
    hurt.RemoveEntity(hurt.GetTeams().at(-3)[1].get()->GetId());
    const std::vector<thv::ArenaScore> scores = hurt.ScoreTeams();
    const thv::CArenaBar& plate = *dynamic_cast<thv::CEnemy*>(a0)->GetArenaBar();
    EXPECT_FLOAT_EQ(plate.GetFill(), static_cast<float>(hp.current) / static_cast<float>(hp.base + hp.GetTotal()));
    // Base and bonus are saved because the next lines set the maximum to 0, to show that neither
    // the bar nor the score divides by it. They must be restored before the scores are compared
    // below.
    const int base = hp.base, bonus = hp.bonus;
    hp.base = 0;
    hp.bonus = 0;
    EXPECT_EQ(plate.GetFill(), 0.0f) << "maximum HP 0: an empty bar";
    EXPECT_EQ(thv::ArenaHpScore(hp.current, hp.base + hp.GetTotal()), 0);
    hp.base = base;
    hp.bonus = bonus;
    EXPECT_EQ(scores[0].score, 100) << "a gone fighter adds nothing";
    EXPECT_EQ(scores[1].score, 100 + thv::ArenaHpScore(hp.current, hp.base + hp.GetTotal()));
    EXPECT_EQ(thv::ChooseArenaWinner(scores), "a");

    // A duel builds no fighters: nobody to score.
    CArenaScene duel;
    const ArmlRef duelDefinition = Definition(Round(groups));
    duelDefinition->SetType(2);
    EXPECT_EQ(duel.Simulate(duelDefinition), "");
    EXPECT_TRUE(duel.GetTeams().empty());
}

} // namespace

// ---- the shown arena: a scene with an owner gets the camera, the display and the intro

namespace {

using thv::CArenaReadyBanner;
using State = CArenaReadyBanner::State;

// Extends the scene fixture with what drawing needs. Show gives the scene an owner before Begin,
// Frame updates and draws one frame, and Grab reads the picture back.
class ShownArenaTest : public ArenaSceneTest {
protected:
    void SetUp() override
    {
        // The program starts the sprite system with the device.
        spriteStart_ = bren::CD3D8::Extensions().initSpriteSystem;
        // Installed before the base SetUp, which creates the device: the hook runs at that moment,
        // so setting it later would leave the sprite system unstarted.
        bren::CD3D8::Extensions().initSpriteSystem = bren::InitSpriteSystem;
        ArenaSceneTest::SetUp();
        thv::CreateFonts();
        // Smash is switched off so that the intro ends with a plain fade of known length. The test
        // that needs the shatter turns it on itself, and TearDown restores the saved value in
        // either case.
        smash_ = thv::CGameState::GetInstance().smash;
        thv::CGameState::GetInstance().smash = false;
        // No scene target: the frame is read straight from the back buffer.
        bloom_ = thv::CGameState::GetInstance().bloom;
        thv::CGameState::GetInstance().bloom = false;
        // The fight makes its sounds; the fixture has no sound manager to play them.
        recording_.emplace(sounds_);
    }
    void TearDown() override
    {
        // The recorder goes first, while the vector it writes to and the fixture still exist. The
        // sprite hook is put back last, after the base TearDown has dropped the fixture.
        recording_.reset();
        thv::CGameState::GetInstance().smash = smash_;
        thv::CGameState::GetInstance().bloom = bloom_;
        ArenaSceneTest::TearDown();
        bren::CD3D8::Extensions().initSpriteSystem = spriteStart_;
    }
    std::vector<std::int32_t> sounds_;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds_, so declared after it
    std::unique_ptr<CArenaScene> Show(const ArmlRef& arml)
    {
        auto scene = std::make_unique<CArenaScene>();
        EXPECT_TRUE(scene->SetMap(thv::MapRef(new thv::CMap("arena00.mpml")))) << fx_->Log();
        // The owner must be known when Begin runs, because that is where the display and the intro
        // are set up.
        scene->SetOwner(fx_.get());
        scene->Begin(arml);
        return scene;
    }
    // One frame as the field task runs it: the update, then the drawing (the fades report their
    // end from a drawing).
    void Frame(CArenaScene& scene)
    {
        scene.Update(fx_.get());
        IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
        scene.Draw();
        (void)device;
    }
    // Returns the back buffer row by row, 640 pixels to a row, so pixel x, y is at y * 640 + x.
    // The colour is in the low 24 bits; comparisons mask off the rest.
    std::vector<std::uint32_t> Grab()
    {
        IDirect3DDevice8* device = bren::CD3D8::GetInstance().GetDevice();
        std::vector<std::uint32_t> frame = thvtest::ReadBackBuffer(device);
        thvtest::DumpFrameIfAsked(frame);
        return frame;
    }

    bool smash_ = true;
    bool bloom_ = false;
    decltype(bren::CD3D8::Extensions().initSpriteSystem) spriteStart_{};
};

// Records how many frames the banner spends in each state and compares the whole sequence, so a
// skipped, repeated or lengthened state fails. The limit of 1000 frames ends the loop if the
// banner gets stuck.
TEST_F(ShownArenaTest, TheIntroFliesBothSidesThenHandsOverToTheFight)
{
    auto scene = Show(ArmlRef(new thv::CArml("arena00.arml")));
    ASSERT_TRUE(scene->HasDisplay());
    const thv::ArenaBannerRef banner = scene->GetHud()->GetBanner();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->HasCaption()) << "a one-round arena names no round";
    EXPECT_EQ(scene->GetHud()->GetBars().size(), 6u);
    EXPECT_TRUE(scene->IsIntroRunning());
    // Each state and the frames it lasted, until the banner has let go.
    std::vector<std::pair<State, int>> runs;
    State last = banner->GetState();
    int frames = 0;
    int readyStop = -1;
    int goStop = -1;
    for (int i = 0; i < 1000 && !banner->IsReleased(); ++i) {
        Frame(*scene);
        ++frames;
        // Sampled on every frame of this state, so the values left at the end are those of its
        // last frame, when the slide should have reached its target.
        if (banner->GetState() == State::ShowGo) {
            readyStop = banner->GetGoSlide().target;
            goStop = banner->GetGoSlide().current;
        }
        if (banner->GetState() != last) {
            runs.emplace_back(last, frames);
            frames = 0;
            last = banner->GetState();
            if (last == State::WaitTransition) {
                EXPECT_FALSE(scene->IsIntroRunning()) << "the handover drops the intro flag";
                auto* fade = dynamic_cast<thv::CFadeTransition*>(banner->GetTransition().get());
                ASSERT_NE(fade, nullptr) << "Smash off: a fade";
                EXPECT_EQ(fade->GetFrames(), 30) << "a white fade of 30 frames";
                EXPECT_EQ(fade->GetFrom(), 0xFFFFFFFFu);
                EXPECT_EQ(fade->GetTo(), 0x00FFFFFFu);
                EXPECT_EQ(scene->GetOverlay().get(), banner->GetTransition().get());
                EXPECT_EQ(scene->GetFramesLeft(), 1799) << "the clock stood still through the intro";
            }
        }
    }
    // Release ends the loop without a change of state, so the last run has to be added by hand.
    runs.emplace_back(last, frames);
    ASSERT_TRUE(banner->IsReleased());
    // Five points: three glides of 39 frames per path; fades of 15 frames, the drawing that
    // finishes them and the update that hears of it.
    const std::vector<std::pair<State, int>> expected = {
        {State::WaitFadeIn, 17}, {State::FlyPath, 117},  {State::WaitFadeOut, 17}, {State::WaitFadeIn, 17},
        {State::FlyPath, 117},   {State::ShowReady, 39}, {State::ShowGo, 39},      {State::WaitTransition, 30}};
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].first, expected[i].first) << i;
        EXPECT_EQ(runs[i].second, expected[i].second) << i;
    }
    // The go image stops where the ready image's width says, whatever its own width.
    EXPECT_EQ(goStop, readyStop);
    Frame(*scene);
    EXPECT_FALSE(scene->GetHud()->GetBanner()) << "the display drops a finished banner";
    // The clock held 1799 throughout the intro. The 30 frames of the white fade and the one frame
    // above take 31 off, leaving 1768.
    EXPECT_EQ(scene->GetFramesLeft(), 1799 - 31) << "the fight runs behind the white fade";
    EXPECT_EQ(scene->GetRoundState(), CArenaScene::kRunning);
}

TEST_F(ShownArenaTest, WithSmashOnTheFightStartsBehindTheShatterOfTheIntrosLastFrame)
{
    // As the program starts with Smash on: its state blocks, then the display's capture holder.
    thv::CGameState::GetInstance().smash = true;
    thv::SetUpScreenEffects();
    auto scene = Show(ArmlRef(new thv::CArml("arena00.arml")));
    const thv::ArenaBannerRef banner = scene->GetHud()->GetBanner();
    ASSERT_TRUE(banner);
    for (int i = 0; i < 1000 && banner->GetState() != State::WaitTransition; ++i)
        Frame(*scene);
    ASSERT_EQ(banner->GetState(), State::WaitTransition);
    auto* smash = dynamic_cast<thv::CSmashTransition*>(banner->GetTransition().get());
    ASSERT_NE(smash, nullptr);
    ASSERT_NE(smash->GetVisual(), nullptr) << "the display's still was taken and can be broken";
    EXPECT_EQ(scene->GetOverlay().get(), smash);
    // The flash over the still, the still held whole, then its shards falling over the fight.
    for (int i = 0; i < 15; ++i)
        Frame(*scene);
    // After 15 frames the still is expected to cover the screen in one piece; seven frames later
    // its shards must have begun to move. The two pictures are compared pixel by pixel.
    const std::vector<std::uint32_t> whole = Grab();
    for (int i = 0; i < 7; ++i)
        Frame(*scene);
    const std::vector<std::uint32_t> falling = Grab();
    int changed = 0;
    // Exclusive or leaves a nonzero value where two pixels differ, and the mask ignores the top
    // byte. More than a twentieth of the screen, 15360 pixels, has to change.
    for (std::size_t p = 0; p < whole.size(); ++p)
        changed += (whole[p] ^ falling[p]) & 0xFFFFFF ? 1 : 0;
    EXPECT_GT(changed, 640 * 480 / 20) << "the shards fall away from the fight behind them";
    int frames = 0;
    for (; frames < 1000 && !banner->IsReleased(); ++frames)
        Frame(*scene);
    ASSERT_TRUE(banner->IsReleased()) << "the shatter ends once every shard has left the view";
    EXPECT_FALSE(scene->GetOverlay());
    // The recorder has been collecting since SetUp, so these counts cover the whole intro and fail
    // if either sound is missing or repeated.
    EXPECT_EQ(std::count(sounds_.begin(), sounds_.end(), 105), 1);
    EXPECT_EQ(std::count(sounds_.begin(), sounds_.end(), 108), 1);
    EXPECT_EQ(scene->GetRoundState(), CArenaScene::kRunning);
}

TEST_F(ShownArenaTest, ACaptionNamesTheRoundOfALongerArena)
{
    const std::string groups = Group(-2, "a", Core(1)) + Group(-3, "b", Core(1));
    auto scene = Show(Definition(Round(groups) + Round(groups)));
    ASSERT_TRUE(scene->GetHud()->GetBanner());
    EXPECT_TRUE(scene->GetHud()->GetBanner()->HasCaption());
    EXPECT_NE(scene->GetCaption().find('1'), std::string::npos) << scene->GetCaption();
}

// A side without fighters still needs five path points, or the flight over it would read past the
// end. Its start point takes the place of the missing positions.
TEST_F(ShownArenaTest, AnEmptySideFliesOverItsStartPoint)
{
    auto scene = Show(Definition(Round(Group(-2, "a", Core(1)))));
    const D3DXVECTOR3 north = scene->GetMap()->GetPoint(100001)->GetPosition();
    const std::vector<D3DXVECTOR3>& path = scene->GetPaths()[1];
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[0], D3DXVECTOR3(north.x, north.y + 5, north.z - 8)) << "the eye above and behind, as for a fighter";
    for (std::size_t i = 1; i < path.size(); ++i)
        EXPECT_EQ(path[i], north) << i;
    // Well into the second flight, over the empty side: the ring is seen, not a blank screen.
    const thv::ArenaBannerRef banner = scene->GetHud()->GetBanner();
    ASSERT_TRUE(banner);
    // The first counter rises each time a flight begins, the second counts frames from the start
    // of the second flight. Stopping at 60 of the 117 frames gives a picture from about the middle
    // of it.
    int flights = 0, flown = 0;
    State last = banner->GetState();
    for (int i = 0; i < 500 && flown < 60; ++i) {
        Frame(*scene);
        if (banner->GetState() != last && banner->GetState() == State::FlyPath)
            ++flights;
        last = banner->GetState();
        if (flights == 2)
            ++flown;
    }
    ASSERT_EQ(flown, 60);
    const std::vector<std::uint32_t> frame = Grab();
    std::set<std::uint32_t> colours;
    // Rows 100 to 379 lie between the top and bottom rows of plates, so the colours counted come
    // from the scene and not from the display.
    for (int y = 100; y < 380; ++y)
        for (int x = 0; x < 640; ++x)
            colours.insert(frame[std::size_t(y) * 640 + std::size_t(x)] & 0xFFFFFFu);
    EXPECT_GT(colours.size(), 50u) << "the ring's ground and walls";
    for (int i = 0; i < 500 && scene->GetHud()->GetBanner(); ++i)
        Frame(*scene);
    EXPECT_FALSE(scene->GetHud()->GetBanner()) << "the intro ends without reading missing points";
}

TEST_F(ShownArenaTest, SteeringKeepsTheFocusInsideTheRing)
{
    auto scene = Show(ArmlRef(new thv::CArml("arena00.arml")));
    for (int i = 0; i < 300; ++i) {
        // The input is filled in again before each update, as a key held down would do, for 300
        // frames on end.
        scene->GetCamera()->GetInput().Fill(0, 0, 1); // forward
        scene->Update(fx_.get());
        D3DXVECTOR3 p;
        scene->GetFocus()->GetWorldPosition(&p);
        // The distance is measured from the world's origin and includes the focus height, so the
        // limit holds for the full length of the vector. The extra 0.01 allows for rounding when
        // the focus is pulled back to the edge.
        ASSERT_LE(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), CArenaScene::kFocusRadius + 0.01f) << i;
        ASSERT_FLOAT_EQ(p.y, CArenaScene::kFocusHeight) << i;
    }
}

TEST_F(ShownArenaTest, TheReadyImageSlidesIn)
{
    auto scene = Show(ArmlRef(new thv::CArml("arena00.arml")));
    const thv::ArenaBannerRef banner = scene->GetHud()->GetBanner();
    // Waits for the slide to finish and not just for the state to begin, since the image is still
    // on its way to the centre until then.
    for (int i = 0; i < 1000 && !(banner->GetState() == State::ShowReady && banner->GetReadySlide().IsDone()); ++i)
        Frame(*scene);
    ASSERT_EQ(banner->GetState(), State::ShowReady);
    Frame(*scene);
    const std::vector<std::uint32_t> frame = Grab();
    // READY in gold across the middle of the screen.
    const int gold = thvtest::CountPixels(frame, 192, 208, 256, 64, [](int r, int g, int b) {
        return r > 200 && g > 150 && b < 120;
    });
    EXPECT_GT(gold, 500);
}

// Looks at fixed screen areas once the intro is gone. The thresholds lie well below a full area,
// so edges and shading do not decide the result.
TEST_F(ShownArenaTest, TheFightShowsBothSidesPlatesAndTheClock)
{
    auto scene = Show(ArmlRef(new thv::CArml("arena00.arml")));
    for (int i = 0; i < 1000 && scene->GetHud()->GetBanner(); ++i)
        Frame(*scene);
    // Ninety frames are three seconds of fighting after the display has dropped its banner.
    for (int i = 0; i < 90; ++i)
        Frame(*scene);
    // A hit on the first plate: it flashes.
    scene->GetHud()->GetBars()[0]->Flash();
    Frame(*scene);
    const std::vector<std::uint32_t> frame = Grab();
    auto bright = [](int r, int g, int b) { return r > 170 && g > 170 && b > 170; };
    EXPECT_GT(thvtest::CountPixels(frame, 576, 16, 64, 32, bright), 40) << "the silver clock";
    EXPECT_GT(thvtest::CountPixels(frame, 584, 4, 48, 16, bright), 10) << "its label";
    // The HP bars: gold over the top plates, blue over the bottom ones.
    const int top = thvtest::CountPixels(frame, 192 + 33, 31, 128, 8, [](int r, int g, int b) {
        return r > 120 && g > 60 && b < 90;
    });
    // The bottom row starts at x 64, and the bar lies 33 right of and 31 below its plate's corner.
    // The top row is read from its second plate, at 192 + 33, because the first is flashing red.
    // Each area holds 128 * 8 = 1024 pixels, of which more than 600 must match.
    const int bottom = thvtest::CountPixels(frame, 64 + 33, 435 + 31, 128, 8, [](int r, int, int b) {
        return b > 120 && b > r;
    });
    EXPECT_GT(top, 600) << "a full bar on the top row";
    EXPECT_GT(bottom, 600) << "a full bar on the bottom row";
    EXPECT_GT(thvtest::CountPixels(frame, 0, 0, 192, 44, [](int r, int g, int b) { return r > 150 && g < 120 && b < 100; }),
              300)
        << "the hit plate flashes red";
}

} // namespace

