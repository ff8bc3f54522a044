#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/core/text.h"
#include "framework/io/archive.h"
#include "game/app/game_data.h"
#include "game/data/region_tables.h"
#include "game/item/item.h"
#include "game/item/item_tables.h"
#include "game/mission/msml.h"
#include "game/mission/scml.h"
#include "game/scenes/character_select.h"
#include "game/mission/score_record.h"
#include "game/player/player.h"
#include "tests/game/data/start_tables_fixture.h"

namespace {

// The sample installation's missions and chapter list, read from its archives.
class SampleMissionsTest : public tablestest::StartTablesTest {
protected:
    void SetUp() override
    {
        StartTablesTest::SetUp();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        for (const char* name : {"boot.cr", "a.cr"}) {
            bren::ref_object<bren::CArchive> archive(new bren::CArchive());
            ASSERT_TRUE(archive->Load((thvtest::SampleMedia() / "cr" / name).string())) << name;
            thv::GetMountList()->Add(bren::ProviderRef(archive));
        }
        thv::LoadTableResource("string.tbl", thv::GetStringTable());
        thv::LoadNormalItemTable();
        thv::LoadTuneTable();
        // Selecting a hero makes its character, which reads the seat's input device.
        player.SetUpSeat(-1);
        ASSERT_TRUE(player.AddHero(bren::ref_object<thv::CHero>(new thv::CHero(player, 1))));
        ASSERT_TRUE(player.SelectHero(1));
        // The hero's character looks for head-up display pictures these archives do not hold.
        logStart = Log().size();
    }
    std::string NewLog() const { return Log().substr(logStart); }
    std::size_t logStart = 0;
    void TearDown() override
    {
        thv::GetStringTable().Reset();
        thv::GetNormalItemTable().Reset();
        thv::GetTuneTable().Reset();
        thv::GetEquipTable().Clear();
        thv::GetRegionTable().Clear();
        StartTablesTest::TearDown();
    }
    static std::string Names(const std::vector<bren::ref_object<thv::CMsmlHeader>>& list)
    {
        std::string names;
        for (const auto& h : list)
            names += (names.empty() ? "" : "|") + h->GetName();
        return names;
    }
    thv::CPlayer player;
};

TEST_F(SampleMissionsTest, MissionsListByModeAndPrecondition)
{
    player.SetGameMode(3);
    EXPECT_EQ(Names(thv::ListMissions(player)), "Crate Drill|Slime Sweep|The Ember Trail|The Ember Hollow|The Gravel Pit|The Guild Trial");
    player.GetVariable("g_MissionCleared1").SetBool(true);
    const auto list = thv::ListMissions(player);
    EXPECT_EQ(Names(list), "Crate Drill|Slime Sweep|The Stone Guardian|The Ember Trail|The Ember Hollow|The Gravel Pit|The Guild Trial");
    EXPECT_EQ(list[1]->GetTimeLimitFrames(), 5400);
    EXPECT_FALSE(list[1]->FormatInfo(player).empty());
    EXPECT_FALSE(list[2]->IsHeroAllowed(2));
    EXPECT_FALSE(list[0]->IsHeroAllowed(2));
    player.SetGameMode(0);
    // By sort id, not by number: mm001 (10) before mm000 (20), then mm002 (30).
    const auto others = thv::ListMissions(player);
    EXPECT_EQ(Names(others), "Meadow Patrol|Bridge at Dusk|Ford Watch");
    // The watch for two takes either hero, so two seats can play it.
    ASSERT_EQ(others.size(), 3u);
    EXPECT_TRUE(others[2]->IsHeroAllowed(1));
    EXPECT_TRUE(others[2]->IsHeroAllowed(2));
    EXPECT_EQ(NewLog(), "");

    // The rewards of the first mission: rank B is money, the money reward (5 + 5)^3 x 180 / 600.
    const thv::CScoreRecord record("ms001", {1}, "B", {{"Time", 10}});
    EXPECT_EQ(thv::CMsml().Load(record)->AsMoney()->amount, 300u);
    EXPECT_EQ(thv::CMsml().GetMoneyReward(record), 300);
    EXPECT_NE(thv::MissionRewardListText("ms001", {1021}).find(thv::LookupText("rwd1")), std::string::npos);
    EXPECT_EQ(NewLog(), "");
}

// The guild's trial lends Kail its instructor's kit (the purse, the hunting knife and the Guild
// Mail, both worn at his first level) and gives his own back when it is over.
TEST_F(SampleMissionsTest, TheGuildTrialLendsTheInstructorsKitAndGivesKailsOwnBack)
{
    thv::LoadRegionTable();
    thv::LoadEquipTable();
    // Kail as he joins: a soldier of level 1 with his bronze sword.
    ASSERT_TRUE(player.ReloadHero(1, "<?xml version=\"1.0\"?><hero id=\"1\"><job_sec><job name=\"SOL\" lv=\"1\" "
                                     "exp=\"0\" current=\"true\"/></job_sec><itemlist name=\"bag_weapon\"><slot "
                                     "index=\"0\"><item category=\"equip\" baseid=\"3001\" rate=\"0.5\" "
                                     "equiped=\"true\"/></slot></itemlist></hero>"));
    player.SetGameMode(3);
    bren::ref_object<thv::CMsmlHeader> trial;
    for (const auto& mission : thv::ListMissions(player))
        if (mission->GetName() == "The Guild Trial")
            trial = mission;
    ASSERT_FALSE(trial.empty());
    ASSERT_TRUE(trial->HasOwnHero());
    const bren::ref_object<thv::CHero> kit = thv::ReadMissionHero(player, *trial);
    ASSERT_FALSE(kit.empty()) << NewLog();
    const std::uint32_t money = player.GetActiveHero().GetMoney();
    thv::LendMissionHero(player, player.GetActiveHero(), *kit);
    thv::CHero& lent = player.GetActiveHero();
    EXPECT_EQ(lent.GetMoney(), 500u);
    for (const auto& [slot, id] : {std::pair<std::uint8_t, std::uint32_t>{80, 3010}, {30, 4004}}) {
        const thv::ItemRef worn = lent.GetEquipped(slot);
        ASSERT_FALSE(worn.empty()) << "slot " << int(slot) << " " << NewLog();
        EXPECT_EQ(worn->GetBaseId(), id);
    }
    player.ReturnLentHeroes();
    EXPECT_FALSE(player.IsHeroLent(1));
    EXPECT_EQ(player.GetActiveHero().GetMoney(), money);
    EXPECT_TRUE(player.GetActiveHero().GetEquipped(30).empty());
    ASSERT_FALSE(player.GetActiveHero().GetEquipped(80).empty());
    EXPECT_EQ(player.GetActiveHero().GetEquipped(80)->GetBaseId(), 3001u);
}

// Each mission's start names the map it begins on: a mission that left it to the last one played
// would begin on that mission's map.
TEST_F(SampleMissionsTest, EveryMissionBeginsOnItsOwnMapWhateverWasPlayedBefore)
{
    player.SetGameMode(3);
    player.GetVariable("g_MissionCleared1").SetBool(true);
    const auto missions = thv::ListMissions(player);
    ASSERT_FALSE(missions.empty());
    for (const auto& mission : missions) {
        // Where the mission played before began: a map and a spot no sample mission names.
        player.GetVariable("rgBeginMpml").SetString("last_mission.mpml");
        player.GetVariable("rgBeginState").SetString("3");
        thv::RunMissionStart(player, *mission);
        EXPECT_NE(player.GetActiveHero().GetBeginMpml(), "last_mission.mpml") << mission->GetName();
        EXPECT_NE(player.GetActiveHero().GetBeginState(), "3") << mission->GetName();
    }
}

TEST_F(SampleMissionsTest, TheChapterListReadsInIndexOrder)
{
    thv::CScml scml("kail.scml");
    std::vector<std::int32_t> indexes;
    for (const thv::ChapterRef& c : scml)
        indexes.push_back(c->index);
    EXPECT_EQ(indexes, (std::vector<std::int32_t>{1, 2, 3}));
    scml.FilterByPrecondition(player);
    EXPECT_EQ(scml.GetChapters().size(), 2u);
    player.GetVariable("scChapterIndex").SetInt(2);
    ASSERT_TRUE(scml.AddResumeEntry(player));
    EXPECT_EQ(scml.GetChapters()[0]->img, "chapter02.tml");
    EXPECT_EQ(NewLog(), "");
}

// The chapter select wraps a plot every 40 bytes: the sample's English plots carry their own line
// breaks, so that no word is cut at the wrap ("seas|on.").
TEST_F(SampleMissionsTest, TheChapterPlotsWrapBetweenWords)
{
    for (const char* file : {"kail.scml", "mira.scml"}) {
        thv::CScml scml(file);
        ASSERT_FALSE(scml.GetChapters().empty()) << file;
        for (const thv::ChapterRef& c : scml) {
            std::string flat;
            std::set<std::size_t> ownBreaks;
            for (char ch : c->plot)
                if (ch == '\n')
                    ownBreaks.insert(flat.size());
                else if (ch != '\r')
                    flat += ch;
            std::size_t at = 0;
            for (char ch : bren::WrapText(c->plot, 40, "\x01")) {
                if (ch != '\x01') {
                    ++at;
                    continue;
                }
                if (!ownBreaks.count(at) && at > 0 && at < flat.size() && flat[at - 1] != ' ' && flat[at] != ' ')
                    ADD_FAILURE() << file << " chapter " << c->index << ": " << flat.substr(0, at) << "|"
                                  << flat.substr(at);
            }
        }
    }
}

} // namespace
