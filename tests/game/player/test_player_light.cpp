/*
 * Checks CPlayerLight, which reads only as much of a save as a summary needs, and the texts made
 * from it. Each test writes a save file, constructs the reader on it, and compares the seat index,
 * the formatted text and the log. As with the full player, seat -1 marks a save that could not be
 * used.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "game/player/player_light.h"
#include "tests/game/player/player_fixture.h"

namespace {

using playertest::Doc;
using playertest::UserDoc;

// One text per line, key and format separated by a tab. _dateB is _dateA with a day count in
// front, and _userinfo takes the name and then the play time.
const char kTexts[] = "_dateA\t%s:%s:%s\n_dateB\t%sd %s:%s:%s\n_userinfo\t%s [%s]\n"
                      "_usrerr_0\tno user\n_usrerr_1\t%s cannot be used\n_usrerr_2\t%s is from a newer version\n"
                      "invusr\t(nameless)\ninvalid_username\t(unnamed)\n";

class PlayerLightTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        LoadStrings(kTexts);
    }
};

// 200 heroes after the head: the summary never reads one.
std::string BigSave(bool withScores)
{
    // The closing part has mismatched tags, so a parser that gets that far must fail. This makes
    // it visible whether reading stopped early.
    std::string heroes;
    for (int i = 0; i < 200; ++i)
        heroes += "<hero id=\"" + std::to_string(i) + "\"><itemlist name=\"bag_item\"><item id=\"1\"/></itemlist></hero>";
    return UserDoc("alice", std::string("<playtime time=\"3661000\"/>") + (withScores ? "<hiscores/>" : "") +
                                heroes + "<damaged></end>");
}

TEST_F(PlayerLightTest, StopsAfterTheHeadOfTheSave)
{
    // The damage after "hiscores" is never reached; without "hiscores" it is.
    WriteSave("alice.sav", playertest::Pack(BigSave(true)));
    thv::CPlayerLight light("alice.sav", 0);
    EXPECT_EQ(light.GetSeatIndex(), 0);
    EXPECT_TRUE(light.GetHeroTable().empty());
    // 3661000 ms is 3600 + 60 + 1 seconds, shown without padding zeros.
    EXPECT_EQ(light.FormatUserInfo(), "alice [1:1:1]");
    EXPECT_EQ(Log(), "");

    WriteSave("bob.sav", BigSave(false));
    thv::CPlayerLight full("bob.sav", 0);
    EXPECT_EQ(full.GetSeatIndex(), -1);
    EXPECT_EQ(Log(), "Failed Parse:bob.sav\nFailed CPlayerLight::Load:bob.sav\n");
}

// Each line a failed read logs names the save it came from, whatever failed.
TEST_F(PlayerLightTest, EveryReadFailureNamesItsFile)
{
    bren::CZlib zlib(1024, 1024, -1);
    // Inflates without error, but the eight bytes inside are not what a packed save contains, so
    // it fails one step later than the noise case.
    const bren::ByteArray notBlob = zlib.Compress("abcdefgh", 8);
    const struct {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"empty.sav", ""},
        {"noise.sav", "\x78\x9c garbage"},
        {"notblob.sav", std::string(reinterpret_cast<const char*>(notBlob.get(0)), notBlob.size())},
        {"cut.sav", UserDoc("cut", "<hero id=\"1\">")},
    };
    // The log grows across the cases; this offset cuts out what the current one added.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        WriteSave(c.file, c.bytes);
        thv::CPlayerLight light(c.file, 0);
        EXPECT_EQ(light.GetSeatIndex(), -1) << c.file;
        const std::string log = Log().substr(seen);
        seen += log.size();
        EXPECT_FALSE(log.empty()) << c.file;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            // The frame of a caught exception's report; its text is the line after "error:".
            if (line == "exception CatchHandler" || line.rfind("module:", 0) == 0 || line.rfind("file:", 0) == 0 ||
                line.rfind("date:", 0) == 0 || line.rfind("error:", 0) == 0)
                continue;
            EXPECT_NE(line.find(c.file), std::string::npos) << line;
        }
    }
}

TEST_F(PlayerLightTest, PlayTimeTexts)
{
    // The day form appears only from a full day on: 90061 s is 1d 1:1:1. The last row exceeds 32
    // bits: 5000000 s is 57 days, leaving 75200 s, or 20:53:20.
    const struct {
        long long ms;
        const char* text;
    } cases[] = {{(24LL * 3600 + 3600 + 61) * 1000, "1d 1:1:1"}, {3599 * 1000LL, "0:59:59"}, {0, "0:0:0"},
                 {5000000000LL, "57d 20:53:20"}};
    for (const auto& c : cases) {
        WriteSave("t.sav", UserDoc("t", "<playtime time=\"" + std::to_string(c.ms) + "\"/><hiscores/>"));
        thv::CPlayerLight light("t.sav", 0);
        EXPECT_EQ(light.FormatPlayTime(false), c.text) << c.ms;
    }
}

TEST_F(PlayerLightTest, UnusableSavesShowTheUserErrors)
{
    WriteSave("new.sav", Doc("<version major=\"99\" minor=\"0\"/><userinfo name=\"eve\"/>"));
    WriteSave("noname.sav", Doc("<version major=\"99\" minor=\"0\"/><userinfo name=\"\"/>"));
    // An empty name in an otherwise usable save is shown as it is; the placeholder appears only in
    // the error texts.
    WriteSave("empty.sav", UserDoc(""));
    WriteSave("broken.sav", "\x01\x02 not a save");
    thv::CPlayerLight newer("new.sav", 0);
    EXPECT_EQ(newer.FormatUserInfo(), "eve is from a newer version");
    thv::CPlayerLight noname("noname.sav", 0);
    EXPECT_EQ(noname.FormatUserInfo(), "(nameless) is from a newer version");
    thv::CPlayerLight empty("empty.sav", 0);
    EXPECT_EQ(empty.FormatUserInfo(), " [0:0:0]");
    thv::CPlayerLight broken("broken.sav", 0);
    EXPECT_EQ(broken.GetSeatIndex(), -1);
    // Nothing could be read, so there is no name either and the "(unnamed)" text takes its place.
    EXPECT_EQ(broken.FormatUserInfo(), "(unnamed) cannot be used");
    thv::CPlayerLight missing("missing.sav", 0);
    EXPECT_EQ(missing.GetSeatIndex(), -1);
    EXPECT_EQ(thv::FormatUserError(nullptr), "no user");
    EXPECT_NE(Log().find("NotFound:missing.sav"), std::string::npos);
}

} // namespace
