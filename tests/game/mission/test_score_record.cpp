/*
 * Checks a score record from its making to its saved and uploaded forms and back. A record made
 * from detail lines sums them into its total and keeps them as one encoded text; a record read
 * from XML holds the total and the text as they stand in the attributes, and GetDetails decodes
 * the text on demand. That call also replaces the total with the sum of the decoded lines, so the
 * order of calls matters when the two disagree. The fixed expectations for versions come from the
 * running program's own version.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "framework/io/base64.h"
#include "framework/io/xml_reader.h"
#include "game/app/compressed_text.h"
#include "game/app/version.h"
#include "game/item/item.h"
#include "game/mission/score_record.h"
#include "platform/win32/clock.h"
#include "tests/game/mission/mission_fixture.h"

namespace {

using thv::CScoreDetail;
using thv::CScoreRecord;

// Reads the first "score" element of a document into a record.
CScoreRecord ReadScore(const std::string& attributes)
{
    // The record is read from attributes alone, so the start-element callback is enough. The
    // reader passes itself to Read along with the attributes.
    struct Reader : bren::CXmlReader {
        CScoreRecord record;
        void OnStartElement(const char* name, const char** attributes) override
        {
            if (std::string(name) == "score")
                record.Read(*this, attributes);
        }
    } reader;
    // The attributes are pasted in as they are, so callers must pass text that is already escaped
    // for XML.
    const std::string doc = "<r><score " + attributes + "/></r>";
    EXPECT_EQ(reader.Parse(doc.data(), static_cast<int>(doc.size()), true), 1) << doc;
    return reader.record;
}

// Renders the whole element as text, so that comparisons also cover the order of the attributes
// and which ones are left out.
std::string Text(const bren::XmlNodeRef& node)
{
    std::ostringstream out;
    node->Write(out, "");
    return out.str();
}

const std::string kVersion = thv::FormatVersion(thv::GetVersionMajor(), thv::GetVersionMinor());

class ScoreRecordTest : public missiontest::MissionTest {};

TEST_F(ScoreRecordTest, DetailsSumToTheTotalAndTravelEncoded)
{
    // A new record takes its seed from the clock, so the clock is fixed before the record is made.
    platform::FakeClock clock(123456);
    platform::ScopedClock scoped(&clock);
    const std::vector<CScoreDetail> details{{"Time", 40}, {"Kills", 35}};
    const CScoreRecord made("ms001", {1, -2}, "A", details);
    EXPECT_EQ(made.GetTotal(), 75);
    EXPECT_EQ(made.GetSeed(), 123456);
    EXPECT_EQ(made.GetVersion(), std::make_pair(thv::GetVersionMajor(), thv::GetVersionMinor()));
    EXPECT_EQ(made.GetCount(), 0);

    std::vector<CScoreDetail> back;
    ASSERT_TRUE(thv::DecodeScoreDetails(made.GetDetailText(), back));
    EXPECT_EQ(back, details);

    // The save file's element, read back: every value, the details decoded from their text.
    const std::string saved = Text(made.ToXml());
    EXPECT_EQ(saved, "<score key=\"ms001\" total=\"75\" ver=\"" + kVersion + "\" rank=\"A\" hero=\"1,-2\" detail=\"" +
                         made.GetDetailText() + "\" count=\"0\"/>");
    // Strips the element down to its attributes for ReadScore: "<score " is 7 characters and the
    // closing "/>" 2, hence size minus 9.
    const CScoreRecord read = ReadScore(saved.substr(7, saved.size() - 9));
    EXPECT_EQ(read.GetKey(), "ms001");
    // The seed is not written to the save file, so a record read back has -1.
    EXPECT_EQ(read.GetSeed(), -1);
    EXPECT_EQ(read.GetHeroes(), (std::vector<std::int32_t>{1, -2}));
    EXPECT_EQ(read.GetDetails(), details);
    EXPECT_EQ(read.GetTotal(), 75);
}

TEST_F(ScoreRecordTest, ReadingTakesHeroesRewardsAndTheOptionalValues)
{
    const std::string name = "Rowan";
    const std::string encodedName = bren::Base64EncodeToString(name.data(), 5, bren::BASE64_NO_BREAKS);
    const CScoreRecord r = ReadScore("key=\"ms002\" total=\"0x20\" rank=\"S\" detail=\"x\" hero=\"1,self,x,-1\" "
                                     "rewards=\"12:abc:15\" ver=\"1.02\" date=\"77\" name=\"" +
                                     encodedName + "\" uploaded=\"yes\" count=\"12000\"");
    // The total may be written in hexadecimal: 0x20 is 32.
    EXPECT_EQ(r.GetTotal(), 32);
    // "self" is read as -2, while "x" and "-1" add no hero.
    EXPECT_EQ(r.GetHeroes(), (std::vector<std::int32_t>{1, -2}));
    // Rewards are separated by colons, and an entry that is not a number is passed over without
    // losing those after it.
    EXPECT_EQ(r.GetRewards(), (std::vector<std::uint32_t>{12, 15}));
    EXPECT_EQ(r.GetVersion(), std::make_pair(1, 2));
    EXPECT_EQ(r.GetDate(), 77);
    EXPECT_EQ(r.GetName(), "Rowan");
    EXPECT_TRUE(r.IsUploaded());
    EXPECT_EQ(r.GetCount(), 9999); // read back, clamped
    EXPECT_EQ(r.GetSeed(), -1);

    // An empty version reads as -1, -1, unlike a malformed one, which becomes the running
    // program's. A date that is not a number reads as 0.
    const CScoreRecord plain = ReadScore("key=\"k\" total=\"1\" rank=\"B\" detail=\"\" hero=\"2\" ver=\"\" date=\"x\"");
    EXPECT_EQ(plain.GetVersion(), std::make_pair(-1, -1));
    EXPECT_EQ(plain.GetDate(), 0);
    EXPECT_EQ(plain.GetCount(), 0);
    EXPECT_FALSE(plain.IsUploaded());
    // A version that is not two numbers is the running program's.
    EXPECT_EQ(ReadScore("key=\"k\" total=\"1\" rank=\"B\" detail=\"\" hero=\"2\" ver=\"1.2.3\"").GetVersion(),
              std::make_pair(thv::GetVersionMajor(), thv::GetVersionMinor()));

    // Without a required value, or with no heroes, the record is empty and readers drop it.
    for (const char* bad : {"total=\"1\" rank=\"B\" detail=\"\" hero=\"2\"", "key=\"k\" rank=\"B\" detail=\"\" hero=\"2\"",
                            "key=\"k\" total=\"z\" rank=\"B\" detail=\"\" hero=\"2\"",
                            "key=\"k\" total=\"1\" detail=\"\" hero=\"2\"", "key=\"k\" total=\"1\" rank=\"B\" hero=\"2\"",
                            "key=\"k\" total=\"1\" rank=\"B\" detail=\"\"", "key=\"k\" total=\"1\" rank=\"B\" detail=\"\" hero=\"\""}) {
        // Five of the texts leave out one attribute each: key, total, rank, detail or hero. The
        // other two show that a total that is no number and an empty hero list fail as well,
        // whereas an empty detail is accepted above.
        const CScoreRecord r2 = ReadScore(bad);
        EXPECT_TRUE(r2.IsEmpty()) << bad;
        EXPECT_EQ(r2.GetTotal(), -1) << bad;
    }
}

TEST_F(ScoreRecordTest, SaveAndUploadFormsWriteTheirAttributesInOrder)
{
    CScoreRecord r("ms003", {3}, "B", {{"Time", 10}});
    EXPECT_TRUE(r.AddReward(thv::CreateMoneyItem(50)) == false); // money is never listed
    thv::ItemRef ore;
    thv::CreateItem(ore, 101, 0);
    EXPECT_TRUE(r.AddReward(ore));
    EXPECT_FALSE(r.AddReward(ore)); // listed once
    EXPECT_FALSE(r.AddReward(thv::ItemRef()));
    r.SetUploaded(true);
    r.SetCount(4);
    // The uploaded flag and the rewards are written only when there is something to say; the
    // record saved in the first test has neither attribute.
    EXPECT_EQ(Text(r.ToXml()), "<score key=\"ms003\" total=\"10\" ver=\"" + kVersion + "\" rank=\"B\" hero=\"3\" detail=\"" +
                                   r.GetDetailText() + "\" count=\"4\" uploaded=\"true\" rewards=\"101\"/>");

    // A long name breaks its Base64 into lines of 76 characters.
    const std::string name(60, 'n');
    // 60 bytes become 80 Base64 characters: a line of 76, a line break and 4 more. The break takes
    // positions 76 and 77, so the second line starts at 78.
    const std::string lines = bren::Base64EncodeToString(name.data(), 60, 76);
    ASSERT_NE(lines.find("\r\n"), std::string::npos);
    // The line break has to be written as character references, since an XML parser turns a
    // literal one inside an attribute into spaces. This form carries a "_DATE_" text but no count,
    // uploaded flag or rewards.
    EXPECT_EQ(r.ToUploadXml(name), "<score name=\"" + std::string(lines.substr(0, 76)) + "&#13;&#10;" +
                                       lines.substr(78) + "\" key=\"ms003\" total=\"10\" date=\"_DATE_\" ver=\"" +
                                       kVersion + "\" rank=\"B\" hero=\"3\" detail=\"" + r.GetDetailText() + "\"/>");
}

TEST_F(ScoreRecordTest, VersionsDecideWhoIsAtLeastWhomAndTheCountIsClamped)
{
    CScoreRecord older = ReadScore("key=\"k\" total=\"80\" ver=\"1.02\" rank=\"A\" detail=\"\" hero=\"1\"");
    CScoreRecord same = ReadScore("key=\"k\" total=\"80\" ver=\"1.02\" rank=\"A\" detail=\"\" hero=\"1\"");
    CScoreRecord better = ReadScore("key=\"k\" total=\"81\" ver=\"1.02\" rank=\"A\" detail=\"\" hero=\"1\"");
    CScoreRecord newer = ReadScore("key=\"k\" total=\"10\" ver=\"1.03\" rank=\"A\" detail=\"\" hero=\"1\"");
    EXPECT_TRUE(older.IsAtLeast(same, false));
    // Within one version the total decides, 80 against 81, and the flag makes no difference. Equal
    // totals count as at least.
    EXPECT_FALSE(older.IsAtLeast(better, true));
    // With the flag false, the newer version wins although its total is only 10 against 80; with
    // it true, the older record holds.
    EXPECT_FALSE(older.IsAtLeast(newer, false));
    EXPECT_TRUE(older.IsAtLeast(newer, true));

    const struct {
        std::int32_t set, kept;
    } counts[] = {{-5, 0}, {0, 0}, {9999, 9999}, {10000, 9999}, {INT32_MAX, 9999}};
    for (const auto& c : counts) {
        older.SetCount(c.set);
        EXPECT_EQ(older.GetCount(), c.kept) << c.set;
    }
    older.SetCount(7);
    CScoreRecord next("k", {1}, "A", {});
    // A new record starts with count 0, and InheritFrom carries over the 7 of the older one.
    next.InheritFrom(older);
    EXPECT_EQ(next.GetCount(), 7);

    older.Clear();
    EXPECT_TRUE(older.IsEmpty());
    EXPECT_EQ(older.GetTotal(), -1);
    // Clear leaves the count alone, although the record is empty and its total is -1 again.
    EXPECT_EQ(older.GetCount(), 7);
}

TEST_F(ScoreRecordTest, LinesThatWouldNotDecodeAreKeptWithinTheEncoding)
{
    // Beyond 255 lines the rest is dropped; a label of 255 bytes or more is cut to 254 at a
    // character boundary (here a two-byte character that would straddle it).
    std::vector<CScoreDetail> many(300, CScoreDetail{"x", 1});
    // The label is 253 + 2 + 1 = 256 bytes. A plain cut at 254 would keep only the first byte of
    // the two-byte character, so the whole character goes and 253 bytes remain. The "b" is a
    // separate literal because it would otherwise be read as part of the hex escape.
    many[0].label = std::string(253, 'a') + "\x82\xa0" + "b";
    const CScoreRecord r("ms004", {1}, "C", many);
    // Every line is worth 1, so the total shows that the dropped 45 lines are not counted either.
    EXPECT_EQ(r.GetTotal(), 255);
    std::vector<CScoreDetail> back;
    ASSERT_TRUE(thv::DecodeScoreDetails(r.GetDetailText(), back));
    ASSERT_EQ(back.size(), 255u);
    EXPECT_EQ(back[0].label, std::string(253, 'a'));
    EXPECT_EQ(r.GetDetails().size(), 255u);
}

TEST_F(ScoreRecordTest, DetailTextsThatDoNotDecodeGiveNoLinesAndTotalZero)
{
    const std::string tooLarge(70000, '\0');
    const std::string cut = "\x02\x05Time";
    const std::string texts[] = {
        "!!!!",                                                                  // not Base64
        bren::Base64EncodeToString("not zlib", 8, bren::BASE64_NO_BREAKS),       // not zlib
        thv::EncodeCompressedText(tooLarge.data(), 70000, -1),                   // inflates past the cap
        thv::EncodeCompressedText(cut.data(), static_cast<std::int32_t>(cut.size()), -1), // ends inside a line
        thv::EncodeCompressedText("", 0, -1),                                    // no bytes at all
    };
    for (const std::string& text : texts) {
        const CScoreRecord r = ReadScore("key=\"k\" total=\"50\" rank=\"A\" detail=\"" + text + "\" hero=\"1\"");
        ASSERT_FALSE(r.IsEmpty());
        // Must come before GetDetails: until the text is decoded, the total is the one from the
        // attribute.
        EXPECT_EQ(r.GetTotal(), 50);
        EXPECT_TRUE(r.GetDetails().empty()) << text;
        // GetDetails found no lines, so the total is now their sum, 0, even though the record is
        // const.
        EXPECT_EQ(r.GetTotal(), 0) << text;
        EXPECT_EQ(r.GetDetailText(), text); // kept as read, for the save
    }
}

} // namespace
