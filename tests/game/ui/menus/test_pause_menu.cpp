/*
 * Exercises the pause menu as a whole: which entries and party rows it lists, where its widgets
 * sit, how it closes, and how notices appear on the displays of other local players. Most tests
 * open the menu through the fixture and advance it frame by frame, reading the recorded sounds and
 * the state of the fade and the sliding entry list. The last two go through the pause request
 * instead, which opens the menu and the notices on the players' HUDs and ends when the menu is
 * gone. Those tests also replace the current players in the global game state, so they discard
 * that state before and after.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/text.h"
#include "framework/script/handle_object.h"
#include "game/app/game_state.h"
#include "game/player/player_list.h"
#include "game/ui/hud/hud.h"
#include "game/ui/menus/map_info_task.h"
#include "game/ui/menus/status_page.h"
#include "game/world/characters/player_char.h"
#include "tests/game/ui/menus/pause_fixture.h"

namespace {

using menutest::PauseMenuTest;

// Turns kinds into their keys, so a failed comparison prints readable names instead of numbers.
std::vector<std::string> Keys(const std::vector<std::int32_t>& kinds)
{
    std::vector<std::string> keys;
    for (std::int32_t kind : kinds)
        keys.push_back(thv::PauseMenuEntryKey(kind));
    return keys;
}

TEST_F(PauseMenuTest, EntriesFollowTheMapSwitchTheGameModeAndTheAiEditablePartners)
{
    // The sample hero's "free" party: a hero partner that is an event member (AI-editable), then
    // a mob.
    struct Case {
        bool mapDisabled;
        std::uint8_t mode;
        const char* hide; // "rgHidePartner": nullptr unset
        std::vector<std::string> keys;
    };
    // The entries present in every case below; the list check after the loop uses them again.
    const std::vector<std::string> seven = {"status", "important", "aihelp", "bbs", "option", "select", "title"};
    // The map entry comes with the switch off, the quest entry with mode 2. The "aiedit" entry
    // also needs mode 2 and a visible partner whose AI can be edited: hiding with "0" removes both
    // partners and the entry, while "1" keeps the event member and so the entry.
    const Case cases[] = {
        {true, 0, nullptr, seven},
        {false, 0, nullptr, {"status", "map", "important", "aihelp", "bbs", "option", "select", "title"}},
        {true, 2, nullptr, {"status", "important", "quest", "aiedit", "aihelp", "bbs", "option", "select", "title"}},
        {true, 2, "0", {"status", "important", "quest", "aihelp", "bbs", "option", "select", "title"}},
        {true, 2, "1", {"status", "important", "quest", "aiedit", "aihelp", "bbs", "option", "select", "title"}},
        {true, 2, "2", {"status", "important", "quest", "aiedit", "aihelp", "bbs", "option", "select", "title"}},
    };
    // Mode and variables stay on the same player from case to case, so each round sets both and
    // deletes "rgHidePartner" where the case wants it unset.
    for (const Case& c : cases) {
        Player().SetGameMode(c.mode);
        Player().GetVariable("rg2DMapDisable").SetBool(c.mapDisabled);
        if (c.hide)
            SetVariable("rgHidePartner", std::stoi(c.hide));
        else
            Player().DeleteVariable("rgHidePartner");
        EXPECT_EQ(Keys(thv::ShownPauseEntries(Player())), c.keys) << c.mode << " " << (c.hide ? c.hide : "unset");
    }
    // The list shows the looked-up names; the first row's info text is on the info line.
    Player().SetGameMode(0);
    // The loop ended in mode 2; mode 0 with the map disabled is the setting that yields the seven
    // entries.
    Player().GetVariable("rg2DMapDisable").SetBool(true);
    Open();
    std::vector<std::string> texts;
    for (const std::string& key : seven)
        texts.push_back(thv::LookupText(key));
    EXPECT_EQ(PanelRows(), texts);
    EXPECT_EQ(pause->GetInfoLine().GetText(), thv::LookupText("info_status"));
    // Kinds just outside the ten entries, on either side, give an empty key.
    EXPECT_EQ(thv::PauseMenuEntryKey(10), "");
    EXPECT_EQ(thv::PauseMenuEntryKey(-1), "");
}

TEST_F(PauseMenuTest, PartyRowsFollowRgHidePartnerAndDashTheJobOfPartnersWithoutHeroData)
{
    Player().SetGameMode(2);
    thv::CHero& hero = Hero();
    // The sample's party: the event member Mira, then a slime that limited partners hide.
    ASSERT_EQ(hero.GetPartnerList().size(), 2u);
    struct Case {
        const char* hide;
        std::size_t partners;
    };
    // Unset shows both partners, 0 none, 1 just the event member and 2 both. A value outside that
    // range, here 7, behaves like 2.
    for (const Case c : {Case{nullptr, 2}, Case{"0", 0}, Case{"1", 1}, Case{"2", 2}, Case{"7", 2}}) {
        if (c.hide)
            SetVariable("rgHidePartner", std::stoi(c.hide));
        else
            Player().DeleteVariable("rgHidePartner");
        Open();
        const std::vector<std::string> rows = PartyRows();
        // The two fixed rows are the header and the leader. PartyRows leaves out the separator,
        // which is why index 1 is the leader here while item 1 of the list itself is the line.
        ASSERT_EQ(rows.size(), 2 + c.partners) << (c.hide ? c.hide : "unset");
        EXPECT_EQ(rows[1], thv::LeaderStatusLine(hero));
        // Index 3 is the second partner, after the header, the leader and the event member, and
        // exists only when both partners are shown.
        if (c.partners == 2) {
            // The slime has no hero data.
            EXPECT_NE(rows[3].find(" -------- "), std::string::npos) << rows[3];
            EXPECT_NE(rows[3].find("(----/----)"), std::string::npos) << rows[3];
        }
        pause.release();
    }
    // Header and separator come first.
    Player().DeleteVariable("rgHidePartner");
    Open();
    // The first four columns are padded on the right to 19, 19, 14 and 10 characters, so the
    // recharge column starts at character 62 as long as the texts fit.
    const std::string header = bren::FormatString("%-19s%-19s%-14s%-10s%s", thv::LookupText("name").c_str(),
                                                  thv::LookupText("job").c_str(), "Lv", "HP",
                                                  thv::LookupText("recharge").c_str());
    EXPECT_EQ(PartyRows().front(), header);
    EXPECT_NE(dynamic_cast<thv::CGuiLineItem*>(pause->GetPartyList()->GetItem(1).get()), nullptr);
    EXPECT_EQ(pause->GetPartyList()->GetItem(1)->GetWidth(), 436);
}

TEST_F(PauseMenuTest, TheLeaderLineAndTheRechargeText)
{
    // A remaining count reads as whole seconds in a field of five characters, 45 giving 1. Zero
    // and negative counts both read as ready.
    EXPECT_EQ(thv::RechargeText(45), thv::LookupText("ato") + "    1" + thv::LookupText("sec"));
    EXPECT_EQ(thv::RechargeText(0), thv::LookupText("useable"));
    EXPECT_EQ(thv::RechargeText(-3), thv::LookupText("useable"));
    const std::string line = thv::LeaderStatusLine(Hero());
    // 84 of 120 hit points (the fixture's), ready.
    EXPECT_NE(line.find("  84/ 120 " + thv::LookupText("useable")), std::string::npos) << line;
    // A match at position 0 means the line begins with the name.
    EXPECT_EQ(line.rfind(Hero().GetName(), 0), 0u) << line;
}

TEST_F(PauseMenuTest, StatusWidgetsSitInTheMiddle)
{
    Open();
    // A fixed height makes the positions below independent of the party's size; LayoutStatus must
    // follow for it to take effect. The list then runs from 104 to 304, the clock stands at 308
    // and the play time 36 below it at 344.
    pause->GetPartyList()->SetSize(pause->GetPartyList()->GetWidth(), 200);
    pause->LayoutStatus();
    EXPECT_EQ(pause->GetPartyList()->GetY(), 104);
    EXPECT_EQ(pause->GetClockLabel().GetY(), 308);
    EXPECT_EQ(pause->GetPlayTimeLabel().GetY(), 344);
    EXPECT_EQ(pause->GetClockLabel().GetX(), 192);
    EXPECT_EQ(pause->GetInfoLine().GetX(), 64);
    // The clock shows the date and time after the first drawing.
    pause->Draw(0, 0);
    const std::string clock = pause->GetClockLabel().GetText();
    // Filling the format with an empty text leaves the part before the time. This works as long as
    // the placeholder stands at the end of the looked-up text.
    const std::string prefix = thv::FillTextFormat(thv::LookupText("_nowtime"), "");
    ASSERT_EQ(clock.rfind(prefix, 0), 0u) << clock;
    const std::string stamp = clock.substr(prefix.size());
    // Nineteen characters fit a date and time such as 2000/01/02 03:04:05: slashes at 4 and 7, the
    // space at 10, the first colon at 13. The size is asserted first because the checks below
    // index into the text.
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    for (std::size_t i : {4u, 7u})
        EXPECT_EQ(stamp[i], '/') << stamp;
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_NE(pause->GetPlayTimeLabel().GetText(), "");
}

TEST_F(PauseMenuTest, AFurtherSeatsMenuShowsItsUsersPlayTime)
{
    // Days and hours only, so the two menus cannot straddle a second.
    SetText("_dateA", "%s hours");
    SetText("_dateB", "%s days %s hours");
    const std::string shown = thv::FillTextFormat(thv::LookupText("_playtime"), Player().FormatPlayTime(true));
    ASSERT_NE(shown.find(" hours"), std::string::npos) << shown;
    std::unique_ptr<thv::CPlayerBase> seat(Player().AddSeat(bren::ref_object<thv::CPlayer>(&Player(), false), 1));
    ASSERT_NE(seat, nullptr);
    // The cast gives both list elements the same pointer type, which a braced list in a range-for
    // needs.
    for (thv::CPlayerBase* owner : {static_cast<thv::CPlayerBase*>(&Player()), seat.get()}) {
        // The menu is built by hand because its owner changes; it is released at the end of each
        // round, before the seat it may belong to goes away.
        pause.reset(new thv::CPauseMenu(owner, -1));
        pause->Draw(0, 0);
        EXPECT_EQ(pause->GetPlayTimeLabel().GetText(), shown) << owner->GetSeatIndex();
        pause.release();
    }
}

TEST_F(PauseMenuTest, TheOpenFlagLivesWithTheMenuAndTheLayersAreTopAndBottom)
{
    EXPECT_FALSE(thv::IsPauseMenuOpen());
    Open();
    EXPECT_TRUE(thv::IsPauseMenuOpen());
    // The largest 32-bit integer, so no other layer of that type can lie above the menu; the
    // notice is at 0.
    EXPECT_EQ(pause->GetLayer(), 2147483647);
    EXPECT_EQ(thv::CSubPauseMenu(0).GetLayer(), 0);
    pause.release();
    EXPECT_FALSE(thv::IsPauseMenuOpen());
}

TEST_F(PauseMenuTest, CancelPlaysThreeOnceAndEndsWhenFadeAndSlideAreDone)
{
    OpenList();
    sounds.clear();
    Step(0x20);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
    EXPECT_TRUE(pause->IsClosing());
    // Starts at 1 because the cancel step above was already a frame.
    int frames = 1;
    bool fadeDoneFirst = false;
    while (!pause->IsReleased() && frames < 20) {
        // Cancel stays held during the whole closing, which shows that it neither restarts the
        // closing nor plays the sound again.
        Step(0x20);
        ++frames;
        // Remembers whether there was a frame with the fade finished and the panel still visible.
        // Without such a frame the test could not show that the menu waits for the slower of the
        // two.
        fadeDoneFirst = fadeDoneFirst || (pause->IsFirstFadeDone() && !pause->GetPanel()->IsHidden());
    }
    EXPECT_TRUE(pause->IsReleased());
    EXPECT_TRUE(fadeDoneFirst) << "the 4-frame fade ends before the 5-frame slide";
    EXPECT_TRUE(pause->GetPanel()->IsHidden());
    EXPECT_TRUE(pause->IsFinished());
    EXPECT_EQ(sounds, std::vector<std::int32_t>({3}));
}

TEST_F(PauseMenuTest, ADirectStatusPageClosesTheWholeMenuWhenItEnds)
{
    Open(thv::kPauseStatus);
    // Opened directly at a page, the menu builds neither the entry list nor the party rows.
    EXPECT_TRUE(pause->GetPanel().empty());
    ASSERT_NE(dynamic_cast<thv::CStatusPage*>(pause->GetCurrentPage().get()), nullptr);
    EXPECT_TRUE(PartyRows().empty());
    Step(0);
    Press(0x20);
    int frames = 0;
    // The limit turns a menu that does not end into a failed check instead of an endless loop.
    while (!pause->IsReleased() && frames < 20) {
        Step(0);
        ++frames;
    }
    EXPECT_TRUE(pause->IsReleased());
    EXPECT_TRUE(pause->GetPanel().empty()) << "no entry list appears";
}

TEST_F(PauseMenuTest, BackFromTheMapPageTheListStaysAndHeldButtonsAreIgnored)
{
    // The map must be enabled to be the second entry, and the hero's scene must be listed for it
    // to open; one press down then reaches it.
    Player().GetVariable("rg2DMapDisable").SetBool(false);
    menutest::ListedHeroScene listed(*scene);
    OpenList();
    Press(0x2);
    ASSERT_EQ(pause->GetPanel()->GetCurrentKind(), thv::kPauseMap);
    Step(0x10);
    ASSERT_FALSE(pause->GetCurrentPage().empty());
    EXPECT_TRUE(pause->GetPanel()->IsOpen()) << "the list does not slide out for the map";
    Step(0);
    // Cancel held through the map's end.
    Step(0x20);
    auto& map = dynamic_cast<thv::CMapInfoTask&>(*bren::GetTaskManager().Top());
    // Just the map is stepped with the released pad. The menu does not run in between, so from its
    // side cancel has been held without a break.
    pad = 0;
    map.Step();
    pad = 0x20;
    ASSERT_EQ(map.Step() & bren::kTaskRemove, bren::kTaskRemove);
    Steps(8, 0x20);
    EXPECT_TRUE(pause->GetPanel()->IsOpen());
    EXPECT_FALSE(pause->IsClosing()) << "the held cancel did not act on the list";
    // An unchanged position over three more frames shows that the list is not sliding out while
    // cancel is still held.
    const std::int32_t x = pause->GetPanel()->GetList().GetX();
    Steps(3, 0x20);
    EXPECT_FALSE(pause->IsClosing());
    EXPECT_EQ(pause->GetPanel()->GetList().GetX(), x) << "no slide";
    // Cancel acts on the list again once it has been let go and pressed anew.
    Step(0);
    Step(0x20);
    EXPECT_TRUE(pause->IsClosing());
}

TEST_F(PauseMenuTest, OpeningAPageHidesTheStatusAndClosingItSlidesTheListBack)
{
    OpenList();
    sounds.clear();
    Step(0x10);
    EXPECT_EQ(sounds, std::vector<std::int32_t>({2}));
    // Unlike the map page, the status page makes the list slide away and the party list fade out.
    EXPECT_TRUE(pause->GetPanel()->IsHiddenOrHiding());
    Steps(6);
    EXPECT_EQ(pause->GetPartyList()->GetDrawAlpha(), 0);
    Press(0x20);
    Steps(6);
    EXPECT_TRUE(pause->GetCurrentPage().empty());
    // The page has to be gone before the list comes back, so the slide gets frames of its own.
    Steps(6);
    EXPECT_TRUE(pause->GetPanel()->IsOpen());
    EXPECT_GT(pause->GetPartyList()->GetDrawAlpha(), 0);
    EXPECT_FALSE(pause->IsClosing());
}

TEST_F(PauseMenuTest, TheNoticeOnAnotherDisplayNamesThePlayerAndFadesWithTheMenu)
{
    Open();
    bren::ref_object<thv::CSubPauseMenu> notice(new thv::CSubPauseMenu(0));
    pause->AddSubWindow(notice);
    EXPECT_EQ(notice->GetLabel().GetText(), thv::FillTextFormatArgs(thv::LookupText("_subpause"), {"1"}));
    // Guards the comparison above: if the looked-up text had no placeholder, both sides would
    // match without naming a player.
    EXPECT_NE(notice->GetLabel().GetText().find('1'), std::string::npos);
    Steps(5);
    EXPECT_FALSE(notice->IsFinished());
    pause->Close();
    EXPECT_TRUE(notice->IsClosing());
    // A further request during the closing must not start it over; the notice is still finished
    // four frames later.
    notice->RequestClose();
    Steps(4);
    EXPECT_TRUE(notice->IsFinished());

    // A menu dropped without closing still lets the notice go; the notice outlives it.
    Open();
    bren::ref_object<thv::CSubPauseMenu> second(new thv::CSubPauseMenu(0));
    pause->AddSubWindow(second);
    pause.release();
    EXPECT_TRUE(second->IsClosing());
    // No menu is left to advance the notice, so the test updates it by hand through the same four
    // frames.
    for (int i = 0; i < 4; ++i)
        second->Update();
    EXPECT_TRUE(second->IsFinished());
}

// The request of the player character: opens the menu on its player's display, the notice on the
// other local players' (a second user and a further seat of the first), and ends once the menu
// has released its handle.
TEST_F(PauseMenuTest, ThePauseRequestOpensTheMenuAndTheNoticesAndEndsWithTheMenu)
{
    // Starts from a fresh game state, so no players from an earlier test are counted as local.
    thv::CGameState::DiscardInstance();
    bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
    players->Append(bren::ref_object<thv::CPlayer>(&Player(), false));
    bren::ref_object<thv::CPlayer> second(new thv::CPlayer());
    second->SetUpSeat(1);
    players->Append(second);
    std::unique_ptr<thv::CPlayerBase> seat(Player().AddSeat(bren::ref_object<thv::CPlayer>(&Player(), false), 2));
    ASSERT_NE(seat, nullptr);
    thv::CGameState::GetInstance().currentPlayers = players;

    // The scene takes the request over through the reference below. The raw pointer is kept to
    // read the menu handle and is good only while the request is pending.
    auto* request = new thv::CPauseMenuRequest(&Player(), -1);
    scene->SetPendingRequest(thv::SceneRequestRef(request));
    sounds.clear();
    scene->RunPendingRequest();
    // The first sound is compared, so further sounds from opening do not matter.
    EXPECT_EQ(sounds.front(), 2);
    auto* menu = dynamic_cast<thv::CPauseMenu*>(Player().GetHud()->GetCurrentWindow().get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(bren::GetHandleTarget(request->GetMenu()), menu);
    std::vector<thv::CSubPauseMenu*> notices;
    // The other displays are the first user's further seat and the second user; both notices name
    // player 1, who paused.
    for (thv::CPlayerBase* other : {static_cast<thv::CPlayerBase*>(seat.get()), static_cast<thv::CPlayerBase*>(&*second)}) {
        notices.push_back(dynamic_cast<thv::CSubPauseMenu*>(other->GetHud()->GetCurrentWindow().get()));
        ASSERT_NE(notices.back(), nullptr);
        EXPECT_EQ(notices.back()->GetLabel().GetText(), thv::FillTextFormatArgs(thv::LookupText("_subpause"), {"1"}));
    }
    EXPECT_EQ(menu->GetSubWindows().size(), 2u);
    EXPECT_TRUE(thv::IsPauseMenuOpen());
    // Running the request again while the menu is open changes nothing: it stays pending.
    scene->RunPendingRequest();
    EXPECT_TRUE(scene->HasPendingRequest());
    menu->Close();
    int frames = 0;
    // From here the request's own runs carry the closing forward. The menu pointer must not be
    // used any more, because the request ends when the menu is gone.
    while (scene->HasPendingRequest() && frames < 20) {
        scene->RunPendingRequest();
        ++frames;
    }
    EXPECT_FALSE(scene->HasPendingRequest());
    // The notices are plain pointers taken from the HUDs, so they are examined before the seat is
    // destroyed below.
    for (thv::CSubPauseMenu* notice : notices)
        EXPECT_TRUE(notice->IsFinished());
    EXPECT_FALSE(thv::IsPauseMenuOpen());
    // The seat and the player list go before the state is discarded, leaving nothing of this
    // test's players for the next one.
    seat.reset();
    thv::CGameState::GetInstance().currentPlayers.release();
    thv::CGameState::DiscardInstance();
}

// The second user pausing is the third local player (after the first user's further seat).
TEST_F(PauseMenuTest, TheNoticeCountsFurtherSeatsAmongTheLocalPlayers)
{
    thv::CGameState::DiscardInstance();
    bren::ref_object<thv::CPlayerList> players(new thv::CPlayerList());
    players->Append(bren::ref_object<thv::CPlayer>(&Player(), false));
    // The further seat is counted right after its user: first user 1, its seat 2, second user 3,
    // although the second user was set up with seat 1.
    std::unique_ptr<thv::CPlayerBase> seat(Player().AddSeat(bren::ref_object<thv::CPlayer>(&Player(), false), 2));
    bren::ref_object<thv::CPlayer> second(new thv::CPlayer());
    second->SetUpSeat(1);
    players->Append(second);
    thv::CGameState::GetInstance().currentPlayers = players;
    // The second user has no hero: the request opens the menu and ends when it is gone.
    thv::CPauseMenuRequest request(&*second, -1);
    // Run is called directly instead of through the scene's pending request, since the pausing
    // user is not the one whose hero is in the scene.
    request.Run(*scene);
    auto* notice = dynamic_cast<thv::CSubPauseMenu*>(Player().GetHud()->GetCurrentWindow().get());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->GetLabel().GetText(), thv::FillTextFormatArgs(thv::LookupText("_subpause"), {"3"}));
    // Replacing the HUD's window with an empty one drops the menu without closing it. The next run
    // then reports the end, and the notice on the first display starts to close.
    second->GetHud()->OpenWindow({});
    EXPECT_FALSE(request.Run(*scene));
    EXPECT_TRUE(notice->IsClosing());
    // The first user belongs to the fixture, so the notice is taken off that HUD before the
    // players are cleaned up.
    Player().GetHud()->OpenWindow({});
    seat.reset();
    thv::CGameState::GetInstance().currentPlayers.release();
    thv::CGameState::DiscardInstance();
}

} // namespace
