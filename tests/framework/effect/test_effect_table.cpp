// The effect table load into definitions, the manager's copies, draw list and reset, the list's
// deferred removal and the pool.
#include <gtest/gtest.h>

#include "framework/effect/effect_manager.h"
#include "framework/effect/flow_commands.h"
#include "tests/framework/effect/effect_table_support.h"

namespace {

using namespace bren;
using namespace effecttest;
using mtatest::Row;
using mtatest::StringColumn;

class EffectTableTest : public ::testing::Test, public TableFixture {};

TEST_F(EffectTableTest, LoadTimeCommandsAreDroppedAndTheOthersKeptInColumnOrder)
{
    // Six columns give three commands. "TypeInfo" and "Clippable" are used up at load, setting
    // scale 2 and view radius 8, and the unknown name "Misspelt" is dropped without failing the
    // load.
    ASSERT_TRUE(Load({{5, "flash", 10,
                       {ByteColumn("Log", {{0, 1}, {5, 2}}), StringColumn("TypeInfo", {{0, "null"}, {1, "2"}}),
                        FloatColumn("Clippable", {{0, 8.0f}}), ShortColumn("SetTime", {{9, 0}}),
                        ByteColumn("Misspelt", {{0, 1}}), ShortColumn("Wait", {{3, 2}})}}}));
    const CEffectDefinition& d = manager.FindDefinition(5);
    ASSERT_EQ(d.commands.size(), 3u);
    EXPECT_NE(dynamic_cast<LogCommand*>(d.commands[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<CSetTimeCommand*>(d.commands[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<CWaitCommand*>(d.commands[2].get()), nullptr);
    // The null keeps index 2 reserved for a command that needs a copy per effect, so indices in
    // the frame lists fit both kinds. perEffectIndices names the slots to fill when an effect is
    // made.
    EXPECT_EQ(d.sharedCommands, (std::vector<CEffectCommand*>{d.commands[0].get(), d.commands[1].get(), nullptr}));
    EXPECT_EQ(d.perEffectIndices, (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(d.GetViewRadius(), 8.0f);
    EXPECT_EQ(d.scale, 2.0f);
    EXPECT_EQ(d.id, 5u);
    EXPECT_EQ(d.frameCount, 10);
    ASSERT_EQ(d.frameLists.size(), 10u);
    // "SetTime" is listed at every frame, the keyed commands at their keys only.
    EXPECT_EQ(d.frameLists[0], (std::vector<std::uint16_t>{0, 1}));
    // Index 1 is "SetTime", present at each frame, and index 2 is "Wait", keyed at frame 3 only.
    EXPECT_EQ(d.frameLists[3], (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(d.frameLists[5], (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(d.frameLists[7], (std::vector<std::uint16_t>{1}));
}

TEST_F(EffectTableTest, PerEffectCommandsAreCopiedAndSharedOnesServeEveryEffect)
{
    // "Wait" and "LogOwn" need state of their own, so each effect gets two clones, while "Log" at
    // index 0 is one object used by both effects.
    ASSERT_TRUE(Load({{1, "a", 4, {ByteColumn("Log", {{0, 1}}), ShortColumn("Wait", {{1, 1}}), ByteColumn("LogOwn", {{0, 2}})}}}));
    EffectRef a = Spawn(1);
    EffectRef b = Spawn(1);
    EXPECT_EQ(a->commandTable[0], b->commandTable[0]);
    EXPECT_NE(a->commandTable[1], b->commandTable[1]);
    EXPECT_NE(a->commandTable[2], b->commandTable[2]);
    EXPECT_EQ(a->clones.size(), 2u);
    Step();
    // Effects run in the order they were added, and the commands of one frame in column order.
    EXPECT_EQ(log, (Log{"Log@0=1", "LogOwn@0=2", "Log@0=1", "LogOwn@0=2"}));
}

TEST_F(EffectTableTest, ZeroFramesGiveNoListsAndFinishAtOnce)
{
    ASSERT_TRUE(Load({{2, "none", 0, {ByteColumn("Log", {{0, 1}})}}}));
    EXPECT_TRUE(manager.FindDefinition(2).frameLists.empty());
    EffectRef e = Spawn(2);
    // With no frame lists there is nothing to index at frame 0, so the effect must end before
    // running a command.
    Step();
    EXPECT_TRUE(e->IsFinished());
    EXPECT_TRUE(log.empty());
}

TEST_F(EffectTableTest, AFailedRecordKeepsTheDefinitionsSoFarAndStops)
{
    // The key count of the third record's second column promises more keys than it holds.
    Bytes broken = ByteColumn("Log", {{0, 1}});
    broken[9] = 0xFF;
    std::int64_t failed = 0;
    EXPECT_THROW(Load({{1, "a", 3, {ByteColumn("Log", {{0, 1}})}},
                       {2, "b", 3, {ByteColumn("Log", {{1, 1}})}},
                       {3, "c", 3, {ByteColumn("Log", {{2, 1}}), broken}},
                       {4, "d", 3, {ByteColumn("Log", {{2, 1}})}}},
                      &failed),
                 Common::CException);
    EXPECT_EQ(failed, 3);
    // The third definition stays registered with the one command read before the failure, but its
    // frame lists were never built. The fourth record is not reached, so looking up its id throws.
    EXPECT_EQ(manager.definitions.size(), 3u);
    const CEffectDefinition& third = manager.FindDefinition(3);
    EXPECT_EQ(third.commands.size(), 1u);
    EXPECT_TRUE(third.frameLists.empty());
    EXPECT_THROW(manager.FindDefinition(4), Common::CNullPointerException);
}

TEST_F(EffectTableTest, ARefusedTableLoadsNothing)
{
    std::int64_t failed = 0;
    bytes = {'x', 't', 'a', 0};
    stream = mtatest::MemoryStream(bytes);
    // A refused table is reported by the return value, with no exception and no record number,
    // unlike a failure inside a record.
    EXPECT_FALSE(manager.LoadTable(*stream, &failed));
    EXPECT_EQ(failed, kNoFailedRecord);
    EXPECT_TRUE(manager.definitions.empty());
}

TEST_F(EffectTableTest, FindDefinitionOfAnUnknownIdFailsWithNull)
{
    ASSERT_TRUE(Load({{1, "a", 3, {}}}));
    try {
        manager.FindDefinition(0xFFFFFFFFu);
        FAIL();
    } catch (const Common::CNullPointerException& e) {
        EXPECT_NE(ErrorOf(e).find("CNullPointerException"), std::string::npos);
        EXPECT_EQ(ErrorOf(e).substr(ErrorOf(e).size() - 4), "null");
    }
}

TEST_F(EffectTableTest, CloneSharesDefinitionsAndAReloadLeavesTheCopy)
{
    ASSERT_TRUE(Load({{1, "a", 3, {}}, {2, "b", 3, {}}}));
    std::unique_ptr<CEffectManager> copy(manager.Clone());
    EXPECT_EQ(copy->registry.get(), manager.registry.get());
    // The copy shares the registry and the definitions but has no root node of its own to start
    // with.
    EXPECT_EQ(copy->rootNode, nullptr);
    EXPECT_EQ(&copy->FindDefinition(1), &manager.FindDefinition(1));
    // This raw pointer stays valid over the reload because the copy still holds the definition
    // after the manager has let go of it.
    CEffectDefinition* kept = &copy->FindDefinition(2);
    ASSERT_TRUE(Load({{7, "c", 3, {}}}));
    EXPECT_EQ(manager.definitions.size(), 1u);
    EXPECT_EQ(copy->definitions.size(), 2u);
    EXPECT_EQ(&copy->FindDefinition(2), kept);
    EXPECT_EQ(copy->FindDefinition(2).id, 2u);
}

// The view refuses every effect while `open` is false.
class GateView final : public CEffectView {
public:
    bool Accepts(CEffect&) override { return open; }
    bool open = false;
};

TEST_F(EffectTableTest, ListRemovalIsDeferredAndRefusedEffectsKeepTheirFrame)
{
    // Only the second effect has a view radius. The first is stepped even though the closed gate
    // refuses everything, which shows that effects without a radius are not held back by the view.
    ASSERT_TRUE(Load({{1, "a", 10, {ByteColumn("Log", {{2, 1}})}}, {2, "b", 10, {FloatColumn("Clippable", {{0, 5.0f}})}}}));
    EffectRef finished = Spawn(1);
    EffectRef culled = Spawn(2);
    GateView gate;
    manager.Update(gate);
    EXPECT_EQ(finished->frame, 1);
    EXPECT_EQ(culled->frame, 0);
    finished->Finish();
    // Removal takes two updates: this one meets the finished effect and records it, the next one
    // drops it from the list.
    manager.Update(gate);
    EXPECT_EQ(finished->frame, 1) << "not stepped once finished";
    EXPECT_EQ(manager.effects.GetCount(), 2u) << "recorded, dropped by the next update";
    manager.Update(gate);
    EXPECT_EQ(manager.effects.GetCount(), 1u);
    EXPECT_EQ(culled->frame, 0);
    gate.open = true;
    // The refused effect was paused, not advanced unseen, so it now runs frame 0 and moves on to
    // frame 1.
    manager.Update(gate);
    EXPECT_EQ(culled->frame, 1);
}

TEST_F(EffectTableTest, EffectsAddedDuringAnUpdateRunTheirFrameZeroAtOnce)
{
    // The new effect is appended while the list is being walked and is reached in the same pass.
    // That is why a single update already logs its frame 0 and leaves it at frame 1.
    ASSERT_TRUE(Load({{1, "spawner", 5, {IdsColumn("AddEffect", {{0, {2}}})}}, {2, "spark", 5, {ByteColumn("Log", {{0, 9}})}}}));
    Spawn(1);
    Step();
    EXPECT_EQ(log, (Log{"Log@0=9"}));
    ASSERT_EQ(manager.effects.GetCount(), 2u);
    EXPECT_EQ(manager.effects.GetEntries().back()->id, 2u);
    EXPECT_EQ(manager.effects.GetEntries().back()->frame, 1);
}

TEST_F(EffectTableTest, PoolGivesTheOlderOfOneIdAndHoldsFifty)
{
    CEffectPool pool(50);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    EffectRef older(new CEffect(3, {}, nullptr, m, 1.0f));
    EffectRef newer(new CEffect(3, {}, nullptr, m, 1.0f));
    pool.Put(older);
    pool.Put(newer);
    // Take removes what it returns: the first call gives the older entry, the second the newer,
    // and the third an empty reference.
    EXPECT_EQ(pool.Take(3).get(), older.get());
    EXPECT_EQ(pool.Take(3).get(), newer.get());
    EXPECT_TRUE(pool.Take(3).empty());
    EffectRef first(new CEffect(100, {}, nullptr, m, 1.0f));
    pool.Put(first);
    // With id 100 already inside, these 50 puts make 51 in a pool of 50. Only id 100, the oldest,
    // is pushed out, so id 0 can still be taken.
    for (std::uint32_t i = 0; i < 50; ++i)
        pool.Put(EffectRef(new CEffect(i, {}, nullptr, m, 1.0f)));
    EXPECT_EQ(pool.GetCount(), 50u);
    EXPECT_TRUE(pool.Take(100).empty()) << "the 51st put dropped the oldest";
    EXPECT_FALSE(pool.Take(0).empty());
}

TEST_F(EffectTableTest, ResetRepeatsTheRandomSequenceAndFinishAllEmptiesAtOnce)
{
    ASSERT_TRUE(Load({{1, "a", 30, {}}}));
    manager.Reset();
    const std::uint32_t a = GetEffectRandom().Next();
    const std::uint32_t b = GetEffectRandom().Next();
    // The second reset has to bring the generator back to the same state, so the two outputs above
    // repeat in order.
    manager.Reset();
    EXPECT_EQ(GetEffectRandom().Next(), a);
    EXPECT_EQ(GetEffectRandom().Next(), b);

    EffectRef e = Spawn(1);
    Step();
    EXPECT_EQ(e->node->GetParent(), root.get());
    // Unlike Finish on a single effect, this empties the list without waiting for further updates
    // and also detaches the effect's node from the root.
    manager.FinishAll();
    EXPECT_EQ(manager.effects.GetCount(), 0u);
    EXPECT_TRUE(e->IsFinished());
    EXPECT_EQ(e->node->GetParent(), nullptr);
}

class CountRenderer final : public CEffectRenderer {
public:
    void Render(CEffect&, CEffectRenderContext&) override { ++calls; }
    int calls = 0;
};

TEST_F(EffectTableTest, RenderSkipsFinishedEffectsAndUpdateEmptiesTheDrawList)
{
    ASSERT_TRUE(Load({{1, "a", 30, {}}}));
    EffectRef live = Spawn(1);
    EffectRef done = Spawn(1);
    done->Finish();
    CountRenderer renderer;
    CEffectRenderContext context;
    // The entries are raw pointers, so `live` and `done` must keep the effects alive until the
    // list is emptied. It is filled by hand here to place a finished effect in it.
    manager.drawList = {{live.get(), &renderer}, {done.get(), &renderer}};
    manager.Render(context);
    EXPECT_EQ(renderer.calls, 1);
    // An update starts a new draw list, so entries from the last one, with their raw pointers, are
    // not carried over.
    Step();
    EXPECT_TRUE(manager.drawList.empty());
}

} // namespace
