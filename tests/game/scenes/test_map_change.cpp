/*
 * Checks the tasks that lead from one field to the next: the map change, with its fade, music wait
 * and optional kept scene, and the fade-out that ends in another task. The changing task sits in
 * front of the outgoing field in the shared task manager, draws that field as its layer, and on
 * its last pass trims the list and puts the successor behind itself. Some tests call Step on the
 * task directly and others step the manager, which decides whether a finished task is really taken
 * off the list.
 */
#include <gtest/gtest.h>

#include "game/scenes/field_task.h"
#include "game/scenes/map_change_task.h"
#include "game/scenes/scene_tasks.h"
#include "game/world/combat/deferred_command.h"
#include "tests/game/scenes/flow_fixture.h"

namespace {

using thv::CFieldTask;
using thv::CMapChangeTask;

// The helpers return bare pointers while the task manager owns the tasks. A pointer is therefore
// good only until Clear, or until the change's last pass trims the outgoing field.
class MapChangeTest : public flowtest::FlowTest {
protected:
    // The outgoing field on the title map, first in the task list.
    CFieldTask* PushField(const std::string& map = "title01.mpml")
    {
        auto* field = new CFieldTask();
        bren::GetTaskManager().PushBack(bren::MakeTaskHandle(field));
        field->Begin(map, "0", "", false);
        return field;
    }
    // The change in front of the field, as the deferred map change puts it.
    CMapChangeTask* PushChange(CFieldTask* field, const std::string& map, const std::string& style)
    {
        auto* change = new CMapChangeTask(field, map, "0", style, false, {});
        // The change goes in at index 0, ahead of the field it was given, and Setup runs once it
        // is in the list.
        bren::GetTaskManager().InsertAt(0, bren::MakeTaskHandle(change));
        change->Setup();
        return change;
    }
    // Steps and draws the change until it answers other than 8; the passes it took.
    int RunChange(CMapChangeTask& change, DWORD& last, int limit = 100)
    {
        for (int pass = 1; pass <= limit; ++pass) {
            last = change.Step();
            if (last != bren::kTaskStop)
                return pass;
            change.Update();
            thv::GetSoundManager().Step();
        }
        return -1;
    }
};

TEST_F(MapChangeTest, TheSameMusicNeverWaitsAndOtherMusicFadesFirst)
{
    CFieldTask* field = PushField();
    CMapChangeTask* same = PushChange(field, "title01.mpml", "black");
    EXPECT_FALSE(same->GetMusicFade()) << "title.ogg plays on";
    // Destroys both tasks, so field and same dangle until new ones are pushed. The second half
    // needs a list holding just its own change and field.
    bren::GetTaskManager().Clear();

    field = PushField();
    CMapChangeTask* other = PushChange(field, "01_town.mpml", "black");
    EXPECT_TRUE(other->GetMusicFade()) << "town.ogg replaces title.ogg";
    DWORD last = 0;
    EXPECT_GT(RunChange(*other, last, 200), 31) << "the rebuild waits for the fade";
    EXPECT_EQ(last, DWORD(bren::kTaskNoFrame | bren::kTaskRemove));
}

TEST_F(MapChangeTest, AColourStyleFadesItsPanelThenBuildsTheNextFieldInOnePass)
{
    const struct {
        const char* style;
        D3DCOLOR colour;
    } cases[] = {{"black", 0x000000u}, {"white", 0xFFFFFFu}, {"nosuch", 0xFFFFFFu}};
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        CFieldTask* field = PushField();
        CMapChangeTask* change = PushChange(field, "title01.mpml", c.style);
        // Something behind the field (an overlay) goes with it.
        bren::GetTaskManager().PushBack(bren::MakeTaskHandle(new CFieldTask()));
        ASSERT_EQ(change->GetWidgets().size(), 1u) << c.style;
        // The mask drops the alpha byte, which is the fade's business, and leaves the colour. An
        // unknown style still fades, through white, but the next field gets no entry transition
        // from that name.
        EXPECT_EQ(change->GetPanel().GetSprite().vertices[0].diffuse & 0xFFFFFFu, c.colour) << c.style;
        EXPECT_EQ(change->GetLayer(), field);
        DWORD last = 0;
        EXPECT_EQ(RunChange(*change, last), 32) << c.style << ": 30 fade frames, the drawing that ends it, the rebuild";
        EXPECT_EQ(last, 36u);
        // RunChange steps the change directly, so the manager has not acted on the remove flag and
        // the finished change still counts. The old field and the overlay are gone, which makes
        // the field pointer unusable from here on.
        ASSERT_EQ(bren::GetTaskManager().Count(), 2u) << "the change and the new field: the rest was trimmed";
        auto* next = dynamic_cast<CFieldTask*>(bren::GetTaskManager().Bottom().get());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(change->GetLayer(), next);
        EXPECT_EQ(next->passFlags, DWORD(bren::kTaskStop));
        EXPECT_EQ(bool(next->GetTransition()), std::string(c.style) != "nosuch") << c.style;
    }
}

TEST_F(MapChangeTest, SmashTakesTheStillsWithoutAPanelAndRebuildsOnTheSecondPass)
{
    CFieldTask* field = PushField();
    CMapChangeTask* change = PushChange(field, "title01.mpml", "smash");
    EXPECT_TRUE(change->GetWidgets().empty());
    ASSERT_FALSE(field->GetViews().empty());
    // Held by reference because the second pass removes the field that owns the view. The first
    // pass makes the view take its still, so the picture exists before the old field goes.
    const thv::FieldViewRef view = field->GetViews()[0].second;
    EXPECT_EQ(change->Step(), DWORD(bren::kTaskStop));
    EXPECT_EQ(view->GetStillCount(), 1);
    EXPECT_EQ(change->Step(), 36u);
    EXPECT_TRUE(change->GetWidgets().empty());
    EXPECT_EQ(bren::GetTaskManager().Count(), 2u);
}

// What the map's deferred map change does: during the scene's step it builds the change (the
// outgoing field is the one stepping) and puts it in front of the field.
class KeepSceneChange : public thv::CDeferredCommand {
public:
    bool IsAlive() override { return !done_; }
    void Update(thv::CScene&) override
    {
        // Makes IsAlive answer false from now on, so the command builds a single change. The
        // stepping field is available here because commands run inside the scene's step.
        done_ = true;
        auto* field = CFieldTask::GetStepping();
        change = new CMapChangeTask("title01.mpml", "0", "black", true, field->GetScene());
        bren::GetTaskManager().InsertBefore(field, bren::MakeTaskHandle(change));
    }
    CMapChangeTask* change = nullptr;

private:
    bool done_ = false;
};

TEST_F(MapChangeTest, AKeptSceneGoesToTheNextFieldWhichOwnsItOnceTheOldFieldIsGone)
{
    TwoPlayers();
    CFieldTask* field = PushField();
    // The test keeps its own reference so that it can read the change pointer after the scene has
    // finished with the command.
    bren::ref_object<KeepSceneChange> command(new KeepSceneChange());
    field->GetScene()->PostCommand(thv::DeferredCommandRef(command));
    const thv::CScene* scene = field->GetScene().get();
    EXPECT_EQ(CFieldTask::GetStepping(), nullptr);
    bren::GetTaskManager().Step();
    EXPECT_EQ(CFieldTask::GetStepping(), nullptr) << "only while a scene steps";
    ASSERT_NE(command->change, nullptr);
    EXPECT_EQ(command->change->GetLayer(), field);
    // The first manager step left two tasks, the change and the old field. Here the manager does
    // act on the remove flag, so a count of one means that the change has finished and the next
    // field is alone. Forty passes leave room for the 32 of a black fade.
    for (int pass = 0; pass < 40 && bren::GetTaskManager().Count() != 1; ++pass) {
        bren::GetTaskManager().Step();
        if (bren::GetTaskManager().Count() == 2)
            bren::GetTaskManager().Top()->Update();
    }
    ASSERT_EQ(bren::GetTaskManager().Count(), 1u);
    auto* next = dynamic_cast<CFieldTask*>(bren::GetTaskManager().Top().get());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetScene().get(), scene) << "the same scene, re-targeted";
    EXPECT_EQ(next->GetScene()->GetOwner(), next);
    ASSERT_EQ(next->GetViews().size(), 1u) << "an event enters the local player only";
    // The next field steps and draws its inherited scene.
    EXPECT_EQ(next->Step(), DWORD(bren::kTaskStop));
    EXPECT_TRUE(next->Update());
}

TEST_F(MapChangeTest, TheDeferredChangeTakesTheSteppingFieldAsTheOutgoingOne)
{
    // No field is stepping at this point, so the constructor finds no outgoing one and the layer
    // stays null.
    CMapChangeTask without("title01.mpml", "0", "smash", true, {});
    EXPECT_EQ(without.GetLayer(), nullptr);
    EXPECT_TRUE(without.Update()) << "without a layer the frame is cleared";
}

TEST_F(MapChangeTest, FadeOutFadesThirtyFramesThenPutsItsActionInItsPlace)
{
    CFieldTask* field = PushField();
    auto* action = new thv::CTaskChange(std::string("userselect"));
    // This handle keeps the action alive while it is not yet in the task list, and keeps the bare
    // pointer valid for the comparison at the end.
    bren::ref_object<bren::ITask> actionHandle = bren::MakeTaskHandle(action);
    auto* fade = new thv::CFadeOutTask(actionHandle);
    bren::GetTaskManager().InsertAt(0, bren::MakeTaskHandle(fade));
    bren::GetTaskManager().PushBack(bren::MakeTaskHandle(new CFieldTask()));
    EXPECT_EQ(fade->GetPanel().GetSprite().vertices[0].diffuse & 0xFFFFFFu, 0u);
    int passes = 0;
    DWORD last = 0;
    while (passes < 100) {
        ++passes;
        last = fade->Step();
        if (last != bren::kTaskStop)
            break;
        EXPECT_TRUE(fade->Update()) << "the front field draws under the panel";
    }
    EXPECT_EQ(passes, 32) << "30 fade frames, the drawing that ends it, then the finish";
    // The answer is the 36 of a finished map change plus the 8 of kTaskStop.
    EXPECT_EQ(last, 44u);
    // What remains is the fade, still listed because it was stepped directly, and the action
    // behind it; both fields have been trimmed.
    ASSERT_EQ(bren::GetTaskManager().Count(), 2u);
    EXPECT_EQ(bren::GetTaskManager().Bottom().get(), action);
    (void)field;
}

} // namespace
