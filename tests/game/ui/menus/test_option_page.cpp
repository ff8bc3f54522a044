/*
 * Drives the option page of the pause menu with simulated buttons and checks that stored settings
 * appear as choice positions and that a moved row writes straight back to the player's settings.
 * Two changes are also followed further, into the sound manager and the game state. Choice texts
 * and stored values are put in place before the page is opened, and a test that changes a choice
 * text later drops the menu and opens a new one. The recorded sounds tell an accepted move from an
 * ignored one, so the helpers clear them before handing control back to a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/sound/sound_manager.h"
#include "game/app/game_state.h"
#include "game/player/option_settings.h"
#include "game/ui/menus/option_page.h"
#include "tests/game/ui/menus/pause_fixture.h"

namespace {

class OptionPageTest : public menutest::PauseMenuTest {
protected:
    // The cast is to a reference, so a different page throws std::bad_cast instead of letting the
    // test go on. The returned reference belongs to the open menu: fetch a new one after
    // pause.release().
    thv::COptionPage& OpenPage()
    {
        Open(thv::kPauseOption);
        auto& page = dynamic_cast<thv::COptionPage&>(*pause->GetCurrentPage());
        Step(0);
        sounds.clear();
        return page;
    }
    thv::COptionSettings& Options() { return Player().GetOptionSettings(0); }
    // Moves the cursor down to the row of the key.
    void GoTo(thv::COptionPage& page, const std::string& key)
    {
        // The count limits the presses, so a key that no row has ends the loop and is reported by
        // the check below.
        for (int i = 0; i < thv::kOptionEntryCount && page.GetRow(page.GetList().GetCurrentIndex()).GetEntry().key != key;
             ++i)
            Press(0x2);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with the
        // cursor on another row.
        ASSERT_EQ(page.GetRow(page.GetList().GetCurrentIndex()).GetEntry().key, key);
        sounds.clear();
    }
    static const std::string kPercent;
};

// Eleven choices, split at the slashes, so position 6 stands for 60.
const std::string OptionPageTest::kPercent = "0/10/20/30/40/50/60/70/80/90/100";

TEST_F(OptionPageTest, FourteenRowsInTableOrderWithTheirStoredPositions)
{
    SetText("cnts_BgmVolume", kPercent);
    SetText("cnts_TreeRendering", "off/on");
    Options().SetBgmVolume(55);
    Options().SetTreeRendering(2); // a switch stored beyond its range
    SetText("info_BgmVolume", "music");
    thv::COptionPage& page = OpenPage();
    ASSERT_EQ(page.GetList().GetCount(), 14);
    const std::vector<std::string> keys = {"BgmVolume", "VoiceVolume", "SeVolume", "CameraRotationInverse",
                                           "CameraDistance", "CameraElevation", "CameraRotationAngle",
                                           "MiniMapMode", "TransparencyMode", "LookAtLimit", "ActionButtonJump",
                                           "TreeRendering", "BbsAutoReload", "BbsSystemMsg"};
    // The order is part of the check: the first row is the one the cursor starts on, and the other
    // tests rely on that.
    for (std::int32_t i = 0; i < 14; ++i) {
        EXPECT_EQ(page.GetRow(i).GetEntry().key, keys[static_cast<std::size_t>(i)]);
        EXPECT_EQ(page.GetRow(i).GetSelector().GetText(), thv::LookupText("name_" + keys[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(page.GetRow(0).GetChoiceCount(), 11);
    EXPECT_EQ(page.GetRow(0).GetIndex(), 5) << "55 shows at the step below";
    // The stored 2 is past the two choices "off/on", so the row shows the last one, position 1.
    EXPECT_EQ(page.GetRow(11).GetIndex(), 1);
    EXPECT_EQ(Options().GetValue("TreeRendering"), 2) << "kept until the row changes";
    EXPECT_EQ(pause->GetInfoLine().GetText(), "music");
    // Centred on a width of 640.
    EXPECT_EQ(page.GetList().GetX(), (640 - page.GetList().GetWidth()) / 2);
    EXPECT_EQ(page.GetList().GetContentHeight(), 320);
}

TEST_F(OptionPageTest, APercentageRowStepsByTenthsAndStopsSilentlyAtItsEnds)
{
    SetText("cnts_CameraDistance", kPercent);
    Options().SetCameraDistance(50);
    thv::COptionPage& page = OpenPage();
    GoTo(page, "CameraDistance");
    thv::COptionRow& row = page.GetRow(page.GetList().GetCurrentIndex());
    EXPECT_EQ(row.GetIndex(), 5);
    // One step right goes from position 5 to 6, which stores 60 and derives a camera distance of
    // 6.0 from it.
    Press(0x8);
    EXPECT_EQ(Options().GetValue("CameraDistance"), 60);
    EXPECT_EQ(Options().cameraDistance, 6.0f) << "derived at once";
    EXPECT_EQ(sounds, std::vector<std::int32_t>({4}));
    // The setting and the selector are both put at the low end by hand, so the left press that
    // follows has nowhere to go.
    Options().SetCameraDistance(0);
    row.GetSelector().SetIndex(0);
    sounds.clear();
    Press(0x4);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(Options().GetValue("CameraDistance"), 0);
    // Two choices: the ends only.
    const struct {
        std::int32_t position, stored;
    } two[] = {{0, 0}, {1, 100}};
    SetText("cnts_CameraDistance", "near/far");
    // The new choices text is read by a freshly opened page; page and row from above must not be
    // used from here on.
    pause.release();
    thv::COptionPage& again = OpenPage();
    GoTo(again, "CameraDistance");
    thv::COptionRow& ends = again.GetRow(again.GetList().GetCurrentIndex());
    ASSERT_EQ(ends.GetChoiceCount(), 2);
    for (const auto& c : two) {
        ends.GetSelector().SetIndex(c.position);
        EXPECT_EQ(thv::OptionPercentApply(ends), c.stored) << c.position;
    }
}

TEST_F(OptionPageTest, ChangesApplyAtOnceAndCancelKeepsThem)
{
    SetText("cnts_BgmVolume", kPercent);
    SetText("cnts_TreeRendering", "off/on");
    Options().SetBgmVolume(50);
    Options().SetTreeRendering(1);
    thv::InitSound();
    // The destructor releases the sound manager even when an ASSERT leaves the test early.
    struct Release {
        ~Release() { thv::ReleaseSoundManager(); }
    } release;
    bren::CSoundManager* sound = thv::GetSoundManagerIfAny();
    ASSERT_NE(sound, nullptr);
    thv::CGameState& state = thv::CGameState::GetInstance();
    // Starts in agreement with the stored 1, so the later false can only come from the row's
    // change.
    state.treeRendering = true;
    thv::COptionPage& page = OpenPage();
    // No GoTo is needed: the page opens with the cursor on BgmVolume, and one step takes 50 to 60.
    Press(0x8);
    EXPECT_EQ(Options().GetValue("BgmVolume"), 60);
    EXPECT_EQ(Options().bgmVolume, thv::VolumePercentToAttenuation(60));
    EXPECT_EQ(sound->GetBgmVolume(), thv::VolumePercentToAttenuation(60)) << "the music at once";
    GoTo(page, "TreeRendering");
    Press(0x4);
    EXPECT_EQ(Options().GetValue("TreeRendering"), 0);
    EXPECT_FALSE(state.treeRendering) << "the renderer's trees off at once";
    // Confirm does nothing; cancel closes and keeps every value.
    sounds.clear();
    Press(0x10);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(page.IsRunning());
    Press(0x20);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    Steps(6);
    EXPECT_FALSE(page.IsRunning());
    EXPECT_EQ(Options().GetValue("BgmVolume"), 60);
    EXPECT_EQ(Options().GetValue("TreeRendering"), 0);
    // The game state is a singleton that outlives this test, so the flag is put back for the tests
    // that follow.
    state.treeRendering = true;
}

TEST_F(OptionPageTest, TheInfoLineFollowsTheCurrentRowAndAMissingChoiceTextNeverChanges)
{
    OpenPage();
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_BgmVolume"));
    Press(0x2);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({4}));
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_VoiceVolume"));
    Press(0x1);
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_BgmVolume"));
    pause.release();

    // A choices text the table lacks reads as its key: one choice, never applied.
    SetText("cnts_MiniMapMode", "cnts_MiniMapMode");
    Options().SetMiniMapMode(1);
    thv::COptionPage& again = OpenPage();
    GoTo(again, "MiniMapMode");
    EXPECT_EQ(again.GetRow(again.GetList().GetCurrentIndex()).GetChoiceCount(), 1);
    // With a single choice neither direction has a neighbour, so both presses stay silent and the
    // stored 1 is not overwritten by position 0.
    Press(0x8);
    Press(0x4);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(Options().GetValue("MiniMapMode"), 1);
}

} // namespace
