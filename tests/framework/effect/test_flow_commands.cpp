// The flow commands on effects loaded from records: frame jumps, holds, further effects and
// children.
#include <gtest/gtest.h>

#include "framework/effect/flow_commands.h"
#include "tests/framework/effect/effect_table_support.h"

namespace {

using namespace bren;
using namespace effecttest;
using mtatest::Row;

class FlowCommandTest : public ::testing::Test, public TableFixture {
protected:
    // The frames an effect runs on the next n updates (the frame before each update).
    std::vector<int> Frames(const EffectRef& e, int n)
    {
        std::vector<int> out;
        // A finished effect ends the loop early, so the result can be shorter than n.
        for (int i = 0; i < n && !e->IsFinished(); ++i) {
            out.push_back(e->frame);
            Step();
        }
        return out;
    }
};

TEST_F(FlowCommandTest, SetTimeJumpsAndAJumpPastTheEndFinishes)
{
    // The frame still advances after the command has set it. A jump to 29 in a 30-frame effect
    // therefore leads to frame 30, which is past the end.
    ASSERT_TRUE(Load({{1, "back", 30, {ShortColumn("SetTime", {{20, 5}})}}, {2, "end", 30, {ShortColumn("SetTime", {{20, 29}})}}}));
    EffectRef back = Spawn(1);
    EffectRef end = Spawn(2);
    for (int i = 0; i < 20; ++i)
        Step();
    // Twenty updates ran frames 0 to 19, so the keyed frame 20 is the next to run.
    EXPECT_EQ(back->frame, 20);
    Step();
    EXPECT_EQ(back->frame, 6) << "frame 20 set 5; the next update runs frame 6";
    EXPECT_TRUE(end->IsFinished());
}

TEST_F(FlowCommandTest, WaitHoldsTheKeyedFrameAndASecondVisitWaitsAgain)
{
    // "SetTime" at frame 12 sets 9, and the advance makes that 10, so the effect comes back to the
    // held frame.
    ASSERT_TRUE(Load({{1, "hold", 30, {ByteColumn("Log", {{10, 1}}), ShortColumn("Wait", {{10, 3}}), ShortColumn("SetTime", {{12, 9}})}}}));
    EffectRef e = Spawn(1);
    for (int i = 0; i < 10; ++i)
        Step();
    // A wait of 3 means one normal run of frame 10 and three repeats. The seventh entry is the
    // first run of the second visit, and its three repeats fall in the next window.
    EXPECT_EQ(Frames(e, 7), (std::vector<int>{10, 10, 10, 10, 11, 12, 10}));
    // Four runs on the first visit and one on the second make five log entries.
    EXPECT_EQ(log.size(), 5u) << "frame 10's commands ran on each repetition";
    EXPECT_EQ(Frames(e, 4), (std::vector<int>{10, 10, 10, 11}));
}

TEST_F(FlowCommandTest, WaitZeroHoldsForGood)
{
    ASSERT_TRUE(Load({{1, "stay", 5, {ShortColumn("Wait", {{2, 0}})}}}));
    EffectRef e = Spawn(1);
    // A count of 0 has no end. Fifty updates are far more than the five frames would need if the
    // hold were ever released.
    Step(50);
    EXPECT_EQ(e->frame, 2);
    EXPECT_FALSE(e->IsFinished());
}

TEST_F(FlowCommandTest, EachEffectKeepsItsOwnHoldCount)
{
    ASSERT_TRUE(Load({{1, "hold", 10, {ShortColumn("Wait", {{1, 2}})}}}));
    EffectRef a = Spawn(1);
    // These updates run a's frames 0 and 1, and the second of them starts its hold of 2.
    Step(2);
    EffectRef b = Spawn(1);
    // a is held on frame 1; b starts and reaches frame 1 later with a count of its own.
    EXPECT_EQ(Frames(a, 3), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(a->frame, 3);
    EXPECT_EQ(b->frame, 1) << "b ran 0, 1 (starts its hold), 1";
    // The cast relies on the command table following column order, "Wait" being the only column
    // and so at index 0.
    auto* waitA = static_cast<CWaitCommand*>(a->commandTable[0]);
    auto* waitB = static_cast<CWaitCommand*>(b->commandTable[0]);
    EXPECT_NE(waitA, waitB);
    EXPECT_EQ(waitA->counter, 0);
    // b's hold began with 2 and has used one repeat, while a's has run out. A counter shared
    // between them could not show both values.
    EXPECT_EQ(waitB->counter, 1);
}

TEST_F(FlowCommandTest, RandWaitDrawsBetweenItsValuesAndAlwaysConsumesADraw)
{
    const struct {
        std::int16_t a, b;
    } cases[] = {{4, 2}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        ReseedEffectRandom();
        // The bounds may come in either order: 4,2 draws from 2 to 4, three values, the same as
        // 2,4 would.
        const std::uint32_t lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        const std::uint32_t expected = lo + GetEffectRandom().Next() % (hi - lo + 1);
        // This second output must come next after the effect has drawn once. For 3,3 the range
        // holds one value, yet an output is still consumed, unlike RandomStep with equal ends.
        const std::uint32_t after = GetEffectRandom().Next();
        ASSERT_TRUE(Load({{1, "rand", 20, {Short2Column("RandWait", {{0, {c.a, c.b}}})}}}));
        EffectRef e = Spawn(1); // Load reset the generator
        Step();
        EXPECT_EQ(static_cast<CRandWaitCommand*>(e->commandTable[0])->counter, expected);
        EXPECT_EQ(GetEffectRandom().Next(), after);
        // The update above already ran frame 0 once. A drawn count of 3 then gives the frames 0,
        // 0, 0, 1, which is why one more than the count is asked for.
        std::vector<int> frames = Frames(e, int(expected) + 1);
        EXPECT_EQ(frames.back(), 1) << "held for the drawn count, then on";
    }
}

TEST_F(FlowCommandTest, ClippableTakesTheLowestKeyAndAnEmptyColumnLeavesTheRadius)
{
    // The keys are stored with frame 3 first, so taking 4 shows that the lowest frame decides, not
    // the first key in the column.
    ASSERT_TRUE(Load({{1, "two", 5, {FloatColumn("Clippable", {{3, 9.0f}, {0, 4.0f}})}},
                      {2, "empty", 5, {FloatColumn("Clippable", {})}}}));
    EXPECT_EQ(manager.FindDefinition(1).GetViewRadius(), 4.0f);
    // The radius goes into the definition at load and no command remains to run.
    EXPECT_TRUE(manager.FindDefinition(1).commands.empty());
    EXPECT_EQ(manager.FindDefinition(2).GetViewRadius(), 0.0f);
}

TEST_F(FlowCommandTest, AddEffectStartsSeparateTopLevelEffectsThatOutliveTheStarter)
{
    // One key may hold several ids, and naming 7 twice starts two distinct effects.
    ASSERT_TRUE(Load({{1, "spawner", 2, {IdsColumn("AddEffect", {{0, {7, 7}}})}}, {7, "spark", 10, {}}}));
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = 3.0f;
    EffectRef e = CreateEffect(1, {}, nullptr, m, 2.0f);
    manager.Add(e);
    Step();
    ASSERT_EQ(manager.effects.GetCount(), 3u);
    // The list is copied because `first` and `second` refer into it and are read again after
    // further updates have changed the manager's own list.
    const std::vector<EffectRef> entries = manager.effects.GetEntries();
    auto it = entries.begin();
    // The increment comes first to step over the starter, which is entry 0.
    const EffectRef& first = *++it;
    const EffectRef& second = *++it;
    EXPECT_NE(first.get(), second.get());
    for (const EffectRef* s : {&first, &second}) {
        EXPECT_EQ((*s)->id, 7u);
        EXPECT_EQ((*s)->parent, nullptr);
        EXPECT_EQ((*s)->scale, 2.0f);
        EXPECT_EQ((*s)->node->GetLocalMatrix()._41, 3.0f);
        EXPECT_EQ((*s)->node->GetParent(), root.get());
    }
    // The starter has two frames, so it ends here, while the sparks have ten and run on by
    // themselves.
    Step(2);
    EXPECT_TRUE(e->IsFinished());
    EXPECT_FALSE(first->IsFinished());
}

TEST_F(FlowCommandTest, ChildrenGoWithTheirParent)
{
    ASSERT_TRUE(Load({{1, "parent", 4, {IdsColumn("AddChild", {{0, {2}}})}}, {2, "child", 30, {ByteColumn("Log", {{1, 5}})}}}));
    EffectRef e = Spawn(1);
    Step();
    ASSERT_EQ(e->children.GetCount(), 1u);
    EXPECT_EQ(manager.effects.GetCount(), 1u) << "not in the manager's list";
    const EffectRef child = e->children.GetEntries().front();
    EXPECT_EQ(child->node->GetParent(), e->node.get());
    Step();
    // The child ran its frame 0 in the update that created it, so the second update already
    // reaches its key at frame 1.
    EXPECT_EQ(log, (Log{"Log@1=5"}));
    // The parent's four frames are now over. The child has used at most four of its thirty, so
    // only the parent's end can have finished it.
    Step(2);
    EXPECT_TRUE(e->IsFinished());
    EXPECT_TRUE(child->IsFinished());
}

// Ids come from data: one missing from the table is logged once and the effect goes on.
TEST_F(FlowCommandTest, AnUnknownIdIsLoggedOnceAndSkipped)
{
    // Id 99 is named at two keys and by two starters, yet may be logged only once. The valid id 7
    // that follows a bad id in the same key must still be started.
    ASSERT_TRUE(Load({{1, "bad", 4, {IdsColumn("AddEffect", {{0, {99, 7}}, {2, {99}}}), IdsColumn("AddChild", {{1, {98, 7}}})}},
                      {7, "spark", 10, {}}}));
    mtatest::LogCapture text;
    EffectRef e = Spawn(1);
    EffectRef again = Spawn(1);
    Step(3);
    EXPECT_EQ(manager.effects.GetCount(), 4u) << "the two starters and their known effects";
    EXPECT_EQ(e->children.GetCount(), 1u);
    EXPECT_EQ(e->children.GetEntries().front()->id, 7u);
    const std::string logged = text.Text();
    // Equal first and last positions mean that the text occurs at most once; the check after this
    // one rules out its being absent.
    EXPECT_EQ(logged.find("NotFound:effect 99"), logged.rfind("NotFound:effect 99")) << logged;
    EXPECT_NE(logged.find("NotFound:effect 99"), std::string::npos) << logged;
    EXPECT_NE(logged.find("NotFound:effect 98"), std::string::npos) << logged;
    EXPECT_FALSE(manager.Knows(99));
    EXPECT_TRUE(manager.Knows(7));
}

// A table that names an effect among its own makers would start effects without end: such an id
// is logged once and passed over, through children and through effects of their own alike.
TEST_F(FlowCommandTest, AnEffectNeverStartsOneOfItsOwnMakers)
{
    // Effect 1 names itself as a child and as a separate effect, and effects 2 and 3 name each
    // other. Id 7 appears in both of effect 1's columns to show that the harmless ids beside a
    // loop still start.
    ASSERT_TRUE(Load({{1, "self", 10, {IdsColumn("AddChild", {{1, {1, 1, 7}}}), IdsColumn("AddEffect", {{1, {1, 7}}})}},
                      {2, "ring", 10, {IdsColumn("AddEffect", {{1, {3}}})}},
                      {3, "ring back", 10, {IdsColumn("AddEffect", {{1, {2}}}), IdsColumn("AddChild", {{1, {2}}})}},
                      {7, "spark", 10, {}}}));
    mtatest::LogCapture text;
    EffectRef e = Spawn(1);
    EffectRef ring = Spawn(2);
    Step(6);
    ASSERT_EQ(e->children.GetCount(), 1u);
    EXPECT_EQ(e->children.GetEntries().front()->id, 7u);
    // A started effect carries the ids it came from, and an id found there is what gets refused.
    EXPECT_EQ(e->children.GetEntries().front()->makers, std::vector<std::uint32_t>{1});
    std::vector<std::uint32_t> running;
    for (const EffectRef& r : manager.effects.GetEntries())
        running.push_back(r->id);
    // Effect 1 adds 7, and 2 adds 3. Effect 3 carries 2 as its maker, so its attempts to start 2
    // again, as an effect and as a child, are both passed over.
    EXPECT_EQ(running, (std::vector<std::uint32_t>{1, 2, 7, 3})) << "each made once";
    EXPECT_EQ(manager.effects.GetEntries().back()->makers, std::vector<std::uint32_t>{2});
    const std::string logged = text.Text();
    for (const char* loop : {"Loop:effect 1 in 1", "Loop:effect 2 in 3"}) {
        EXPECT_NE(logged.find(loop), std::string::npos) << logged;
        // Effect 1 meets itself three times, twice as a child and once as an effect, but one line
        // is logged for the pair.
        EXPECT_EQ(logged.find(loop), logged.rfind(loop)) << logged;
    }
}

} // namespace
