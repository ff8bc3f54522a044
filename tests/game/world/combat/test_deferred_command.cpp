// Scene objects and deferred commands through the scene's two containers, and the stone
// shatter.
#include "tests/support/rigged_visual.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/effect/effect.h"
#include "game/app/game_data.h"
#include "game/world/combat/deferred_command.h"
#include "game/world/map/scene.h"
#include "tests/game/world/world_fixture.h"

namespace {

using thv::CDeferredCommand;
using thv::CScene;
using thv::DeferredCommandRef;
using worldtest::ExpectNear;
using worldtest::TestObject;

// Writes what the scene asks of it into a shared journal.
class Recorder final : public CDeferredCommand {
public:
    // The order sorts the recorder in the command set, stops makes it end a pass, and lives is the
    // number of updates before it counts as dead; the default of 1000 outlasts these tests. The
    // journal is held by reference and must outlive the recorder, so the tests declare it before
    // the scene.
    Recorder(std::vector<std::string>& journal, std::string name, std::int32_t order = 0, bool stops = false,
             int lives = 1000)
        : journal_(journal), name_(std::move(name)), order_(order), stops_(stops), lives_(lives)
    {
    }
    bool IsAlive() override { return lives_ > 0; }
    void Update(CScene&) override
    {
        // Life is spent by updating, so a recorder with one life still runs once and is found dead
        // on the pass after.
        --lives_;
        journal_.push_back(name_);
    }
    // The plus and minus prefixes tell posting and removal from an update, which writes the bare
    // name.
    void OnPosted(CScene&) override { journal_.push_back("+" + name_); }
    void OnRemoved(CScene&) override { journal_.push_back("-" + name_); }
    bool StopsPass() override { return stops_; }
    std::int32_t GetOrder() override { return order_; }

private:
    std::vector<std::string>& journal_;
    std::string name_;
    std::int32_t order_;
    bool stops_;
    int lives_;
};

DeferredCommandRef Make(std::vector<std::string>& j, const char* name, std::int32_t order = 0, bool stops = false,
                       int lives = 1000)
{
    return DeferredCommandRef(new Recorder(j, name, order, stops, lives));
}

TEST(DeferredCommandTest, BaseDefaults)
{
    // Overrides just these two methods, so the answers checked below come from the base class.
    class Bare final : public CDeferredCommand {
    public:
        bool IsAlive() override { return true; }
        void Update(CScene&) override {}
    } bare;
    EXPECT_FALSE(bare.StopsPass());
    EXPECT_EQ(bare.GetOrder(), 0);
}

TEST(DeferredCommandTest, EqualOrdersKeepPostingOrder)
{
    std::vector<std::string> j;
    CScene scene;
    scene.KeepEffectJournal(true);
    // The orders 5, 5, -2147483647, 5 and 0 run as c, e, a, b, d. The lowest order goes first, and
    // the three equal ones stay in the sequence in which they were posted.
    scene.PostCommand(Make(j, "a", 5));
    scene.PostCommand(Make(j, "b", 5));
    scene.PostCommand(Make(j, "c", -2147483647));
    scene.PostCommand(Make(j, "d", 5));
    scene.PostCommand(Make(j, "e", 0));
    EXPECT_EQ(j, (std::vector<std::string>{"+a", "+b", "+c", "+d", "+e"}));
    j.clear();
    scene.UpdateCommands();
    EXPECT_EQ(j, (std::vector<std::string>{"c", "e", "a", "b", "d"}));
}

TEST(DeferredCommandTest, StopsPassInTheCommandSetLeavesTheObjectListRunning)
{
    std::vector<std::string> j;
    CScene scene;
    scene.KeepEffectJournal(true);
    // With order -2 it runs before "later" and then ends the command pass. The object list is a
    // pass of its own, so "orb" and "quake" still run, and "quake" in turn keeps "shatter" from
    // running.
    scene.PostCommand(Make(j, "change", -2, true, 1));
    scene.PostCommand(Make(j, "later", 0));
    scene.AddSceneObject(Make(j, "orb"));
    scene.AddSceneObject(Make(j, "quake", 0, true));
    scene.AddSceneObject(Make(j, "shatter"));
    // Drops the entries written by posting, so the comparison sees the pass alone.
    j.clear();
    scene.UpdateCommands();
    EXPECT_EQ(j, (std::vector<std::string>{"change", "orb", "quake"}));
    j.clear();
    // The spent command is dropped on the next pass, and the rest of the set runs.
    scene.UpdateCommands();
    EXPECT_EQ(j, (std::vector<std::string>{"-change", "later", "orb", "quake"}));
    EXPECT_EQ(scene.GetCommands().size(), 1u);
    j.clear();
    // Commands are removed ahead of scene objects, each in its container's order. "shatter" is
    // told of its removal although it was not updated in either pass.
    scene.ClearCommands();
    EXPECT_EQ(j, (std::vector<std::string>{"-later", "-orb", "-quake", "-shatter"}));
    EXPECT_TRUE(scene.GetCommands().empty());
    EXPECT_TRUE(scene.GetSceneObjects().empty());
}

TEST(DeferredCommandTest, DeadObjectsAreRemovedWhereTheyStand)
{
    std::vector<std::string> j;
    CScene scene;
    scene.KeepEffectJournal(true);
    // With lives of 1, 2 and 1000 the first pass writes a, b, c, the second -a, b, c and the third
    // -b, c. A removal is written at the dead object's place in the pass, and its neighbours are
    // not skipped.
    scene.AddSceneObjectRaw(new Recorder(j, "a", 0, false, 1));
    scene.AddSceneObject(Make(j, "b", 0, false, 2));
    scene.AddSceneObject(Make(j, "c"));
    j.clear();
    scene.UpdateCommands();
    scene.UpdateCommands();
    scene.UpdateCommands();
    EXPECT_EQ(j, (std::vector<std::string>{"a", "b", "c", "-a", "b", "c", "-b", "c"}));
    EXPECT_EQ(scene.GetSceneObjects().size(), 1u);
}

class StoneShatterTest : public ::testing::Test {
protected:
    void SetUp() override { thv::SetSeEnabled(false); }
    // Switched on again so that tests running later in the same program do not inherit the
    // setting.
    void TearDown() override { thv::SetSeEnabled(true); }
};

TEST_F(StoneShatterTest, CarriesTheBodyUntilItsEffectIsNearlyDone)
{
    CScene scene;
    scene.KeepEffectJournal(true);
    TestObject character;
    character.SetRadius(0.5f);
    character.Place(D3DXVECTOR3(2, 0, 3), D3DXVECTOR3(1, 0, 0));
    // The x scale of 1.5 comes back as the scale of the spawned effect.
    thvtest::Rig(character).scale = D3DXVECTOR3(1.5f, 1, 1);
    // Gives the character a body, which is the one model expected under the effect's node.
    thvtest::Rig(character).mainModel = bren::ref_object<bren::CModel>(new bren::CModel());
    // The scene takes charge of the object on the next line, so this pointer is good until the
    // pass that drops it.
    auto* shatter = new thv::CStoneShatter(character);
    scene.AddSceneObjectRaw(shatter);
    ASSERT_EQ(scene.GetSpawnedEffects().size(), 1u);
    const CScene::SpawnedEffect& spawned = scene.GetSpawnedEffects()[0];
    EXPECT_EQ(spawned.number, 366u);
    ExpectNear(spawned.position, 2, 0, 3);
    ExpectNear(spawned.direction, 1, 0, 0);
    EXPECT_EQ(spawned.scale, 1.5f);
    const bren::ref_object<bren::CEffect> effect = shatter->GetEffect();
    ASSERT_FALSE(effect.empty());
    EXPECT_EQ(effect->node->GetModels().size(), 1u);
    EXPECT_TRUE(shatter->IsAlive());

    // Three elements keep it running; two stop it, and the next pass drops it.
    for (int i = 0; i < 3; ++i)
        effect->AddChild(bren::ref_object<bren::CEffect>(new bren::CEffect()));
    scene.UpdateCommands();
    EXPECT_TRUE(shatter->IsAlive());
    EXPECT_FALSE(effect->IsFinished());
    // The pass that finds too few elements finishes the effect but leaves the shatter listed, so
    // it takes one more pass to empty the list.
    effect->children.Clear();
    effect->AddChild(bren::ref_object<bren::CEffect>(new bren::CEffect()));
    scene.UpdateCommands();
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_EQ(scene.GetSceneObjects().size(), 1u);
    scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
}

TEST_F(StoneShatterTest, RemovalStopsTheEffect)
{
    CScene scene;
    scene.KeepEffectJournal(true);
    TestObject character;
    scene.AddSceneObject(DeferredCommandRef(new thv::CStoneShatter(character)));
    const auto* shatter = static_cast<const thv::CStoneShatter*>(scene.GetSceneObjects().front().get());
    // Holding a reference of its own lets the test ask the effect after ClearCommands has let the
    // shatter go.
    const bren::ref_object<bren::CEffect> effect = shatter->GetEffect();
    ASSERT_FALSE(effect.empty());
    scene.ClearCommands();
    EXPECT_TRUE(effect->IsFinished());
}

TEST_F(StoneShatterTest, ACharacterThatHasGoneStartsNothing)
{
    CScene scene;
    scene.KeepEffectJournal(true);
    auto* character = new TestObject();
    auto* shatter = new thv::CStoneShatter(*character);
    // Deleted between construction and adding, so the shatter must notice the loss and not touch
    // the character it was built from. It is still listed, already dead, and the next pass clears
    // it out.
    delete character;
    scene.AddSceneObjectRaw(shatter);
    EXPECT_TRUE(scene.GetSpawnedEffects().empty());
    EXPECT_FALSE(shatter->IsAlive());
    EXPECT_EQ(scene.GetSceneObjects().size(), 1u);
    scene.UpdateCommands();
    EXPECT_TRUE(scene.GetSceneObjects().empty());
}

} // namespace
