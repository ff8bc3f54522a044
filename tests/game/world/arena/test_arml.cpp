/*
 * Feeds ARML documents to CArml, as text or by file name, and checks the rounds of groups, the
 * rewards and the settings that come out. Parsing sorts groups into rounds; GetEntry, FindGroup
 * and NextRound then work on those rounds, while DrawReward uses the document's reward item or
 * lottery. Errors surface in two ways: the constructor throws for a missing file or a plain group
 * without id or owner, while Load answers false for text it cannot parse and logs it. Many tests
 * therefore also read the fixture's log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <limits>

#include "framework/core/exception.h"
#include "framework/core/random.h"
#include "game/app/compressed_text.h"
#include "game/app/version.h"
#include "game/item/item_tables.h"
#include "tests/framework/script/script_test_support.h"
#include "game/world/arena/arml.h"
#include "tests/game/world/arena/arena_fixture.h"

namespace {

using thv::CArml;

// CArml takes document text and file names through the same argument; the declaration makes these
// strings complete XML documents.
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>" + body; }

// The encoded element of a plain group text.
std::string Encoded(const std::string& attributes, const std::string& plain)
{
    // The attributes are pasted straight after the encoded attribute, so a non-empty string must
    // start with a space, as in " date=\"8\"".
    return "<group encoded=\"yes\"" + attributes + ">" +
           thv::EncodeCompressedText(plain.data(), static_cast<std::int32_t>(plain.size()), -1) + "</group>";
}

class ArmlTest : public arenatest::ArenaTest {};

TEST_F(ArmlTest, GroupsWithoutRoundsFillRoundZeroAndRoundsSplitThem)
{
    CArml flat(Doc("<arml><group id=\"1\" owner=\"a\"/><group id=\"2\" owner=\"b\"/></arml>"));
    ASSERT_EQ(flat.GetRounds().size(), 1u);
    EXPECT_EQ(flat.GetRounds()[0].size(), 2u);

    // Here the round elements are empty markers: each one opens a round for the groups after it.
    // The leading marker adds no extra round in front, so the count is two and not three.
    CArml two(Doc("<arml><round/><group id=\"1\" owner=\"a\"/><group id=\"2\" owner=\"b\"/><round/>"
                  "<group id=\"3\" owner=\"c\"/></arml>"));
    ASSERT_EQ(two.GetRounds().size(), 2u);
    EXPECT_EQ(two.GetEntry(0).size(), 2u);
    ASSERT_EQ(two.GetEntry(1).size(), 1u);
    EXPECT_EQ(two.GetEntry(1)[0].GetOwner(), "c");
    EXPECT_TRUE(two.GetEntry(5).empty()); // past the rounds: an empty round
    // Asking for round 5 must not have grown the list.
    EXPECT_EQ(two.GetRounds().size(), 2u);
}

TEST_F(ArmlTest, APlainGroupTakesOnlyIdOwnerAndVersion)
{
    // The id is read as hexadecimal when it starts with 0x, so 0x10 gives 16. The other attributes
    // carry values unlike the defaults checked below, which proves that they were ignored.
    CArml arml(Doc("<arml><group id=\"0x10\" owner=\"a\" win=\"4\" los=\"2\" key=\"9\" pass=\"p\" date=\"7\" lv=\"3\"/>"
                   "<group id=\"2\" owner=\"b\" version=\"0.99\"/></arml>"));
    const thv::CArenaGroup& g = arml.GetEntry(0)[0];
    EXPECT_EQ(g.GetId(), 16);
    EXPECT_EQ(g.GetWin(), 0);
    EXPECT_EQ(g.GetLos(), 0);
    EXPECT_EQ(g.GetKey(), -1);
    EXPECT_EQ(g.GetPass(), "");
    EXPECT_EQ(g.GetDate(), 0);
    EXPECT_EQ(g.GetLevel(), 255);
    // Without a version attribute the group gets the running program's version.
    EXPECT_EQ(g.GetVersion(), thv::GetVersionString());
    EXPECT_EQ(arml.GetEntry(0)[1].GetVersion(), "0.99");
}

TEST_F(ArmlTest, APlainGroupWithoutIdOrOwnerThrowsWithTheLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<arml>\n<group owner=\"a\"/></arml>", "NotFound:id(2)"},
        {"<arml>\n\n<group id=\"x\" owner=\"a\"/></arml>", "NotFound:id(3)"},
        {"<arml><group id=\"1\"/></arml>", "NotFound:owner(1)"},
    };
    for (const auto& [body, text] : cases) {
        try {
            CArml arml(Doc(body));
            ADD_FAILURE() << body;
        } catch (const bren::Common::CException& e) {
            EXPECT_TRUE(thvtest::EndsWith(e.what(), std::string("error:") + text)) << e.what();
        }
    }
}

TEST_F(ArmlTest, AnEncodedGroupTakesItsContentAndTheElementsOuterValues)
{
    // The inner version 0.01 differs from the outer 1.23, so the check below shows that the outer
    // element's value wins.
    const std::string plain = "<group id=\"5\" owner=\"A\" version=\"0.01\"><item category=\"money\" price=\"30\"/>"
                              "<comment>hello &amp; bye</comment></group>";
    CArml arml(Doc("<arml><round>" +
                   Encoded(" version=\"1.23\" date=\"100\" lv=\"20\" win=\"3\" los=\"4\" key=\"77\" pass=\"pw\"", plain) +
                   "</round></arml>"));
    ASSERT_EQ(arml.GetEntry(0).size(), 1u);
    const thv::CArenaGroup& g = arml.GetEntry(0)[0];
    EXPECT_EQ(g.GetId(), 5);
    EXPECT_EQ(g.GetOwner(), "A");
    ASSERT_EQ(g.GetItems().size(), 1u);
    ASSERT_NE(g.GetItems()[0]->AsMoney(), nullptr);
    EXPECT_EQ(g.GetItems()[0]->AsMoney()->amount, 30u);
    EXPECT_EQ(g.GetComment(), "hello & bye");
    EXPECT_EQ(g.GetVersion(), "1.23");
    EXPECT_EQ(g.GetDate(), 100);
    EXPECT_EQ(g.GetLevel(), 20);
    EXPECT_EQ(g.GetWin(), 3);
    EXPECT_EQ(g.GetLos(), 4);
    EXPECT_EQ(g.GetKey(), 77);
    EXPECT_EQ(g.GetPass(), "pw");
    EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
}

TEST_F(ArmlTest, TimeRankAndMapDefaults)
{
    // A negative or unreadable time falls back to 1800 seconds' worth of the default value, but 0
    // is a valid time and is kept.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"<arml/>", 1800}, {"<arml time=\"-5\"/>", 1800}, {"<arml time=\"0\"/>", 0}, {"<arml time=\"450\"/>", 450},
        {"<arml time=\"soon\"/>", 1800}};
    for (const auto& [body, time] : cases) {
        CArml arml(Doc(body));
        EXPECT_EQ(arml.GetTimeLimit(), time) << body;
        EXPECT_EQ(arml.GetRank(), -1) << body;
        EXPECT_EQ(arml.GetType(), 1) << body;
    }
    CArml ranked(Doc("<arml rank=\"3\"/>"));
    EXPECT_EQ(ranked.GetRank(), 3);
    EXPECT_EQ(ranked.GetMapName(), "arena00.mpml");
    // After an empty name is set, GetMapName still answers the default map.
    ranked.SetMapName("");
    EXPECT_EQ(ranked.GetMapName(), "arena00.mpml");
}

TEST_F(ArmlTest, RoundsOfAnEmptyDocumentAndTheirAdvance)
{
    CArml empty;
    EXPECT_TRUE(empty.IsLastRound());
    // -1 asks for the current round.
    EXPECT_TRUE(empty.GetEntry(-1).empty());
    EXPECT_EQ(empty.GetRounds().size(), 1u);
    EXPECT_TRUE(empty.IsLastRound());

    CArml arml;
    arml.AddRound(thv::CArenaGroup(1, "a", "", "", 0, 0, 0, -1, "", 255));
    arml.AddRound(thv::CArenaGroup(2, "b", "", "", 0, 0, 0, -1, "", 255));
    EXPECT_FALSE(arml.IsLastRound());
    EXPECT_EQ(arml.FindGroup(1)->GetOwner(), "a");
    // FindGroup looks in the current round alone, and group 2 is in the next one.
    EXPECT_EQ(arml.FindGroup(2), nullptr);
    arml.SetHoldRounds(true);
    // While rounds are held, NextRound(false) moves nothing; passing true advances in spite of the
    // hold.
    EXPECT_FALSE(arml.NextRound(false));
    EXPECT_EQ(arml.GetRoundIndex(), 0);
    EXPECT_TRUE(arml.NextRound(true));
    EXPECT_EQ(arml.GetRoundIndex(), 1);
    EXPECT_TRUE(arml.IsLastRound());
    EXPECT_EQ(arml.GetEntry(-1)[0].GetOwner(), "b");
    arml.SetHoldRounds(false);
    // This false differs from the one under the hold: the index has moved past the last round, so
    // the current round is empty and group 2 can no longer be found.
    EXPECT_FALSE(arml.NextRound(false));
    EXPECT_TRUE(arml.GetEntry(-1).empty());
    EXPECT_EQ(arml.FindGroup(2), nullptr);
}

TEST_F(ArmlTest, RewardsTakeTheLastItemAndLotteryAndTheLastRate)
{
    // The second reward has no src, so the first one's lottery stays, while its rate of 0.25
    // replaces 0.5.
    CArml arml(Doc("<arml><reward src=\"1000001,100\" rate=\"0.5\"/><reward rate=\"0.25\"/></arml>"));
    ASSERT_FALSE(arml.GetRewardLottery().empty());
    EXPECT_FLOAT_EQ(arml.GetRate(), 0.25f);

    // A last reward with an unreadable rate does not keep the earlier 0.1 but goes back to the
    // largest float. A rate above 1 is stored as it is.
    const std::pair<const char*, float> rates[] = {
        {"<reward src=\"1,100\"/>", std::numeric_limits<float>::max()},
        {"<reward src=\"1,100\" rate=\"0.5\"/><reward src=\"1,100\" rate=\"0.1\"/><reward rate=\"x\"/>",
         std::numeric_limits<float>::max()},
        {"<reward src=\"1,100\" rate=\"2.5\"/>", 2.5f}};
    for (const auto& [body, rate] : rates)
        EXPECT_EQ(CArml(Doc(std::string("<arml>") + body + "</arml>")).GetRate(), rate) << body;
    uint32_t bits = 0;
    const float largest = CArml().GetRate();
    // Comparing the bits pins the default to the largest finite float; infinity would be
    // 0x7F800000.
    std::memcpy(&bits, &largest, sizeof bits);
    EXPECT_EQ(bits, 0x7F7FFFFFu);

    // A fixed reward item wins over the lottery and is shared, not copied.
    CArml fixed(Doc("<arml><reward src=\"1000001,100\"/><item reward=\"yes\" category=\"money\" price=\"9\"/></arml>"));
    const thv::ItemRef first = fixed.DrawReward(1, 0.5f);
    ASSERT_TRUE(first);
    // Different seeds give the same object, so the fixed item involves no draw.
    EXPECT_EQ(first.get(), fixed.DrawReward(2, 0.5f).get());
    EXPECT_EQ(first->AsMoney()->amount, 9u);
    EXPECT_TRUE(fixed.GetEntry(0).empty());

    // With neither a reward item nor a lottery the answer is an empty reference.
    EXPECT_FALSE(CArml(Doc("<arml/>")).DrawReward(1, 0.5f));
}

TEST_F(ArmlTest, DrawRewardPassesARateInsideZeroToOneAndTheDocumentsOtherwise)
{
    // The lottery gives a mob core whose seed is the rate: 1.0 passes on, 1.5 falls back to the
    // document's largest float, with which the draw's next output is the core's seed.
    CArml arml(Doc("<arml><reward src=\"1000001,100\"/></arml>"));
    // Each draw makes its own item, so two items are compared by the XML they write.
    auto text = [](const thv::ItemRef& item) {
        std::ostringstream out;
        item->CreateXml()->Write(out, "");
        return out.str();
    };
    EXPECT_EQ(text(arml.DrawReward(7, 1.0f)), text(thv::CreateMobCore(1000001, 1)));
    // Replays the draw with the same seed, 7: the first output picks the lottery entry and the
    // second becomes the core's seed. The order of the two Next calls matters.
    bren::CMersenneTwister draw(7);
    draw.Next(); // the pick
    const std::uint32_t seed = draw.Next();
    EXPECT_EQ(text(arml.DrawReward(7, 1.5f)), text(thv::CreateMobCore(1000001, seed)));
    // NaN fails every range comparison and must end in the same fallback as 1.5.
    EXPECT_EQ(text(arml.DrawReward(7, std::nanf(""))), text(thv::CreateMobCore(1000001, seed)));

    // A lottery that draws nothing gives item 1 with the next random number as its parameter.
    Build("n.tbl", "key u32\nrecord u32 str32 u8 chunk str32 str32 str32\nsort\ndata\n" +
                       arenatest::Row({"1", "10", "Healing Herb", "0", "", "", "", "Heals."}));
    thv::LoadNormalItemTable();
    CArml nothing(Doc("<arml><reward src=\"0:5\"/></arml>"));
    const thv::ItemRef drawn = nothing.DrawReward(7, 0.5f);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->GetBaseId(), 1u);
}

TEST_F(ArmlTest, ParseArenaTypeComparesBytesExactly)
{
    // Case and trailing spaces count, and unknown text gives 0. Empty text gives 0 too, whereas a
    // document without a type answers 1.
    const std::pair<const char*, int> cases[] = {{"team", 1}, {"duel", 2}, {"Team", 0}, {"DUEL", 0}, {"", 0},
                                                 {"team ", 0}};
    for (const auto& [text, type] : cases)
        EXPECT_EQ(thv::ParseArenaType(text), type) << text;
}

TEST_F(ArmlTest, OwnerChecksumSumsTheOwnersBytesAsSignedValues)
{
    CArml arml;
    arml.AddRound(thv::CArenaGroup(1, "ab", "", "", 0, 0, 0, -1, "", 255));
    arml.AddRound(thv::CArenaGroup(2, "\x83\x41", "", "", 0, 0, 0, -1, "", 255)); // Shift-JIS "ア"
    // Both rounds are summed. As a signed byte 0x83 is -125, so the total is 97 + 98 - 125 + 65 =
    // 135; unsigned bytes would give 391.
    EXPECT_EQ(arml.OwnerChecksum(), 'a' + 'b' + static_cast<std::int8_t>('\x83') + 0x41);
    EXPECT_EQ(CArml().OwnerChecksum(), 0);
}

TEST_F(ArmlTest, FilesLoadThroughTheMountListAndMissingOnesThrow)
{
    // The upper-case extension must still be recognised as a file name.
    Write("tables/two.ARML", "<?xml version=\"1.0\"?><arml time=\"90\"><group id=\"1\" owner=\"a\"/></arml>");
    CArml arml("two.ARML");
    EXPECT_EQ(arml.GetTimeLimit(), 90);
    EXPECT_EQ(arml.GetEntry(0).size(), 1u);
    EXPECT_THROW(CArml("none.arml"), bren::Common::CException);
    EXPECT_NE(Log().find("NotFound:none.arml"), std::string::npos) << Log();
}

// Mends: a cut-off document, a text that is no document, stray elements, bad encoded content.
TEST_F(ArmlTest, CutOffAndUnknownTextsFailTheLoad)
{
    const std::string whole = Doc("<arml><round><group id=\"1\" owner=\"a\"/></round><round><group id=\"2\" owner=\"b\"/>"
                                  "</round></arml>");
    // The closing tags take 15 characters, so cutting 20 also removes the end of the second group,
    // and the text stops right after owner=.
    const std::string cut = whole.substr(0, whole.size() - 20);
    Write("tables/cut.arml", cut);
    // The same cut text is tried directly and as a file, followed by words that are neither a
    // document nor a usable file name.
    const std::string cases[] = {cut, "cut.arml", "hello", "arml", ".arml"};
    for (const std::string& text : cases) {
        CArml arml;
        EXPECT_FALSE(arml.Load(text)) << text;
        EXPECT_NE(Log().find("Failed Parse:" + text + "\n"), std::string::npos) << text << Log();
    }
    // What was read before the cut stays.
    CArml kept;
    EXPECT_FALSE(kept.Load(cut));
    // The second round had already been opened when the text broke off, so it counts.
    EXPECT_EQ(kept.GetRounds().size(), 2u);
    CArml empty;
    EXPECT_FALSE(empty.Load(""));
    EXPECT_TRUE(CArml().Load(whole));
}

TEST_F(ArmlTest, StrayItemsAndCommentsBeforeAnyGroupAreSkipped)
{
    // The first item comes before any round and the second after the marker but before a group.
    // Neither may reach the later group, nor become the reward, as they lack reward="yes".
    CArml arml(Doc("<arml><comment>lost</comment><item category=\"money\" price=\"5\"/><round/>"
                   "<item category=\"money\" price=\"6\"/><group id=\"1\" owner=\"a\"><comment>mine</comment>"
                   "<item category=\"money\" price=\"7\"/></group></arml>"));
    ASSERT_EQ(arml.GetRounds().size(), 1u);
    ASSERT_EQ(arml.GetEntry(0).size(), 1u);
    const thv::CArenaGroup& g = arml.GetEntry(0)[0];
    EXPECT_EQ(g.GetComment(), "mine");
    ASSERT_EQ(g.GetItems().size(), 1u);
    EXPECT_EQ(g.GetItems()[0]->AsMoney()->amount, 7u);
    EXPECT_FALSE(arml.GetRewardItem());
}

TEST_F(ArmlTest, EncodedContentWithoutAGroupLeavesTheOuterGroup)
{
    // Unlike a plain group, an encoded one whose content names no group does not throw: it stays
    // with id -1, no owner and the outer element's values.
    CArml arml(Doc("<arml>" + Encoded(" date=\"8\"", "<comment>no group</comment>") + "</arml>"));
    ASSERT_EQ(arml.GetEntry(0).size(), 1u);
    EXPECT_EQ(arml.GetEntry(0)[0].GetId(), -1);
    EXPECT_EQ(arml.GetEntry(0)[0].GetOwner(), "");
    EXPECT_EQ(arml.GetEntry(0)[0].GetDate(), 8);
}

TEST_F(ArmlTest, BadEncodedContentIsLoggedWithoutABoxAndFailsTheLoad)
{
    const std::string nested = Encoded("", "<group id=\"3\" owner=\"x\"/>");
    // 2,097,152 equal letters pack into a short encoded text but unpack past the size the parser
    // accepts.
    const std::string big(2u << 20, 'a');
    const std::string cases[] = {
        "<group encoded=\"yes\">not base64 at all!</group>",
        Encoded("", "<group id=\"3\" owner=\"x\">"),            // content cut off
        Encoded("", nested),                                     // an encoded group inside the content
        Encoded("", "<group id=\"1\" owner=\"a\"><comment>" + big + "</comment></group>"), // inflates too far
    };
    for (const std::string& group : cases) {
        // Clears the recorded box calls so that the count below belongs to this case alone.
        boottest::g_box = boottest::Box{};
        const std::string text = Doc("<arml>" + group + "<group id=\"9\" owner=\"after\"/></arml>");
        CArml arml;
        EXPECT_FALSE(arml.Load(text)) << group.substr(0, 80);
        EXPECT_NE(Log().find("Failed Parse:" + text), std::string::npos) << group.substr(0, 80);
        EXPECT_EQ(boottest::g_box.calls, 0);
        // The parse stopped there: nothing after the bad group was read.
        EXPECT_EQ(arml.FindGroup(9), nullptr);
    }
    EXPECT_NE(Log().find("CatchHandler"), std::string::npos) << Log();
}

TEST_F(ArmlTest, FollowUpKeepsACopy)
{
    CArml arml;
    std::vector<std::string> arguments = {"map", "01_town.mpml"};
    arml.SetFollowUp(arguments);
    // Changing the caller's vector afterwards must not reach the stored arguments.
    arguments[0] = "x";
    ASSERT_FALSE(arml.GetFollowUp().empty());
    EXPECT_EQ((*arml.GetFollowUp())[0], "map");
}

} // namespace
