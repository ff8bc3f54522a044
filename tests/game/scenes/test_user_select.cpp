// The user select on the started sample: its list of saves, the name checks of a new user, the
// first save it writes, deleting a user and handing the chosen one on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/online/word_filter.h"
#include "game/player/player_list.h"
#include "game/player/save_file.h"
#include "game/scenes/mode_select.h"
#include "game/scenes/title_task.h"
#include "game/scenes/user_select.h"
#include "tests/game/scenes/front_scene_fixture.h"
#include "tests/support/test_support.h"

namespace {

using frontscene::fs::exists;
using thv::CUserSelectTask;
using thv::LookupText;

// Runs the scene over a save folder that holds the sample users rowan.sav and sela.sav. The list
// is read while the scene opens, so a test writes the saves it wants listed before calling Open.
// Saves written later have no row yet, but the name check and the actions on a user still look at
// the folder.
class UserSelectTest : public frontscene::FrontSceneTest {
protected:
    // The scene past its opening fade, in the list.
    CUserSelectTask* Open()
    {
        CUserSelectTask* scene = Start(new CUserSelectTask());
        // States are told apart by comparing addresses. The limit of ten frames keeps a scene
        // stuck in its fade from hanging the test.
        for (int i = 0; i < 10 && scene->GetState() != &CUserSelectTask::SelectUser; ++i)
            Frame(scene);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // The test goes on after a failure here.
        EXPECT_EQ(scene->GetState(), &CUserSelectTask::SelectUser);
        return scene;
    }
    // The texts as shown, from top to bottom. The create row is part of the list's count and so of
    // the result.
    std::vector<std::string> RowTexts(CUserSelectTask* scene) const
    {
        std::vector<std::string> texts;
        for (std::int32_t i = 0; i < scene->GetList().GetCount(); ++i)
            texts.push_back(scene->GetRow(i)->GetText().GetText());
        return texts;
    }
    // Moves the list to the row of the file and decides on it.
    void ChooseRow(CUserSelectTask* scene, const std::string& file)
    {
        // If no row has this file, nothing is selected and Enter decides on the row that was
        // current already. Callers that depend on the row check the state afterwards or make sure
        // of the file first.
        for (std::int32_t i = 0; i < scene->GetList().GetCount(); ++i)
            if (scene->GetRow(i)->GetFileName() == file)
                scene->GetList().Select(i);
        Press(scene, VK_RETURN);
    }
    std::string ActiveText(CUserSelectTask* scene) const
    {
        // The cast gives null both when no widget is active and when the active one is not a
        // label; either reads as "(none)" in a failed check.
        auto* label = dynamic_cast<thv::CGuiLabel*>(scene->GetActionRow().GetActiveWidget());
        return label ? label->GetText() : std::string("(none)");
    }
};

TEST_F(UserSelectTest, AnEmptyFolderListsOnlyTheCreateRow)
{
    // Must happen before Open, since the rows are made from the files found then.
    for (const char* user : {"rowan.sav", "sela.sav"})
        frontscene::fs::remove(SaveDir() / user);
    CUserSelectTask* scene = Open();
    EXPECT_EQ(RowTexts(scene), std::vector<std::string>{LookupText("create_user")});
    // A save that appeared since the list was read is taken all the same.
    WriteSave("late.sav", PlainSave("late"));
    // Starts as true, so the false below shows that JudgeName wrote it.
    bool valid = true;
    // late.sav has no row, so the verdict can only come from looking at the folder itself.
    EXPECT_EQ(scene->JudgeName("late", valid), LookupText("ne_exist"));
    EXPECT_FALSE(valid);
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::EnterNewUser);
    EXPECT_EQ(ActiveText(scene), LookupText("username_offline"));
    EXPECT_EQ(se_.back(), 2);
}

TEST_F(UserSelectTest, RowsComeInByteOrderWithoutTheSystemUserAndBrokenSavesAreRed)
{
    WriteSave("bob.sav", PlainSave("bob"));
    WriteSave("Zed.sav", PlainSave("Zed"));
    WriteSave("alice.sav", PlainSave("alice"));
    WriteSave("broken.sav", "not a save at all");
    CUserSelectTask* scene = Open();
    std::vector<std::string> files;
    for (std::int32_t i = 0; i < scene->GetList().GetCount(); ++i)
        files.push_back(scene->GetRow(i)->GetFileName());
    // Byte order puts capitals first: 'Z' is 0x5A and 'a' is 0x61. The create row has no file name
    // and stays last, whatever the saves are called.
    EXPECT_EQ(files, (std::vector<std::string>{"Zed.sav", "alice.sav", "bob.sav", "broken.sav", "rowan.sav", "sela.sav", ""}));
    // rfind with position 0 matches at the start of the text and nowhere else. The row shows the
    // name stored in the save, "Rowan", and not the lower-case file name.
    EXPECT_EQ(scene->GetRow(4)->GetText().GetText().rfind("Rowan", 0), 0u) << scene->GetRow(4)->GetText().GetText();
    EXPECT_EQ(scene->GetRow(4)->GetColour(), 0xFFFFFFFFu);
    EXPECT_TRUE(scene->GetRow(3)->IsBroken());
    EXPECT_EQ(scene->GetRow(3)->GetColour(), 0xFFFF4040u);
    // Reading the same broken file once more gives the error text the row must show, so the
    // wording is not repeated here.
    thv::CPlayerLight broken("broken.sav", 0);
    EXPECT_EQ(scene->GetRow(3)->GetText().GetText(), thv::FormatUserError(&broken));

    scene->GetList().Select(3);
    se_.clear();
    Press(scene, VK_RETURN);
    // Deciding on a broken row gives the refusal sound, 25, and leaves the scene in the list.
    EXPECT_EQ(se_, std::vector<std::int32_t>{25});
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::SelectUser);
    Screen();
}

// A folder where a save should be is a row that cannot be used, with its line in the log.
TEST_F(UserSelectTest, AFolderInASavesPlaceIsListedAsUnusable)
{
    frontscene::fs::create_directories(SaveDir() / "ghost.sav");
    CUserSelectTask* scene = Open();
    // "ghost.sav" sorts before the two sample saves, which makes it row 0.
    ASSERT_EQ(scene->GetRow(0)->GetFileName(), "ghost.sav");
    EXPECT_TRUE(scene->GetRow(0)->IsBroken());
    // With a folder there is no player to take an error from, so the text is the one for a null
    // player.
    EXPECT_EQ(scene->GetRow(0)->GetText().GetText(), thv::FormatUserError(nullptr));
    EXPECT_NE(fx_->Log().find("Unusable:ghost.sav (a folder)\n"), std::string::npos) << fx_->Log();
    EXPECT_EQ(scene->GetList().GetCount(), 4) << "the folder, the two sample users and the create row";
}

// A save that does not load is offered from its newest backup that does; the files stay as
// they are until the user's next save.
TEST_F(UserSelectTest, ABrokenSaveComesBackFromItsNewestGoodBackup)
{
    // Age decides and not the number in the name. From newest to oldest, bak3 (5 hours) is empty,
    // bak2 (10) is cut off and bak1 (20) loads, so bak1 is taken and the older bak0 (30) is not.
    // The trailing comments make the two good backups differ in their bytes. In tester.sav the
    // last attribute value is not closed, so it does not parse.
    const struct {
        const char* file;
        std::string bytes;
        int hoursOld;
    } files[] = {
        {"tester.sav", "<?xml version=\"1.0\"?><svml><userinfo name=\"tester\"/><a value=\"?/></svml>", 0},
        {"tester.sav.bak0", PlainSave("tester") + "<!-- 1 -->", 30},
        {"tester.sav.bak1", PlainSave("tester") + "<!-- 2 -->", 20},
        {"tester.sav.bak2", "cut off", 10},
        {"tester.sav.bak3", "", 5},
    };
    for (const auto& f : files) {
        WriteSave(f.file, f.bytes);
        // Set after the file is written, as writing would set the time to now again.
        frontscene::fs::last_write_time(SaveDir() / f.file, frontscene::fs::file_time_type::clock::now() -
                                                                 std::chrono::hours(f.hoursOld));
    }
    CUserSelectTask* scene = Open();
    // Stays -1 if the save has no row, and the ASSERT below then stops the test before GetRow gets
    // a bad index.
    std::int32_t index = -1;
    for (std::int32_t i = 0; i < scene->GetList().GetCount(); ++i)
        if (scene->GetRow(i)->GetFileName() == "tester.sav")
            index = i;
    ASSERT_GE(index, 0);
    const thv::CUserListItem* row = scene->GetRow(index);
    EXPECT_FALSE(row->IsBroken());
    EXPECT_EQ(row->GetBackupName(), "tester.sav.bak1");
    EXPECT_EQ(row->GetUserName(), "tester");
    const std::string format = LookupText("_userinfo_bak");
    // Needed before the next line: with no "%s" found, adding 2 to npos would wrap round to 1 and
    // the comparison would use the wrong text.
    ASSERT_NE(format.rfind("%s"), std::string::npos);
    // What follows the last "%s" in the format is fixed text, so the row can be checked for the
    // backup wording without knowing the values filled in.
    EXPECT_TRUE(row->GetText().GetText().ends_with(format.substr(format.rfind("%s") + 2))) << row->GetText().GetText();
    // If the two texts were the same, the check for the backup's information below would also pass
    // for an ordinary user.
    EXPECT_NE(LookupText("userselect_inf05"), LookupText("userselect_inf01"));
    ChooseRow(scene, "tester.sav");
    ASSERT_EQ(scene->GetState(), &CUserSelectTask::ChooseAction);
    EXPECT_EQ(scene->GetInfo().GetText(), LookupText("userselect_inf05"));
    Frames(scene, 6);
    Screen();
    Press(scene, VK_RETURN);
    EXPECT_EQ(thv::GetPlayer().GetName(), "tester");
    EXPECT_EQ(thv::GetPlayer().GetSavePath(), "tester.sav") << "the next save writes the user's own file";
    // Loading from a backup must not repair, rename or rewrite anything, so the five files are
    // compared byte for byte with what was written. Binary mode keeps line ends from being changed
    // on reading.
    for (const auto& f : files) {
        std::ifstream in(SaveDir() / f.file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str(), f.bytes) << f.file;
    }
}

// The verdicts of the sample stand whole on their one line: wider than it, the line only shows
// them cut until it starts sliding.
TEST_F(UserSelectTest, TheSampleVerdictsFitTheirLine)
{
    CUserSelectTask* scene = Open();
    // The scene gives out its message line as const. The test needs to write to it, so that the
    // texts are measured in the real label with its own font.
    auto& message = const_cast<thv::CGuiTickerLabel&>(scene->GetMessage());
    RECT inner{};
    message.GetContentRect(inner);
    // The refused-character verdict is measured with a single character filled in; a name with
    // more of them makes a longer line.
    for (const std::string& text :
         {LookupText("ne_empty"), LookupText("ne_length"), LookupText("ne_word"), LookupText("ne_control"),
          thv::FillTextFormat(LookupText("ne_char"), "?"), LookupText("ne_space"), LookupText("ne_exist"),
          LookupText("ne_success"), LookupText("ne_pass"), LookupText("ne_successON")}) {
        message.SetText(text);
        SIZE size{};
        message.GetTextSprite().GetTextSize(size, -1);
        // The width inside the label counts, not its outer size, and the text has to be narrower
        // than that.
        EXPECT_LT(size.cx, inner.right - inner.left) << text;
    }
}

TEST_F(UserSelectTest, TheNameVerdictsComeInOrder)
{
    // The word filter has to be loaded before names are judged, because the "admin" row at the end
    // depends on it.
    thv::LoadWordFilter();
    CUserSelectTask* scene = Open();
    WriteSave("ghost.sav", PlainSave("ghost")); // a file the list has not seen
    const std::string charText = LookupText("ne_char");
    // Builds the expected verdict for refused characters. They are named in the order they occur
    // in the name, and a repeated one is named once: "ab..cd" gives a single dot.
    auto chars = [&](const std::string& refused) { return thv::FillTextFormat(charText, refused); };
    // Length is counted in bytes, from 4 to 18: "abc" and 19 letters are refused, 4 and 18 letters
    // pass. An empty name gets the length verdict too. The names with refused characters are long
    // enough to get past that check. A space is refused at the start and a double-byte space at
    // the end, and a tab has a verdict of its own. Names in use are found whatever their letter
    // case, "system" among them.
    const struct {
        std::string name;
        std::string verdict;
        bool valid;
    } cases[] = {
        {"", LookupText("ne_length"), false},
        {"abc", LookupText("ne_length"), false},
        {"abcd", LookupText("ne_success"), true},
        {std::string(18, 'a'), LookupText("ne_success"), true},
        {std::string(19, 'a'), LookupText("ne_length"), false},
        {"\x83\x41\x83\x42", LookupText("ne_success"), true}, // two double-byte characters: 4 bytes
        {"\x83\x41" "a", LookupText("ne_length"), false},
        {"\x83\x5c" "ab", LookupText("ne_success"), true}, // 0x5C as a trail byte is no separator
        {"Rowan", LookupText("ne_exist"), false},
        {"ROWAN", LookupText("ne_exist"), false}, // the file exists in another letter case
        {"ghost", LookupText("ne_exist"), false},
        {"system", LookupText("ne_exist"), false},
        {"SyStEm", LookupText("ne_exist"), false},
        {"a/bcd", chars("/"), false},
        {"a\\b:c*d", chars("\\:*"), false},
        {"ab?\"<>|", chars("?\"<>|"), false},
        {"ab..cd", chars("."), false},
        {".abcd", chars("."), false},
        {"abcd.", chars("."), false},
        {" abcd", chars(" "), false},
        {"abcd\x81\x40", chars("\x81\x40"), false},
        {"ab\tcd", LookupText("ne_control"), false},
        {"admin", thv::CheckUserName("admin"), false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so JudgeName has to write it for good and
        // bad names alike.
        bool valid = !c.valid;
        EXPECT_EQ(scene->JudgeName(c.name, valid), c.verdict) << c.name;
        EXPECT_EQ(valid, c.valid) << c.name;
    }
    // Guards the last row of the table: if the filter let "admin" pass, its expected verdict would
    // be an empty text and the row would test nothing.
    EXPECT_FALSE(thv::CheckUserName("admin").empty());
}

TEST_F(UserSelectTest, TheFirstSaveMatchesTheGoldenDocumentAndLoads)
{
    CUserSelectTask* scene = Open();
    ASSERT_TRUE(scene->CreateUserSave("newbie"));
    bren::StreamRef stream = thv::OpenSaveStream("newbie.sav");
    ASSERT_FALSE(stream.empty());
    // Gives the document text that the save holds, which is what the golden file is compared with.
    const bren::ByteArray text = thv::ReadSaveData(*stream);
    ASSERT_FALSE(text.empty());
    // Built from pointer and length, so the bytes need no terminating zero. The check for an empty
    // array above has to come first, as the first byte is addressed here.
    const std::string document(reinterpret_cast<const char*>(text.get(0)), text.size());
    // The comparison is exact, line ends included. A deliberate change to what a first save
    // contains needs this golden file changed with it.
    std::ifstream golden(thvtest::SourceDir() / "tests/game/scenes/golden/new_user.svml", std::ios::binary);
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(document, expected.str());
    thv::CPlayerList players;
    // The new save must also be readable by the ordinary way of loading a user, not just match the
    // expected text.
    ASSERT_TRUE(players.LoadUser("newbie.sav"));
    EXPECT_EQ(players.GetAt(0)->GetName(), "newbie");
    // A separator in the name must not lead into another folder: the call fails and no folder "a"
    // is left behind.
    EXPECT_FALSE(scene->CreateUserSave("a/b"));
    EXPECT_FALSE(exists(SaveDir() / "a"));
}

TEST_F(UserSelectTest, CreatingAUserMakesItsRowCurrent)
{
    CUserSelectTask* scene = Open();
    // The create row is the last one, so its index is the count less one.
    scene->GetList().Select(scene->GetList().GetCount() - 1);
    Press(scene, VK_RETURN);
    ASSERT_EQ(scene->GetState(), &CUserSelectTask::EnterNewUser);
    // Deciding on the name box starts text entry; holding the scene ends it.
    se_.clear();
    Press(scene, VK_RETURN);
    EXPECT_TRUE(scene->GetNameBox().IsEditing());
    EXPECT_EQ(se_, std::vector<std::int32_t>{43});
    // Pausing the scene has to end text entry. Otherwise the box would go on editing while the
    // scene is held.
    scene->Pause();
    EXPECT_FALSE(scene->GetNameBox().IsEditing());
    scene->Resume();
    Frames(scene, 12); // the keys held when entry ended count once they are let go
    // A name that is taken refuses the create request.
    scene->GetNameBox().GetEditWindow().SetText("Rowan");
    Press(scene, VK_DOWN);
    EXPECT_EQ(ActiveText(scene), LookupText("agree"));
    // The verdict follows the text in the box without Enter being pressed; "Rowan" is already
    // taken.
    EXPECT_EQ(scene->GetMessage().GetText(), LookupText("ne_exist"));
    se_.clear();
    // "agree" is active but the name is not valid, so Enter gives the refusal sound and creates
    // nothing.
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, std::vector<std::int32_t>{25});
    // The text is set directly, without keys. The scene needs frames to notice the new name and
    // judge it again.
    scene->GetNameBox().GetEditWindow().SetText("Aaron");
    Frames(scene, 6);
    EXPECT_EQ(scene->GetMessage().GetText(), LookupText("ne_success"));
    Screen();
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::SelectUser);
    EXPECT_TRUE(exists(SaveDir() / "Aaron.sav"));
    // The list has been read anew with the new save in it, and the create row is still the last.
    EXPECT_EQ(scene->GetRow(scene->GetList().GetCount() - 1)->IsCreateRow(), true);
    EXPECT_EQ(scene->GetList().GetCurrentIndex(), 0); // "Aaron.sav" sorts before "rowan.sav"
    EXPECT_EQ(scene->GetRow(0)->GetUserName(), "Aaron");
}

// A first save that cannot be written (here a folder stands in its place) is told on screen
// until the name changes, and the entry stays open.
TEST_F(UserSelectTest, AUserThatCannotBeWrittenIsToldAndTheEntryStays)
{
    CUserSelectTask* scene = Open();
    scene->GetList().Select(scene->GetList().GetCount() - 1);
    Press(scene, VK_RETURN);
    ASSERT_EQ(scene->GetState(), &CUserSelectTask::EnterNewUser);
    // Made after the list was read. A folder does not count as a taken name, so the verdict stays
    // good and the trouble shows up when Enter tries to write the save.
    frontscene::fs::create_directories(SaveDir() / "Aaron.sav");
    scene->GetNameBox().GetEditWindow().SetText("Aaron");
    Press(scene, VK_DOWN);
    EXPECT_EQ(scene->GetMessage().GetText(), LookupText("ne_success"));
    se_.clear();
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, std::vector<std::int32_t>{25});
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::EnterNewUser);
    // Several frames pass to show that the message about the failed write stays and is not
    // replaced by the good verdict on the unchanged name.
    Frames(scene, 6);
    EXPECT_EQ(scene->GetMessage().GetText(), LookupText("ne_savefail"));
    // The two texts must differ, or the checks before and after the failure could not tell them
    // apart.
    EXPECT_NE(LookupText("ne_savefail"), LookupText("ne_success"));
    Screen();
    // Another name drops the message of the failed write, and the line shows the verdict on the
    // new name again.
    scene->GetNameBox().GetEditWindow().SetText("Aaron2");
    Frames(scene, 2);
    EXPECT_EQ(scene->GetMessage().GetText(), LookupText("ne_success"));
}

TEST_F(UserSelectTest, DeleteAsksFirstAndRemovesTheSaveWithItsBackups)
{
    // The backup numbers 0 and 7 leave a gap, so deletion must not stop at the first number that
    // is missing.
    WriteSave("rowan.sav.bak0", "old");
    WriteSave("rowan.sav.bak7", "older");
    CUserSelectTask* scene = Open();
    ChooseRow(scene, "rowan.sav");
    ASSERT_EQ(scene->GetState(), &CUserSelectTask::ChooseAction);
    // The sample user has an online id: agree, cancel, delete.
    EXPECT_EQ(scene->GetActionRow().GetWidgets().size(), 3u);
    // From "agree" over "cancel" to "delete".
    for (int i = 0; i < 2; ++i)
        Press(scene, VK_DOWN);
    EXPECT_EQ(ActiveText(scene), LookupText("delete"));
    Press(scene, VK_RETURN);
    ASSERT_EQ(scene->GetState(), &CUserSelectTask::ConfirmDelete);
    // The question opens on its cancel button, so pressing Enter twice on "delete" does not remove
    // the user.
    EXPECT_EQ(ActiveText(scene), LookupText("delete_cancel"));
    EXPECT_EQ(scene->GetInfo().GetText(), LookupText("userselect_inf03"));
    Frames(scene, 6);
    Screen();
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::ChooseAction);
    // Back from the question, "delete" is still the active button, which is why a single Enter
    // below asks again.
    EXPECT_EQ(ActiveText(scene), LookupText("delete"));
    EXPECT_TRUE(exists(SaveDir() / "rowan.sav"));

    Press(scene, VK_RETURN);
    // "delete_agree" lies above the cancel button the question opens on, so removing a user takes
    // a deliberate move.
    Press(scene, VK_UP);
    EXPECT_EQ(ActiveText(scene), LookupText("delete_agree"));
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::SelectUser);
    for (const char* gone : {"rowan.sav", "rowan.sav.bak0", "rowan.sav.bak7"})
        EXPECT_FALSE(exists(SaveDir() / gone)) << gone;
    // The list is read again after the deletion: of the three rows, the one of the deleted user is
    // gone.
    EXPECT_EQ(scene->GetList().GetCount(), 2) << "the other sample user and the create row";
}

TEST_F(UserSelectTest, AUserWithAnOnlineIdHasNoOnlineButton)
{
    WriteSave("linked.sav", PlainSave("linked", " onlineid=\"7\""));
    WriteSave("plain.sav", PlainSave("plain"));
    CUserSelectTask* scene = Open();
    ChooseRow(scene, "linked.sav");
    ASSERT_EQ(scene->GetState(), &CUserSelectTask::ChooseAction);
    EXPECT_EQ(scene->GetActionRow().GetWidgets().size(), 3u);
    // With an online id, one step down from "agree" is already "cancel". For the user without an
    // id further down, the same step lands on the registration button.
    Press(scene, VK_DOWN);
    EXPECT_EQ(ActiveText(scene), LookupText("cancel"));
    Press(scene, VK_RETURN);
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::SelectUser);
    // Without one, the online button sits between "agree" and "cancel" and opens the registration.
    ChooseRow(scene, "plain.sav");
    Press(scene, VK_DOWN);
    EXPECT_EQ(ActiveText(scene), LookupText("online_regist"));
    se_.clear();
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, std::vector<std::int32_t>{2});
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::EnterRegistration);
}

TEST_F(UserSelectTest, AgreeMakesTheUserActiveAndChangesToTheModeSelect)
{
    CUserSelectTask* scene = Open();
    ChooseRow(scene, "rowan.sav");
    Frames(scene, 6);
    Screen();
    Press(scene, VK_RETURN);
    // The user becomes current on the Enter itself, before the scene has faded out and answered
    // that it is done.
    EXPECT_EQ(thv::GetPlayer().GetName(), "Rowan");
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    // Must stop the test here when there is no change, as the next line goes through the pointer.
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdModeSelect);
}

TEST_F(UserSelectTest, ASaveThatFailsAtAgreeTurnsItsRowBroken)
{
    CUserSelectTask* scene = Open();
    ChooseRow(scene, "rowan.sav");
    // Removed after the row was chosen, so the list still takes the save for a good one and the
    // loading at "agree" is what fails.
    frontscene::fs::remove(SaveDir() / "rowan.sav");
    se_.clear();
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, std::vector<std::int32_t>{25});
    EXPECT_EQ(scene->GetState(), &CUserSelectTask::SelectUser);
    // rowan.sav sorts before sela.sav, so it is row 0. The row stays in the list, marked broken,
    // though its file is gone.
    EXPECT_TRUE(scene->GetRow(0)->IsBroken());
    // A failed load must leave the current player as it was.
    EXPECT_EQ(thv::GetPlayer().GetName(), "system");
}

TEST_F(UserSelectTest, CancelInTheListGoesBackToTheTitle)
{
    CUserSelectTask* scene = Open();
    // Backspace is the cancel key in the list. It closes the scene with sound 3 and asks for the
    // title instead of the mode select.
    Press(scene, VK_BACK);
    EXPECT_EQ(se_.back(), 3);
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    ASSERT_NE(Change(), nullptr);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdTitle);
}

TEST_F(UserSelectTest, TheSceneChangeBuildsTheFrontScenesByNameAndTheNegativeIdsTakeTheSystemPlayer)
{
    bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
    // A user other than the system one has to be active first. Otherwise it could not be seen
    // which changes keep the player and which replace it.
    ASSERT_TRUE(players->LoadUser("rowan.sav"));
    thv::CGameState::GetInstance().SetPlayerList(players);
    bren::ITaskManager& tasks = bren::GetTaskManager();
    // The order matters, as each case starts from the player the one before left. The mode select
    // keeps Rowan, the user select puts the system player in his place, and the title finds that
    // player already there.
    const struct {
        const char* name;
        const char* player;
    } cases[] = {{"modeselect", "Rowan"}, {"userselect", "system"}, {"title", "system"}};
    bren::ref_object<thv::CPlayerList> system;
    for (const auto& c : cases) {
        tasks.Clear();
        tasks.Push(bren::MakeTaskHandle(new thv::CTaskChange(std::string(c.name))));
        // Running the change builds the scene named and puts it at the bottom. The change answers
        // that it wants to be removed but is still on top, which makes the count 2.
        EXPECT_EQ(tasks.Top()->Run(), bren::kTaskRemove | bren::kTaskStop) << c.name;
        ASSERT_EQ(tasks.Count(), 2u) << c.name;
        const std::string name = c.name;
        const bool built = name == "modeselect" ? dynamic_cast<thv::CModeSelectTask*>(tasks.Bottom().get()) != nullptr
                           : name == "userselect" ? dynamic_cast<CUserSelectTask*>(tasks.Bottom().get()) != nullptr
                                                  : dynamic_cast<thv::CTitleTask*>(tasks.Bottom().get()) != nullptr;
        EXPECT_TRUE(built) << c.name;
        EXPECT_EQ(thv::GetPlayer().GetName(), c.player) << c.name;
        // Kept for the title case, which must find this very list and not just another one with a
        // system player in it.
        if (name == "userselect")
            system = thv::CGameState::GetInstance().currentPlayers;
        if (name == "title") { // the system player already active: kept
            EXPECT_EQ(thv::CGameState::GetInstance().currentPlayers.get(), system.get());
        }
    }
    // None of the three scenes may have logged a failure while it was built.
    EXPECT_EQ(fx_->Log().find("Failed"), std::string::npos) << fx_->Log();
}

} // namespace
