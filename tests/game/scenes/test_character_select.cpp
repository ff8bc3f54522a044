// The character select on the started sample: the hero row with its badges and filters, the
// turning preview, and where each game mode hands over.
#include <gtest/gtest.h>

#include "framework/core/text.h"
#include "framework/io/archive.h"
#include "framework/script/handle_object.h"
#include "game/resource/media.h"
#include "game/item/item.h"
#include "game/item/item_list.h"
#include "game/player/hero.h"
#include "game/data/hero_tables.h"
#include "game/player/player_list.h"
#include "game/scenes/character_select.h"
#include "tests/game/scenes/front_scene_fixture.h"
#include "tests/support/memory_provider.h"

namespace {

using thv::CCharacterSelectTask;
using thv::CSelectTask;

// Steps the character select by hand and checks its hero row, its preview events and the scene
// change it hands over. Tests set the game mode and player variables before Open, which steps the
// scene until it takes input; Pick then moves to a hero, decides and runs the scene to its end. A
// mission is registered as a text handle first and passed in as an argument. The player outlives
// each scene, so tests that open several clear the task list and set the mode again in between.
// This counter receives the turn events of the preview.
struct TurnCounter {
    int left = 0, right = 0;
    void Left() { ++left; }
    void Right() { ++right; }
};

class CharacterSelectTest : public frontscene::FrontSceneTest {
protected:
    // The user owns heroes 1 and 2 and starts in mode 1; tests of other modes overwrite that
    // before opening the scene. The handle registry is emptied because it is reached through a
    // global instance and could still hold an earlier test's entries.
    void SetUp() override
    {
        FrontSceneTest::SetUp();
        UseSampleUser({1, 2}).SetGameMode(1);
        // The heroes' model descriptions stand in the installation folder.
        bren::ref_object<bren::CArchive> root(new bren::CArchive());
        root->GetFallback().AddFolder(fx_->Root().string(), "*");
        thv::GetMountList()->Add(bren::ProviderRef(root));
        bren::CTextHandleRegistry::Instance().Clear();
    }
    void TearDown() override
    {
        // Registered mission headers are let go before the base tears down the fixture whose
        // resources they were opened from.
        bren::CTextHandleRegistry::Instance().Clear();
        FrontSceneTest::TearDown();
    }
    // A mission summary registered as the mission select hands it over.
    std::string Mission(const std::string& body)
    {
        // The file has to be in the memory provider before OpenResource asks for it by name on the
        // next statement.
        File("ms009.msml", "<?xml version=\"1.0\"?><msml name=\"Test Run\" sortid=\"1\">" + body + "</msml>");
        bren::ref_object<thv::CMsmlHeader> header(
            new thv::CMsmlHeader(thv::OpenResource("ms009.msml"), "ms009.msml", 9));
        // The scene gets only this text, the prefix and the registry's handle, and finds the
        // header through the registry, so the header must be registered before the scene is made.
        return "msml:" + bren::CTextHandleRegistry::Instance().Add(header);
    }
    CCharacterSelectTask* Open(const std::vector<std::string>& arguments = {})
    {
        CCharacterSelectTask* scene = Start(new CCharacterSelectTask(arguments));
        // As the state is checked before each frame, no extra frame runs once the list takes
        // input; the limit of ten keeps a stuck fade from looping forever.
        for (int i = 0; i < 10 && scene->GetState() != &CSelectTask::UpdateList; ++i)
            Frame(scene);
        EXPECT_EQ(scene->GetState(), &CSelectTask::UpdateList);
        return scene;
    }
    // Picks the hero at the index; the change the scene hands over.
    thv::CTaskChange* Pick(CCharacterSelectTask* scene, int index)
    {
        // The index counts places in the shown row, not hero ids: with heroes 1 and 2 shown, index
        // 1 picks hero 2. It assumes the cursor starts on the first hero.
        for (int i = 0; i < index; ++i)
            Press(scene, VK_RIGHT);
        Press(scene, VK_RETURN);
        EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
        // This can be null when no change was left behind, so callers check it before use.
        return Change();
    }
    static const thv::CGuiBadgeImage& Icon(CCharacterSelectTask* scene, int i)
    {
        return dynamic_cast<const thv::CGuiBadgeImage&>(*scene->GetItems().at(static_cast<std::size_t>(i)));
    }
};

TEST_F(CharacterSelectTest, TheHeroRowWithBadgesNameAndDescription)
{
    // Set before opening, so that the row is built with it; hero 1's variable is left alone and
    // its badge is expected to be "new".
    thv::GetPlayer().GetVariable("hrSelfState", 2).SetString("clear");
    CCharacterSelectTask* scene = Open();
    EXPECT_EQ(scene->GetHeroIds(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(Icon(scene, 0).GetBadgeName(), "new");
    EXPECT_EQ(Icon(scene, 1).GetBadgeName(), "clear");
    EXPECT_EQ(scene->GetTitle().GetText(), "Kail");
    EXPECT_EQ(scene->GetTitle().GetX(), 320);
    // rfind limited to position 0 tests only the beginning of the text, so the rest of the
    // description and its line breaks do not matter.
    EXPECT_EQ(scene->GetDescription().GetText().rfind("A steady blade", 0), 0u);
    EXPECT_EQ(scene->GetHelp().GetText(), thv::LookupText("charselect_inf"));
    EXPECT_FALSE(scene->GetPreview().GetActor()->GetVisual().empty());
    Press(scene, VK_RIGHT);
    EXPECT_EQ(scene->GetTitle().GetText(), "Mira");
    Frames(scene, 4);
    Screen();
}

TEST_F(CharacterSelectTest, HeroesTheUserHasEarnedAreKeptAtOnceAndTheModesScriptFilters)
{
    // A new user owns no hero; the sample grants both from the start.
    WriteSave("nell.sav", PlainSave("Nell"));
    // This list replaces the sample user made in SetUp, as that one already owns both heroes and
    // would hide whether the scene grants them.
    bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
    ASSERT_TRUE(players->LoadUser("nell.sav"));
    thv::CGameState::GetInstance().SetPlayerList(players);
    thv::GetPlayer().SetGameMode(1);
    EXPECT_EQ(Open()->GetHeroIds(), (std::vector<std::int32_t>{1, 2})) << fx_->Log();
    EXPECT_EQ(thv::GetPlayer().FindHero(2)->GetEquipped(90)->GetBaseId(), 5201u) << "worn from the start";
    {
        // A second list reads the save file again, so the ids found here come from the disk and
        // not from the player in memory.
        thv::CPlayerList saved;
        ASSERT_TRUE(saved.LoadUser("nell.sav"));
        EXPECT_EQ(saved.GetAt(0)->ListHeroIds(), (std::vector<std::int32_t>{1, 2})) << "written at once";
    }
    // Outside the scenario the second script decides; a hero it refuses is not shown.
    thv::CHeroRecord& mira = *thv::GetHeroTable().Find(2);
    // The hero table is shared beyond this scene, so the script is kept and put back at the end.
    // The check in between is an EXPECT, which carries on after a failure and so lets the restore
    // run.
    const std::string script = mira.modeSetupScript.GetText();
    mira.modeSetupScript.SetText("return false");
    bren::GetTaskManager().Clear();
    thv::GetPlayer().SetGameMode(2);
    EXPECT_EQ(Open()->GetHeroIds(), (std::vector<std::int32_t>{1}));
    mira.modeSetupScript.SetText(script);
}

TEST_F(CharacterSelectTest, TheMissionsHeroFilterLeavesHeroesOut)
{
    thv::GetPlayer().SetGameMode(3);
    // The user owns both heroes and the filter marks id 2 as not valid, so only hero 1 stays in
    // the row.
    CCharacterSelectTask* scene = Open({Mission("<herofilter id=\"2\" valid=\"false\"/>")});
    ASSERT_FALSE(scene->GetMission().empty());
    EXPECT_EQ(scene->GetHeroIds(), (std::vector<std::int32_t>{1}));
    // An argument that names no mission is ignored.
    bren::GetTaskManager().Clear();
    EXPECT_TRUE(Open({"msml:999"})->GetMission().empty());
}

TEST_F(CharacterSelectTest, BothTurnButtonsGiveOneEventTheOptionInvertsIt)
{
    CCharacterSelectTask* scene = Open();
    TurnCounter turns;
    // The handlers hold the address of the local counter, so the counter has to live as long as
    // events can still be raised.
    scene->GetPreview().AddHandler(thv::CGuiModelView::EVENT_TURN_LEFT, thv::MakeHandler(&turns, &TurnCounter::Left));
    scene->GetPreview().AddHandler(thv::CGuiModelView::EVENT_TURN_RIGHT, thv::MakeHandler(&turns, &TurnCounter::Right));
    // 0x600 is 0x200 and 0x400 together. Calling OnListInput directly handles this one word
    // without stepping a frame, and the two bits must give a single left turn.
    scene->GetInput().PushPadWord(0x600);
    scene->OnListInput();
    EXPECT_EQ(turns.left, 1);
    EXPECT_EQ(turns.right, 0);
    scene->GetInput().PushPadWord(0x400);
    scene->OnListInput();
    EXPECT_EQ(turns.right, 1);
    thv::GetPlayer().GetOptionSettings(0).SetCameraRotationInverse(1);
    // With the option set, 0x200 alone turns right: the right count goes from 1 to 2 while the
    // left count stays at 1.
    scene->GetInput().PushPadWord(0x200);
    scene->OnListInput();
    EXPECT_EQ(turns.right, 2);
    EXPECT_EQ(turns.left, 1);
}

TEST_F(CharacterSelectTest, EachModeHandsOverToItsScene)
{
    thv::CPlayer& player = thv::GetPlayer();
    // Both variables are kept for the free mode further down, where they become the arguments of
    // the map change.
    player.GetVariable("rgBeginMpml").SetString("01_town.mpml");
    player.GetVariable("rgBeginState").SetString("3");

    // Scenario: the hero's chapter list, and the hero is now playing.
    thv::CTaskChange* change = Pick(Open(), 0);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdChapterSelect);
    EXPECT_EQ(change->Arguments(), std::vector<std::string>{"kail.scml"});
    EXPECT_EQ(player.GetActiveHero().GetId(), 1);
    EXPECT_EQ(player.GetVariable("hrSelfState", 1).ToText(), "playing");
    EXPECT_EQ(player.GetGameMode(), 1);

    // Free: the begin map after the title music.
    bren::GetTaskManager().Clear();
    player.SetGameMode(2);
    // Given a finished state beforehand, the hero must still read "clear" after being picked,
    // where the scenario above wrote "playing".
    player.GetVariable("hrSelfState", 2).SetString("clear");
    change = Pick(Open(), 1);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdMap);
    EXPECT_EQ(change->Arguments(), (std::vector<std::string>{"01_town.mpml", "3"}));
    EXPECT_EQ(player.GetActiveHero().GetId(), 2);
    EXPECT_EQ(player.GetVariable("hrSelfState", 2).ToText(), "clear");

    // Mission: its start script sees the six globals.
    bren::GetTaskManager().Clear();
    player.SetGameMode(3);
    // The booleans go through tostring because Lua cannot join them to a text with its ".."
    // operator.
    const std::string mission =
        Mission("<time min=\"2\" sec=\"30\"/><rule startlv=\"7\" item=\"no\"/>"
                "<start>var.set('g_seen', g_time .. ',' .. g_startlv .. ',' .. tostring(g_item) .. ',' .. "
                "tostring(g_equip) .. ',' .. tostring(g_partner) .. ',' .. g_name)</start>");
    change = Pick(Open({mission}), 0);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdMap);
    // 2 minutes 30 seconds are 150 seconds, and 150 times 30 gives 4500. item="no" becomes false,
    // while equip and partner are not named in the rule and come out true.
    EXPECT_EQ(player.GetVariable("g_seen").ToText(), "4500,7,false,true,true,Test Run");

    // Practice A and B: their maps with the start state "1".
    for (const auto& [kind, map] : {std::pair<const char*, const char*>{"practiceA", "practice00.mpml"},
                                    {"practiceB", "practice02.mpml"}, {"practice", "practice00.mpml"}}) {
        bren::GetTaskManager().Clear();
        player.SetGameMode(6);
        change = Pick(Open({kind}), 0);
        ASSERT_NE(change, nullptr) << kind;
        EXPECT_EQ(change->GetTargetId(), thv::kTaskIdMap);
        EXPECT_EQ(change->Arguments(), (std::vector<std::string>{map, "1"})) << kind;
        // The map is wrapped in a string so that its text is compared and not its pointer. Plain
        // "practice" is expected to act like "practiceA", with "0".
        EXPECT_EQ(player.GetVariable("rgPractice").ToText(), std::string(map) == "practice00.mpml" ? "0" : "2");
        if (std::string(kind) == "practiceB") {
            // Kail keeps no checkpoint: his weapon bag takes the sample's practice weapons.
            std::vector<std::string> weapons;
            // The bag may hold other items and empty places, so only base ids 5000 to 5008 are
            // collected: nine ids, hence nine weapons, kept in bag order for the first and last
            // checks.
            for (const thv::ItemRef& item : player.GetActiveHero().GetBag(2).GetEntries())
                if (!item.empty() && item->GetBaseId() >= 5000 && item->GetBaseId() <= 5008)
                    weapons.push_back(item->GetName());
            ASSERT_EQ(weapons.size(), 9u);
            EXPECT_EQ(weapons.front(), "Practice Knife");
            EXPECT_EQ(weapons.back(), "Practice Club");
        }
    }
}

// A mission whose own hero lacks its id is refused: back to the mission select, its start script
// not run, the user's hero not lent, and the file and the missing attribute in the log.
TEST_F(CharacterSelectTest, AMissionHeroWithoutAnIdRefusesTheMission)
{
    thv::CPlayer& player = thv::GetPlayer();
    player.SetGameMode(3);
    thv::CTaskChange* change =
        Pick(Open({Mission("<hero money=\"777\"/><start>var.set('g_started', 1)</start>")}), 0);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetTargetId(), thv::kTaskIdMissionSelect);
    EXPECT_EQ(player.GetVariable("g_started").ToText(), "");
    EXPECT_FALSE(player.IsHeroLent(1));
    EXPECT_NE(fx_->Log().find("ms009.msml"), std::string::npos) << fx_->Log();
    EXPECT_NE(fx_->Log().find("NotFound:id"), std::string::npos) << fx_->Log();
}

TEST_F(CharacterSelectTest, CancelReturnsToTheMissionOrTheModeSelect)
{
    for (const auto& [mode, target] : {std::pair<int, std::int32_t>{3, thv::kTaskIdMissionSelect},
                                       {1, thv::kTaskIdModeSelect}, {6, thv::kTaskIdModeSelect}}) {
        bren::GetTaskManager().Clear();
        thv::GetPlayer().SetGameMode(static_cast<std::uint8_t>(mode));
        // No mission is passed even in mode 3, so the way back has to follow from the game mode
        // alone.
        CCharacterSelectTask* scene = Open();
        Press(scene, VK_BACK);
        EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
        ASSERT_NE(Change(), nullptr);
        EXPECT_EQ(Change()->GetTargetId(), target) << mode;
    }
}

TEST_F(CharacterSelectTest, AFullDepotShowsItsNoticeAndDecideStillStartsPlay)
{
    thv::ItemRef herb;
    thv::CreateItem(herb, 1, 7);
    ASSERT_TRUE(herb);
    // One entry over the limits: the first hero's shelf of normal items, then the combos.
    thv::CItemList& shelf = *thv::GetPlayer().FindHero(1)->GetContainer(0x40).Shelf(thv::ITEM_NORMAL, 0xFF);
    // The loop appends limit + 1 entries, so the shelf is over its limit whatever it held before.
    // The same item is appended each time, as only the number of entries matters.
    for (int i = 0; i < thv::DepotShelfLimit(thv::ITEM_NORMAL, 0xFF) + 1; ++i)
        shelf.Append(herb);
    // Free play checks the whole depot: the notice, then decide goes on.
    thv::GetPlayer().SetGameMode(2);
    CCharacterSelectTask* scene = Open();
    se_.clear();
    Press(scene, VK_RETURN);
    // Sound 54 in place of 2 shows that the decision was held back by the notice; the second
    // Return below then adds the 2.
    EXPECT_EQ(se_, std::vector<std::int32_t>{54});
    EXPECT_EQ(scene->GetState(), &CSelectTask::SubInputState);
    Frames(scene, 5);
    EXPECT_EQ(scene->GetDepotNotice().GetDrawAlpha(), 255);
    Screen();
    Press(scene, VK_RETURN);
    EXPECT_EQ(se_, (std::vector<std::int32_t>{54, 2}));
    EXPECT_EQ(Frames(scene, 20), bren::kTaskRemove | bren::kTaskStop);
    EXPECT_EQ(Change()->GetTargetId(), thv::kTaskIdMap);

    // Practice B checks the registered combos only; practice A and the mission mode check nothing.
    bren::ref_object<thv::CItemListBase> combos = thv::GetPlayer().GetItemStore("rgcmb", false);
    // The hero's shelf is still overfull from above, so the first row also shows that practice B
    // ignores it: no combos, no notice. The same mode with 101 combos does open it.
    const struct {
        std::uint8_t mode;
        const char* argument;
        int combos;
        bool notice;
    } cases[] = {{6, "practiceB", 0, false}, {6, "practiceB", 101, true}, {6, "practiceA", 101, false},
                 {3, "", 101, false}};
    for (const auto& c : cases) {
        bren::GetTaskManager().Clear();
        // The store is shared by all rows, so it is emptied first; otherwise the 101 entries of
        // one row would add to the next.
        combos->Clear();
        for (int i = 0; i < c.combos; ++i)
            combos->Shelf(thv::ITEM_RGCOMBO, 0xFF)->Append(herb);
        thv::GetPlayer().SetGameMode(c.mode);
        scene = Open({c.argument});
        Press(scene, VK_RETURN);
        // Only the state right after the decide key counts here, so the scene is not run to its
        // end; the next round clears it away.
        EXPECT_EQ(scene->GetState() == &CSelectTask::SubInputState, c.notice) << c.argument << " " << c.combos;
    }
    combos->Clear();
}

// Needs no started sample: a bare player and hero are enough, as only the hero's variable is read
// and written.
TEST(FlagHeroPlaying, LeavesClearAndNonTextAlone)
{
    thv::CPlayer player;
    thv::CHero hero(player, 1);
    // The variable has not been set yet, and an unset one is flagged as "playing".
    thv::FlagHeroPlaying(hero);
    EXPECT_EQ(hero.GetVariable("hrSelfState").ToText(), "playing");
    hero.GetVariable("hrSelfState").SetString("clear");
    thv::FlagHeroPlaying(hero);
    EXPECT_EQ(hero.GetVariable("hrSelfState").ToText(), "clear");
    // A number is not a text, so it has to survive unchanged and read back as "4".
    hero.GetVariable("hrSelfState").SetInt(4);
    thv::FlagHeroPlaying(hero);
    EXPECT_EQ(hero.GetVariable("hrSelfState").ToText(), "4");
    // Any text other than "clear" is overwritten, so "other" turns into "playing".
    hero.GetVariable("hrSelfState").SetString("other");
    thv::FlagHeroPlaying(hero);
    EXPECT_EQ(hero.GetVariable("hrSelfState").ToText(), "playing");
}

} // namespace
