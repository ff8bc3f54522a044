// The mode select on the started sample: its column of modes, where each one leads with which
// game mode, the practice variants, the open flag and the reload of the active player.
#include <gtest/gtest.h>

#include "game/player/player_list.h"
#include "game/scenes/mode_select.h"
#include "tests/game/scenes/front_scene_fixture.h"

namespace {

using thv::CModeSelectTask;
using thv::LookupText;

// Every test here starts from a new player list holding the user of rowan.sav, so a game mode or
// variable changed by one test does not reach the next.
class ModeSelectTest : public frontscene::FrontSceneTest {
protected:
    void SetUp() override
    {
        FrontSceneTest::SetUp();
        bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
        ASSERT_TRUE(players->LoadUser("rowan.sav"));
        thv::CGameState::GetInstance().SetPlayerList(players);
    }
    // Runs up to ten frames until the scene reports UpdateModes. The check is an EXPECT because
    // gtest's ASSERT macros need a void function; if it fails, the caller still gets the scene
    // pointer.
    CModeSelectTask* Open(const std::vector<std::string>& arguments = {})
    {
        CModeSelectTask* scene = Start(new CModeSelectTask(arguments));
        for (int i = 0; i < 10 && scene->GetState() != &CModeSelectTask::UpdateModes; ++i)
            Frame(scene);
        EXPECT_EQ(scene->GetState(), &CModeSelectTask::UpdateModes);
        return scene;
    }
    // A help text is looked up under the button's own key plus a suffix: "practiceA" becomes
    // "practiceA_inf".
    static std::string HelpOf(const std::string& key) { return LookupText(key + "_inf"); }
};

TEST_F(ModeSelectTest, SixButtonsInOneCentredColumnUnderTheEmblem)
{
    // Mode 3 is set beforehand so that the 0 read after Open proves the scene resets it, rather
    // than finding it at 0 already.
    thv::GetPlayer().SetGameMode(3);
    EXPECT_FALSE(thv::CModeSelectGuard::IsOpen());
    CModeSelectTask* scene = Open();
    EXPECT_TRUE(thv::CModeSelectGuard::IsOpen());
    EXPECT_EQ(thv::GetPlayer().GetGameMode(), 0);
    const auto& buttons = scene->GetModeButtons().GetWidgets();
    // This has to be an ASSERT: the loop below indexes names, which holds six entries, and a
    // seventh button would read past its end.
    ASSERT_EQ(buttons.size(), 6u);
    const char* names[] = {"scenario", "free", "mission", "multi", "practice", "unknown"};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->GetX(), 192);
        // The rows are 36 pixels apart, so the first button sits at y 152 and the sixth at 152 +
        // 36 * 5 = 332.
        EXPECT_EQ(buttons[i]->GetY(), 152 + 36 * static_cast<int>(i));
        EXPECT_EQ(dynamic_cast<thv::CGuiButton&>(*buttons[i]).GetText(), LookupText(std::string("modeselect_") + names[i]));
    }
    EXPECT_EQ(scene->GetHelp().GetText(), HelpOf("modeselect_scenario"));
    Frames(scene, 6);
    // Pixels are indexed as y * width + x. Row 160, column 200 lies 8 pixels right of and 8 below
    // the first button's corner at (192, 152).
    const auto frame = Screen();
    // The active button's highlight over the emblem's background.
    const std::uint32_t active = frame[160 * 640 + 200];
    EXPECT_GT(active & 0xFF, (active >> 16) & 0xFF) << std::hex << active;
}

TEST_F(ModeSelectTest, EachModeLeadsToItsSceneWithItsGameMode)
{
    // Index 4 is missing from the table because practice opens its variants instead of ending the
    // scene; it has a test of its own.
    const struct {
        int downs;
        std::int32_t target;
        std::uint8_t mode;
    } cases[] = {
        {0, thv::kTaskIdCharacterSelect, 1}, {1, thv::kTaskIdCharacterSelect, 2}, {2, thv::kTaskIdMissionSelect, 3},
        {3, thv::kTaskIdMissionSelect, 4},   {5, thv::kTaskIdTitle, 0},
    };
    for (const auto& c : cases) {
        // The scene of the previous case is removed first, so each case opens its own and starts
        // again from the top button.
        bren::GetTaskManager().Clear();
        CModeSelectTask* scene = Open();
        for (int i = 0; i < c.downs; ++i)
            Press(scene, VK_DOWN);
        Press(scene, VK_RETURN);
        EXPECT_EQ(scene->GetChosenMode(), c.mode);
        EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop) << c.downs;
        ASSERT_NE(Change(), nullptr) << c.downs;
        EXPECT_EQ(Change()->GetTargetId(), c.target) << c.downs;
        EXPECT_TRUE(Change()->Arguments().empty());
        EXPECT_EQ(thv::GetPlayer().GetGameMode(), c.mode) << c.downs;
    }
    bren::GetTaskManager().Clear();
    EXPECT_FALSE(thv::CModeSelectGuard::IsOpen());
}

TEST_F(ModeSelectTest, PracticeOpensItsVariantsAndCancelComesBackToPractice)
{
    CModeSelectTask* scene = Open();
    // Four steps from index 0 reach index 4, the practice button.
    for (int i = 0; i < 4; ++i)
        Press(scene, VK_DOWN);
    EXPECT_EQ(scene->GetHelp().GetText(), HelpOf("modeselect_practice"));
    Press(scene, VK_RETURN);
    ASSERT_EQ(scene->GetState(), &CModeSelectTask::UpdatePractice);
    EXPECT_EQ(scene->GetHelp().GetText(), HelpOf("practiceA"));
    Frames(scene, 5);
    Screen();
    Press(scene, VK_BACK);
    EXPECT_EQ(scene->GetState(), &CModeSelectTask::UpdateModes);
    // Cancel brings the focus back to index 4, not to the top, which is why the next Enter reopens
    // the variants without any moving.
    EXPECT_TRUE(scene->GetModeButtons().GetWidgetAt(4).IsActive());
    EXPECT_EQ(scene->GetHelp().GetText(), HelpOf("modeselect_practice"));

    Press(scene, VK_RETURN);
    Press(scene, VK_DOWN);
    EXPECT_EQ(scene->GetHelp().GetText(), HelpOf("practiceB"));
    Press(scene, VK_RETURN);
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdCharacterSelect);
    // A variant hands its own key to the character select as the single argument, unlike the plain
    // modes, whose argument lists are empty.
    EXPECT_EQ(Change()->Arguments(), std::vector<std::string>{"practiceB"});
    EXPECT_EQ(thv::GetPlayer().GetGameMode(), 6);
}

TEST_F(ModeSelectTest, CancelGoesToTheTitleWithGameModeZero)
{
    CModeSelectTask* scene = Open();
    // Moving to the second button first shows that cancel ignores the active button: deciding
    // there would give mode 2 and the character select.
    Press(scene, VK_DOWN);
    Press(scene, VK_BACK);
    EXPECT_EQ(se_.back(), 3);
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdTitle);
    EXPECT_EQ(thv::GetPlayer().GetGameMode(), 0);
}

TEST_F(ModeSelectTest, PlayerReloadDropsTheOtherPlayersAndReloadsTheActiveOne)
{
    thv::CGameState& state = thv::CGameState::GetInstance();
    ASSERT_TRUE(state.currentPlayers->LoadUser("rowan.sav")); // a second seat
    ASSERT_EQ(state.currentPlayers->Count(), 2u);
    thv::CPlayer& player = thv::GetPlayer();
    // The 99 exists in memory alone. If the save is read again it gives way to the stored 14,
    // which tells a real reload from a player that was merely kept.
    player.GetGlobalStore().Get("g_TownVisits").SetInt(99);
    {
        // The scene is never started as a task, so the constructor alone must do the reload. The
        // option also has to be found behind another argument, and the closing brace destroys the
        // scene before the guard is checked.
        CModeSelectTask scene({"other", "PlayerReload"});
        EXPECT_EQ(state.currentPlayers->Count(), 1u);
        EXPECT_EQ(thv::GetPlayer().GetGlobalStore().Get("g_TownVisits").ToText(), "14") << "read from the save again";
    }
    EXPECT_FALSE(thv::CModeSelectGuard::IsOpen());
}

} // namespace
