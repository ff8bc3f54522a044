// The "player" library's partners, quests and enemies, event presentation and extra dungeon.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <lua.hpp>

#include "framework/app/input_device.h"
#include "framework/core/random.h"
#include "framework/script/script_chunk.h"
#include "framework/script/script_state.h"
#include "game/app/game_state.h"
#include "game/data/enemy_tables.h"
#include "game/data/hero_tables.h"
#include "game/data/quest_table.h"
#include "game/player/hero.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/player_records.h"
#include "game/script/player_library.h"
#include "game/ui/hud/hud.h"
#include "game/ui/hud/notice_queue.h"
#include "game/ui/menus/side_menu.h"
#include "game/world/map/map_state.h"
#include "game/world/characters/player_char.h"
#include "tests/framework/script/script_test_support.h"
#include "tests/game/player/player_fixture.h"
#include "tests/game/script/libraries/player_lib_test.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

using thv::CHero;

// Keys into the job table and the job numbers handed to LearnJob and ChangeJob. Scripts name the
// same two jobs by text, as in getJobLv with 'SOL' and 'KNT'.
constexpr std::uint8_t kSOL = 0;
constexpr std::uint8_t kKNT = 10;

// One enemy row of enm.tbl: key, order number, name, level, monster type (the dictionary page).
std::string EnemyRow(int id, int order, const std::string& name, int level, int type)
{
    // The tabs have to match the key and the first record line of the schema served with the
    // table: fifteen columns after the key, of which the seventh is an empty string. A column too
    // few or too many shifts every value behind it.
    std::string row = std::to_string(id) + "\t" + std::to_string(order) + "\t" + name + "\t" + std::to_string(level) +
                      "\t0\t1\tslime00.viml\t\t0.4\t0\t0\t0\t" + std::to_string(type) + "\t0\t96\t0";
    // The second record line, fourteen i16 columns.
    for (int i = 0; i < 14; ++i)
        row += "\t0";
    // The third record line, six groups of i32, f32 and u32.
    for (int i = 0; i < 6; ++i)
        row += "\t0\t0\t0";
    return row + "\n";
}

// One user whose selected hero 5 has job SOL at level 20, with heroes 7 and 8 prepared as possible
// partners. Tests either call Run for a script that ends at once, or Start, Update and Waiting for
// a call that goes on over several frames. No character is attached by default; a test that needs
// one calls GiveCharacter.
class PlayerEventsTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ServeFlatExpTable();
        for (std::uint8_t job : {kSOL, kKNT})
            thv::GetJobTable().Put(job).equipKinds.fill(5);
        thv::CHeroRecord& five = thv::GetHeroTable().Put(5);
        five.allowedJobs = {kSOL, kKNT, 1, 2};
        five.columns[7] = 14; // the level hero 7 joins at as five's partner
        // Lower than the joining level 14 above, so the 14 expected from partnerquerylv is not
        // held down to this cap.
        thv::GetHeroTable().Put(7).levelCap = 12;
        // Makes partnervalid answer false for hero 8; hero 7 has no such script and is accepted.
        thv::GetHeroTable().Put(8).partnerScript.SetSourceText("return false");
        player.SetUpSeat(-1);
        hero.reset(new CHero(player, 5));
        hero->LearnJob(kSOL, 20, 0, false);
        hero->ChangeJob(kSOL, false);
        hero->SetExpTable("default");
        ASSERT_TRUE(player.AddHero(hero));
        ASSERT_TRUE(player.SelectHero(5));
        // The key becomes the name of a script global. Tests add further names, or point this one
        // at another seat.
        pointers["g_player"] = &player;
    }
    void TearDown() override
    {
        // The link from hero to character is cut before the fixture lets go of either, and the
        // tables are cleared only after that. The test on the handle means that a test attaching a
        // character of its own has to detach it itself.
        if (character)
            hero->SetCharacter(bren::ref_object<thv::CCharacter>());
        character.release();
        hero.release();
        thv::GetHeroTable().Clear();
        thv::GetJobTable().Clear();
        PlayerTest::TearDown();
    }

    // Gives the results as text joined by commas, or a text starting with "error". In a Lua
    // argument list a call that is not the last counts for exactly one value, nil if it returns
    // nothing, while a last call without results adds nothing. So three calls without results read
    // "nil,nil", and a single one reads as an empty text.
    std::string Run(const std::string& source) { return playerlibtest::Run(pointers, source); }

    // A script state that lives across frames, its call's results kept in "results".
    bren::CScriptState& Start(const std::string& source)
    {
        // Replaces the state of an earlier Start, together with whatever was still running in it.
        state.reset(new bren::CScriptState());
        thv::OpenPlayerLibrary(*state);
        lua_State* L = state->GetState();
        bren::SetContextGlobal(L, "g_player", &player);
        lua_pushcfunction(L, &playerlibtest::Pack);
        lua_setglobal(L, "pack");
        bren::CScriptChunk chunk;
        // Wrapping the call in pack keeps its results in the state after the chunk has ended,
        // where Waiting can read them.
        chunk.SetSourceText("pack(" + source + ")");
        EXPECT_EQ(state->Run(chunk), 0);
        return *state;
    }
    // Whether the object of the first result still runs.
    bool Waiting()
    {
        // The first result is the number of the waiting object. The state no longer finds a target
        // under that number once the object is done, so the answer changes only through Update.
        lua_State* L = state->GetState();
        lua_getglobal(L, "results");
        lua_rawgeti(L, -1, 1);
        const auto id = static_cast<std::int32_t>(lua_tonumber(L, -1));
        // Takes off both the table and the number, so repeated calls leave the Lua stack level.
        lua_pop(L, 2);
        return state->FindObjectTarget(id) != nullptr;
    }

    // The "rgExd" entries the last draw wrote.
    std::vector<int> Sequence()
    {
        // Reads rgExd0, rgExd1 and so on up to the first missing name, so a gap would end the list
        // early. Reading uses the entries up: a second call without a new draw in between gives an
        // empty list.
        std::vector<int> out;
        for (int e = 0;; ++e) {
            bren::CTypedValue* v = hero->FindVariable("rgExd" + std::to_string(e));
            if (!v)
                break;
            out.push_back(*static_cast<std::int32_t*>(v->GetData()));
        }
        // Gone again, so that a shorter later draw reads alone.
        for (std::size_t e = 0; e < out.size(); ++e)
            hero->DeleteVariable("rgExd" + std::to_string(e));
        return out;
    }

    // Puts a character on the hero and keeps a handle in the fixture too, which is also what tells
    // TearDown to detach it.
    thv::CPlayerChar& GiveCharacter()
    {
        character.reset(new thv::CPlayerChar(hero.get(), 0, 1));
        hero->SetCharacter(bren::ref_object<thv::CCharacter>(character));
        return *character;
    }

    // Declared first and so destroyed last: the heroes are built with a reference to this player,
    // and the script state holds a bare pointer to it.
    thv::CPlayer player;
    bren::ref_object<CHero> hero;
    bren::ref_object<thv::CPlayerChar> character;
    std::map<std::string, void*> pointers;
    std::unique_ptr<bren::CScriptState> state;
};

// The partners stay with the player from one Run to the next, so the later counts build on the
// earlier calls.
TEST_F(PlayerEventsTest, PartnersBindCountAndGoByExactKinds)
{
    // Binds 101 to 104. The limit is three, so 101 is gone and counts 0, while 104 counts 1 even
    // when its number is given as text.
    EXPECT_EQ(Run("(function() for i = 1, 4 do player.bindpartner(g_player, 'mobcore', 100 + i) end return 0 end)(),"
                  "player.countpartner(g_player, 'mobcore'), player.countpartner(g_player, 'mobcore', 101),"
                  "player.countpartner(g_player, 'mobcore', '104')"),
              "0,3,0,1")
        << "the oldest of four mob cores goes";
    // The source 'self' resolves to the user's own hero 5. Kinds are compared as whole sets:
    // 'hero' counts only that first entry, not the one bound as 'hero|event'. The order of the
    // kinds, the separator and quotes around the names make no difference, so the last two calls
    // both find the entry for hero 7.
    EXPECT_EQ(Run("player.partnersource(g_player, player.bindpartner(g_player, 'hero', 'self')),"
                  "player.partnername(g_player, player.bindpartner(g_player, 'hero|event', 7)),"
                  "player.countpartner(g_player, 'hero'), player.countpartner(g_player, 'event,hero'),"
                  "player.countpartner(g_player, \"'hero'|\\\"event\\\"\")"),
              "5,name_unknown,1,1,1");
    EXPECT_FALSE(player.FindHero(7).empty()) << "a partner hero the user lacked joins";
    // Without an entry of the kind the list is a single nil; with the three mob cores left from
    // above it is three pointers.
    EXPECT_EQ(Run("player.enumpartner(g_player, 'summon')"), "nil");
    EXPECT_EQ(Run("player.enumpartner(g_player, 'mobcore')"), "ptr,ptr,ptr");
    // Removing by kind and source takes out 12 alone and leaves 13.
    EXPECT_EQ(Run("player.bindpartner(g_player, 'mob', 12), player.bindpartner(g_player, 'mob', 13),"
                  "(player.removepartner(g_player, 'mob', 12)), player.countpartner(g_player, 'mob')"),
              "ptr,ptr,nil,1");
    // The 14 comes from column 7 of the selected hero 5. Nothing was set there for hero 8, which
    // gives 0.
    EXPECT_EQ(Run("player.partnerquerylv(g_player, player.getHero(g_player, 7)),"
                  "player.partnerquerylv(g_player, player.getHero(g_player, 8)),"
                  "player.partnervalid(g_player, player.getHero(g_player, 7)),"
                  "player.partnervalid(g_player, player.getHero(g_player, 8))"),
              "14,0,true,false");

    // Handles: a removed entry, or any pointer that is not one, is refused before it is read.
    const struct {
        // In the expected text the name is the function that refused and the number is the
        // position of the refused argument, g_player being 1. A bad partner source is reported
        // under _partner_src, not under bindpartner.
        const char* call;
        const char* result;
    } cases[] = {
        {"(function() local e = player.bindpartner(g_player, 'event', 'x'); player.removepartner(g_player, e);"
         " return player.partnersource(g_player, e) end)()",
         "error Failedl:partnersource 2"},
        {"player.partnername(g_player, g_player)", "error Failedl:partnername 2"},
        {"player.removepartner(g_player, g_player)", "error Failedl:removepartner 2"},
        {"player.partnervalid(g_player, g_player)", "error Failedl:partnervalid 2"},
        {"player.getHeroName(g_player, g_player)", "error Failedl:getHeroName 2"},
        {"player.bindpartner(g_player, 'mob', true)", "error Failedl:_partner_src 3"},
        {"player.bindpartner(g_player, 'mob', 1, 2)", "error Failedl:bindpartner 4"},
        {"player.countpartner(g_player, 3)", "error Failedl:countpartner 2"},
        {"player.removepartner(g_player, player.getHero(g_player, 99))", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.call), c.result) << c.call;
    // The first case removed its event entry again. The 'hero|event' partner is still bound but
    // does not count here, since its set of kinds is a different one.
    EXPECT_EQ(Run("player.countpartner(g_player, 'event')"), "0");
}

// Adds an enemy table with three enemies of type 1 and one of type 2, and two quests, of which
// only the first can be taken.
class PlayerQuestsTest : public PlayerEventsTest {
protected:
    void SetUp() override
    {
        PlayerEventsTest::SetUp();
        // Bat and Crow share order number 3 and Slime has 5, so the order in the dictionary
        // differs from the order of the rows. Golem is alone in type 2.
        ServeTable("enm.tbl", "key u32\nrecord u32 char20 u8 u8 u8 str32 str32 f32 u32 u32 u32 u8 u8 u32 u32\n"
                              "record i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16 i16\n"
                              "record i32 f32 u32 i32 f32 u32 i32 f32 u32 i32 f32 u32 i32 f32 u32 i32 f32 u32\n"
                              "sort\ndata\n" +
                                  EnemyRow(1, 5, "Slime", 2, 1) + EnemyRow(2, 3, "Bat", 4, 1) +
                                  EnemyRow(3, 3, "Crow", 6, 1) + EnemyRow(9, 1, "Golem", 20, 2));
        thv::LoadEnemyTable();
        // The first chunk column is the condition and the last one the finish script. Sweep has no
        // condition and sets g_done when finished; Guard's condition returns false.
        ServeTable("quest.tbl", "key u32\nrecord u32 str32 chunk u8 str32 str32 str32 chunk\nsort\ndata\n"
                                "1\t1\tSweep\t\t3\t\tClear the meadow\t\tvar.set('g_done', 1)\n"
                                "2\t2\tGuard\treturn false\t8\t\tHold the road\t\t\n");
        thv::LoadQuestTable();
    }
    // Puts the enemy into the player's log, which is what makes its name known to the name
    // functions.
    void Meet(std::uint32_t id) { player.GetEnemyLog()[id] = bren::ref_object<thv::CEnemyLogEntry>(new thv::CEnemyLogEntry(id)); }
};

TEST_F(PlayerQuestsTest, EnemyNamesFollowTheDictionaryOrderOfTheMetOnes)
{
    // With nobody met the entry is Slime, the first row, although Bat and Crow have lower order
    // numbers.
    EXPECT_EQ(Run("player.getenemynames(g_player, 1, 'g_names'), g_names[1], g_names[2]"), "1,Slime,nil")
        << "the first kind always lists its first enemy";
    // The names in the last argument go in front and are counted. Golem is not met and type 2 has
    // no entry that is listed regardless, so the count stays at 2.
    EXPECT_EQ(Run("player.getenemynames(g_player, 2, 'g_names', {'All', 'None'}), g_names[1], g_names[2], g_names[3]"),
              "2,All,None,nil");
    // Both answers fall back to 1 for a name that is not known. The level is not taken from enemy
    // 1, which has level 2.
    EXPECT_EQ(Run("player.enemyid(g_player, 'Bat'), player.enemylv(g_player, 'Bat')"), "1,1") << "not met";
    Meet(1);
    // Crow is met before Bat, so the list expected below cannot come from the order of meeting.
    Meet(3);
    Meet(2);
    // The kind 1.9 is cut down to 1. The count of 4 is 'All' plus three enemies.
    EXPECT_EQ(Run("player.getenemynames(g_player, 1.9, 'g_names', {'All'}), g_names[2], g_names[3], g_names[4]"),
              "4,Bat,Crow,Slime")
        << "order numbers, equal ones in file order";
    // Names are compared with upper and lower case kept apart, so 'crow' gives the fallback 1.
    EXPECT_EQ(Run("player.enemyid(g_player, 'Crow'), player.enemylv(g_player, 'Crow'), player.enemyid(g_player, 'crow')"),
              "3,6,1");
    EXPECT_EQ(Run("player.getenemynames(g_player, 1, 5)"), "error Failedl:getenemynames 3");
    EXPECT_EQ(Run("player.enemylv(g_player, 2)"), "error Failedl:enemylv 2");
}

TEST_F(PlayerQuestsTest, QuestsCountByConditionAndFinishWithMoneyForAnEmptyList)
{
    // Sweep counts, Guard is kept out by its condition.
    EXPECT_EQ(Run("player.questcount(g_player)"), "1");
    // A quest number that is not in the table gives nil and, as the next line checks, no money.
    EXPECT_EQ(Run("player.questfinish(g_player, 77, 0)"), "nil");
    EXPECT_EQ(hero->GetMoney(), 0u);
    EXPECT_EQ(Run("player.questfinish(g_player, 1, 0)"), "0") << "money";
    EXPECT_EQ(player.GetVariable("g_done").ToText(), "1") << "then the finish script";
    EXPECT_GE(hero->GetMoney(), 1u);
    EXPECT_TRUE(player.HasQuestLogEntry(1));
    EXPECT_EQ(Run("player.questfinish(g_player, 1, 'x')"), "error Failedl:questfinish 3");
    EXPECT_EQ(Run("player.questcancel(g_player, 'x')"), "error Failedl:questcancel 2");
    // Cancelling the quest that was just finished is accepted and returns nothing.
    EXPECT_EQ(Run("player.questcancel(g_player, 1)"), "");
}

TEST_F(PlayerEventsTest, NoticesOnceAndTheirWait)
{
    thv::CNoticeQueue& notices = player.GetHud()->GetNotices();
    // With the flag true a text already in the queue is not added again; without it the same text
    // is. Of the three calls the second adds nothing, which leaves two notices.
    EXPECT_EQ(Run("player.notice(g_player, 'Door open', true), player.notice(g_player, 'Door open', true),"
                  "player.notice(g_player, 'Door open')"),
              "nil,nil");
    EXPECT_EQ(notices.GetNotices().size(), 2u);
    Start("player.waitnotice(g_player)");
    // The wait is tested on each Update and goes on as long as the queue holds notices.
    state->Update();
    EXPECT_TRUE(Waiting());
    // Runs outside the waiting state; the two share only the player. The wait notices the empty
    // queue at the next Update.
    Run("player.clearnotice(g_player)");
    state->Update();
    EXPECT_FALSE(Waiting());
    // The flag has to be a boolean; a number is not converted.
    EXPECT_EQ(Run("player.notice(g_player, 'x', 1)"), "error Failedl:notice 3");
}

TEST_F(PlayerEventsTest, BlurHoldsThenFadesOutInTenSteps)
{
    thv::CPlayerChar& pc = GiveCharacter();
    Start("player.blur(g_player, 0, 1.2, 0x40FF0000)");
    ASSERT_EQ(pc.GetBlurList()->GetLive().size(), 1u);
    // This one request is followed through the whole fade, so the steps have to change its colour
    // in place.
    const thv::BlurRequestRef request = pc.GetBlurList()->GetLive().back();
    EXPECT_FLOAT_EQ(request->centre[0], 0.5f);
    std::vector<int> alphas;
    for (int step = 0; step < 11; ++step) {
        EXPECT_TRUE(Waiting()) << step;
        state->Update();
        // The first Update belongs to the hold phase, here of length 0, and its alpha is not
        // collected. The ten after it are the fade.
        if (step > 0)
            alphas.push_back(static_cast<int>(request->colour >> 24));
        // Only the top byte, the alpha, fades; red, green and blue stay as given.
        EXPECT_EQ(request->colour & 0xFFFFFF, 0xFF0000u);
    }
    // The start alpha is 0x40, or 64, and each step takes a tenth of it, rounded to the nearest:
    // 57.6 gives 58, 51.2 gives 51, 44.8 gives 45, down to 0.
    EXPECT_EQ(alphas, (std::vector<int>{58, 51, 45, 38, 32, 26, 19, 13, 6, 0}));
    EXPECT_FALSE(Waiting()) << "released in its eleventh step";

    // The centre needs both values.
    for (const auto& [args, x] : {std::pair{"30, 1.05, 0x80FFFFFF, 0.25", 0.5f}, std::pair{"30, 1.05, 0x80FFFFFF, 0.25, 0.75", 0.25f}}) {
        // A lone 0.25 is ignored and the centre stays at 0.5; with 0.75 as its partner it is used.
        // The newest request is the last in the live list, so the ones before it do not disturb
        // the check.
        Start(std::string("player.blur(g_player, ") + args + ")");
        EXPECT_FLOAT_EQ(pc.GetBlurList()->GetLive().back()->centre[0], x) << args;
    }
    EXPECT_EQ(Run("player.blur(g_player, 3, 1, 0, 'x', 1)"), "error Failedl:blur 5");
}

TEST_F(PlayerEventsTest, ToggleKeyWantsAReleaseBeforeAPress)
{
    std::uint16_t pad = 0x10; // button A held at the call
    // The lambda holds pad by reference, so assigning to pad is all it takes to change what the
    // next Update reads.
    thv::MenuInputPoll() = [&pad](bren::CInputDevice& device) { device.PushPadWord(pad); };
    Start("player.togglekey(g_player, 'AB')");
    state->Update();
    EXPECT_TRUE(Waiting()) << "A was held";
    // This step also releases A, which is what lets the next press count.
    pad = 0x40; // C is not asked for
    state->Update();
    EXPECT_TRUE(Waiting());
    pad = 0x10;
    state->Update();
    EXPECT_FALSE(Waiting());
    // The poll set above refers to the local pad and must be replaced before the test returns, as
    // the poll function outlives it.
    thv::MenuInputPoll() = [](bren::CInputDevice& device) { device.Poll(nullptr); };
}

TEST_F(PlayerEventsTest, EventStagingTakesInputGaugesAndMinimapAway)
{
    hero->SetCharacter(bren::ref_object<thv::CCharacter>());
    // Only the start of the text is compared, as the rest of this message is not fixed by the
    // test.
    const std::string noCharacter = Run("player.enterevent(g_player)");
    EXPECT_EQ(noCharacter.rfind("error", 0), 0u) << "no character: null; " << noCharacter;
    thv::CPlayerChar& pc = GiveCharacter();
    // Switched on first so that hiding it is a real change and leaveevent has something to bring
    // back.
    player.ShowMinimap(true);
    // The flag false asks for the change without a transition, so the gauge offset can be checked
    // without updating any frame.
    EXPECT_EQ(Run("player.enterevent(g_player, false)"), "");
    EXPECT_FALSE(pc.IsInputEnabled());
    EXPECT_FALSE(player.IsMinimapShown());
    EXPECT_EQ(player.GetHud()->GetGaugeOffset(), thv::CHud::kGaugeHiddenOffset) << "at once";
    // The single nil stands for leaveevent; getkiller comes last and adds no value.
    EXPECT_EQ(Run("player.leaveevent(g_player, false), player.getkiller(g_player)"), "nil") << "no killer: nothing";
    EXPECT_TRUE(pc.IsInputEnabled());
    EXPECT_TRUE(player.IsMinimapShown());
    EXPECT_EQ(player.GetHud()->GetGaugeOffset(), 0);
    EXPECT_EQ(Run("player.show_gauge(g_player, false, true), player.show_minimap(g_player, false),"
                  "player.toggle_input(g_player, false)"),
              "nil,nil");
    EXPECT_FALSE(pc.IsInputEnabled());
    EXPECT_FALSE(player.IsMinimapShown());
    EXPECT_EQ(Run("player.show_gauge(g_player, 1)"), "error Failedl:show_gauge 2");
}

// A friend at a further seat who talks to someone is the one held still: the staging and the
// notices are on her seat's display and her hero, the user plays on undisturbed.
TEST_F(PlayerEventsTest, AFurtherSeatStagesItsOwnEvents)
{
    // Both players get a character and a visible minimap, so every check can compare a changed
    // seat with an unchanged user.
    thv::CPlayerChar& userChar = GiveCharacter();
    player.ShowMinimap(true);
    bren::ref_object<CHero> seatHero(new CHero(player, 7));
    ASSERT_TRUE(player.AddHero(seatHero));
    // The handle is made with false because player is a plain member of the fixture, not an object
    // made with new that a handle may take over.
    bren::ref_object<thv::CPlayerBase> seat(player.AddSeat(bren::ref_object<thv::CPlayer>(&player, false), 1));
    ASSERT_TRUE(seat->SelectHero(7));
    bren::ref_object<thv::CPlayerChar> seatChar(new thv::CPlayerChar(seatHero.get(), 0, 1));
    seatHero->SetCharacter(bren::ref_object<thv::CCharacter>(seatChar));
    // A cast to a reference throws if the seat is of another type, which ends the test here
    // instead of going on with a null pointer.
    auto& core = dynamic_cast<thv::CPlayerCore&>(*seat);
    core.ShowMinimap(true);
    // From here on the scripts act for the seat under the same global name.
    pointers["g_player"] = seat.get();

    EXPECT_EQ(Run("player.enterevent(g_player, false), player.notice(g_player, 'The post is manned.')"), "nil");
    EXPECT_FALSE(seatChar->IsInputEnabled());
    EXPECT_FALSE(core.IsMinimapShown());
    EXPECT_EQ(seat->GetHud()->GetGaugeOffset(), thv::CHud::kGaugeHiddenOffset);
    EXPECT_EQ(seat->GetHud()->GetNotices().GetNotices().size(), 1u);
    EXPECT_TRUE(userChar.IsInputEnabled()) << "the user still plays";
    EXPECT_TRUE(player.IsMinimapShown());
    EXPECT_EQ(player.GetHud()->GetGaugeOffset(), 0);
    EXPECT_TRUE(player.GetHud()->GetNotices().GetNotices().empty());

    // Undoes the staging piece by piece with the single calls, whereas the pair of enterevent and
    // leaveevent further down does it in one go.
    EXPECT_EQ(Run("player.toggle_input(g_player, true), player.show_minimap(g_player, true),"
                  "player.show_gauge(g_player, true, false), player.clearnotice(g_player)"),
              "nil,nil,nil");
    EXPECT_TRUE(seatChar->IsInputEnabled());
    EXPECT_TRUE(core.IsMinimapShown());
    EXPECT_EQ(seat->GetHud()->GetGaugeOffset(), 0);
    EXPECT_TRUE(seat->GetHud()->GetNotices().GetNotices().empty());
    EXPECT_EQ(Run("player.enterevent(g_player, false), player.leaveevent(g_player, false)"), "nil");
    EXPECT_TRUE(seatChar->IsInputEnabled());
    EXPECT_TRUE(userChar.IsInputEnabled());

    pointers["g_player"] = &player;
    // Nothing in TearDown detaches this character, as it only looks after the one from
    // GiveCharacter.
    seatHero->SetCharacter(bren::ref_object<thv::CCharacter>());
    seat.release();
}

TEST_F(PlayerEventsTest, GatheringMeasuresFromTheFirstPlayerWithinItsScene)
{
    Write("setting.ini", "[Setting]\n"); // the game state reads it when first made
    EXPECT_EQ(Run("player.isGathers(g_player)"), "true") << "no list of two";
    charharness::FakeScene scene;
    charharness::FakeScene elsewhere;
    thv::CPlayer second;
    second.SetUpSeat(-1);
    bren::ref_object<CHero> secondHero(new CHero(second, 5));
    ASSERT_TRUE(second.AddHero(secondHero));
    ASSERT_TRUE(second.SelectHero(5));
    // The two stand 3.5 apart in the same scene, and the distances asked for below are chosen
    // around that value.
    auto* a = charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(0, 0, 0));
    auto* b = charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(3.5f, 0, 0));
    hero->SetCharacter(bren::ref_object<thv::CCharacter>(a, false));
    secondHero->SetCharacter(bren::ref_object<thv::CCharacter>(b, false));
    // The game state is shared by all tests, so its list is kept and put back at the end. The
    // ASSERT lines, which would leave the test early, all come before the exchange.
    bren::ref_object<thv::CPlayerList> saved = thv::CGameState::GetInstance().currentPlayers;
    bren::ref_object<thv::CPlayerList> users(new thv::CPlayerList());
    users->Append(bren::ref_object<thv::CPlayer>(&player, false));
    users->Append(bren::ref_object<thv::CPlayer>(&second, false));
    thv::CGameState::GetInstance().currentPlayers = users;
    pointers["g_second"] = &second;
    // The default distance is less than 3.5, so the first answer is false; 4 is enough, and
    // exactly 3.5 still counts as together.
    EXPECT_EQ(Run("player.isGathers(g_second), player.isGathers(g_second, 4), player.isGathers(g_player, 3.5)"),
              "false,true,true");
    // 50 units away and far beyond the default distance, so only the other scene can explain the
    // true below.
    auto* c = charharness::AddCharacter<charharness::TestCharacter>(elsewhere, D3DXVECTOR3(50, 0, 0));
    secondHero->SetCharacter(bren::ref_object<thv::CCharacter>(c, false));
    EXPECT_EQ(Run("player.isGathers(g_player)"), "true") << "another scene does not count";
    EXPECT_EQ(Run("player.isGathers(g_player, 'x')"), "error Failedl:isGathers 2");
    thv::CGameState::GetInstance().currentPlayers = saved;
    // Both heroes are detached by hand: TearDown skips this when GiveCharacter was not used, and
    // the scenes go at the end of the test.
    hero->SetCharacter(bren::ref_object<thv::CCharacter>());
    secondHero->SetCharacter(bren::ref_object<thv::CCharacter>());
}

// A further seat of the first user is one of the players that must stand together.
TEST_F(PlayerEventsTest, GatheringCountsAFurtherSeatOfTheFirstUser)
{
    Write("setting.ini", "[Setting]\n");
    charharness::FakeScene scene;
    // Hero 7 belongs to the same player as hero 5, so the group has one user but two characters.
    bren::ref_object<CHero> seatHero(new CHero(player, 7));
    ASSERT_TRUE(player.AddHero(seatHero));
    bren::ref_object<thv::CPlayerBase> seat(player.AddSeat(bren::ref_object<thv::CPlayer>(&player, false), 1));
    ASSERT_TRUE(seat->SelectHero(7));
    auto* a = charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(0, 0, 0));
    auto* b = charharness::AddCharacter<charharness::TestCharacter>(scene, D3DXVECTOR3(3.5f, 0, 0));
    hero->SetCharacter(bren::ref_object<thv::CCharacter>(a, false));
    seatHero->SetCharacter(bren::ref_object<thv::CCharacter>(b, false));
    bren::ref_object<thv::CPlayerList> saved = thv::CGameState::GetInstance().currentPlayers;
    bren::ref_object<thv::CPlayerList> users(new thv::CPlayerList());
    users->Append(bren::ref_object<thv::CPlayer>(&player, false));
    thv::CGameState::GetInstance().currentPlayers = users;
    // The seat exists and its hero has a character 3.5 away, but it counts only once it is in the
    // list of players.
    EXPECT_EQ(Run("player.isGathers(g_player)"), "true") << "the seat does not play yet";
    users->AppendSeat(seat);
    // The same distances as with two users: too far for the default, near enough for 4.
    EXPECT_EQ(Run("player.isGathers(g_player), player.isGathers(g_player, 4)"), "false,true");
    thv::CGameState::GetInstance().currentPlayers = saved;
    hero->SetCharacter(bren::ref_object<thv::CCharacter>());
    seatHero->SetCharacter(bren::ref_object<thv::CCharacter>());
}

TEST_F(PlayerEventsTest, RequestsWaitForALogin)
{
    EXPECT_EQ(Run("player.addrequest(g_player, {METHOD = 'POST', URI = '/x'})"), "");
    EXPECT_EQ(player.CountQueuedRequests(), 0u) << "offline";
    player.SetOnlineState(2);
    // The empty table is not queued, and the request made while offline was dropped, not kept for
    // the login. That is why the count is 1 and not 3.
    EXPECT_EQ(Run("player.addrequest(g_player, {METHOD = 'POST', URI = '/x'}), player.addrequest(g_player, {})"), "nil");
    EXPECT_EQ(player.CountQueuedRequests(), 1u);
    EXPECT_EQ(Run("player.addrequest(g_player, 'x')"), "error Failedl:addrequest 2");
}

TEST_F(PlayerEventsTest, ExtraDungeonSetsJobsBackAndDrawsItsFloors)
{
    thvtest::ScriptLogCapture log;
    EXPECT_EQ(Run("player.exddtor(g_player)"), "") << "leaving without entering does nothing";
    EXPECT_NE(log.Text().find("exddtor"), std::string::npos);
    EXPECT_EQ(Run("player.exdinit(g_player)").rfind("error", 0), 0u) << "no stored level before entering: null";

    hero->LearnJob(kKNT, 12, 0, false);
    hero->LearnJob(kSOL, 0, 0, false); // known already
    // Raises the job from the fixture's 20, so that the level put aside differs from both 20 and
    // the dungeon's 10.
    hero->FindJob(kSOL)->level = 40;
    // The current job SOL is set to the given level 10 and the other job to 1. The former level of
    // SOL is kept in rgMLimLv, and exddtor gives both levels back.
    EXPECT_EQ(Run("player.exdctor(g_player, 10)"), "true,true");
    EXPECT_EQ(Run("player.getJobLv(g_player, 'SOL'), player.getJobLv(g_player, 'KNT')"), "10,1");
    EXPECT_EQ(*static_cast<std::int32_t*>(hero->FindVariable("rgMLimLv")->GetData()), 40);

    // The sequence of a fixed seed: ten floors (cap 10 under level 40), specials between them,
    // -1 last; the answer is the tenth floor's entry (the level is 10).
    bren::GetRandom().Seed(1234);
    const std::string first = Run("player.exdinit(g_player)");
    std::vector<int> sequence = Sequence();
    std::vector<int> floors;
    int tenth = -1;
    // Entries above 0 are floors and the negative ones are not. The answer of exdinit is a
    // position in the whole sequence, so the index is noted and not the floor number.
    for (std::size_t e = 0; e < sequence.size(); ++e)
        if (sequence[e] > 0) {
            floors.push_back(sequence[e]);
            if (floors.size() == 10)
                tenth = static_cast<int>(e);
        }
    EXPECT_EQ(floors.size(), 10u);
    EXPECT_EQ(first, std::to_string(tenth));
    EXPECT_GT(sequence[0], 0) << "no special floor before the first floor";
    EXPECT_LT(sequence[1], 0) << "a special floor at position 1 follows the first floor";
    // Sequence removed the variables of the first draw, so the equal list below can only come from
    // the second one.
    bren::GetRandom().Seed(1234);
    EXPECT_EQ(Run("player.exdinit(g_player)"), first);
    EXPECT_EQ(Sequence(), sequence) << "the same seed, the same draw";

    // The floor count only bounds the shuffle (1: floors in order); the cap bounds the length.
    const struct {
        // The first argument is the floor count, the optional second one the cap. Counts of 0 and
        // -3 act like 1. A cap of 5 is raised to 10, and 150 is lowered to the stored level 40;
        // without a cap the length is 10.
        const char* args;
        std::size_t floors;
        bool inOrder;
    } clamps[] = {{"0", 10, true}, {"-3, 5", 10, true}, {"1, 150", 40, true}, {"500", 10, false}};
    for (const auto& c : clamps) {
        // The same seed for each case keeps the shuffled one from coming out in order by chance on
        // some run.
        bren::GetRandom().Seed(7);
        Run(std::string("player.exdinit(g_player, ") + c.args + ")");
        std::vector<int> got;
        for (int v : Sequence())
            if (v > 0)
                got.push_back(v);
        // The floors 1 to n in rising order, with n taken from the draw itself, so a wrong length
        // shows only in the check of the count.
        std::vector<int> ordered(got.size());
        for (std::size_t i = 0; i < ordered.size(); ++i)
            ordered[i] = static_cast<int>(i) + 1;
        EXPECT_EQ(got.size(), c.floors) << c.args;
        EXPECT_EQ(got == ordered, c.inOrder) << c.args;
    }

    // Brings back 40 and 12, the levels from before exdctor, and not the fixture's 20.
    EXPECT_EQ(Run("player.exddtor(g_player), player.getJobLv(g_player, 'SOL'), player.getJobLv(g_player, 'KNT')"),
              "nil,40,12");
    EXPECT_EQ(Run("player.exdctor(g_player, 'x')"), "error Failedl:exdctor 2");
}

TEST_F(PlayerEventsTest, HeroReloadMapStatesSpritesAndTheComboSave)
{
    thvtest::ScriptLogCapture log;
    // A wrong first argument is only logged here: the call returns nothing and the script goes on,
    // unlike the argument errors elsewhere.
    EXPECT_EQ(Run("player.getSpriteMonitor(g_player) ~= nil, player.getSpriteMonitor(1)"), "true");
    EXPECT_EQ(log.Text(), "Failedl:player_getSpriteMonitor 1\n");

    // Hero 7 is not with the player yet, so the call also has to add it. The backslashes survive
    // into the Lua text, where they stand for plain quotes.
    EXPECT_EQ(Run("player.reloadHero(g_player, 7, '<?xml version=\\\"1.0\\\"?><hero id=\\\"7\\\" money=\\\"9\\\"/>')"),
              "true");
    ASSERT_FALSE(player.FindHero(7).empty());
    EXPECT_EQ(player.FindHero(7)->GetMoney(), 9u);
    EXPECT_EQ(Run("player.reloadHero(g_player, 7, 5)"), "error Failedl:reloadHero 3");

    // Both clear the current mode's saved map states: every entry, or those of a quest.
    thv::CMapRecord record;
    record.area = 3;
    // Hides the fixture's member of the same name for the rest of the test. It refers to the
    // hero's stored entry, so the effect of the scripts shows through it.
    thv::MapStateRef state = hero->GetMapStates().Get(player.GetGameMode(), record);
    thv::CMapState::Enemy plain;
    thv::CMapState::Enemy quest;
    quest.quest = 4;
    state->AddEnemy(plain);
    state->AddEnemy(quest);
    // The entry carries quest 4 while 99 is cancelled, and it goes all the same: the number is not
    // compared. The enemy without a quest stays until clearMapState.
    EXPECT_EQ(Run("player.questcancel(g_player, 99)"), "");
    EXPECT_EQ(state->GetEnemies().size(), 1u);
    EXPECT_EQ(Run("player.clearMapState(g_player)"), "");
    EXPECT_TRUE(state->GetEnemies().empty());

    EXPECT_EQ(Run("player.saveRGC(g_player)"), "false") << "a user without a stored save";
}

} // namespace
