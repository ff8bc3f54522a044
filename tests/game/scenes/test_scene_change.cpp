#include <gtest/gtest.h>

#include <string>

#include "framework/script/handle_object.h"
#include "game/scenes/field_task.h"
#include "game/scenes/scene_tasks.h"
#include "game/scenes/script_task.h"
#include "game/ui/windows/game_task.h"
#include "platform/window/messages.h"
#include "tests/game/scenes/scene_fixture.h"

namespace {

using thv::CTaskChange;

// A scene that draws nothing, for the scene base's frame clock.
class HeldScene : public thv::CGameTask {
public:
    bool Update() override { return true; }
};

TEST(TaskIdFromName, NamesAreExactAndCaseSensitive)
{
    const struct {
        const char* name;
        std::int32_t id;
    } cases[] = {
        {"quit", 0},           {"title", -2147483647},     {"userselect", -2147483646}, {"modeselect", 3},
        {"characterselect", 4}, {"characterselectM", 5},   {"chapterselect", 6},        {"missionselect", 7},
        {"map", 100},          {"script", 101},            {"arena", 200},              {"Map", -1},
        {"MAP", -1},           {"map ", -1},               {"", -1},                    {"characterselectm", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thv::TaskIdFromName(c.name), c.id) << c.name;
}

class SceneChangeTest : public scenetest::SceneTest {
protected:
    // Puts a change at the front of the task list; its handle.
    CTaskChange* Push(CTaskChange* change)
    {
        bren::GetTaskManager().Push(bren::MakeTaskHandle(change));
        return change;
    }
    // The task after the change, as its type (null when of another type or none).
    template <class T>
    T* Next()
    {
        bren::ITaskManager& tasks = bren::GetTaskManager();
        if (tasks.Count() < 2)
            return nullptr;
        return dynamic_cast<T*>(tasks.Bottom().get());
    }
};

TEST_F(SceneChangeTest, RunAnswersByTarget)
{
    MountSystemSave();
    const struct {
        const char* name;
        std::vector<std::string> args;
        DWORD flags;
    } cases[] = {
        {"quit", {}, 10},
        {"script", {}, 12},
    };
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        CTaskChange change(c.name);
        change.Arguments() = c.args;
        EXPECT_EQ(change.Run(), c.flags) << c.name;
    }
    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
}

TEST_F(SceneChangeTest, ASetWaitHoldsTheChangeEvenForQuit)
{
    bren::CHandleObject fade;
    CTaskChange change(std::string("quit"));
    change.wait = bren::ref_entry<void*>(fade.GetHandle());
    EXPECT_EQ(change.Run(), 8u);
    EXPECT_EQ(change.Run(), 8u);
    fade.ReleaseHandle(); // the fading music ended
    EXPECT_EQ(change.Run(), 10u);
}

// A change that cannot be built (a map change without its arguments) is reported and turns into a change to the title: the player is not put out of the game, and is told in plain words (the exception goes to the log).
TEST_F(SceneChangeTest, AChangeThatCannotBeBuiltTurnsToTheTitle)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* line;
        const char* told;
    } cases[] = {
        {"map", {}, "Failed TaskChange To:100\n", "The map ? could not be entered: its data is damaged (see the log)."},
        {"map", {"m01.mpml"}, "Failed TaskChange To:100\n",
         "The map m01.mpml could not be entered: its data is damaged (see the log)."},
    };
    for (const auto& c : cases) {
        boottest::g_box = boottest::Box{};
        bren::GetTaskManager().Clear();
        CTaskChange* change = Push(new CTaskChange(std::string(c.name)));
        change->Arguments() = c.args;
        EXPECT_EQ(change->Run(), 8u) << c.name;                  // kept for the next pass
        EXPECT_EQ(bren::GetTaskManager().Count(), 1u) << c.name; // nothing was inserted
        EXPECT_EQ(change->GetTargetId(), thv::kTaskIdTitle) << c.name;
        EXPECT_TRUE(change->Arguments().empty()) << c.name;
        EXPECT_EQ(boottest::g_box.calls, 1) << c.name;
        EXPECT_EQ(boottest::g_box.caption, "Thornvast") << c.name;
        EXPECT_EQ(boottest::g_box.text, c.told) << c.name;
        EXPECT_NE(Log().find("exception CatchHandler\n"), std::string::npos) << c.name;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.name;
    }
}

TEST_F(SceneChangeTest, AnArenaChangeWithoutArgumentsIsReportedAndTheFieldRunsOn)
{
    CTaskChange* change = Push(new CTaskChange(std::string("arena")));
    EXPECT_EQ(change->Run(), 12u);
    auto* field = Next<thv::CFieldTask>();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->GetScene());
    EXPECT_EQ(boottest::g_box.caption, "exception CatchHandler");
    EXPECT_TRUE(thvtest::EndsWith(boottest::g_box.text, "Failed BeginArena:no arena definition")) << boottest::g_box.text;
    EXPECT_EQ(Log().find("Failed TaskChange To:200"), std::string::npos) << Log();
}

// The negative ids (title, user select) take the "system" player: their scenes need the sample
// and a device, so the user select's tests check that side.
TEST_F(SceneChangeTest, APositiveIdKeepsTheUsersPlayers)
{
    MountSystemSave();
    thv::CGameState& state = thv::CGameState::GetInstance();
    bren::ref_object<thv::CPlayerList> users(new thv::CPlayerList());
    users->Append(MakeUser("alice"));
    state.SetPlayerList(users);

    EXPECT_EQ(CTaskChange(thv::kTaskIdScript).Run(), 12u);
    EXPECT_EQ(state.currentPlayers->GetAt(0)->GetName(), "alice");
}

// The title cannot be built: reported, and the program asked to quit with a failure's code (a
// clean exit would hide it from whoever started the game). The change stays until the quit is
// read, so that no empty list closes the window with a quit of its own.
TEST_F(SceneChangeTest, AMissingSystemSaveEndsTheChangeWithAReport)
{
    thv::CGameState::GetInstance();
    EXPECT_EQ(CTaskChange(std::string("title")).Run(), 8u);
    MSG quit{};
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(quit.wParam, 1u);
    EXPECT_EQ(boottest::g_box.caption, "exception CatchHandler");
    EXPECT_TRUE(thvtest::EndsWith(boottest::g_box.text, "Failed CGameState::Load:system"));
    std::string log = Log();
    EXPECT_NE(log.find("NotFound:system.sav"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed TaskChange To:-2147483647\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("CTitleTask"), std::string::npos) << log;
}

// A name no scene has (a script's slip) is logged without a message box; the game goes on to the
// title instead of ending.
TEST_F(SceneChangeTest, AnUnknownNameIsLoggedAndTheGameGoesOnToTheTitle)
{
    MountSystemSave();
    auto* change = new CTaskChange(std::string("Map"));
    bren::GetTaskManager().Push(bren::MakeTaskHandle(change));
    EXPECT_EQ(bren::GetTaskManager().Step() & bren::kTaskQuit, 0u);
    EXPECT_EQ(bren::GetTaskManager().Count(), 1u);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdTitle);
    EXPECT_EQ(boottest::g_box.calls, 0) << boottest::g_box.caption << ": " << boottest::g_box.text;
    EXPECT_NE(Log().find("Failed TaskChange To:-1\n"), std::string::npos) << Log();
}

TEST_F(SceneChangeTest, HoldingASceneRestartsItsFrameClock)
{
    HeldScene scene;
    bren::CFrameTimer& timer = *scene.GetFrameTimer();
    for (void (thv::CGameTask::*hold)() : {&thv::CGameTask::Pause, &thv::CGameTask::Resume}) {
        clock_.Advance(200); // held back for 200 ms: without a restart that would be lateness
        (scene.*hold)();
        EXPECT_FALSE(scene.IsPaused());
        // The frame starts now, so its tick sleeps a whole interval instead of catching up.
        DWORD before = clock_.NowMs();
        timer.Tick();
        EXPECT_GE(clock_.NowMs() - before, 33u);
        EXPECT_FALSE(timer.IsSkipFrame());
    }
}

} // namespace
