// The "player" library: the player argument rule, users and heroes, levels and jobs, saving,
// jobs and passives, the timer and money.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <lua.hpp>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/archive.h"
#include "framework/script/lua_state.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/data/hero_tables.h"
#include "game/data/job_skill_tables.h"
#include "game/data/rpt_tables.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/resource/media.h"
#include "game/script/player_library.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/hud_timer.h"
#include "game/ui/hud/notice_queue.h"
#include "game/world/map/maptrod.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/player/player_fixture.h"
#include "tests/game/script/libraries/player_lib_test.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

using thv::CHero;

// Runs the "player" library's functions from Lua against a real player and hero and checks both
// the returned texts and the changed C++ state. The fixture fills global tables for jobs,
// passives, job skills and heroes, then builds hero 5 at level 20 in job SOL and selects it. A
// test passes objects to scripts through a map of names to raw addresses, which it may repoint
// between runs to a seat, a loaded user or a player without a hero. Effects are read from the
// hero, the notice queue, the timer, the log and the written save file. As the tables are global,
// teardown empties them again for the next test.
constexpr std::uint8_t kSOL = 0;
// Scripts name the jobs by text, 'SOL' and 'KNT', while the C++ side uses these ids.
constexpr std::uint8_t kKNT = 10;

class PlayerLibTest : public playertest::PlayerTest {
protected:
    // The tables are filled before the hero is made, and the job is learned before the hero
    // changes to it.
    void SetUp() override
    {
        PlayerTest::SetUp();
        ServeFlatExpTable();
        LoadStrings("_get_bell\tbell %d\n_LearnPS\t%s learns %s\n_LearnJS\t%s masters %s\nlearned\t (known)\n"
                    "_learnjob\tnew job %s (%s)\n");
        for (std::uint8_t job : {kSOL, kKNT})
            thv::GetJobTable().Put(job).equipKinds.fill(5);
        // byte2 is what a passive takes up of the hero's capacity: 7 for ids from 500 and 2 for
        // the others. The load check test relies on these numbers.
        for (std::uint32_t id : {100u, 101u, 500u, 501u, 502u}) {
            thv::CPassiveRecord& p = thv::GetPassiveTable().Put(id);
            p.byte2 = id >= 500 ? 7 : 2;
            p.text1 = "P" + std::to_string(id);
        }
        for (std::uint32_t id : {2001u, 2002u}) {
            thv::CJobSkillRecord& js = thv::GetJobSkillTable().Put(id);
            js.text1 = "JS" + std::to_string(id);
        }
        // The pairs are a level and an id. SOL grants passive 100 at level 1 and 101 at level 5,
        // job skill 2001 at level 4 and 2002 at level 5, so a hero who starts at level 5 shows
        // whether lower grants are skipped.
        thv::GetPassiveIndex()[kSOL] = {{1, 100}, {5, 101}};
        thv::GetJobSkillIndex()[kSOL] = {{4, 2001}, {5, 2002}};
        thv::CHeroRecord& five = thv::GetHeroTable().Put(5);
        five.allowedJobs = {kSOL, kKNT, 1, 2};
        five.defaultRptId = 3;
        five.chapterList = "hero5.scml";
        // Heroes 7 and 8 exist as records; the player does not own them until a test adds them.
        thv::GetHeroTable().Put(7).levelCap = 12;
        thv::GetHeroTable().Put(8).levelCap = 40;
        player.SetUpSeat(-1);
        hero.reset(new CHero(player, 5));
        hero->LearnJob(kSOL, 20, 0, false);
        hero->ChangeJob(kSOL, false);
        ASSERT_TRUE(player.AddHero(hero));
        ASSERT_TRUE(player.SelectHero(5));

        pointers["g_player"] = &player;
    }
    void TearDown() override
    {
        hero.release();
        // The indexes hold one list per job, so the lists are emptied one by one and the index
        // itself stays.
        for (auto& list : thv::GetPassiveIndex())
            list.clear();
        for (auto& list : thv::GetJobSkillIndex())
            list.clear();
        thv::GetHeroTable().Clear();
        thv::GetJobTable().Clear();
        thv::GetPassiveTable().Clear();
        thv::GetJobSkillTable().Clear();
        PlayerTest::TearDown();
    }

    // The map is read anew at each run, so a test can change what g_player means between two
    // calls.
    std::string Run(const std::string& source) { return playerlibtest::Run(pointers, source); }
    // Runs statements; their results are not asked for.
    void Exec(const std::string& source) { EXPECT_EQ(Run("(function() " + source + " end)()"), ""); }
    // Copies the notice texts in queue order, so the result stays valid after the queue is
    // cleared.
    std::vector<std::string> Notices()
    {
        std::vector<std::string> out;
        for (const auto& n : player.GetHud()->GetNotices().GetNotices())
            out.push_back(n.text);
        return out;
    }

    thv::CPlayer player;
    bren::ref_object<CHero> hero;
    // Raw addresses that own nothing: an object entered here must outlive the runs that use its
    // name. Tests that point g_player at a local object set it back to the fixture's player.
    std::map<std::string, void*> pointers;
};

TEST_F(PlayerLibTest, AWrongPlayerIsOnlyLoggedAndOtherBadArgumentsEndTheScript)
{
    thvtest::ScriptLogCapture log;
    EXPECT_EQ(Run("player.getMoney(nil)"), "");
    EXPECT_EQ(Run("player.heroLv(3, 5)"), "");
    EXPECT_EQ(Run("player.save('x')"), "");
    // A wrong player leaves a log line and an empty result, and the script goes on. The lines come
    // in the order of the calls.
    EXPECT_EQ(log.Text(), "Failedl:getMoney 1\nFailedl:heroLv 1\nFailedl:save 1\n");
    // The number in the error is the argument's place, with the player counted as 1. getPlayer
    // takes no player, so its bad first argument raises an error instead of just being logged.
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"player.heroLv(g_player, 'a')", "Failedl:heroLv 2"},
        {"player.definedHero(g_player, '5')", "Failedl:definedHero 2"},
        {"player.getHeroID(g_player, 5)", "Failedl:getHeroID 2"},
        {"player.heroJobChk(g_player, 1)", "Failedl:heroJobChk 2"},
        {"player.updateequip(g_player, 1)", "Failedl:updateequip 2"},
        {"player.learnjob(g_player, 'SOL', 1)", "Failedl:learnjob 3"},
        {"player.learnjob(g_player, 'SOL', true, 'x')", "Failedl:learnjob 4"},
        {"player.createTimer(g_player, 30, 5)", "Failedl:createTimer 3"},
        {"player.createTimer(g_player, 30, 'x', 1)", "Failedl:createTimer 4"},
        {"player.modifyMoney(g_player, '5')", "Failedl:modifyMoney 2"},
        {"player.getPlayer('0')", "Failedl:getPlayer 1"},
        {"player.filltrod(g_player, 2)", "Failedl:filltrod 2"},
        {"player.filltrod(g_player, 'trod', 3, 1, 'x')", "Failedl:filltrod 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.call), std::string("error ") + c.error) << c.call;
}

// Light userdata that is no player the game knows (another object of the script's globals, a
// hero record, a player outside the game's lists) is refused before anything is read through it.
TEST_F(PlayerLibTest, LightUserdataThatIsNoKnownPlayerIsRefusedWithTheArgumentLine)
{
    // An object of another type whose address is handed to scripts as if it were a player.
    std::string other(64, 'x');
    thv::CPlayer stranger;
    stranger.SetUpSeat(-1);
    pointers["g_sprite"] = &other;
    pointers["g_stranger"] = &stranger;
    const struct {
        const char* call;
        const char* name;
    } cases[] = {
        {"player.getUserName(g_sprite)", "getUserName"},
        {"player.additem(player.getHero(g_player), 'x')", "additem"},
        {"player.getMoney(g_sprite)", "getMoney"},
        {"player.heroLv(g_stranger)", "heroLv"},
        {"player.getHeroID(g_sprite)", "getHeroID"},
        {"player.modifyMoney(g_sprite, 5)", "modifyMoney"},
        {"player.recoverHero(g_sprite)", "recoverHero"},
        {"player.save(g_stranger)", "save"},
        {"player.getCharacter(g_sprite)", "getCharacter"},
        {"player.notice(g_sprite, 'x')", "notice"},
    };
    for (const auto& c : cases) {
        // A new capture for each call, so the text compared holds the line of that call alone.
        thvtest::ScriptLogCapture log;
        EXPECT_EQ(Run(c.call), "") << c.call;
        EXPECT_EQ(log.Text(), std::string("Failedl:") + c.name + " 1\n") << c.call;
    }
    // The refused modifyMoney must not have fallen back to the current hero.
    EXPECT_EQ(hero->GetMoney(), 0u);
}

TEST_F(PlayerLibTest, GetPlayerAnswersTheUsersThenTheSeatsAndNilOutsideThem)
{
    Write("setting.ini", "[Setting]\n"); // the game state reads it when first made
    // The game state is shared by the whole process, so its player list is kept here and put back
    // at the end.
    bren::ref_object<thv::CPlayerList> saved = thv::CGameState::GetInstance().currentPlayers;
    bren::ref_object<thv::CPlayerList> users(new thv::CPlayerList());
    bren::ref_object<thv::CPlayer> first(&player, false);
    users->Append(first);
    thv::CGameState::GetInstance().currentPlayers = users;
    // The index is cut to a whole number, so 0.7 means the first user. With one user in the list,
    // 1 and -1 are both outside.
    EXPECT_EQ(Run("player.getPlayer(0) == player.getPlayer(0.7), player.getPlayer(1), player.getPlayer(-1)"),
              "true,nil,nil");
    pointers["g_first"] = first.get();
    EXPECT_EQ(Run("player.getPlayer(0) == g_first"), "true");
    // A further seat follows the users, as the seat it is.
    bren::ref_object<thv::CPlayerBase> seat(player.AddSeat(first, 1));
    users->AppendSeat(seat);
    // Light userdata are equal when their addresses are, so the seat is entered as the CPlayerBase
    // address that getPlayer is expected to give.
    pointers["g_seat"] = static_cast<thv::CPlayerBase*>(seat.get());
    EXPECT_EQ(Run("player.getPlayer(1) == g_seat, player.getPlayer(2)"), "true,nil");
    thv::CGameState::GetInstance().currentPlayers = saved;
}

TEST_F(PlayerLibTest, UserAndHeroQueries)
{
    player.SetGameMode(2);
    EXPECT_EQ(Run("player.getGameMode(g_player), player.isOnline(g_player), player.getDefaultRPTid(g_player),"
                  "player.getScml(g_player)"),
              "free,false,3,hero5.scml");
    player.SetGameMode(7);
    EXPECT_EQ(Run("player.getGameMode(g_player)"), "unknown");
    // Five calls give four results: hero 7 has a record but is not among the player's heroes, so
    // findHero returns nothing, and as the last call in the list it adds no entry. definedHero
    // asks the record table instead and says true for 7.
    EXPECT_EQ(Run("player.definedHero(g_player, 7), player.definedHero(g_player, 9), player.getHero(g_player, 9),"
                  "player.getHero(g_player), player.findHero(g_player, 7)"),
              "true,false,null,ptr");
    // getHero with id 7 gives the record's address, from which getHeroID reads 7. A third argument
    // makes it ignore the record and answer with the current hero, 5.
    EXPECT_EQ(Run("player.getHeroID(g_player), player.getHeroID(g_player, player.getHero(g_player, 7)),"
                  "player.getHeroID(g_player, player.getHero(g_player, 7), 1)"),
              "5,7,5") << "only exactly two arguments read the record";
    EXPECT_EQ(Run("player.checkFPPC(g_player, 5), player.checkFPPC(g_player, 99)"), "true,false");
}

TEST_F(PlayerLibTest, LevelsNeverReportAHeroAboveTheCurrentOne)
{
    bren::ref_object<CHero> own(new CHero(player, 8));
    own->LearnJob(kKNT, 15, 0, false);
    own->ChangeJob(kKNT, false);
    ASSERT_TRUE(player.AddHero(own));
    // Hero 7 is not owned, so its record gives 12. Hero 8 is owned, so its job level 15 counts and
    // not the 40 of its record. With a third argument the id is not looked at: 20 for the current
    // hero, not 12.
    EXPECT_EQ(Run("player.heroLv(g_player), player.heroLv(g_player, 7), player.heroLv(g_player, 8),"
                  "player.heroLv(g_player, 5), player.heroLv(g_player, 7, 1)"),
              "20,12,15,20,20") << "a record's initial level, an own hero's level, extra arguments ignored";
    // heroJobNum gives 1 although SOL has the id 0, so its result must not be used as a job id. A
    // job the hero lacks has level 0, and an unknown job name is false rather than an error.
    EXPECT_EQ(Run("player.heroJob(g_player), player.heroJobNum(g_player), player.heroJobChk(g_player, 'KNT'),"
                  "player.heroJobChk(g_player, 'zzz'), player.getJobLv(g_player, 'SOL'), player.getJobLv(g_player, 'KNT')"),
              "SOL,1,true,false,20,0");
}

TEST_F(PlayerLibTest, BindStatePrintsTheFeetAndFacingWithTwoDecimals)
{
    charharness::FakeScene scene;
    auto* c = charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(1.5f, 0.0f, -3.25f));
    c->SetDirection(D3DXVECTOR3(0, 0, 1));
    hero->SetCharacter(bren::ref_object<thv::CCharacter>(c, false));
    // Six numbers joined by colons: the position x, y, z, then the direction x, y, z.
    // SaveWritesTheUsersFileWithItsResumePointLeavingOutHeroes passes a text of this form to save.
    EXPECT_EQ(Run("player.getBindState(g_player)"), "1.50:0.00:-3.25:0.00:0.00:1.00");
    EXPECT_EQ(Run("player.getCharacterIndex(g_player)"), std::to_string(c->GetId()));
    // Takes the character away for the error case below, and also keeps the hero from pointing
    // into the local scene after the test.
    hero->SetCharacter(bren::ref_object<thv::CCharacter>());
    EXPECT_EQ(Run("player.getBindState(g_player)").rfind("error", 0), 0u) << "no character: null";
}

TEST_F(PlayerLibTest, SaveSetsTheResumePointOnlyFromTrueOrAPairOfTexts)
{
    // The game mode picks the variable's prefix: 1 gives "sc", 2 "fr" and 3 "rg". A list of three
    // texts, false, or a bare text sets none of them.
    const struct {
        int mode;
        const char* args;
        const char* prefix; // "" when no resume point is set
    } cases[] = {
        {1, ", {'m.mpml', '1:2:3:0:0:1'}", "sc"}, {2, ", {'m.mpml', 's'}", "fr"}, {3, ", {'m.mpml', 's'}", "rg"},
        {2, ", {'a', 'b', 'c'}", ""},            {2, ", false", ""},          {2, ", 'text'", ""},
    };
    for (const auto& c : cases) {
        player.SetGameMode(static_cast<std::uint8_t>(c.mode));
        // Removes what the previous case set, since a leftover variable would look like one set by
        // this case.
        for (const char* p : {"sc", "fr", "rg"})
            hero->DeleteVariable(std::string(p) + "BeginMpml");
        // The resume point is stored on the hero even though the save itself fails, which is why
        // the variables can be checked without a file.
        EXPECT_EQ(Run(std::string("player.save(g_player") + c.args + ")"), "false") << "no save path: not written";
        for (const char* p : {"sc", "fr", "rg"}) {
            bren::CTypedValue* v = hero->FindVariable(std::string(p) + "BeginMpml");
            // A variable of type 0 counts as not set, just like a missing one.
            const bool set = v && v->GetType() != 0;
            EXPECT_EQ(set, std::string(p) == c.prefix) << c.args << " " << p;
        }
    }
}

TEST_F(PlayerLibTest, LearnJobAndItsGrantsAtExactlyThatLevel)
{
    // Without the third argument the job is learned at level 1 and no notice appears.
    EXPECT_EQ(Run("player.learnjob(g_player, 'KNT')"), "true");
    EXPECT_EQ(Run("player.learnjob(g_player, 'KNT', true, 50)"), "false") << "held: nothing changes";
    EXPECT_EQ(hero->GetJobLevel(kKNT), 1);
    EXPECT_TRUE(Notices().empty());
    // Hero 5 already holds SOL and would be refused, so the grants are tested on a new hero 7
    // without jobs.
    hero.reset(new CHero(player, 7));
    player.GetHeroTable().erase(5);
    ASSERT_TRUE(player.AddHero(hero));
    ASSERT_TRUE(player.SelectHero(7));
    EXPECT_EQ(Run("player.learnjob(g_player, 'SOL', true, 5, 40)"), "true");
    // The three notices are for the job, passive 101 and job skill 2002. Passive 100 at level 1
    // and job skill 2001 at level 4 are passed over: starting at level 5 does not bring in the
    // grants below it.
    ASSERT_EQ(Notices().size(), 3u) << "the job, then the grants of level 5 only";
    EXPECT_EQ(hero->GetJobLevel(kSOL), 5);
    EXPECT_EQ(hero->GetLearnedJobSkillIds().count(2001), 0u);
    EXPECT_EQ(hero->GetLearnedJobSkillIds().count(2002), 1u);
    EXPECT_EQ(Run("player.findpassive(g_player, 101), player.findpassive(g_player, 100)"), "true,false");
}

TEST_F(PlayerLibTest, TheLearnedNoticeNeverUsesItsTextAsAFormat)
{
    // In printf, %n writes through a pointer argument. The text must therefore be filled in by
    // plain replacement: here %n disappears and the second %s still gets the passive's name.
    LoadStrings("_LearnPS\t%s learns %n%s\n");
    player.GetHud()->GetNotices().Clear(-1);
    Exec("player.learnpassive(g_player, 500)");
    const std::vector<std::string> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], hero->GetName() + " learns P500");
}

TEST_F(PlayerLibTest, LearnPassiveAndTheLoadCheck)
{
    player.GetHud()->GetNotices().Clear(-1);
    // The first call names the passive; the second finds it already known and shows the "learned"
    // text instead.
    Exec("player.learnpassive(g_player, 500) player.learnpassive(g_player, 500)");
    const std::vector<std::string> notices = Notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("learns P500"), std::string::npos) << notices[0];
    EXPECT_EQ(notices[1], " (known)");
    // Level 20: capacity 20. Three passives of 7 are set at a higher level, then the level drops.
    hero->FindJob(kSOL)->level = 99;
    for (std::uint32_t id : {501u, 502u}) {
        hero->LearnPassive(id);
        ASSERT_TRUE(hero->EquipPassive(id));
    }
    ASSERT_TRUE(hero->EquipPassive(500));
    hero->FindJob(kSOL)->level = 20;
    // The three passives take 3 x 7 = 21 against a capacity of 20. The check then takes off the
    // whole set, not just the one too many.
    EXPECT_EQ(Run("player.checkpassive(g_player)"), "false") << "21 over 20";
    EXPECT_TRUE(hero->GetEquippedPassives().empty());
    hero->FindJob(kSOL)->level = 99;
    hero->EquipPassive(500);
    hero->EquipPassive(501);
    // A passive is learned before it is equipped; 500, 501 and 502 are known from above, 100 is
    // not.
    hero->LearnPassive(100);
    hero->EquipPassive(100);
    hero->FindJob(kSOL)->level = 20;
    // 7 + 7 + 2 = 16 fits into 20, so the check leaves the three in place.
    EXPECT_EQ(Run("player.checkpassive(g_player)"), "true") << "16 within 20";
    EXPECT_EQ(hero->GetEquippedPassives().size(), 3u);
}

TEST_F(PlayerLibTest, TimerPartsAndStates)
{
    // The timer counts 30 frames to a second, and the parts are minutes, seconds and hundredths.
    // 90 frames are 3 seconds, 1800 are one minute, and a single frame is 3.33 hundredths, cut to
    // 3.
    const struct {
        int frames;
        const char* parts;
    } cases[] = {{90, "0,3,0"}, {1, "0,0,3"}, {1800, "1,0,0"}};
    for (const auto& c : cases) {
        Exec("player.createTimer(g_player, " + std::to_string(c.frames) + ", '')");
        EXPECT_EQ(Run("player.getTimerRestSep(g_player)"), c.parts) << c.frames;
    }
    // The last argument starts the timer paused: an update leaves the 60 frames untouched until
    // resumeTimer is called.
    Exec("player.createTimer(g_player, 60, '', true)");
    player.GetHud()->GetTimer().Update();
    EXPECT_EQ(Run("player.getTimerRest(g_player)"), "60") << "paused";
    Exec("player.resumeTimer(g_player)");
    player.GetHud()->GetTimer().Update();
    EXPECT_EQ(Run("player.getTimerRest(g_player)"), "59");
    // Resuming after a delete does not bring the timer back; the rest stays -1, which means there
    // is no timer.
    Exec("player.deleteTimer(g_player) player.resumeTimer(g_player)");
    player.GetHud()->GetTimer().Update();
    EXPECT_EQ(Run("player.getTimerRest(g_player)"), "-1");
}

TEST_F(PlayerLibTest, MoneyRefusesADebtAndStopsAtTheCap)
{
    hero->SetMoney(499);
    // One short of the price: the change is refused as a whole and the 499 stay. Exactly 500 is
    // accepted below and leaves 0.
    EXPECT_EQ(Run("player.modifyMoney(g_player, -500), player.getMoney(g_player)"), "false,499");
    hero->SetMoney(500);
    EXPECT_EQ(Run("player.modifyMoney(g_player, -500), player.getMoney(g_player)"), "true,0");
    EXPECT_EQ(Run("player.modifyMoney(g_player, 2.9), player.getMoney(g_player)"), "true,2");
    // Fractions are cut towards zero, so -2.9 takes 2. Rounding down would ask for 3 and be
    // refused as a debt.
    EXPECT_EQ(Run("player.modifyMoney(g_player, -2.9), player.getMoney(g_player)"), "true,0");
    // The cap of 21600 checked below is the one that applies at level 1, so the level is lowered
    // first.
    hero->FindJob(kSOL)->level = 1;
    hero->SetMoney(21000);
    player.GetHud()->GetNotices().Clear(-1);
    // 21000 + 1000 would be 22000. The sum stops at 21600 and the call still gives true, so a
    // caller cannot tell from the result that part of the money was lost.
    EXPECT_EQ(Run("player.modifyMoney(g_player, 1000, true), player.getMoney(g_player)"), "true,21600");
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0], "bell 1000") << "the amount asked for";
}

TEST_F(PlayerLibTest, WithoutACurrentHeroTheHeroFunctionsAnswerNothing)
{
    thv::CPlayer bare;
    bare.SetUpSeat(-1);
    pointers["g_player"] = &bare;
    // Three calls give two nils: a call without a result becomes nil in the middle of a Lua list
    // and vanishes at its end.
    EXPECT_EQ(Run("player.heroLv(g_player), player.getMoney(g_player), player.learnjob(g_player, 'SOL')"), "nil,nil");
    // Without a hero the id is the smallest 32-bit integer, a number and not nil, so a script has
    // to compare with it.
    EXPECT_EQ(Run("player.getHeroID(g_player)"), "-2147483648");
    pointers["g_player"] = &player;
    EXPECT_EQ(Run("player.bind(g_player), player.remove(g_player), player.suspend(g_player), player.resume(g_player)"),
              "true,true,true,true");
}

} // namespace

namespace {

// Hero 5 carries a mark of 3, which must survive the save made while a lent hero stands in its
// place. Hero 7 is there to be left out.
const char kUserHeroes[] = "<hero id=\"5\"><variable name=\"hero\"><var name=\"hrMark\" type=\"int\" value=\"3\"/>"
                           "</variable><job_sec><job name=\"SOL\" lv=\"2\" exp=\"5\"/></job_sec></hero>"
                           "<hero id=\"7\"/>";

TEST_F(PlayerLibTest, SaveWritesTheUsersFileWithItsResumePointLeavingOutHeroes)
{
    WriteSave("alice.sav", playertest::UserDoc("alice", kUserHeroes));
    bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
    ASSERT_TRUE(list->LoadUser("alice.sav"));
    // The user belongs to the local list, so g_player has to point back at the fixture's player
    // before the list goes.
    thv::CPlayer& user = *list->GetAt(0);
    ASSERT_TRUE(user.SelectHero(5));
    user.SetGameMode(2);
    pointers["g_player"] = &user; // a user of its own list
    // Mode 2 stores the point under the "fr" prefix, the name looked for in the file below.
    EXPECT_EQ(Run("player.save(g_player, {'town.mpml', '1.00:0.00:2.00:0.00:0.00:1.00'})"), "true");
    std::string text = SaveText("alice.sav");
    EXPECT_NE(text.find("name=\"frBeginMpml\" type=\"string\" value=\"town.mpml\""), std::string::npos) << text;
    EXPECT_NE(text.find("<hero id=\"7\""), std::string::npos);
    // The ids in the third argument are left out of the written file. The second argument, false,
    // leaves the resume point alone.
    EXPECT_EQ(Run("player.save(g_player, false, {'7'})"), "true");
    EXPECT_EQ(SaveText("alice.sav").find("<hero id=\"7\""), std::string::npos) << "left out";
    EXPECT_EQ(Run("player.save(g_player, false, 7)"), "error Failedl:save 3");

    // A mission's own hero in the user's place is never written over the user's own.
    user.LendHero(5);
    // Marks the lent hero with 1000, so that the file shows which of the two heroes was written: 3
    // for the user's own, 1000 for the lent one.
    user.GetActiveHero().GetVariable("hrMark").SetInt(1000);
    // With true the resume point is taken from the hero's character, which this user does not
    // have.
    EXPECT_EQ(Run("player.save(g_player, true)").rfind("error", 0), 0u) << "no character to take the point from";
    EXPECT_EQ(Run("player.save(g_player)"), "true");
    text = SaveText("alice.sav");
    EXPECT_NE(text.find("name=\"hrMark\" type=\"int\" value=\"3\""), std::string::npos) << text;
    EXPECT_EQ(text.find("value=\"1000\""), std::string::npos);
    user.EndHeroLending(5);
    pointers["g_player"] = &player;
}

TEST_F(PlayerLibTest, ReturnPointsFallBackToRecordZeroAndWaypointsAreGivenOnce)
{
    ServeTable("rpt.tbl", "key u32\nrecord u32 str32 chunk str32 chunk\nsort\ndata\n"
                          "0\t0\tHome\treturn 'the inn'\tgate\t\n"
                          "4\t0\tPort\t\tpier\t\n");
    thv::LoadRptTable();
    LoadWaypoints("12\t4\tGate\t\tgate\t\tMeadows\n");
    // addwaypt tells whether the waypoint was new: true the first time, false the second.
    EXPECT_EQ(Run("player.findwaypt(g_player, 12), player.addwaypt(g_player, 12), player.addwaypt(g_player, 12),"
                  "player.findwaypt(g_player, 12)"),
              "false,true,false,true");
    // The second text column is a script. Record 4 has none and gives an empty text; record 0
    // returns 'the inn', which also answers for ids that are not in the table.
    EXPECT_EQ(Run("player.rptinfo(g_player, 4)"), "Port,,pier");
    EXPECT_EQ(Run("player.rptinfo(g_player, 999999)"), "Home,the inn,gate");
    EXPECT_EQ(Run("player.rptinfo(g_player, 'x')"), "error Failedl:rptinfo 2");
    // findwaypt reports its bad argument under the name "waypt", not its own.
    EXPECT_EQ(Run("player.findwaypt(g_player, 'x')"), "error Failedl:waypt 2");
    EXPECT_EQ(Run("player.tpvalid(g_player)"), "false");
    hero->SetTeleportPoint("town.mpml", D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(Run("player.tpvalid(g_player)"), "true");
    Exec("player.deletetp(g_player)");
    EXPECT_EQ(Run("player.tpvalid(g_player)"), "false");
}

// A further seat hands scripts its own pointer: the hero is the seat's own, the saved state its
// user's (the seat is no user: reading it as one would read past its end).
TEST_F(PlayerLibTest, AFurtherSeatActsOnItsOwnHeroAndOnItsUsersSavedState)
{
    LoadWaypoints("12\t4\tGate\t\tgate\t\tMeadows\n");
    bren::ref_object<CHero> seatHero(new CHero(player, 7));
    ASSERT_TRUE(player.AddHero(seatHero));
    bren::ref_object<thv::CPlayerBase> seat(player.AddSeat(bren::ref_object<thv::CPlayer>(&player, false), 1));
    ASSERT_TRUE(seat->SelectHero(7));
    // Two different amounts, so that each result shows whose hero was read or changed.
    hero->SetMoney(10);
    seatHero->SetMoney(30);
    pointers["g_player"] = seat.get();
    // Money and id come from the seat's hero 7, while addwaypt goes through to the user.
    EXPECT_EQ(Run("player.getMoney(g_player), player.getHeroID(g_player), player.addwaypt(g_player, 12)"),
              "30,7,true");
    Exec("player.modifyMoney(g_player, 5)");
    EXPECT_EQ(seatHero->GetMoney(), 35u);
    EXPECT_EQ(hero->GetMoney(), 10u) << "the user's own hero";
    EXPECT_TRUE(player.HasWaypoint(12)) << "waypoints are the user's";
    pointers["g_player"] = &player;
}

TEST_F(PlayerLibTest, FillTrodRaisesByWholeLevelWordsAndLogsUnknownFloors)
{
    ServeTable("mpml.tbl", "key str8\nrecord u8 u8 u8 u8 u8 str32 str32 str32 str32 u8 u8 u8 str32 u32 u32 u32\nsort\n"
                           "data\n"
                           "a.mpml\t0\t0\t0\t0\t0\tt\tt\tt\tA\t3\t1\t2\t\t0\t0\t0\n"
                           "b.mpml\t0\t0\t0\t0\t0\tt\tt\tt\tB\t3\t2\t0\t\t0\t0\t0\n");
    thv::LoadMapTable();
    // Reads cell 0,0 of a map in area 3 by floor and inner number. at() throws when a record is
    // missing, so a read also proves that the record was made.
    auto cell = [this](int floor, int inner) {
        return static_cast<int>(player.GetExploredMaps().at(3).at(static_cast<std::uint8_t>(floor))
                                    .at(static_cast<std::uint8_t>(inner))->GetCell(0, 0));
    };
    Exec("player.filltrod(g_player, 'visible')");
    EXPECT_TRUE(player.GetExploredMaps().empty()) << "no area: nothing";
    // With just an area given, both of its maps get a record: floor 1 inner 2 and floor 2 inner 0.
    Exec("player.filltrod(g_player, 'Trod', 3)");
    EXPECT_EQ(cell(1, 2), 0) << "a word differing in case is level 0, which still makes the records";
    EXPECT_EQ(cell(2, 0), 0);
    // 'trod' is level 2 and 'visible' level 1. The higher one is set first, so that the two
    // 'visible' calls after it would show if they lowered the cell.
    Exec("player.filltrod(g_player, 'trod', 3, 1, 2)");
    Exec("player.filltrod(g_player, 'visible', 3, 1, 2)");
    Exec("player.filltrod(g_player, 'visible', 3)");
    EXPECT_EQ(cell(1, 2), 2) << "never lowered";
    EXPECT_EQ(cell(2, 0), 1);
    Exec("player.filltrod(g_player, 'trod', 3, 7)");
    Exec("player.filltrod(g_player, 'trod', 3, 1, 9)");
    EXPECT_NE(Log().find("NotFound A:3 F:7\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("NotFound A:3 F:1 I:9\n"), std::string::npos);
}

TEST_F(PlayerLibTest, EndChapterRunsTheEndScriptOfTheHerosChapter)
{
    // Mounts the real story folder, so that the chapter file written below can be found. Its name
    // is the chapterList of hero 5's record.
    bren::ref_object<bren::CArchive> folder(new bren::CArchive());
    folder->GetFallback().AddFolder(bren::GetModuleDirectory() + "story\\", "*");
    thv::GetMountList()->Add(bren::ProviderRef(folder));
    Write("story/hero5.scml", "<?xml version=\"1.0\"?>\n<scml name=\"story\" hero=\"5\">"
                               "<chapter index=\"1\" name=\"Dawn\" img=\"Dawn.tml\" thumbnail=\"Dawntn.tml\">"
                               "<end>var.set('g_ended', 7)</end></chapter>"
                               "<chapter index=\"2\" name=\"Storm\" img=\"Storm.tml\" thumbnail=\"Stormtn.tml\"/></scml>");
    // The hero's scChapterIndex picks the chapter whose end script runs; its var.set lands in the
    // player's variables.
    hero->GetVariable("scChapterIndex").SetInt(1);
    EXPECT_EQ(Run("player.endChapter(g_player)"), "");
    EXPECT_EQ(player.GetVariable("g_ended").ToText(), "7");
    // Set back to 0, so that a second run of chapter 1's script would show as 7.
    player.GetVariable("g_ended").SetInt(0);
    hero->GetVariable("scChapterIndex").SetInt(2);
    EXPECT_EQ(Run("player.endChapter(g_player)"), "");
    EXPECT_EQ(player.GetVariable("g_ended").ToText(), "0") << "no end script";
}

} // namespace
