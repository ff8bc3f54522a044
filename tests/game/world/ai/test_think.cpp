// Choosing a scheme: evaluation, weights across a group, the stay fallback, the move actions,
// targets, perception and hostility, and the definition cache.
#include <cmath>
#include <map>
#include <vector>

#include "framework/core/random.h"
#include "game/world/ai/action_command.h"
#include "tests/game/world/ai/ai_fixture.h"
#include "tests/game/world/ai/stub_library.h"

using aitest::Doc;
using aitest::TestCharacter;

namespace {

// Shared footing of the tests below: a scheme's script marks a label, Count runs thinks and
// tallies the label at the queue's front, and Pick turns one such think into the character it
// chose. Brains keep their target and definition between calls, so a test that thinks repeatedly
// must keep in mind what the call before left behind.
class Think : public aitest::AiTest {
protected:
    // A failed load is only an EXPECT: the test is marked as failed but still gets a non-null
    // definition and runs on. The move motions are set up after the load, so GetMoveAction can be
    // asked of the result.
    thv::AimlRef Definition(const std::string& body)
    {
        thv::AimlRef d(new thv::CAiml());
        EXPECT_TRUE(d->Load(Doc(body)));
        d->SetupMoveMotions();
        return d;
    }
    // Thinks n times, counting the label of the first queued command each time.
    std::map<std::string, int> Count(TestCharacter* c, int n)
    {
        std::map<std::string, int> counts;
        aitest::TestBrain& brain = Brain(c);
        for (int i = 0; i < n; ++i) {
            // Drops what the last think queued; otherwise the front of the queue could still be an
            // old command and would be counted again.
            brain.ClearScheme(1);
            // A refused think counts as "none" and one that queued nothing as "empty". Both are
            // keys like the labels, so a test that checks counts.size() also proves that neither
            // happened.
            if (!brain.definition->Think(brain))
                ++counts["none"];
            else if (brain.GetQueue().empty())
                ++counts["empty"];
            else
                ++counts[brain.GetQueue().front()->GetLabel()];
        }
        // Returned by value, so indexing the result with a label that never came up simply gives
        // 0.
        return counts;
    }
    // The character's target after one think with the definition whose scheme marks "x"; null
    // when the scheme did not run.
    thv::CCharacter* Pick(TestCharacter* c, const thv::AimlRef& definition)
    {
        // The brain keeps this definition after the call; a later Count on the same character
        // thinks with it.
        Brain(c).definition = definition;
        // Without this check a refused think would hand back the target that an earlier think left
        // in the brain.
        if (Count(c, 1)["x"] != 1)
            return nullptr;
        return Brain(c).GetCurrentTarget()->GetCharacter().get();
    }

    aitest::StubLibrary stub;
};

// A character that keeps its leader.
class Follower : public TestCharacter {
public:
    using TestCharacter::TestCharacter;
    void SetLeader(const thv::WorldObjectEntry& link) override { leader = link; }
    thv::WorldObjectEntry GetLeader() override { return leader; }
    // Empty until SetLeader is called, which is the "no leader" case that WhoWords tries first.
    thv::WorldObjectEntry leader;
};

// A condition that the thinker itself meets, being the only candidate, so a scheme that starts
// with it depends on its rate or its table alone. It is a plain char pointer, so the texts built
// around it need a std::string on the left of the first plus.
const char* const kSelf = "<if type='distance' op='worst' target='self'/>";

// Group 0 always fails, since a rate condition of 0 never passes. Group 5 is the first with a
// candidate and decides alone, so group 9 is not reached although its scheme would be satisfied
// too.
TEST_F(Think, TheFirstGroupWithACandidateChoosesByRate)
{
    const thv::AimlRef d = Definition(std::string("<aiml>") +
                                      "<scheme index='0'><if type='rate' op='and' param='0' target='self'/>"
                                      "<if>ai.mark('never')</if></scheme>"
                                      "<scheme index='5' rate='3'>" + kSelf + "<if>ai.mark('three')</if></scheme>"
                                      "<scheme index='5' rate='1'>" + kSelf + "<if>ai.mark('one')</if></scheme>"
                                      "<scheme index='5' rate='0'>" + kSelf + "<if>ai.mark('zero')</if></scheme>"
                                      "<scheme index='5' rate='-4'>" + kSelf + "<if>ai.mark('negative')</if></scheme>"
                                      "<scheme index='9'>" + kSelf + "<if>ai.mark('later')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d);
    std::map<std::string, int> counts = Count(c, 4000);
    // Two keys exactly: the schemes of rate 0 and -4 are satisfied but never chosen, a negative
    // rate does not eat into the others' weight, and no think came out as "none".
    EXPECT_EQ(counts.size(), 2u);
    // Weights 3 and 1 share 4000 thinks as 3000 and 1000. The standard deviation is about 27 (the
    // root of 4000 * 0.75 * 0.25), so the margin of 150 is more than five of them and a chance
    // failure is very unlikely.
    EXPECT_NEAR(counts["three"], 3000, 150);
    EXPECT_NEAR(counts["one"], 1000, 150);
    EXPECT_FALSE(Brain(c).GetCurrentTarget().empty());
    EXPECT_EQ(Brain(c).GetCurrentTarget()->GetCharacter().get(), c);
}

// Satisfied is not enough to hold the choice: scheme 1 meets its condition, but its group's
// weights add up to 0, so every one of the 20 thinks must come from group 2.
TEST_F(Think, AGroupWhoseSatisfiedSchemesWeighNothingPassesToTheNext)
{
    const thv::AimlRef d = Definition(std::string("<aiml>") + "<scheme index='1' rate='0'>" + kSelf +
                                      "<if>ai.mark('zero')</if></scheme><scheme index='2'>" + kSelf +
                                      "<if>ai.mark('next')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d);
    EXPECT_EQ(Count(c, 20)["next"], 20);
}

// The rate works on the rows of a table as it does on the schemes of a group. The row with rate 0
// must never be drawn, which the two keys prove, and the other two get 2000 * 2 / 4 = 1000 each.
// The labels carry the row's param, so "1mchase" is the first row.
TEST_F(Think, DoTableRowsTwoZeroTwo)
{
    const thv::AimlRef d = Definition(std::string("<aiml><scheme>") + kSelf +
                                      "<dotable><do type='chase' param='1' rate='2'/><do type='chase' param='2' rate='0'/>"
                                      "<do type='chase' param='3' rate='2'/></dotable></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d);
    std::map<std::string, int> counts = Count(c, 2000);
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts["1mchase"], 1000, 100);
    EXPECT_NEAR(counts["3mchase"], 1000, 100);
}

TEST_F(Think, AnEmptyDoTableIsNeverSatisfiedAndReportedOnce)
{
    const thv::AimlRef d = Definition(std::string("<aiml><scheme>") + kSelf + "<dotable/></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d);
    // kSelf holds, so the refusal can only come from the table without rows. Five thinks leave a
    // single line in the log: the complaint is not repeated with each think.
    EXPECT_EQ(Count(c, 5)["none"], 5);
    EXPECT_EQ(Log(), "Failed Scheme:dotable\n");
}

// The if without a type is the scheme's script, not a condition. With nothing else in it the
// scheme is refused each time, rather than running unconditionally.
TEST_F(Think, ASchemeWithoutConditionsIsNeverSatisfied)
{
    const thv::AimlRef d = Definition("<aiml><scheme><if>ai.mark('x')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d);
    EXPECT_EQ(Count(c, 3)["none"], 3);
}

TEST_F(Think, CalmBrainsNeverChooseEnemySchemesAndTheStayFallbackNeedsAlert)
{
    const thv::AimlRef d = Definition("<aiml><action key='stay' method='stand'/>"
                                      "<scheme><if type='distance' op='worst' target='enemy'/><if>ai.mark('fight')</if>"
                                      "</scheme></aiml>");
    // Add leaves a brain calm unless its last argument is false. Here the thinker starts calm
    // while the foe is made alert, so the three refusals that follow are owed to the thinker's own
    // calm.
    TestCharacter* c = Add(-2, D3DXVECTOR3(0, 0, 0), d);
    TestCharacter* foe = Add(1, D3DXVECTOR3(0, 0, 3));
    Brain(foe).SetCalm(false);
    EXPECT_EQ(Count(c, 3)["none"], 3);
    Brain(c).SetCalm(false);
    EXPECT_EQ(Count(c, 3)["fight"], 3);

    // A definition with no scheme group never thinks; one whose schemes fail falls back.
    EXPECT_FALSE(Definition("<aiml><action key='stay' method='stand'/></aiml>")->Think(Brain(c)));
    // The rate condition of 0 never passes, so this definition has a scheme group but no scheme
    // that can win, which is what the stay fallback needs.
    const thv::AimlRef quiet = Definition(std::string("<aiml><action key='stay' method='stand'/><scheme>") +
                                          "<if type='rate' op='and' param='0' target='self'/></scheme></aiml>");
    TestCharacter* q = Add(-2, D3DXVECTOR3(5, 0, 0), quiet);
    EXPECT_EQ(Count(q, 2)["none"], 2) << "calm: no stay";
    Brain(q).SetCalm(false);
    EXPECT_TRUE(quiet->Think(Brain(q)));
    ASSERT_EQ(Brain(q).GetQueue().size(), 1u);
    // The fallback queues one command that plays the definition's own "stay" action, not a copy of
    // it, and takes the enemy as its target. The other character about, c, is on the same side and
    // must not be chosen.
    auto* stay = dynamic_cast<thv::CActionCommand*>(Brain(q).GetQueue().front().get());
    ASSERT_NE(stay, nullptr);
    EXPECT_EQ(stay->GetAction().get(), quiet->FindAction("stay").get());
    EXPECT_EQ(stay->GetHold(), 60);
    EXPECT_EQ(Brain(q).GetCurrentTarget()->GetCharacter().get(), foe);
    // The fallback is itself a scheme held by the definition, and it is there once a think has
    // fallen back on it.
    EXPECT_FALSE(quiet->GetStayScheme().empty());
    foe->SetHp(0);
    // Clears the stay queued above, so that the refusal speaks for a new think. The foe has no hit
    // points left, and c, still standing, is a partner and does not count as an enemy.
    Brain(q).ClearScheme(1);
    EXPECT_FALSE(quiet->Think(Brain(q))) << "no enemy: no stay";
}

TEST_F(Think, AnAssignedTargetOverridesTheWhoAndSizeWords)
{
    const thv::AimlRef d = Definition("<aiml><scheme><if type='distance' op='worst' target='enemy|large'/>"
                                      "<if>ai.mark('x')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d, false);
    // Chosen to fail both words, being a partner and not large, and to stand farther off than the
    // foe (4 against 2). It can therefore only be picked through the assignment.
    TestCharacter* friendly = Add(1, D3DXVECTOR3(0, 0, 4));
    TestCharacter* foe = Add(-2, D3DXVECTOR3(0, 0, 2), thv::AimlRef(), false);
    EXPECT_EQ(Count(c, 1)["none"], 1) << "the foe is not large";
    // The foe now meets both words and would win any ordinary think, so the pick of the friendly
    // one further down shows that the assigned target replaces the words instead of being tested
    // by them.
    foe->kindFlags = thv::KIND_LARGE;
    Count(c, 1);
    EXPECT_EQ(Brain(c).GetCurrentTarget()->GetCharacter().get(), foe);
    Brain(c).SetAssignedTarget(thv::MakeCharacterTarget(friendly->GetCharacterSelf()));
    EXPECT_EQ(Count(c, 1)["x"], 1);
    EXPECT_EQ(Brain(c).GetCurrentTarget()->GetCharacter().get(), friendly);
}

// Candidates come in the scene's order (ascending id): the earlier of two at the same distance,
// or both on the range's edge, is the pick, and the list follows characters that come and go.
TEST_F(Think, TiesGoToTheEarlierCharacterAsTheSceneChanges)
{
    // The range includes its edge: with param 4 a foe at exactly 4 is kept and one at 4.01 is not.
    const thv::AimlRef inRange = Definition("<aiml><scheme><if type='distance' op='less' target='enemy' param='4'/>"
                                            "<if>ai.mark('x')</if></scheme></aiml>");
    const thv::AimlRef nearest = Definition("<aiml><scheme><if type='distance' op='worst' target='enemy'/>"
                                            "<if>ai.mark('x')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), inRange, false);
    auto picked = [&](const thv::AimlRef& definition) { return Pick(c, definition); };
    Add(-2, D3DXVECTOR3(0, 0, 4.01f), thv::AimlRef(), false);
    EXPECT_EQ(picked(inRange), nullptr) << "just past the edge";
    TestCharacter* first = Add(-2, D3DXVECTOR3(4, 0, 0), thv::AimlRef(), false);
    TestCharacter* second = Add(-2, D3DXVECTOR3(0, 0, -4), thv::AimlRef(), false);
    EXPECT_EQ(picked(inRange), first) << "both on the edge";
    EXPECT_EQ(picked(nearest), first);
    // The removed character leaves the candidates at once, with no think in between. Its pointer
    // is not used again after this line.
    scene.RemoveEntity(first->GetId());
    EXPECT_EQ(picked(inRange), second);
    TestCharacter* later = Add(-2, D3DXVECTOR3(-4, 0, 0), thv::AimlRef(), false);
    EXPECT_EQ(picked(nearest), second) << "a tie with a later arrival";
    // The last to arrive wins here because it is nearer (1 against 4): the order of arrival only
    // settles ties.
    TestCharacter* close = Add(-2, D3DXVECTOR3(0, 0, 1), thv::AimlRef(), false);
    EXPECT_EQ(picked(nearest), close);
    scene.RemoveEntity(close->GetId());
    scene.RemoveEntity(second->GetId());
    // With the others gone, the one at 4 is picked over the one at 4.01, although the latter has
    // been in the scene from the start.
    EXPECT_EQ(picked(nearest), later);
}

// A first condition with a range passes over whoever stands past it before the who test: what it
// keeps, and in what order, is what the same range keeps after a walk over everyone. Placements
// in each quadrant, on the range's edge, just past it, above, and far off.
TEST_F(Think, ARangedFirstConditionKeepsWhatTheFullWalkKeeps)
{
    // The range is the first condition here, so this definition takes the path that can pass over
    // far characters before asking who they are.
    const thv::AimlRef ranged = Definition("<aiml><scheme><if type='distance' op='less' target='enemy' param='4'/>"
                                           "<if>ai.mark('x')</if></scheme></aiml>");
    // The same question with the range in second place, where it can only work on the list that
    // the status condition gathered. "hp,1" lets everyone with more than 1 hit point through, so
    // it drops none but those already picked and set to 0.
    const thv::AimlRef walked = Definition("<aiml><scheme><if type='status' op='greater' target='enemy' param='hp,1'/>"
                                           "<if type='distance' op='less' param='4'/><if>ai.mark('x')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), ranged, false);
    // The range is measured in space, not axis by axis. {-2.9, 0, -2.9} lies inside 4 on both axes
    // but is about 4.1 away, so it is out; height counts as well, which keeps {0, 3, 0} and drops
    // {0, 4.5, 0}; {4, 0, 0} sits on the edge and is in.
    const struct {
        D3DXVECTOR3 feet;
        bool within;
    } placements[] = {{{0, 0, 4.01f}, false},     {{3, 0, 0}, true},         {{100, 0, 100}, false},
                      {{-3, 0, 1}, true},         {{-2.9f, 0, -2.9f}, false}, {{0, 0, -3.9f}, true},
                      {{4, 0, 0}, true},          {{2, 0, -2}, true},        {{0, 3, 0}, true},
                      {{0, 4.5f, 0}, false},      {{-1e6f, 0, 5}, false},    {{-4, 0, 0}, true}};
    std::vector<TestCharacter*> enemies;
    std::vector<thv::CCharacter*> expected;
    Add(1, D3DXVECTOR3(1, 0, 0), thv::AimlRef(), false); // a partner in range
    for (const auto& placement : placements) {
        // Characters are added in the table's order and so get rising ids, which makes the table's
        // order the expected order of picks.
        enemies.push_back(Add(-2, placement.feet, thv::AimlRef(), false));
        if (placement.within)
            expected.push_back(enemies.back());
    }
    // The earliest candidate again and again, each pick then out of the fight (no hit points).
    auto picks = [&](const thv::AimlRef& definition) {
        std::vector<thv::CCharacter*> order;
        // At most one pick more than there are enemies. If a pick failed to drop out, the list
        // would come out too long and the comparison would fail, instead of the loop running
        // forever.
        while (order.size() <= enemies.size()) {
            thv::CCharacter* pick = Pick(c, definition);
            if (!pick)
                break;
            order.push_back(pick);
            // The cast holds because every character in this scene was made by Add.
            static_cast<TestCharacter*>(pick)->SetHp(0);
        }
        // Gives the hit points back, so the next definition starts from the same scene as this one
        // did.
        for (TestCharacter* e : enemies)
            e->SetHp(100);
        return order;
    };
    EXPECT_EQ(picks(walked), expected);
    EXPECT_EQ(picks(ranged), expected);
}

// A first condition that keeps the nearest or the farthest asks the who and size words only of
// one that would take the lead: the picks, in order, are those of a walk that filters everyone by
// the words first. Partners and large foes nearer and farther than the small foes, and ties.
TEST_F(Think, ANearestOrFarthestFirstConditionPicksWhatTheFullWalkPicks)
{
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), thv::AimlRef(), false);
    // The partners at 0.5 and 9 and the large foes at 1 and 7 are nearer or farther than any small
    // foe. An answer that let one of them take the lead before asking the words would lose the
    // right pick. Three small foes at distance 3 and two at 5 make the ties.
    const struct {
        std::int32_t side;
        D3DXVECTOR3 feet;
        bool large;
    } placements[] = {{1, {0, 0, 0.5f}, false},  {-2, {0, 0, 3}, false},  {-2, {0, 0, 1}, true},
                      {-2, {3, 0, 0}, false},    {1, {9, 0, 0}, false},   {-2, {0, 0, -7}, true},
                      {-2, {-5, 0, 0}, false},   {-2, {0, 0, 5}, false},  {1, {2, 0, 2}, false},
                      {-2, {0, 0, 1.5f}, false}, {-2, {0, 6, 0}, false},  {-2, {-3, 0, 0}, false}};
    std::vector<TestCharacter*> others;
    for (const auto& placement : placements) {
        others.push_back(Add(placement.side, placement.feet, thv::AimlRef(), false));
        if (placement.large)
            others.back()->kindFlags = thv::KIND_LARGE;
    }
    // The pick again and again, each pick then out of the fight (no hit points).
    auto picks = [&](const thv::AimlRef& definition) {
        std::vector<thv::CCharacter*> order;
        while (order.size() <= others.size()) {
            thv::CCharacter* pick = Pick(c, definition);
            if (!pick)
                break;
            order.push_back(pick);
            static_cast<TestCharacter*>(pick)->SetHp(0);
        }
        // Restores everyone, partners and large foes included, before the other definition is
        // asked.
        for (TestCharacter* o : others)
            o->SetHp(100);
        return order;
    };
    // For a distance, "worst" keeps the nearest and "top" the farthest.
    for (const char* op : {"worst", "top"}) {
        const thv::AimlRef gathered = Definition(std::string("<aiml><scheme><if type='distance' op='") + op +
                                                 "' target='enemy|small'/><if>ai.mark('x')</if></scheme></aiml>");
        // The words stand in the status condition here, so the list is already down to small foes
        // when the distance is compared.
        const thv::AimlRef walked =
            Definition(std::string("<aiml><scheme><if type='status' op='greater' target='enemy|small' param='hp,1'/>"
                                   "<if type='distance' op='") + op + "'/><if>ai.mark('x')</if></scheme></aiml>");
        const std::vector<thv::CCharacter*> expected = picks(walked);
        // Seven of the twelve placements are small foes. With "worst" they come as 1.5, the three
        // at 3 in the order they were added, the two at 5, then the one at 6. The count guards
        // against two empty lists agreeing with each other.
        EXPECT_EQ(expected.size(), 7u) << op;
        EXPECT_EQ(picks(gathered), expected) << op;
    }
}

// The side's cells hand the ranged, nearest and farthest questions only the foes about the
// asker: the picks, in order, are those of a walk over every foe, for askers inside the crowd,
// at its edge and far off, with foes in cells of either sign, on cell borders, in ties, above,
// and moved (stepped or put elsewhere) between one think and the next.
TEST_F(Think, TheSideCellsPickWhatTheWalkOverTheWholeSidePicks)
{
    std::vector<TestCharacter*> foes;
    bren::CMersenneTwister random;
    // A fixed seed of the test's own generator, so a failure can be repeated and the game's random
    // draws do not shift the crowd.
    random.Seed(7);
    // Gives a value from -spread to spread in 2001 steps: a remainder of 1500 with spread 30
    // becomes 500 * 30 / 1000 = 15. The cast to int must come before the subtraction, or
    // remainders below 1000 would wrap around as unsigned numbers.
    const auto coordinate = [&](float spread) {
        return static_cast<float>(static_cast<int>(random.Next() % 2001u) - 1000) * spread / 1000.0f;
    };
    // Seen from the origin, four of these tie at distance 4 and three at distance 5, one of them
    // straight overhead. The first stands exactly where the first asker does, and the last is a
    // hair inside a border.
    const D3DXVECTOR3 fixed[] = {{0, 0, 0},  {4, 0, 0},   {-4, 0, 0}, {0, 0, 4},   {0, 0, -4},  {8, 0, 8},
                                 {-8, 0, -8}, {3, 0, 4},  {-3, 0, -4}, {0, 5, 0},  {24, 0, -24}, {-0.001f, 0, 3.999f}};
    for (const D3DXVECTOR3& feet : fixed)
        foes.push_back(Add(-2, feet, thv::AimlRef(), false));
    for (int i = 0; i < 36; ++i)
        foes.push_back(Add(-2, D3DXVECTOR3(coordinate(30), 0, coordinate(30)), thv::AimlRef(), false));
    Add(1, D3DXVECTOR3(1, 0, 1), thv::AimlRef(), false); // a partner among them
    TestCharacter* asker = Add(1, D3DXVECTOR3(0, 0, 0), thv::AimlRef(), false);
    // Lists the foes in the order they are picked, each one set to 0 hit points so that the next
    // think finds another, then restores them all. The bound of foes.size() + 1 picks turns a foe
    // that never drops out into a failed comparison instead of an endless loop.
    const auto picks = [&](const thv::AimlRef& definition) {
        std::vector<thv::CCharacter*> order;
        while (order.size() <= foes.size()) {
            thv::CCharacter* pick = Pick(asker, definition);
            if (!pick)
                break;
            order.push_back(pick);
            static_cast<TestCharacter*>(pick)->SetHp(0);
        }
        for (TestCharacter* f : foes)
            f->SetHp(100);
        return order;
    };
    // Three ranges, from a few foes to most of the crowd, and the two questions that have no
    // range. An empty param leaves the attribute out of the condition altogether.
    const struct {
        const char* op;
        const char* param;
    } questions[] = {{"less", "4"}, {"less", "9"}, {"less", "40"}, {"worst", ""}, {"top", ""}};
    // In turn: the middle of the crowd, a place off any border, a corner, far away, and above the
    // middle. From the far one the ranged questions find nobody, while nearest and farthest must
    // still find a foe.
    const D3DXVECTOR3 askers[] = {{0, 0, 0}, {1.5f, 0, -2.5f}, {-29, 0, 29}, {2000, 0, -3000}, {0, 7, 0}};
    for (int round = 0; round < 3; ++round) {
        for (const D3DXVECTOR3& at : askers) {
            asker->Place(at, D3DXVECTOR3(0, 0, 1));
            for (const auto& q : questions) {
                const std::string condition = std::string("type='distance' op='") + q.op + "'" +
                                              (*q.param ? std::string(" param='") + q.param + "'" : std::string());
                const thv::AimlRef gathered = Definition("<aiml><scheme><if " + condition +
                                                         " target='enemy'/><if>ai.mark('x')</if></scheme></aiml>");
                // The status condition gathers the whole side first and the distance is asked
                // second, so this is the plain walk that the other definition is held against.
                const thv::AimlRef walked =
                    Definition("<aiml><scheme><if type='status' op='greater' target='enemy' param='hp,1'/><if " +
                               condition + "/><if>ai.mark('x')</if></scheme></aiml>");
                const std::vector<thv::CCharacter*> expected = picks(walked);
                // The askers at x = 0 must find someone, or two empty lists could agree. The tight
                // case is the asker at height 7 with range 4: only the foe at height 5 is near
                // enough. That one, at index 9, steps a little after each round, and in the last
                // round it stands at about {0.5, 5, -1}, still some 2.3 away.
                if (at.x == 0.0f) {
                    EXPECT_FALSE(expected.empty()) << q.op << q.param << " round " << round << " at " << at.x;
                }
                EXPECT_EQ(picks(gathered), expected) << q.op << q.param << " round " << round << " at " << at.x;
            }
        }
        // Between thinks: some foes step a little, some are put far off or back in the crowd.
        for (std::size_t i = 0; i < foes.size(); i += 3) {
            // Place takes the feet, while GetPosition lies one radius above them. Without the
            // subtraction each step would also lift the foe by its radius.
            const D3DXVECTOR3 feet = foes[i]->GetPosition() - D3DXVECTOR3(0, foes[i]->GetRadius(), 0);
            // Only every third foe is touched: the odd indices (3, 9, 15) take a short step, the
            // even ones (0, 6, 12) are put anywhere within 60, twice the spread they started with.
            // The rest stay, so moved and unmoved foes are always mixed.
            const D3DXVECTOR3 moved = i % 2 ? feet + D3DXVECTOR3(0.25f, 0, -0.5f)
                                            : D3DXVECTOR3(coordinate(60), 0, coordinate(60));
            foes[i]->Place(moved, D3DXVECTOR3(0, 0, 1));
        }
    }
    // One foe where no cell can count it: the walk over the side answers, and answers alike.
    foes[5]->Place(D3DXVECTOR3(3e9f, 0, 0), D3DXVECTOR3(0, 0, 1));
    asker->Place(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
    for (const char* op : {"worst", "top"}) {
        const thv::AimlRef gathered = Definition(std::string("<aiml><scheme><if type='distance' op='") + op +
                                                 "' target='enemy'/><if>ai.mark('x')</if></scheme></aiml>");
        const thv::AimlRef walked =
            Definition(std::string("<aiml><scheme><if type='status' op='greater' target='enemy' param='hp,1'/>"
                                   "<if type='distance' op='") + op + "'/><if>ai.mark('x')</if></scheme></aiml>");
        EXPECT_EQ(picks(gathered), picks(walked)) << op;
    }
    // The two lists agreeing would not show that the far foe is in them. This names it as the
    // farthest, so it is neither lost nor mistaken for a near one.
    EXPECT_EQ(Pick(asker, Definition("<aiml><scheme><if type='distance' op='top' target='enemy'/>"
                                     "<if>ai.mark('x')</if></scheme></aiml>")),
              foes[5]);
}

// The walk for partners or foes takes the scene's list of one side or of the others: the picks,
// in order, are those of a walk over every character with the side compared there, through
// characters changing side, arriving and leaving between thinks, with three sides about.
TEST_F(Think, PartnerAndFoeWalksFollowSideChangesArrivalsAndDepartures)
{
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), thv::AimlRef(), false);
    const std::int32_t sides[] = {-2, 1, 3, -2, 1, -2, 3, 1, -2};
    // Everyone stands within about 5 of the thinker, so the range of 20 in the check turns nobody
    // away and only side and hit points decide.
    for (std::size_t i = 0; i < std::size(sides); ++i)
        Add(sides[i], D3DXVECTOR3(float(i % 3) - 1.0f, 0, float(i) * 0.5f + 1.0f), thv::AimlRef(), false);
    // Every pick in turn, each then out of the fight (no hit points), against the earliest of
    // the whole view on the wanted side that still has them.
    auto check = [&](const char* step) {
        for (const char* who : {"enemy", "partner"}) {
            const thv::AimlRef d = Definition(std::string("<aiml><scheme><if type='distance' op='less' target='") +
                                              who + "' param='20'/><if type='status' op='greater' param='hp,1'/>"
                                              "<if>ai.mark('x')</if></scheme></aiml>");
            const bool partner = std::string(who) == "partner";
            // The thinker is one of its own partners.
            std::vector<thv::CCharacter*> expected;
            // Keeps the thinker's own side for "partner" and every other side for "enemy". With
            // the thinker on side 1, a character of side 3 gives false == false and is expected
            // among the enemies, just like those of side -2.
            for (thv::CCharacter* o : scene.CharacterView())
                if ((o->GetSide() == c->GetSide()) == partner)
                    expected.push_back(o);
            std::vector<thv::CCharacter*> order;
            while (order.size() <= scene.CharacterView().size()) {
                thv::CCharacter* pick = Pick(c, d);
                if (!pick)
                    break;
                order.push_back(pick);
                // When partners are asked for, this also takes the thinker's own hit points, as
                // the first pick. It must go on thinking at 0, or the list would end there.
                static_cast<TestCharacter*>(pick)->SetHp(0);
            }
            for (thv::CCharacter* o : scene.CharacterView())
                static_cast<TestCharacter*>(o)->SetHp(100);
            EXPECT_EQ(order, expected) << step << " " << who;
        }
    };
    check("at the start");
    // A copy, so the indices used below keep their meaning while the scene changes. The thinker
    // was added first and is view[0], so view[1] and view[2] are the first two of the sides table,
    // -2 and 1, and the two lines that follow swap them.
    std::vector<thv::CCharacter*> view = scene.CharacterView();
    static_cast<TestCharacter*>(view[1])->SetSide(1);
    static_cast<TestCharacter*>(view[2])->SetSide(-2);
    check("after two changed side");
    scene.RemoveEntity(view[4]->GetId());
    Add(-2, D3DXVECTOR3(0, 0, -2), thv::AimlRef(), false);
    Add(1, D3DXVECTOR3(0, 0, -3), thv::AimlRef(), false);
    check("after one left and two came");
    // Turns the question around without moving anyone else: the two characters of side 3 become
    // its partners and its former partners become foes.
    c->SetSide(3);
    check("after the thinker changed side");
}

// On a battle map the pick is the earliest candidate the route search reaches from the
// thinker (one standing on a level no route point has is out of reach); a fixed character takes
// the earliest whatever the routes.
TEST_F(Think, OnABattleMapThePickIsTheEarliestReachableCandidate)
{
    // The type on the map is what makes it a battle map, which the scene then reports as map type
    // 1. The route points lie along the line on which the foes will stand.
    Write("tables/routes.mpml", "<mpml><type type='battle'/><point id='90000' pos='0:0:0'/>"
                                "<point id='90001' pos='3:0:0'/></mpml>");
    ASSERT_TRUE(scene.SetMap(thv::MapRef(new thv::CMap("routes.mpml"))));
    ASSERT_EQ(scene.GetMapType(), 1);
    const thv::AimlRef d = Definition("<aiml><scheme><if type='distance' op='less' target='enemy' param='10'/>"
                                      "<if>ai.mark('x')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d, false);
    TestCharacter* aloft = Add(-2, D3DXVECTOR3(1, 0, 0), thv::AimlRef(), false);
    // Nearest and earliest of the three foes, so it would win by order. Only its level, which no
    // route point has, keeps it from being picked.
    aloft->routeLevel = 7;
    TestCharacter* second = Add(-2, D3DXVECTOR3(2, 0, 0), thv::AimlRef(), false);
    TestCharacter* third = Add(-2, D3DXVECTOR3(3, 0, 0), thv::AimlRef(), false);
    auto picked = [&]() -> thv::CCharacter* {
        if (Count(c, 1)["x"] != 1)
            return nullptr;
        return Brain(c).GetCurrentTarget()->GetCharacter().get();
    };
    EXPECT_EQ(picked(), second);
    // The reach test is the scheme's own reach node: what it turns away is never the pick.
    const thv::SchemeNodeRef& reach = d->GetSchemes(0).front()->GetReachFilter();
    ASSERT_TRUE(dynamic_cast<thv::CReachableNode*>(reach.get()));
    EXPECT_FALSE(reach->Keeps(*c, *aloft));
    EXPECT_TRUE(reach->Keeps(*c, *second));
    // Changes the level of a character the node has just kept. The same node now refuses it, so
    // the answer follows the character's present state and is not remembered from the first call.
    second->routeLevel = 7;
    EXPECT_FALSE(reach->Keeps(*c, *second));
    EXPECT_EQ(picked(), third);
    third->routeLevel = 7;
    EXPECT_EQ(picked(), nullptr) << "none reachable";
    // All three foes are out of reach by now, yet the thinker gets the earliest of them: a fixed
    // character's pick does not go through the reach test.
    c->kindFlags = thv::KIND_FIXED;
    EXPECT_EQ(picked(), aloft);
    scene.RemoveAllEntities();
}

// A scheme whose nodes can each be asked one candidate at a time walks its candidates one by
// one and stops at the pick: its answers, and the random draws it leaves behind, are those of
// filtering the whole list node by node, for ranged, side, extreme and plain first conditions
// followed by per-candidate tests and by gates (a rate draw, the asker's own state), on a battle
// map where some candidates are out of reach.
TEST_F(Think, TheStepwiseWalkAnswersAsTheWholeListFilters)
{
    Write("tables/routes.mpml", "<mpml><type type='battle'/><point id='90000' pos='0:0:0'/>"
                                "<point id='90001' pos='6:0:0'/><point id='90002' pos='0:0:6'/></mpml>");
    ASSERT_TRUE(scene.SetMap(thv::MapRef(new thv::CMap("routes.mpml"))));
    std::vector<TestCharacter*> all;
    // Every third character is on side 1, which makes 6 partners and 12 foes. The angle grows by
    // 1.7 radians each time and the radius runs through five values from 0.5 to 5.7, so the ranges
    // of 2, 3 and 5 used below all cut through the crowd.
    for (int i = 0; i < 18; ++i) {
        const float a = static_cast<float>(i) * 1.7f;
        const float r = 0.5f + static_cast<float>(i % 5) * 1.3f;
        TestCharacter* c = Add(i % 3 == 0 ? 1 : -2, D3DXVECTOR3(std::sin(a) * r, 0, std::cos(a) * r), thv::AimlRef(),
                               false);
        // Turns each one at right angles to its line from the origin, so the headings differ from
        // one character to the next.
        c->Place(D3DXVECTOR3(std::sin(a) * r, 0, std::cos(a) * r), D3DXVECTOR3(std::cos(a), 0, -std::sin(a)));
        // Spreads the hit points over 5 to 100 with no two alike: i = 1 gives 42, i = 2 gives 79,
        // and i = 3 gives 5 + 111 % 96 = 20. The limits of 30 to 60 in the conditions therefore
        // split the crowd.
        c->SetHp(5 + (i * 37) % 96);
        // True for 4 and 11, both of them foes. Number 4 is also one of the askers, so a thinker
        // on that level is tried as well.
        if (i % 7 == 4)
            c->routeLevel = 7;
        all.push_back(c);
    }
    const char* const firsts[] = {
        "<if type='status' op='less|rate' target='partner' param='hp,40'/>",
        "<if type='status' op='less|rate' target='enemy' param='hp,60'/>",
        "<if type='status' op='greater' target='enemy' param='hp,50'/>",
        "<if type='distance' op='less' target='enemy' param='3'/>",
        "<if type='distance' op='greater' target='enemy' param='2'/>",
        "<if type='distance' op='worst' target='enemy'/>",
        "<if type='relation' op='on' target='enemy'/>",
        "<if type='rate' op='and' param='50' target='enemy'/>",
        "<if type='invinsible' op='off' target='partner'/>",
    };
    // What follows the first condition: nothing, gates with one or two draws, tests of the single
    // candidate, a gate that never opens, and last an extreme, whose answer depends on the other
    // candidates too. Each is joined with each of the nine first conditions, which makes 90
    // definitions.
    const char* const thens[] = {
        "",
        "<if type='rate' op='and' param='50'/>",
        "<if type='rate' op='and' param='50'/><if type='relation' op='off'/><if type='rate' op='and' param='70'/>",
        "<if type='relation' op='on'/>",
        "<if type='relation' op='and' param='90,270'/><if type='status' op='greater' param='hp,30'/>",
        "<if type='selfinvin' op='off'/><if type='distance' op='less' param='5'/>",
        "<if type='steped' op='on'/>",
        "<if type='rate' op='and' param='0'/>",
        "<if type='targeted' op='and' param='false'/><if type='abnstate' op='off' param='poison'/>",
        "<if type='status' op='worst' param='hp'/>",
    };
    int picked = 0, refused = 0;
    for (const char* first : firsts) {
        for (const char* then : thens) {
            const std::string text =
                std::string("<aiml><scheme>") + first + then + "<if>ai.mark('x')</if></scheme></aiml>";
            const thv::AimlRef d = Definition(text);
            // Evaluate is called on the scheme itself, past the choice among groups and rates, so
            // no weighting draw mixes with the draws being compared.
            const thv::AiSchemeRef& scheme = d->GetSchemeGroups().begin()->second.front();
            for (std::size_t asker = 0; asker < all.size(); asker += 4) {
                thv::CAiBrain& brain = Brain(all[asker]);
                for (std::uint32_t seed : {1u, 2u, 3u}) {
                    thv::CharacterEntry whole;
                    // Both evaluations start from the same seed. False asks for the filtering of
                    // the whole list, true for the walk that stops at the pick.
                    bren::SeedRandom(seed);
                    const bool wholeAnswer = scheme->Evaluate(brain, whole, false);
                    // The draw after the evaluation shows how far the generator was moved. If the
                    // stepwise walk made a draw more or fewer, its pick might still agree, but
                    // everything random after it would run differently.
                    const std::uint32_t wholeNext = bren::GetRandom().Next();
                    thv::CharacterEntry step;
                    bren::SeedRandom(seed);
                    const bool stepAnswer = scheme->Evaluate(brain, step, true);
                    EXPECT_EQ(stepAnswer, wholeAnswer) << text << " asker " << asker << " seed " << seed;
                    EXPECT_EQ(step.get(), whole.get()) << text << " asker " << asker << " seed " << seed;
                    EXPECT_EQ(bren::GetRandom().Next(), wholeNext)
                        << text << " asker " << asker << " seed " << seed << ": the draws differ";
                    // Tallies the whole-list answers. The checks after the loops then make sure
                    // that the comparison did not pass merely because every scheme refused, or
                    // because none did.
                    ++(wholeAnswer ? picked : refused);
                }
            }
        }
    }
    // Both answers are common in the table.
    EXPECT_GT(picked, 0);
    EXPECT_GT(refused, 0);
    scene.RemoveAllEntities();
}

TEST_F(Think, WhoWords)
{
    const thv::AimlRef d = Definition("<aiml><scheme><if type='distance' op='top' target='partner'/>"
                                      "<if>ai.mark('x')</if></scheme></aiml>");
    TestCharacter* c = Add(1, D3DXVECTOR3(0, 0, 0), d);
    TestCharacter* near = Add(1, D3DXVECTOR3(0, 0, 2));
    TestCharacter* far = Add(1, D3DXVECTOR3(0, 0, 6));
    // A foe farther off than any partner, so it would be the farthest if the word "partner" were
    // ignored.
    Add(-2, D3DXVECTOR3(0, 0, 9));
    Count(c, 1);
    EXPECT_EQ(Brain(c).GetCurrentTarget()->GetCharacter().get(), far);
    const thv::AimlRef leader = Definition("<aiml><scheme><if type='distance' op='top' target='leader'/>"
                                           "<if>ai.mark('x')</if></scheme></aiml>");
    // The brain is set by hand because Add makes a plain TestCharacter, while this test needs one
    // that keeps its leader.
    auto* follower = charharness::AddCharacter<Follower>(scene, D3DXVECTOR3(3, 0, 0), 1);
    follower->SetBrain(thv::BrainRef(new aitest::TestBrain(follower, leader)));
    // With the link still empty there is no candidate, so the scheme is refused; it does not fall
    // back on some other partner.
    EXPECT_EQ(Count(follower, 1)["none"], 1) << "no leader";
    follower->SetLeader(near->GetWorldSelf());
    Count(follower, 1);
    ASSERT_FALSE(Brain(follower).GetCurrentTarget().empty());
    EXPECT_EQ(Brain(follower).GetCurrentTarget()->GetCharacter().get(), near);
}

TEST_F(Think, MoveActions)
{
    const thv::AimlRef both = Definition("<aiml><action key='move_slow' method='walk'/>"
                                         "<action key='move_fast' method='run' range='5'/></aiml>");
    // GetMoveAction takes the squared distance. The fast move's range of 5 becomes 25: 30 is past
    // it and runs, while 25 is on the edge and still walks.
    EXPECT_EQ(both->GetMoveAction(30.0f)->GetMotion(), "run");
    EXPECT_EQ(both->GetMoveAction(25.0f)->GetMotion(), "walk");
    const thv::AimlRef slow = Definition("<aiml><action key='move_slow' method='walk'/></aiml>");
    EXPECT_EQ(slow->GetMoveAction(1000.0f)->GetMotion(), "walk");
    const thv::AimlRef fast = Definition("<aiml><action key='move_fast' method='run' range='5'/></aiml>");
    // With one move only, that move serves at any distance, even inside its own range. With none
    // the result is an empty reference, which a caller must check for.
    EXPECT_EQ(fast->GetMoveAction(1.0f)->GetMotion(), "run");
    EXPECT_TRUE(Definition("<aiml/>")->GetMoveAction(1.0f).empty());
}

TEST_F(Think, TargetHandles)
{
    TestCharacter* c = Add(1, D3DXVECTOR3(2, 0, 3));
    c->routeLevel = 4;
    const thv::AiTargetRef handle = thv::MakeCharacterTarget(c->GetCharacterSelf());
    EXPECT_TRUE(handle->IsValid());
    EXPECT_EQ(handle->GetPosition(), c->GetPosition());
    EXPECT_EQ(handle->GetLevel(), 4);
    EXPECT_FLOAT_EQ(handle->GetRadius(), 0.5f * c->GetVisualScale().x);
    scene.RemoveEntity(c->GetId());
    EXPECT_FALSE(handle->IsValid());
    EXPECT_EQ(handle->GetPosition(), D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(handle->GetLevel(), 2147483647);
    EXPECT_EQ(handle->GetRadius(), 0.0f);
    // A bare point has no character behind it, so its level and radius are 0 and GetCharacter is
    // empty. A caller must not take a valid target for a character.
    const thv::AiTargetRef point = thv::MakePointTarget(D3DXVECTOR3(1, 50, 1), &scene);
    EXPECT_TRUE(point->IsValid());
    EXPECT_EQ(point->GetLevel(), 0);
    EXPECT_EQ(point->GetRadius(), 0.0f);
    EXPECT_TRUE(point->GetCharacter().empty());
}

TEST_F(Think, Hostility)
{
    TestCharacter* perceiver = Add(-2, D3DXVECTOR3(0, 0, 0));
    TestCharacter* calm = Add(1, D3DXVECTOR3(0, 0, 2));
    TestCharacter* alert = Add(1, D3DXVECTOR3(0, 0, 3), thv::AimlRef(), false);
    TestCharacter* ally = Add(-2, D3DXVECTOR3(0, 0, 4), thv::AimlRef(), false);
    // The side is asked before alertness matters: the ally is alert and still not hostile.
    EXPECT_FALSE(thv::IsHostileTarget(*ally, *perceiver));
    EXPECT_FALSE(thv::IsHostileTarget(*calm, *perceiver));
    EXPECT_TRUE(thv::IsHostileTarget(*alert, *perceiver));
    // This flag belongs to the one who perceives and lets calm foes count. The boss flag further
    // down is set on the one perceived.
    perceiver->kindFlags = thv::KIND_SEARCHES_CALM;
    EXPECT_TRUE(thv::IsHostileTarget(*calm, *perceiver));
    // A partner brain cancels the search for calm characters, but alert foes remain hostile to it.
    Brain(perceiver).partner = true;
    EXPECT_FALSE(thv::IsHostileTarget(*calm, *perceiver)) << "never to a partner";
    EXPECT_TRUE(thv::IsHostileTarget(*alert, *perceiver));
    alert->SetHp(0);
    EXPECT_FALSE(thv::IsHostileTarget(*alert, *perceiver));
    alert->SetHp(1);
    // This state takes a living, alert foe out of hostility, and the boss flag overrides it.
    alert->extraStates = {102};
    EXPECT_FALSE(thv::IsHostileTarget(*alert, *perceiver));
    alert->kindFlags = thv::KIND_BOSS;
    EXPECT_TRUE(thv::IsHostileTarget(*alert, *perceiver));
}

TEST_F(Think, Perception)
{
    TestCharacter* p = Add(-2, D3DXVECTOR3(0, 0, 0));
    // Add makes calm characters, which would not count as hostile to this perceiver without the
    // flag, and every probe below would fail whatever its place.
    p->kindFlags = thv::KIND_SEARCHES_CALM;
    aitest::TestBrain& brain = Brain(p);
    brain.nearSense = 5.0f;
    brain.sightRange = 10.0f;
    // Sight compares cosines, so the half angle of 45 degrees is kept as about 0.707. A foe at {1,
    // 0, 8} has a cosine of about 0.99 to the forward z axis, and its distance of about 8.1 is
    // under 10, so it is seen.
    brain.sightCos = std::cos(45.0f * 0.0174533f);
    // Puts one foe in the scene, asks the node with an empty list, which the node fills by itself,
    // and removes the foe again so that no probe sees the one before. Only a list holding exactly
    // that foe counts as sensed.
    auto sensed = [&](std::uint32_t mode, const D3DXVECTOR3& where) {
        TestCharacter* c = Add(1, where);
        thv::CandidateList list;
        thv::MakePerceptionNode(mode, false)->Filter(*p, list);
        const bool found = list.size() == 1 && list.front().get() == c;
        EXPECT_LE(list.size(), 1u);
        scene.RemoveEntity(c->GetId());
        return found;
    };
    // Mode 0x40 goes by nearness alone: 3 behind the back is within the near sense of 5, and 6 is
    // not.
    EXPECT_TRUE(sensed(0x40, D3DXVECTOR3(0, 0, -3)));
    EXPECT_FALSE(sensed(0x40, D3DXVECTOR3(0, 0, -6)));
    EXPECT_TRUE(sensed(0x20, D3DXVECTOR3(1, 0, 8)));
    EXPECT_FALSE(sensed(0x20, D3DXVECTOR3(0, 0, -8))) << "behind";
    EXPECT_FALSE(sensed(0x20, D3DXVECTOR3(0, 0, 12))) << "beyond the sight range";
    // With no mode bit set, neither nearness nor sight helps, and only a foe in contact is
    // noticed.
    EXPECT_TRUE(sensed(0x00, D3DXVECTOR3(0, 0, 1.1f))) << "touching";
    EXPECT_FALSE(sensed(0x00, D3DXVECTOR3(0, 0, 1.3f)));
    scene.hasWall = true;
    scene.wallX = 1.0f;
    // Both senses are on and the foe is just 2 away, well inside the near sense, so the wall at x
    // = 1 is what hides it. The next probe stays on the near side of the wall and is sensed.
    EXPECT_FALSE(sensed(0x60, D3DXVECTOR3(2, 0, 0))) << "a wall between";
    EXPECT_TRUE(sensed(0x60, D3DXVECTOR3(0, 0, 3)));
    // Alert mode looks for an alert character of the own side.
    TestCharacter* ally = Add(-2, D3DXVECTOR3(0, 0, 2), thv::AimlRef(), false);
    thv::CandidateList list;
    thv::MakePerceptionNode(0x40, true)->Filter(*p, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().get(), ally);
}

TEST_F(Think, MotionAndMessageNodes)
{
    TestCharacter* o = Add(1, D3DXVECTOR3(0, 0, 0));
    TestCharacter* standing = Add(1, D3DXVECTOR3(0, 0, 2));
    // Both characters own the same two motions and differ only in which comes first. The motion
    // node must therefore go by the motion being played and not by the ones a character has.
    standing->Visual().SetMotions({"stand", "walk"});
    standing->Rig();
    TestCharacter* walking = Add(1, D3DXVECTOR3(0, 0, 3));
    walking->Visual().SetMotions({"walk", "stand"});
    walking->Rig();
    thv::CandidateList list{standing->GetCharacterSelf(), walking->GetCharacterSelf()};
    // The message node turns nobody away, so the list reaches the motion node complete.
    thv::MakeMessageNode("hello")->Filter(*o, list);
    EXPECT_EQ(list.size(), 2u);
    thv::MakeMotionNode("stand")->Filter(*o, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().get(), standing);
}

TEST_F(Think, TheCacheKeepsTwentyDefinitions)
{
    // One file more than the cache holds, each with a word of its own, so that a definition can be
    // told by its content.
    for (int i = 0; i < 21; ++i)
        Write("tables/c" + std::to_string(i) + ".aiml", "<aiml><rethinkable name='w" + std::to_string(i) + "'/></aiml>");
    const thv::AimlRef first = thv::GetAiDefinition("c0.aiml");
    EXPECT_TRUE(first->IsRethinkable("w0"));
    // A second request while the definition is cached gives the same object, not another parse of
    // the file.
    EXPECT_EQ(thv::GetAiDefinition("c0.aiml").get(), first.get());
    for (int i = 1; i < 21; ++i)
        thv::GetAiDefinition("c" + std::to_string(i) + ".aiml");
    // The addresses can be compared because the reference held in first keeps the old definition
    // alive, so a new one cannot land on the same address.
    EXPECT_NE(thv::GetAiDefinition("c0.aiml").get(), first.get()) << "the least recently used went first";
    EXPECT_TRUE(first->IsRethinkable("w0")) << "a holder keeps its definition";
    // A file that does not exist gives a definition without schemes and not an empty reference, so
    // a caller can use the result without a check.
    const thv::AimlRef missing = thv::GetAiDefinition("nothing.aiml");
    EXPECT_TRUE(missing->GetSchemeGroups().empty());
    // The cache is reached through free functions and outlives the fixture, so it is emptied here
    // to keep these definitions from the tests that follow.
    thv::ClearAiDefinitions();
}

} // namespace
