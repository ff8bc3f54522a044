/*
 * Checks how mission files in the msml markup turn into mission summaries, a sorted mission list,
 * rewards and reward lists. Each test writes small documents into the folder the mount list
 * serves, then reads them back through CMsmlHeader, CMsml, CMsmlRewardList or the player's score
 * table, so a file must be written before the code that opens it by name. Score records tie the
 * two sides together: their key names the mission file and their rank picks the reward. Faulty
 * documents are checked through the log, through exceptions and through what survives of the part
 * already read.
 */
#include <gtest/gtest.h>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "game/mission/msml.h"
#include "game/mission/score_record.h"
#include "game/player/player.h"
#include "game/resource/media.h"
#include "tests/game/mission/mission_fixture.h"

namespace {

using thv::CMsml;
using thv::CMsmlHeader;
using thv::CScoreRecord;

std::string Msml(const std::string& body, const std::string& head = "name=\"Slime Sweep\" sortid=\"5\"")
{
    return "<?xml version=\"1.0\"?>\n<msml " + head + ">" + body + "</msml>";
}

class MsmlTest : public missiontest::MissionTest {
protected:
    // Each call overwrites the same mm001.msml. Headers made earlier keep the values they read,
    // which lets a test hold one header while it builds others.
    bren::ref_object<CMsmlHeader> Header(const std::string& text, std::int32_t number = 1)
    {
        File("mm001.msml", text);
        return bren::ref_object<CMsmlHeader>(new CMsmlHeader(thv::OpenResource("mm001.msml"), "mm001.msml", number));
    }
    // A record of rank and seed for the mission file of that key.
    static CScoreRecord Record(const std::string& key, const std::string& rank, std::uint32_t seed)
    {
        // The record's constructor takes no seed, so the seed goes in as the time of a fake clock,
        // which has to be installed before the record is built and is only needed until this
        // function returns.
        platform::FakeClock clock(seed);
        platform::ScopedClock scoped(&clock);
        return CScoreRecord(key, {1}, rank, {{"Time", 1}});
    }
    thv::CPlayer player;
};

TEST_F(MsmlTest, NamesFollowTheGameMode)
{
    // Mode 3 gives the prefix ms and modes 0, 1 and 2 give mm. The number is padded to three
    // digits, so 7 becomes 007. The overloads that take a player use the game mode set on it.
    EXPECT_EQ(thv::MissionName(3, 7), "ms007");
    EXPECT_EQ(thv::MissionFileName(0, 7), "mm007.msml");
    EXPECT_EQ(thv::MissionFileName(1, 123), "mm123.msml");
    player.SetGameMode(3);
    EXPECT_EQ(thv::MissionFileName(player, 7), "ms007.msml");
    player.SetGameMode(2);
    EXPECT_EQ(thv::MissionName(player, 7), "mm007");
}

TEST_F(MsmlTest, TheSummaryReadsTheWholeVocabulary)
{
    // The switches are spelled differently on purpose of coverage: no, off and false all read as
    // false, and 1 reads as true. The unknown element other is passed over without spoiling the
    // rest.
    const auto h = Header(Msml("<time min=\"2\" sec=\"30\"/><rule startlv=\"10\" item=\"no\" equip=\"1\" partner=\"off\"/>"
                               "<herofilter id=\"3\"/><herofilter id=\"5\" valid=\"false\"/><hero/>"
                               "<infomation>Clear the\nmeadow.</infomation><precondition>return true</precondition>"
                               "<start>g_started = 1</start><end>g_ended = 1</end><other>dropped</other>"),
                          7);
    EXPECT_EQ(h->GetNumber(), 7);
    EXPECT_EQ(h->GetName(), "Slime Sweep");
    EXPECT_EQ(h->GetSortId(), 5);
    // 2 minutes 30 seconds are 150 seconds, and at 30 frames a second that makes 4500.
    EXPECT_EQ(h->GetTimeLimitFrames(), 4500);
    EXPECT_EQ(h->GetStartLevel(), 10);
    EXPECT_FALSE(h->IsItemAllowed());
    EXPECT_TRUE(h->IsEquipAllowed());
    EXPECT_FALSE(h->IsPartnerAllowed());
    EXPECT_TRUE(h->HasOwnHero());
    // The bare line feed inside the element comes back as a carriage return and line feed.
    EXPECT_EQ(h->GetInformation(), "Clear the\r\nmeadow.");
    EXPECT_EQ(h->GetStartScript().GetText(), "g_started = 1");
    EXPECT_EQ(h->GetEndScript().GetText(), "g_ended = 1");
    EXPECT_TRUE(h->IsAvailable(player));

    // Defaults: no time, no start level, everything allowed.
    const auto bare = Header(Msml(""));
    EXPECT_EQ(bare->GetTimeLimitFrames(), 0);
    EXPECT_EQ(bare->GetStartLevel(), thv::NoStartLevel);
    EXPECT_TRUE(bare->IsItemAllowed() && bare->IsEquipAllowed() && bare->IsPartnerAllowed());
    EXPECT_FALSE(bare->HasOwnHero());
    // A level that does not fit or is not a number becomes 255 as a whole: 300 is not wrapped to
    // 44, and -1 and the empty text end up the same way.
    for (const char* level : {"300", "abc", "-1", ""})
        EXPECT_EQ(Header(Msml(std::string("<rule startlv=\"") + level + "\"/>"))->GetStartLevel(), 255) << level;
    // The unreadable minutes count as 0 while the seconds still count: 4 * 30 = 120.
    EXPECT_EQ(Header(Msml("<time min=\"x\" sec=\"4\"/>"))->GetTimeLimitFrames(), 120);
}

// Once some hero is allowed by a filter, only such heroes may play; with nothing but refusals, all
// others may; with no filter, everyone may. A refusal beats an earlier permission for the same id,
// so in the last case 4 drops out and 2 alone remains.
TEST_F(MsmlTest, HeroFilters)
{
    const struct {
        const char* filters;
        std::vector<int> allowed;
    } cases[] = {
        {"<herofilter id=\"3\" valid=\"true\"/><herofilter id=\"5\" valid=\"false\"/>", {3}},
        {"<herofilter id=\"5\" valid=\"false\"/>", {1, 2, 3, 4, 6}},
        {"", {1, 2, 3, 4, 5, 6}},
        {"<herofilter id=\"2\"/><herofilter id=\"4\"/><herofilter id=\"4\" valid=\"no\"/>", {2}},
    };
    for (const auto& c : cases) {
        const auto h = Header(Msml(c.filters));
        std::vector<int> allowed;
        for (int hero = 1; hero <= 6; ++hero)
            if (h->IsHeroAllowed(hero))
                allowed.push_back(hero);
        EXPECT_EQ(allowed, c.allowed) << c.filters;
    }
}

TEST_F(MsmlTest, BrokenFilesAreLoggedOrThrown)
{
    // A document that does not parse: logged, never available whatever its precondition.
    const auto broken = Header(Msml("<precondition>return true</precondition><unclosed>"));
    // The head did carry sortid 5, but a failed parse leaves -1, the same negative mark that makes
    // the mission list skip an entry. A header built from a null stream also ends up negative,
    // without throwing.
    EXPECT_EQ(broken->GetSortId(), -1);
    EXPECT_FALSE(broken->IsAvailable(player));
    EXPECT_NE(Log().find("Failed Load:mm001.msml\n"), std::string::npos) << Log();
    const CMsmlHeader none(bren::StreamRef(), "gone.msml", 3);
    EXPECT_FALSE(none.GetSortId() >= 0);

    // Required attributes throw with the line they miss on.
    const struct {
        const char* text;
        const char* message;
    } missing[] = {
        {"<msml sortid=\"1\"/>", "NotFound:name(1)"},
        {"<msml name=\"a\"/>", "NotFound:sortid(1)"},
        {"<msml name=\"a\" sortid=\"1\">\n\n<herofilter valid=\"no\"/></msml>", "NotFound:id(3)"},
    };
    for (const auto& m : missing) {
        try {
            Header(m.text);
            ADD_FAILURE() << m.text;
        } catch (const bren::Common::CException& e) {
            // The message is whatever follows the last "\nerror:" in the exception text, and 7 is
            // the length of that marker.
            EXPECT_EQ(e.Text().substr(e.Text().rfind("\nerror:") + 7), m.message);
        }
    }
    // A precondition that answers false hides the mission.
    EXPECT_FALSE(Header(Msml("<precondition>return false</precondition>"))->IsAvailable(player));
}

TEST_F(MsmlTest, TheDescriptionFillsMisInfoInItsOrder)
{
    // The values go in as best total, minutes, seconds, equip, level, partner, items. Seconds are
    // padded to two digits by the format, a missing record or level shows as dashes, and the
    // information text follows after the formatted part.
    const auto h = Header(Msml("<time min=\"3\" sec=\"5\"/><rule startlv=\"12\" partner=\"no\"/>"
                               "<infomation>Beware.</infomation>"));
    EXPECT_EQ(h->FormatInfo(player), "Best ----------  Time 3:05\nEquip yes  Level 12  Partner no  Items yes\nBeware.");
    EXPECT_EQ(Header(Msml(""))->FormatInfo(player), "Best ----------  Time 0:00\nEquip yes  Level --  Partner yes  Items yes\n");

    // With a stored record, its total.
    File("mm001.msml", Msml("<infomation>Beware.</infomation>"));
    // The key matches the mission file's name without its extension, which is how the header finds
    // this record. Its only score line is 42, so the total is 42.
    ASSERT_TRUE(player.RecordScore(bren::ref_object<CScoreRecord>(new CScoreRecord("mm001", {1}, "A", {{"a", 42}}))));
    EXPECT_EQ(h->FormatInfo(player).substr(0, 12), "Best 42  Tim");

    // The format is data: conversions it should not have are copied, never handed to printf.
    Strings("_mis_info\t%n%s|%p|%08d|%s|%5s|%d%%|%999999s|%x\n");
    // Copied conversions use up no value: after %n the first %s still gets the total 42, and after
    // %p the %08d gets the 3 minutes. The 5 seconds then go through %s, equip is padded to five
    // characters, and the level gives 12%. The minutes and level still come from the header's
    // first reading, although the file has been replaced since.
    EXPECT_EQ(h->FormatInfo(player), "%n42|%p|00000003|5|  yes|12%|%999999s|%xBeware.");
}

TEST_F(MsmlTest, TheMissionListProbesEveryNumberAndSortsStably)
{
    player.SetGameMode(3);
    File("ms000.msml", Msml("", "name=\"a\" sortid=\"2\""));
    File("ms004.msml", Msml("", "name=\"b\" sortid=\"1\""));
    File("ms010.msml", Msml("", "name=\"c\" sortid=\"2\""));
    File("ms011.msml", Msml("<precondition>return false</precondition>", "name=\"d\" sortid=\"0\""));
    File("ms012.msml", "<msml name=\"e\">");
    File("ms013.msml", "<msml name=\"f\"/>");
    File("ms999.msml", Msml("", "name=\"g\" sortid=\"-5\"")); // a negative sortid reads as unavailable
    File("mm001.msml", Msml("", "name=\"h\" sortid=\"0\""));   // another mode's
    std::string names;
    for (const auto& h : thv::ListMissions(player))
        names += h->GetName();
    // Only a, b and c qualify. b leads with sortid 1, and a and c tie at 2, so they stay in number
    // order, 0 before 10.
    EXPECT_EQ(names, "bac");
    // A missing sortid throws when a header is built directly, but here it is logged and the
    // listing goes on to the next file.
    EXPECT_NE(Log().find("NotFound:sortid(1)"), std::string::npos) << Log();
}

TEST_F(MsmlTest, RewardsComeFromTheFirstRewardOfTheRank)
{
    // The amount falls back to 100 when it is zero, absent, or no reward has the record's rank.
    // Ranks must match exactly: a reward without a rank and one of lower-case s are both passed
    // over. 0x20 is read as hexadecimal, 32, and the later 900 is not reached.
    const struct {
        const char* body;
        std::uint32_t money;
    } cases[] = {
        {"<reward rank=\"S\" money=\"500\"/>", 500},
        {"<reward rank=\"S\" money=\"0\"/>", 100},
        {"<reward rank=\"S\"/>", 100},
        {"<reward rank=\"A\" money=\"7\"/>", 100}, // no reward of the rank
        {"<reward money=\"7\"/><reward rank=\"s\" money=\"9\"/>", 100},
        {"<reward rank=\"S\" money=\"0x20\"/><reward rank=\"S\" money=\"900\"/>", 32},
    };
    for (const auto& c : cases) {
        File("ms001.msml", Msml(c.body));
        EXPECT_EQ(Amount(CMsml().Load(Record("ms001", "S", 1))), c.money) << c.body;
    }
    EXPECT_EQ(Log().find("Failed Load"), std::string::npos) << Log(); // the stop is no failure

    // A lottery item is the same for every reading of the record.
    File("ms001.msml", Msml("<reward rank=\"S\" src=\"101,100\"/>"));
    // A weight of 100 fills the whole table, leaving no share for the nothing entry, so every seed
    // must win 101.
    for (std::uint32_t seed : {1u, 77u, 4000000000u}) {
        const CScoreRecord record = Record("ms001", "S", seed);
        EXPECT_EQ(CMsml().Load(record)->GetBaseId(), 101u);
    }
    File("ms001.msml", Msml("<reward rank=\"S\" src=\"101:3,100\"/>"));
    const CScoreRecord record = Record("ms001", "S", 99);
    const std::uint32_t first = CMsml().Load(record)->GetBaseId();
    // The entry covers 101 to 103, so an unstable draw could show here. Each pass uses a new
    // CMsml, so the record alone has to fix the choice.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CMsml().Load(record)->GetBaseId(), first);

    // A missed draw: money near the amount, or item 1 without an amount.
    File("ms001.msml", Msml("<reward rank=\"S\" src=\"0,100\" money=\"300\"/>"));
    // Both start outside the expected range so that the first amount replaces them. Amount answers
    // 0xFFFFFFFF for an item that is not money, so the upper bound below would catch that too.
    std::uint32_t low = 1000, high = 0;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        // The shared generator is seeded along with the record, which keeps the 400 amounts the
        // same from run to run.
        bren::SeedRandom(seed);
        const std::uint32_t amount = Amount(CMsml().Load(Record("ms001", "S", seed)));
        low = std::min(low, amount);
        high = std::max(high, amount);
    }
    // The range is 300 less a tenth, 270, up to just under 300 plus a tenth, 330. The two checks
    // after it make sure the amounts really spread towards both ends.
    EXPECT_GE(low, 270u);
    EXPECT_LE(high, 329u);
    EXPECT_LT(low, 280u);
    EXPECT_GT(high, 320u);
    File("ms001.msml", Msml("<reward rank=\"S\" src=\"0,100\" money=\"1\"/>"));
    bren::SeedRandom(5);
    EXPECT_EQ(Amount(CMsml().Load(Record("ms001", "S", 1))), 1u); // 0.9 truncated is raised to 1
    File("ms001.msml", Msml("<reward rank=\"S\" src=\"0,100\"/>"));
    EXPECT_EQ(CMsml().Load(Record("ms001", "S", 1))->GetBaseId(), 1u);
}

TEST_F(MsmlTest, TheMoneyRewardFollowsStartLevelAndTimeRead)
{
    // Time and start level may come in either order, but both are needed, and a time of zero
    // counts as none; otherwise the result is the minimum of 1. Start level 0 is a real level and
    // yields 6 with 30 seconds. Huge products stop at INT32_MAX.
    const struct {
        const char* body;
        std::int32_t money;
    } cases[] = {
        {"<time min=\"10\"/><rule startlv=\"10\"/>", 3375},
        {"<rule startlv=\"10\"/><time min=\"10\"/>", 3375},
        {"<time min=\"10\"/>", 1},
        {"<rule startlv=\"10\"/>", 1},
        {"<time min=\"0\" sec=\"0\"/><rule startlv=\"10\"/>", 1},
        {"<time sec=\"30\"/><rule startlv=\"0\"/>", 6},
        // The first reward of the rank stops the reading: a time after it is not read.
        {"<rule startlv=\"10\"/><reward rank=\"S\" money=\"5\"/><time min=\"10\"/>", 1},
        {"<rule startlv=\"10\"/><reward rank=\"B\" money=\"5\"/><time min=\"10\"/>", 3375},
        {"<time min=\"100000000\"/><rule startlv=\"250\"/>", INT32_MAX},
        // The amount makes no item: a lottery of a mob core no enemy has costs nothing here.
        {"<rule startlv=\"10\"/><time min=\"10\"/><reward rank=\"S\" src=\"1000099,100\"/>", 3375},
    };
    // The file of the last case stays in place after the loop, and the throw check below relies on
    // it, so the mob core case has to remain last.
    for (const auto& c : cases) {
        File("ms001.msml", Msml(c.body));
        EXPECT_EQ(CMsml().GetMoneyReward(Record("ms001", "S", 1)), c.money) << c.body;
    }
    // The item itself is the item model's to refuse.
    EXPECT_THROW(CMsml().Load(Record("ms001", "S", 1)), bren::Common::CNullPointerException);
}

TEST_F(MsmlTest, MissingOrBrokenRewardFiles)
{
    // Unlike a broken file, a missing one makes Load throw, and it is logged as well.
    EXPECT_THROW(CMsml().Load(Record("ms404", "S", 1)), bren::Common::CException);
    EXPECT_NE(Log().find("NotFound:ms404.msml"), std::string::npos);
    // A broken file keeps what was read before the fault.
    File("ms001.msml", Msml("<time min=\"10\"/><rule startlv=\"10\"/><oops>"));
    // Time and level were both read before the unclosed element, so the amount equals that of the
    // intact file.
    EXPECT_EQ(CMsml().GetMoneyReward(Record("ms001", "S", 1)), 3375);
    EXPECT_NE(Log().find("Failed Load:ms001.msml(215)"), std::string::npos) << Log();
    // Load does not use that amount: with no reward for the rank it still gives the plain 100.
    EXPECT_EQ(Amount(CMsml().Load(Record("ms001", "S", 1))), 100u);

    // The player's table: a record whose mission file is gone keeps its place without a reward.
    ASSERT_TRUE(player.RecordScore(bren::ref_object<CScoreRecord>(new CScoreRecord("ms404", {1}, "S", {{"a", 1}}))));
    // Load throws for this key, yet RecordScore still stores the record and answers true.
    EXPECT_TRUE(player.FindScore("ms404")->GetRewards().empty());
}

TEST_F(MsmlTest, ThePlayerRecordsTheRewardOfTheBestRecord)
{
    File("ms001.msml", Msml("<reward rank=\"S\" src=\"101,100\"/><reward rank=\"A\" src=\"102,100\"/>"
                            "<reward rank=\"B\" money=\"10\"/>"));
    // The single score line makes points the total, which decides whether a record replaces the
    // stored one; the rank only picks the reward.
    auto record = [](const char* rank, int points) {
        return bren::ref_object<CScoreRecord>(new CScoreRecord("ms001", {1}, rank, {{"a", points}}));
    };
    ASSERT_TRUE(player.RecordScore(record("A", 50)));
    EXPECT_EQ(player.FindScore("ms001")->GetRewards(), (std::vector<std::uint32_t>{102}));
    EXPECT_EQ(player.FindScore("ms001")->GetCount(), 1);
    // A lower score keeps the stored record but its reward is still obtained; money is not listed.
    EXPECT_FALSE(player.RecordScore(record("S", 40)));
    EXPECT_FALSE(player.RecordScore(record("B", 10)));
    EXPECT_EQ(player.FindScore("ms001")->GetTotal(), 50);
    // Rewards stand in the order they were obtained, 102 from the first A and then 101 from the S,
    // not in file order.
    EXPECT_EQ(player.FindScore("ms001")->GetRewards(), (std::vector<std::uint32_t>{102, 101}));
    // A better one takes its place with the rewards and one more play.
    ASSERT_TRUE(player.RecordScore(record("A", 60)));
    EXPECT_EQ(player.FindScore("ms001")->GetTotal(), 60);
    // The new record takes over the old list, and the second A does not add 102 again. Four
    // records were handed in, but only the two that took the place count as plays.
    EXPECT_EQ(player.FindScore("ms001")->GetRewards(), (std::vector<std::uint32_t>{102, 101}));
    EXPECT_EQ(player.FindScore("ms001")->GetCount(), 2);
}

TEST_F(MsmlTest, RewardListsNameEveryRankInFileOrder)
{
    File("ms001.msml", Msml("<reward rank=\"S\" src=\"1011:6,30,101,50\"/><reward rank=\"A\" src=\"abc,5,102\"/>"
                            "<reward rank=\"B\" money=\"5\"/><reward src=\"101,1\"/>"));
    const thv::CMsmlRewardList list("ms001.msml");
    // The list takes the first id of each entry, so 1011:6 gives 1011. abc and the reward without
    // src add nothing, while a reward without a rank is included. 102 is listed even though it has
    // no weight, where CLotteryTable would drop such a lone id. The repeated 101 stays.
    EXPECT_EQ(list.GetIds(), (std::vector<std::uint32_t>{1011, 101, 102, 101}));
    // 1013 belongs to the family of 1011 and reveals its shared label, and the one obtained 101
    // reveals both of its places. 102 was not obtained and stays as 18 question marks. Two labels
    // go on a line.
    EXPECT_EQ(thv::MissionRewardListText("ms001", {1013, 101}),
              "Attack Tune         Iron Ore          \n" + std::string(18, '?') + "  Iron Ore          \n");
    EXPECT_EQ(thv::MissionRewardListText("ms001", {}),
              std::string(18, '?') + "  " + std::string(18, '?') + "\n" + std::string(18, '?') + "  " +
                  std::string(18, '?') + "\n");
    EXPECT_THROW(thv::MissionRewardListText("ms404", {}), bren::Common::CException);
    File("ms002.msml", Msml("<reward src=\"7,1\"/><broken"));
    // The reward closed before the fault is kept, and the fault itself is only logged.
    EXPECT_EQ(thv::CMsmlRewardList("ms002.msml").GetIds(), (std::vector<std::uint32_t>{7}));
    EXPECT_NE(Log().find("Failed Load:ms002.msml(344)"), std::string::npos) << Log();
}

} // namespace
