// The scene container: the frame step's order, commands and scene objects, suspension, the
// frame count, scene ids, attaching and loading maps, and the remove-all operations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/exception.h"
#include "framework/script/handle_object.h"
#include "game/world/map/scene.h"
#include "game/world/map/scene_id.h"
#include "game/world/env_effect.h"
#include "tests/game/world/map/map_test_support.h"

namespace {

using thv::CScene;
using Journal = std::vector<std::string>;

// An actor that writes each call the scene makes on it to a journal, as lines such as "hero.step",
// so that a test can compare the order of calls. The journal is held by reference and must outlive
// the actor. No override calls the CActor version, so entering and leaving have to set and clear
// the scene here.
class StubActor : public thv::CActor {
public:
    StubActor(Journal& journal, std::string name, std::uint32_t id = 0)
        : CActor(thv::kCharacterIdKind, id), journal_(journal), name_(std::move(name))
    {
    }
    void Step() override
    {
        journal_.push_back(name_ + ".step");
        // Deactivation comes before the hook, so with both set onStep already runs on an inactive
        // actor.
        if (dieOnStep)
            Deactivate();
        if (onStep)
            onStep();
    }
    void ApplyMove() override { journal_.push_back(name_ + ".move"); }
    void EnterScene(CScene* scene) override
    {
        journal_.push_back(name_ + ".enter");
        SetScene(scene);
    }
    void LeaveScene(CScene*) override
    {
        // Thrown before the journal line and before ClearScene: a failed leave writes nothing and
        // the actor keeps its scene.
        if (throwOnLeave)
            throw bren::Common::CException("leave failed for " + name_);
        journal_.push_back(name_ + ".leave");
        ClearScene();
    }
    bool dieOnStep = false;
    bool throwOnLeave = false;
    std::function<void()> onStep;

private:
    Journal& journal_;
    std::string name_;
};

// A command that writes its name on each update and the name with a minus in front when it is
// removed, so "-cmd" means OnRemoved ran. It never ends by itself: it runs again in later passes
// until a test clears alive or the scene drops it.
class StubCommand : public thv::CDeferredCommand {
public:
    StubCommand(Journal& journal, std::string name, std::int32_t order = 0, bool stops = false)
        : journal_(journal), name_(std::move(name)), order_(order), stops_(stops)
    {
    }
    bool IsAlive() override { return alive; }
    void Update(CScene&) override { journal_.push_back(name_); }
    void OnRemoved(CScene&) override { journal_.push_back("-" + name_); }
    bool StopsPass() override { return stops_; }
    std::int32_t GetOrder() override { return order_; }
    bool alive = true;

private:
    Journal& journal_;
    std::string name_;
    std::int32_t order_;
    bool stops_;
};

class Owner : public thv::CSceneTask {
public:
    const thv::CViewerList& GetViewers() override { return viewers_; }
    bren::CEffectView& GetEffectView() override { return view_; }
    // An owned scene hands this word back from Update, while the scene without an owner in the
    // first test returns 0. The value therefore shows where the result came from.
    DWORD GetResultWord() override { return 0x42; }

private:
    thv::CViewerList viewers_;
    bren::CNullEffectView view_;
};

class Suspension : public thv::CSceneSuspension {
public:
    explicit Suspension(int frames) : frames_(frames) {}
    // True means keep waiting. Suspension(3) counts down 2, 1, 0 and answers true, true, false:
    // two frames are held and the third one runs.
    bool Step(CScene&) override { return --frames_ > 0; }

private:
    int frames_;
};

class SceneTest : public maptest::MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        Table({});
    }
    thv::DeferredCommandRef Command(const std::string& name, std::int32_t order = 0, bool stops = false)
    {
        return thv::DeferredCommandRef(new StubCommand(journal_, name, order, stops));
    }
    bren::ref_object<StubActor> Actor(const std::string& name, std::uint32_t id = 0)
    {
        return bren::ref_object<StubActor>(new StubActor(journal_, name, id));
    }
    // Shared by the stubs of one test. As a fixture member it outlives the scenes local to a test
    // body, whose actors refer to it. Entering a scene also writes a line, so tests clear it just
    // before the frame they examine.
    Journal journal_;
};

TEST_F(SceneTest, FrameStepRunsItsPassesInOrder)
{
    CScene scene;
    scene.AddSceneObject(Command("object"));
    scene.PostCommand(Command("command"));
    auto breakable = Actor("breakable");
    auto treasure = Actor("treasure");
    auto hero = Actor("hero");
    scene.AddBreakable(breakable);
    scene.AddTreasure(treasure);
    scene.AddEntity(hero);
    journal_.clear();
    EXPECT_EQ(scene.Update(nullptr), 0u);
    // The order of the passes does not follow the order of adding: the command runs before the
    // object added ahead of it, and the breakable, added first of the actors, steps last. Moves
    // come after all steps, and the breakable gets none.
    EXPECT_EQ(journal_, (Journal{"command", "object", "hero.step", "treasure.step", "breakable.step", "hero.move",
                                 "treasure.move"}));
    EXPECT_EQ(scene.GetFrameCount(), 1u);

    // A character that is inactive after its step leaves and is dropped in the same pass.
    hero->dieOnStep = true;
    journal_.clear();
    scene.Update(nullptr);
    EXPECT_EQ(journal_[2], "hero.step");
    EXPECT_EQ(journal_[3], "hero.leave");
    EXPECT_TRUE(scene.GetEntities().empty());
}

// The step lines of a frame, without the move pass.
Journal WithoutMoves(const Journal& journal)
{
    // The search looks at the whole line, so an actor whose name contains ".move" would lose its
    // step lines as well.
    Journal out;
    for (const std::string& line : journal)
        if (line.find(".move") == std::string::npos)
            out.push_back(line);
    return out;
}

TEST_F(SceneTest, AStepMayRemoveOrAddEntitiesOfItsOwnPass)
{
    // A death script that deletes its character (char.delete) or another one runs inside the
    // character's step.
    CScene scene;
    // The ids rise in the order of adding, and the newborn has the highest, so the expected order
    // is the same whether the pass goes by id or by insertion.
    auto self = Actor("self", 900001);
    auto killer = Actor("killer", 900002);
    auto victim = Actor("victim", 900003);
    auto last = Actor("last", 900004);
    for (const auto& actor : {self, killer, victim, last})
        scene.AddEntity(actor);
    auto born = Actor("born", 900005);
    // This actor is removed by its own hook and is also inactive once the step returns. The
    // journal must show self.leave once, not twice.
    self->dieOnStep = true;
    self->onStep = [&] { scene.RemoveEntity(900001u); };
    killer->onStep = [&] {
        // The victim's turn has not come yet, so it leaves without a step. In the second frame the
        // id is already gone and the call has to do nothing.
        scene.RemoveEntity(900003u);
        // The hook runs in each frame. Without this test the second frame would add the newborn
        // again and write another born.enter.
        if (scene.GetEntities().count(900005) == 0)
            scene.AddEntity(born);
    };
    journal_.clear();
    scene.Update(nullptr);
    EXPECT_EQ(WithoutMoves(journal_),
              (Journal{"self.step", "self.leave", "killer.step", "victim.leave", "born.enter", "last.step"}));
    // Four were added, two removed and one born, which leaves killer, last and born.
    EXPECT_EQ(scene.GetEntities().size(), 3u);
    EXPECT_EQ(scene.GetEntities().count(900001) + scene.GetEntities().count(900003), 0u);
    journal_.clear();
    scene.Update(nullptr);
    EXPECT_EQ(WithoutMoves(journal_), (Journal{"killer.step", "last.step", "born.step"})) << "from the next frame on";
}

TEST_F(SceneTest, AStepThatEmptiesItsPassEndsIt)
{
    // Pointers to the add and remove-all methods let one test body run over all three actor
    // containers.
    const struct {
        const char* name;
        void (CScene::*add)(const thv::ActorRef&);
        void (CScene::*removeAll)();
    } kinds[] = {
        {"entities", &CScene::AddEntity, &CScene::RemoveAllEntities},
        {"treasures", static_cast<void (CScene::*)(const thv::ActorRef&)>(&CScene::AddTreasure),
         &CScene::RemoveAllTreasures},
        {"breakables", &CScene::AddBreakable, &CScene::RemoveAllBreakables},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CScene scene;
        auto first = Actor("first", 900001);
        auto sweeper = Actor("sweeper", 900002);
        auto last = Actor("last", 900003);
        for (const auto& actor : {first, sweeper, last})
            (scene.*kind.add)(actor);
        sweeper->dieOnStep = true;
        sweeper->onStep = [&] { (scene.*kind.removeAll)(); };
        journal_.clear();
        scene.Update(nullptr);
        // The sweep happens after sweeper.step is written, so the three leave lines follow it. The
        // last actor never steps, and the sweeper leaves once although it is inactive too.
        EXPECT_EQ(WithoutMoves(journal_),
                  (Journal{"first.step", "sweeper.step", "first.leave", "sweeper.leave", "last.leave"}));
    }
}

TEST_F(SceneTest, CommandsRunByOrderThenPostingAndStopsPassEndsOnlyItsContainer)
{
    CScene scene;
    scene.PostCommand(Command("b1", 5));
    scene.PostCommand(Command("b2", 5));
    scene.PostCommand(Command("a", -3));
    scene.PostCommand(Command("stop", 7, true));
    scene.PostCommand(Command("late", 9));
    scene.AddSceneObject(Command("o1"));
    scene.AddSceneObject(Command("ostop", 0, true));
    scene.AddSceneObject(Command("o3"));
    scene.UpdateCommands();
    // The orders are -3, 5, 5, 7 and 9: "a" runs first though posted third, and b1 stays ahead of
    // b2 because equal orders keep their posting order. "stop" keeps "late" from running but not
    // the scene objects, which have their own pass; there "ostop" holds back o3.
    EXPECT_EQ(journal_, (Journal{"a", "b1", "b2", "stop", "o1", "ostop"}));

    // A dead command gets OnRemoved and is dropped in the pass.
    journal_.clear();
    // The commands are kept sorted, so the front one is "a" and not b1, which was posted first.
    // The cast relies on this test posting nothing but StubCommand.
    static_cast<StubCommand*>(scene.GetCommands().front().get())->alive = false;
    scene.UpdateCommands();
    EXPECT_EQ(journal_.front(), "-a");
    // One of five is dropped. "late" is still among the four: stopping a pass skips a command but
    // does not remove it.
    EXPECT_EQ(scene.GetCommands().size(), 4u);
}

TEST_F(SceneTest, SuspensionAndInactivityFreezeOnlyOwnedScenes)
{
    // Declared before the scene, which is given a pointer to it, so that it is destroyed after the
    // scene.
    Owner owner;
    CScene owned;
    owned.SetOwner(&owner);
    owned.PostCommand(Command("cmd"));
    owned.Suspend(thv::SceneSuspensionRef(new Suspension(3)));
    EXPECT_EQ(owned.Update(nullptr), 0x42u);
    EXPECT_EQ(owned.Update(nullptr), 0x42u);
    EXPECT_EQ(owned.GetFrameCount(), 0u);
    EXPECT_TRUE(journal_.empty());
    owned.Update(nullptr); // the suspension reports done: the frame runs
    EXPECT_FALSE(owned.IsSuspended());
    EXPECT_EQ(owned.GetFrameCount(), 1u);
    EXPECT_EQ(journal_, Journal{"cmd"});

    // Inactive: commands run, the world passes do not.
    auto hero = Actor("hero");
    owned.AddEntity(hero);
    owned.SetActive(false);
    journal_.clear();
    owned.Update(nullptr);
    EXPECT_EQ(journal_, Journal{"cmd"});

    // Without an owner neither the suspension, though it asks for 100 frames, nor the inactive
    // flag holds anything back: the command, the step, the move and the frame count all go on.
    CScene unowned;
    unowned.PostCommand(Command("free"));
    unowned.Suspend(thv::SceneSuspensionRef(new Suspension(100)));
    unowned.SetActive(false);
    auto other = Actor("other");
    unowned.AddEntity(other);
    journal_.clear();
    unowned.Update(nullptr);
    EXPECT_EQ(journal_, (Journal{"free", "other.step", "other.move"}));
    EXPECT_EQ(unowned.GetFrameCount(), 1u);
}

TEST_F(SceneTest, FrameCountStopsAtItsTop)
{
    CScene scene;
    // One below the 32-bit top. The first count reaches 0xFFFFFFFF, and the second stays there
    // instead of wrapping to 0; a full Update must do the same.
    scene.SetFrameCount(0xFFFFFFFEu);
    EXPECT_EQ(scene.CountFrame(), 0xFFFFFFFFu);
    EXPECT_EQ(scene.CountFrame(), 0xFFFFFFFFu);
    scene.Update(nullptr);
    EXPECT_EQ(scene.GetFrameCount(), 0xFFFFFFFFu);
}

TEST_F(SceneTest, TheEleventhSceneSweepsTextHandles)
{
    // The registry is shared by the whole process, so it is cleared before and after to keep this
    // test and others apart.
    bren::CTextHandleRegistry& registry = bren::CTextHandleRegistry::Instance();
    registry.Clear();
    // The reference passed in is a temporary that ends with this line, so nothing but the registry
    // can still hold the number when a sweep comes.
    registry.Add(bren::ref_object<int>(new int(7)));
    for (int i = 0; i < 10; ++i)
        CScene scene;
    EXPECT_EQ(registry.GetCount(), 1u) << "ten scenes sweep nothing";
    for (int i = 0; i < 5; ++i)
        CScene scene;
    EXPECT_EQ(registry.GetCount(), 0u) << "each later scene sweeps once";
    registry.Clear();
}

TEST_F(SceneTest, ScenesTakeFreshIdsAndRefuseOneStillHeld)
{
    auto first = std::make_unique<CScene>();
    auto second = std::make_unique<CScene>();
    // The ids below are compared relative to this one, since earlier tests in the process may
    // already have used some.
    const std::uint32_t a = first->GetId();
    EXPECT_EQ(second->GetId(), a + 1);
    first.reset();
    CScene third;
    // The number "a" is free again by now, but the generator goes on upward and does not return to
    // it.
    EXPECT_EQ(third.GetId(), a + 2) << "a released number waits for the wrap";
    // The cursor meets a number still held: an error, not a skip.
    ASSERT_TRUE(thv::GetSceneIdGenerator().Reserve(a + 3));
    // Next in line is a + 3, reserved by hand above, so building the scene has to throw.
    try {
        CScene clash;
        ADD_FAILURE() << "no exception";
    } catch (const bren::Common::CException& e) {
        EXPECT_NE(std::string(e.what()).find(" uniqueid_generator::get Recursive"), std::string::npos) << e.what();
    }
    thv::GetSceneIdGenerator().Release(a + 3);
    // The refused attempt moved the cursor on: the next scene gets a + 4 although a + 3 has just
    // been released.
    EXPECT_EQ(CScene().GetId(), a + 4);
}

TEST_F(SceneTest, EntitiesWithTheSameIdReplaceAndRemoveAllStopsAtAnException)
{
    CScene scene;
    auto one = Actor("one", 900001);
    auto copy = Actor("copy", 900001);
    scene.AddEntity(one);
    scene.AddEntity(copy);
    // There is no one.leave line: an actor pushed out of its slot by another with the same id gets
    // no LeaveScene call.
    EXPECT_EQ(journal_, (Journal{"one.enter", "copy.enter"}));
    EXPECT_EQ(scene.GetEntities().at(900001).get(), copy.get());
    // An empty reference must be accepted and remove nothing; the copy is still there to leave
    // further down.
    scene.RemoveEntity(thv::ActorRef());

    auto two = Actor("two", 900002);
    auto three = Actor("three", 900003);
    scene.AddEntity(two);
    scene.AddEntity(three);
    two->throwOnLeave = true;
    journal_.clear();
    // The copy leaves, then "two" throws and the sweep ends there, so "three" is not asked. The
    // one that threw keeps its slot as well, which is why two remain. The exception goes to the
    // log and not to the caller, and a later call can finish the work.
    scene.RemoveAllEntities();
    EXPECT_EQ(journal_, Journal{"copy.leave"});
    EXPECT_EQ(scene.GetEntities().size(), 2u) << "the rest stays";
    EXPECT_NE(Log().find("leave failed for two"), std::string::npos) << Log();
    EXPECT_NE(Log().find("exception CatchHandler"), std::string::npos) << Log();
    two->throwOnLeave = false;
    scene.RemoveAllEntities();
    EXPECT_TRUE(scene.GetEntities().empty());
}

TEST_F(SceneTest, EntityEntriesAreEmptiedWhenTheEntityGoes)
{
    // The stub does not clear its own registry on leaving, as a character does: the scene must.
    auto scene = std::make_unique<CScene>();
    auto gone = Actor("gone", 900001);
    auto dying = Actor("dying", 900002);
    auto replaced = Actor("replaced", 900003);
    auto kept = Actor("kept", 900004);
    // These references keep all four actors alive to the end of the test. An entry found empty was
    // therefore cleared by the scene and not by the actor's destruction.
    std::vector<thv::ActorRef> all{gone, dying, replaced, kept};
    for (const thv::ActorRef& actor : all)
        scene->AddEntity(actor);
    std::vector<bren::ref_entry<thv::CActor>> entries;
    for (const thv::ActorRef& actor : all) {
        entries.push_back(scene->FindEntityEntry(actor->GetId()));
        EXPECT_EQ(entries.back().get(), actor.get());
    }
    EXPECT_TRUE(scene->FindEntityEntry(42).empty());
    EXPECT_TRUE(scene->GetCharacters().empty()) << "stubs are no characters";

    scene->RemoveEntity(900001u);
    EXPECT_EQ(gone->GetScene(), nullptr);
    EXPECT_TRUE(entries[0].empty());
    EXPECT_TRUE(scene->FindEntityEntry(900001).empty());
    // Removing an id that is already gone must do nothing.
    scene->RemoveEntity(900001u);

    dying->dieOnStep = true;
    scene->Update(nullptr);
    EXPECT_TRUE(entries[1].empty()) << "deactivated in its step";

    scene->AddEntity(Actor("replacement", 900003));
    EXPECT_TRUE(entries[2].empty()) << "the replaced entity's entry went with its slot";
    // This asks only that the old actor is no longer found under the id.
    EXPECT_NE(scene->FindEntityEntry(900003).get(), replaced.get());

    EXPECT_EQ(entries[3].get(), kept.get());
    // Destroying the scene must also empty the entries of actors that are still inside it.
    scene.reset();
    EXPECT_TRUE(entries[3].empty());
}

TEST_F(SceneTest, SetMapAndLoadMapFailuresAreLoggedAndAnswerFalse)
{
    // One piece whose model is missing is left out, said in the log; the map is entered.
    File("broken.mpml", "<mpml><geography id=\"1\" src=\"no_such_model\" visual=\"true\"/></mpml>");
    CScene scene;
    EXPECT_TRUE(scene.SetMap(thv::MapRef(new thv::CMap("broken.mpml"))));
    EXPECT_NE(Log().find("NotFound:no_such_model.msh: geography 1 of broken.mpml left out\n"), std::string::npos)
        << Log();

    File("ok.mpml", "<mpml><etml src=\"e.etml\"/><entity id=\"1\" pos=\"0:0:0\" src=\"e.etml:0\"/></mpml>");
    File("e.etml", "<etml><entity id=\"0\" name=\"lamp\"/></etml>");
    CScene loaded;
    ASSERT_TRUE(loaded.SetMap(thv::MapRef(new thv::CMap("ok.mpml"))));
    EXPECT_EQ(loaded.GetMap()->GetEntities().at(1)->GetScene(), &loaded);
    auto hero = Actor("hero");
    loaded.AddEntity(hero);
    loaded.PostCommand(Command("cmd"));
    loaded.Update(nullptr);
    // A file that does not read leaves entities, commands and objects as they were.
    File("bad.mpml", "<mpml><unclosed>");
    // Both failures come back as false and not as an exception: the first file exists but does not
    // parse, the second does not exist.
    EXPECT_FALSE(loaded.LoadMap("bad.mpml"));
    EXPECT_FALSE(loaded.LoadMap("missing.mpml"));
    EXPECT_NE(Log().find("missing.mpml"), std::string::npos) << Log();
    // Only the hero counts here. The lamp is held by the map's own entity list, although it has
    // entered the same scene.
    EXPECT_EQ(loaded.GetEntities().size(), 1u);
    EXPECT_EQ(loaded.GetCommands().size(), 1u);
    // Still 1 from the update above: a failed load does not restart the count.
    EXPECT_EQ(loaded.GetFrameCount(), 1u);

    // A good one replaces them and lets its own entities in.
    File("more.mpml", "<mpml><entity id=\"2\" pos=\"1:0:0\" src=\"e.etml:0\"/></mpml>");
    journal_.clear();
    ASSERT_TRUE(loaded.LoadMap("more.mpml"));
    // Entities leave before the commands are removed, so a leaving actor comes ahead of "-cmd".
    EXPECT_EQ(journal_, (Journal{"hero.leave", "-cmd"}));
    EXPECT_TRUE(loaded.GetEntities().empty());
    EXPECT_TRUE(loaded.GetCommands().empty());
    EXPECT_EQ(loaded.GetFrameCount(), 0u);
    EXPECT_EQ(loaded.GetMap()->GetEntities().at(2)->GetScene(), &loaded);
}

TEST_F(SceneTest, TeleportEntitiesAndManagedEffects)
{
    File("ok.mpml", "<mpml/>");
    File("tp.etml", "<etml><entity id=\"0\" name=\"teleport\"/></etml>");
    CScene scene;
    ASSERT_TRUE(scene.SetMap(thv::MapRef(new thv::CMap("ok.mpml"))));
    scene.SpawnTeleportEntity(-1, D3DXVECTOR3(1, 0, 2));
    scene.SpawnTeleportEntity(-1, D3DXVECTOR3(3, 0, 2));
    ASSERT_EQ(scene.GetMap()->GetEntities().size(), 2u);
    // The reference keeps the entity alive after its removal from the map, so that its scene can
    // still be read. Key 1 is the second spawn, at x 3, and its definition comes from tp.etml, as
    // the map itself is empty.
    const thv::ScriptEntityRef tp = scene.GetMap()->GetEntities().at(1);
    EXPECT_EQ(tp->GetDefinition()->name, "teleport");
    EXPECT_EQ(tp->GetPosition(), D3DXVECTOR3(3, 0, 2));
    EXPECT_EQ(tp->GetScene(), &scene);
    scene.RemoveMapEntity(1);
    EXPECT_EQ(tp->GetScene(), nullptr);
    EXPECT_EQ(scene.GetMap()->GetEntities().size(), 1u);

    bren::EffectRef effect(new bren::CEffect());
    const std::int32_t n = scene.AddManagedEffect(effect);
    EXPECT_EQ(scene.AddManagedEffect(bren::EffectRef(new bren::CEffect())), n + 1);
    scene.DeleteManagedEffect(n);
    // Deleting a managed effect finishes it; the local reference is what lets the test still ask.
    EXPECT_TRUE(effect->IsFinished());
    // A number already deleted must be accepted quietly, and so must 99 below. The test passes
    // here when neither call throws.
    scene.DeleteManagedEffect(n);
    scene.DeleteManagedEffect(99);
    scene.SetEnvironmentEffect(nullptr);
    // GetEnvironmentEffect returns something that can be stepped even after null was set, so
    // callers need no null check.
    scene.GetEnvironmentEffect().Step(scene, {});
}

} // namespace
