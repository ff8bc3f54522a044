// Board requests against the loopback stand-in service, reply lines and the per-board log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "framework/io/base64.h"
#include "game/app/game_state.h"
#include "game/app/version.h"
#include "game/online/bbs.h"
#include "game/online/net_response.h"
#include "game/player/player.h"
#include "game/app/game_data.h"
#include "game/ui/hud/hud_bbs_ticker.h"
#include "tests/game/player/player_fixture.h"
#include "tests/support/loopback_service.h"
#include "tests/support/se_recorder.h"

namespace {

// Encodes without line breaks, so the result stays one comma-separated field on one reply line.
std::string B64(const std::string& text)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), bren::BASE64_NO_BREAKS);
}

// The text a post by "bob" is shown with: the name padded to 18 columns (3 letters and 15 spaces),
// one space, then the message.
const std::string kBobHi = "bob" + std::string(15, ' ') + " hi";

// Builds one board line, "time,tag,text", with only the text encoded here. The tag goes in as
// given, so a caller passes either an already encoded user name, which makes a post, or a command
// such as "/io3" or "/sm".
std::string Line(std::int32_t time, const std::string& tag, const std::string& text)
{
    return std::to_string(time) + "," + tag + "," + B64(text);
}

// A read reply with the lines (joined by CR LF) and the "old"/"new" attributes.
std::string ReadReply(const std::vector<std::string>& lines, int oldest, int newest)
{
    std::string text;
    // Every line gets its CR LF, the last one included, so the parser also has to cope with the
    // empty rest after it.
    for (const std::string& line : lines)
        text += line + "\r\n";
    // The lines go into the XML unescaped. That works because times, tags and Base64 hold no "<"
    // or "&"; a raw text with such characters would break the reply.
    return "<response><result code=\"success\"/><bbsmsg old=\"" + std::to_string(oldest) + "\" new=\"" +
           std::to_string(newest) + "\">" + text + "</bbsmsg></response>";
}

// The value of one form field of a raw request.
std::string FormField(const std::string& request, const std::string& name)
{
    // Returns the field as it was sent, so Base64 values such as "name" and "prm" still have to be
    // decoded or compared in encoded form.
    return thvnet::LoopbackServer::Field(request, name);
}

// Gives each board test a fixed UTC time zone and its own server list, and undoes both afterwards.
// A test calls UseBoards() before Load(), since the settings have to be on disk before the
// player's code asks for them.
class BbsTest : public playertest::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The user agent is made once per process, by the first request: with the version read.
        thv::LoadVersion();
        // The value is copied into a string at once, because the pointer from getenv may go stale
        // with the setenv below. hadTz_ keeps "unset" apart from "set but empty", which savedTz_
        // alone can't tell.
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // Makes the C library take over the new TZ; the dates checked in DisplayTextsAndDates are
        // UTC ones.
        tzset();
    }
    void TearDown() override
    {
        // An originally unset variable is removed again rather than set to an empty text, which
        // the C library would read as a zone of its own.
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        // The state was built from this test's ini files, so it is dropped here, before the base
        // fixture is torn down, and can't leak into the next test.
        thv::CGameState::DiscardInstance();
        thv::PurgeFinishedRequests(true);
        PlayerTest::TearDown();
    }
    bren::ref_object<thv::CPlayer> Load()
    {
        // The player is read from an in-memory document for the user "alice"; that name comes back
        // in the "name" field of the requests and in the command texts.
        bren::ref_object<thv::CPlayer> p(
            new thv::CPlayer(playertest::MemoryStream(playertest::UserDoc("alice")), "alice.sav", 0));
        return p;
    }
    // Network settings with the board servers (name, host) after the built-in one.
    void UseBoards(const std::vector<std::pair<std::string, std::string>>& boards)
    {
        Write("setting.ini", "[CurrentSetting]\n");
        std::string ini = "[BBS]\n";
        for (std::size_t i = 0; i < boards.size(); ++i) {
            // The index has two digits only for the first ten boards: entry 1 gives "name01",
            // "host01" and "uri01", while entry 10 would give "010".
            const std::string nn = "0" + std::to_string(i);
            ini += "name" + nn + "=" + boards[i].first + "\nhost" + nn + "=" + boards[i].second + "\nuri" + nn +
                   "=/cgi/thv/bbs/bbs.cgi\n";
        }
        Write("network.ini", ini);
        // Drops a state that may have been made already, so that the next use builds it from the
        // files just written.
        thv::CGameState::DiscardInstance();
    }
    // Starts the request and waits for it, 2000 rounds of 5 ms or about ten seconds. On a timeout
    // the unfinished request is returned all the same, so the caller has to check IsDone() before
    // it reads the reply.
    static thv::OnlineRequestRef Send(const thv::OnlineFieldsRef& fields)
    {
        thv::OnlineRequestRef request(new thv::COnlineRequest(fields));
        request->Start();
        for (int i = 0; i < 2000 && !request->IsDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return request;
    }

    // Means something only when hadTz_ is true.
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(BbsTest, RequestFieldsPerKind)
{
    UseBoards({{"Square", "square.example"}, {"Harbor", "harbor.example"}});
    bren::ref_object<thv::CPlayer> p = Load();
    // "g_CurBbs" naming no board falls back to the first server, the built-in one.
    p->GetVariable("g_CurBbs").SetString("Nowhere");
    EXPECT_EQ((*thv::BuildBbsRequest(*p, thv::BbsRequestKind::kReadNewer))["HOST"], thv::kBuiltInServerHost);
    ASSERT_TRUE(p->SetCurrentBbs("Harbor"));

    // The whole map is compared, which also proves that a user list request carries no "key",
    // "name" or "time".
    const thv::OnlineFields list = *thv::BuildBbsRequest(*p, thv::BbsRequestKind::kUserList);
    EXPECT_EQ(list, (thv::OnlineFields{{"HOST", "harbor.example"},
                                       {"URI", "/cgi/thv/bbs/bbs.cgi"},
                                       {"METHOD", "POST"},
                                       {"mode", "u"}}));
    struct Case {
        thv::BbsRequestKind kind;
        const char* mode;
    };
    // The last case is a value outside the enumeration: it has to fall back to a read, "r". Newer
    // and older reads share that mode too, so the mode alone does not tell them apart.
    for (const Case& c : {Case{thv::BbsRequestKind::kReadNewer, "r"}, Case{thv::BbsRequestKind::kReadOlder, "r"},
                          Case{thv::BbsRequestKind::kWrite, "w"}, Case{thv::BbsRequestKind::kCommand, "c"},
                          Case{static_cast<thv::BbsRequestKind>(99), "r"}}) {
        // A copy of the returned map, so operator[] may insert missing keys here without touching
        // the request.
        thv::OnlineFields fields = *thv::BuildBbsRequest(*p, c.kind);
        EXPECT_EQ(fields["mode"], c.mode);
        EXPECT_EQ(fields["key"], "-1");
        // Base64 of "alice".
        EXPECT_EQ(fields["name"], "YWxpY2U=");
        // Checked with count(), as operator[] would create the field. The builder leaves "time"
        // out; the code that sends a read adds it from the log, as ReadsTheBoardThroughTheService
        // does.
        EXPECT_EQ(fields.count("time"), 0u);
    }
    // A given server wins over the current one.
    const thv::CServerEntry other("Other", "other.example", "/bbs");
    EXPECT_EQ((*thv::BuildBbsRequest(*p, thv::BbsRequestKind::kWrite, &other))["URI"], "/bbs");
    // The lowest 32-bit value is written as a subtraction because the minus sign is applied after
    // the literal is read, and 2147483648 does not fit a 32-bit long.
    EXPECT_EQ(thv::LongToString(-2147483647L - 1), "-2147483648");
}

TEST_F(BbsTest, CommandsFormatTheirTextSafelyAndBreakAt76)
{
    UseBoards({{"Square", "square.example"}});
    // The first text is long enough to need a line break in Base64, the second holds "%d" and
    // "%n", which would read or write through missing arguments if it ever reached a printf-style
    // call as the format.
    LoadStrings("_mi\t%s has come to the square to talk with everyone who is here today\n_mo\tsomeone left %d %n\n");
    bren::ref_object<thv::CPlayer> p = Load();
    thv::OnlineFields enter = *thv::BuildBbsCommand(*p, true);
    EXPECT_EQ(enter["cmd"], "/i");
    const std::string text = "alice has come to the square to talk with everyone who is here today";
    const std::string b64 = B64(text);
    // The 68 characters of the text become 92 in Base64. Without a length above 76 there would be
    // no second line to check, and substr(76) below throws for a text shorter than that.
    ASSERT_GT(b64.size(), 76u);
    // One CR LF after 76 characters, then the remaining 16 with no break at the end.
    EXPECT_EQ(enter["prm"], b64.substr(0, 76) + "\r\n" + b64.substr(76));
    // Conversions other than "%s" are data, copied as they stand.
    thv::OnlineFields exit = *thv::BuildBbsCommand(*p, false);
    EXPECT_EQ(exit["cmd"], "/o");
    EXPECT_EQ(thv::DecodeBase64String(exit["prm"]), "someone left %d %n");
    // A missing key gives the key itself.
    EXPECT_EQ(thv::DecodeBase64String(thv::BuildBbsCommandParam("_nokey", "alice")), "_nokey");
}

TEST_F(BbsTest, MessageLines)
{
    // One reply line and what the message made from it must answer. A time of 0 stands for a line
    // that is rejected.
    struct Case {
        std::string line;
        std::int32_t time;
        std::string text;
        std::int32_t level;
        std::uint32_t colour;
    };
    // 26 letters, longer than the 18-column name field: the name is kept whole and only the single
    // space follows it.
    const std::string longName = "abcdefghijklmnopqrstuvwxyz";
    // The rows cover posts, "/io" lines, "/sm" lines, unknown commands and malformed lines. A
    // digit after "/io" becomes the level, and a missing or non-digit one gives 0; "/sm5" keeps
    // level -1 like a post. An unknown command such as "/xy7" still makes a valid message, with
    // its level but no text. Too few or too many fields, or a time that is not a number or is 0,
    // make it invalid.
    const std::vector<Case> cases = {
        {Line(100, B64("bob"), "hi"), 100, kBobHi, -1, 0xFFFFFFFFu},
        {Line(100, B64(longName), "hi"), 100, longName + " hi", -1, 0xFFFFFFFFu},
        {Line(101, "/io3", "bob came"), 101, "bob came", 3, 0xFFFFC040u},
        {Line(101, "/io", "bob came"), 101, "bob came", 0, 0xFFFFC040u},
        {Line(101, "/ioX", "bob came"), 101, "bob came", 0, 0xFFFFC040u},
        {Line(102, "/sm5", "maintenance"), 102, "maintenance", -1, 0xFFFFC040u},
        {Line(103, "/xy", "hidden"), 103, "", 0, 0xFFFFFFFFu},
        {Line(103, "/xy7", "hidden"), 103, "", 7, 0xFFFFFFFFu},
        {Line(0, "/io1", "zero"), 0, "", 0, 0xFFFFC040u},
        {"abc," + B64("bob") + "," + B64("x"), 0, "", -1, 0xFFFFFFFFu},
        {"104," + B64("bob"), 0, "", -1, 0xFFFFFFFFu},
        {Line(104, B64("bob"), "x") + ",extra", 0, "", -1, 0xFFFFFFFFu},
        // Bad Base64 still makes a message: what the decoder gives.
        {"105,!!!,@@@", 105, std::string(18, ' ') + " ", -1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        const thv::CBbsMessage m(c.line);
        EXPECT_EQ(m.GetTime(), c.time) << c.line;
        EXPECT_EQ(m.IsValid(), c.time != 0) << c.line;
        // For a rejected line only the time and IsValid() count, so the text, level and colour in
        // those rows are not compared.
        if (c.time == 0)
            continue;
        EXPECT_EQ(m.GetText(), c.text) << c.line;
        EXPECT_EQ(m.GetLevel(), c.level) << c.line;
        EXPECT_EQ(m.GetColour(), c.colour) << c.line;
    }
    // Only the second field of a line is used. "only" has no second field and the blank line has
    // none either, so both are skipped; line ends may be LF or CR LF.
    EXPECT_EQ(thv::ParseBbsUserList(Line(1, B64("bob"), "") + "\n" + "only\r\n\r\n" + "2," + B64("carol") + "\n"),
              (std::vector<std::string>{"bob", "carol"}));
}

TEST_F(BbsTest, DisplayTextsAndDates)
{
    // Day 40 counted from 1 January 1970 is 10 February, as January takes the first 31 days; 13
    // hours and 7 minutes are added to it.
    const thv::CBbsMessage m(Line(86400 * 40 + 3600 * 13 + 60 * 7, B64("bob"), "hi"));
    EXPECT_EQ(m.GetDisplayText(false), kBobHi);
    // With the date the text is padded to 67 columns, so that the dates of short messages line up,
    // and a space separates the two.
    EXPECT_EQ(m.GetDisplayText(true), kBobHi + std::string(67 - kBobHi.size(), ' ') + " 02/10 13:07");
    const std::string longText(80, 'x');
    const thv::CBbsMessage l(Line(60, "/sm", longText));
    // 80 characters are past column 67: nothing is cut or padded, and the date simply follows
    // after the space. Time 60 is one minute past midnight.
    EXPECT_EQ(l.GetDisplayText(true), longText + " 01/01 00:01");
    // The lowest 32-bit time lies in December 1901, so negative times have to be formatted as real
    // dates too.
    EXPECT_EQ(thv::FormatBbsDate(-2147483647 - 1), "12/13 20:45");
    // localtime_r fails only for times beyond its year range, which a 32-bit time never is on
    // this platform; the fallback text is kept for the platforms where it can.
}

TEST_F(BbsTest, LogMergeKeepsOrderDropsRepeatsAndCaps)
{
    // A new log answers 0 for both times, which is also the "time" a first read sends.
    thv::CBbsLog log("Square");
    EXPECT_EQ(log.GetNewestTime(), 0);
    EXPECT_EQ(log.GetOldestTime(), 0);
    EXPECT_EQ(log.GetFreeSlots(), 300u);

    // Newest first from the board; the same line twice, and a system message equal to a post.
    const std::string post = Line(12, B64("bob"), "hi");
    thv::BbsMessageQueue added =
        log.Merge(thv::CNetResponse(ReadReply({Line(13, "/io1", "x"), post, post, Line(11, "/io1", "y")}, 11, 13)),
                  false);
    // Four lines went in and the repeated post was dropped. What Merge() returns runs from oldest
    // to newest, the reverse of the reply's order.
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added.front()->GetTime(), 11);
    EXPECT_EQ(added.back()->GetTime(), 13);
    EXPECT_EQ(log.GetOldestTime(), 11);
    EXPECT_EQ(log.GetNewestTime(), 13);
    // This line differs from the stored post in tag and colour but has the same time and the same
    // shown text, "bob" padded plus "hi". That is enough to count as a repeat, so nothing is
    // added.
    EXPECT_TRUE(log.Merge(thv::CNetResponse(ReadReply({Line(12, "/sm", kBobHi)}, 12, 12)), false)
                    .empty());
    EXPECT_EQ(log.GetCount(), 3u);
    // A reply without "bbsmsg" reads old 0 and new 0.
    const thv::CNetResponse bare("<response><result code=\"success\"/></response>");
    EXPECT_EQ(bare.bbsOld, 0);
    EXPECT_EQ(bare.bbsNew, 0);
    // The log takes its time range from the reply's attributes even when no line arrives: old 0
    // pulls the oldest time down from 11 to 0, while new 0 leaves the newest at 13.
    log.Merge(bare, false);
    EXPECT_EQ(log.GetOldestTime(), 0);
    EXPECT_EQ(log.GetNewestTime(), 13);
}

TEST_F(BbsTest, FullLogsTrimTheirOldestEntries)
{
    // Makes count lines with the times from to from + count - 1. Each has its own time and text,
    // so none is dropped as a repeat.
    auto lines = [](int from, int count) {
        std::vector<std::string> out;
        for (int t = from + count - 1; t >= from; --t) // newest first, as the board lists them
            out.push_back(Line(t, "/io1", "n" + std::to_string(t)));
        return out;
    };
    thv::CBbsLog full("Square");
    // The times 1000 to 1299 fill all 300 slots, so each further entry has to push an old one out.
    full.Merge(thv::CNetResponse(ReadReply(lines(1000, 300), 1000, 1299)), false);
    ASSERT_EQ(full.GetFreeSlots(), 0u);
    // The five new lines are all returned, and 1000 to 1004 leave the log, which now runs from
    // 1005 to 1304.
    EXPECT_EQ(full.Merge(thv::CNetResponse(ReadReply(lines(1300, 5), 1300, 1304)), false).size(), 5u);
    thv::BbsMessageQueue entries = full.Copy();
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries.front()->GetTime(), 1005);
    EXPECT_EQ(entries.back()->GetTime(), 1304);

    thv::CBbsLog most("Square");
    most.Merge(thv::CNetResponse(ReadReply(lines(1000, 295), 1000, 1294)), false);
    EXPECT_EQ(most.GetFreeSlots(), 5u);
    // Ten older lines meet five free slots. All ten are returned to the caller, but the log would
    // hold 305 and drops its oldest five, 990 to 994.
    thv::BbsMessageQueue older = most.Merge(thv::CNetResponse(ReadReply(lines(990, 10), 990, 999)), true);
    ASSERT_EQ(older.size(), 10u);
    EXPECT_EQ(older.front()->GetTime(), 990);
    EXPECT_EQ(older.back()->GetTime(), 999);
    entries = most.Copy();
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries.front()->GetTime(), 995);
    // The oldest time stays 990 although the oldest entry left is 995: it records how far back the
    // board was read, not what is still stored.
    EXPECT_EQ(most.GetOldestTime(), 990);
}

// A reply may list any number of lines: the log takes the first (newest) 300 and no more.
TEST_F(BbsTest, AHugeReplyGivesAtMostALogFull)
{
    auto lines = [](int from, int count) {
        std::vector<std::string> out;
        for (int t = from + count - 1; t >= from; --t)
            out.push_back(Line(t, "/io1", "n" + std::to_string(t)));
        return out;
    };
    // The cap has to hold for both directions of reading, so the same reply is merged once as
    // newer and once as older.
    for (const bool older : {false, true}) {
        thv::CBbsLog log("Square");
        // Of the times 1000 to 5999 the first 300 lines are the newest ones, 5700 to 5999; the
        // other 4700 are never added.
        const thv::BbsMessageQueue added =
            log.Merge(thv::CNetResponse(ReadReply(lines(1000, 5000), 1000, 5999)), older);
        ASSERT_EQ(added.size(), 300u) << older;
        thv::BbsMessageQueue entries = log.Copy();
        ASSERT_EQ(entries.size(), 300u) << older;
        EXPECT_EQ(entries.front()->GetTime(), 5700) << older;
        EXPECT_EQ(entries.back()->GetTime(), 5999) << older;
        EXPECT_EQ(log.GetNewestTime(), 5999);
        // Lines already held are still found after the cap.
        EXPECT_TRUE(log.Merge(thv::CNetResponse(ReadReply(lines(5990, 10), 5990, 5999)), false).empty()) << older;
    }
}

TEST_F(BbsTest, AUserListGivesAtMostALogFullOfNames)
{
    // The names are listed in the reply's own order, so the cap keeps the first 300, u0 to u299.
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i) + "," + B64("u" + std::to_string(i)) + "\r\n";
    const std::vector<std::string> names = thv::ParseBbsUserList(text);
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names.front(), "u0");
    EXPECT_EQ(names.back(), "u299");
}

TEST_F(BbsTest, ReadsTheBoardThroughTheService)
{
    // Six bytes outside plain ASCII, which have to come through Base64, the XML reply and the name
    // padding unchanged.
    const std::string sjisName = "\x83\x65\x83\x58\x83\x67";
    // The service is made first, because its Host() goes into the board list written below.
    thvtest::LoopbackService service({thvtest::Answer{
        thvtest::XmlReply(ReadReply({Line(50, B64(sjisName), "hello"), Line(40, "/io2", "bob came")}, 40, 50))}});
    UseBoards({{"Square", service.Host()}});
    bren::ref_object<thv::CPlayer> p = Load();
    ASSERT_TRUE(p->SetCurrentBbs("Square"));
    thv::CBbsLog& log = *p->GetBbsLog(p->GetCurrentBbs().name);

    // An empty log reads older from time 0.
    thv::OnlineFieldsRef fields = thv::BuildBbsRequest(*p, thv::BbsRequestKind::kReadOlder);
    (*fields)["log"] = "y";
    (*fields)["time"] = thv::LongToString(log.GetOldestTime());
    // Send() may give up waiting, hence the check of IsDone() before the body is parsed.
    thv::OnlineRequestRef request = Send(fields);
    ASSERT_TRUE(request->IsDone());
    const thv::CNetResponse reply(request->GetReply().GetBody());
    ASSERT_EQ(reply.resultFlags, thv::kNetSuccess);
    const thv::BbsMessageQueue added = log.Merge(reply, true);
    ASSERT_EQ(added.size(), 2u);
    // The padding counts bytes: six bytes of name and 12 spaces make the 18 columns.
    EXPECT_EQ(added.back()->GetText(), sjisName + std::string(12, ' ') + " hello");
    EXPECT_EQ(log.GetNewestTime(), 50);

    const std::vector<std::string> sent = service.Requests();
    ASSERT_EQ(sent.size(), 1u);
    // The first line of the raw request; the path is the "uri" that UseBoards() wrote for the
    // board.
    EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "POST /cgi/thv/bbs/bbs.cgi HTTP/1.1");
    EXPECT_EQ(FormField(sent[0], "mode"), "r");
    EXPECT_EQ(FormField(sent[0], "log"), "y");
    EXPECT_EQ(FormField(sent[0], "time"), "0");
    EXPECT_EQ(FormField(sent[0], "name"), "YWxpY2U=");
    service.Stop();
}

TEST(BbsNotice, FadesInHoldsForItsLengthAndFadesOut)
{
    // Twenty characters give a hold of 50 steps, the value the middle loop below depends on.
    thv::CBbsNotice notice(std::string(20, 'n'), 0xFFFFC040u);
    EXPECT_EQ(notice.hold, 50);
    // Each loop counts the steps spent in one phase: 0 fades in, 1 holds and 2 fades out. For this
    // notice that is 20, 51 and 20 steps, 91 in all.
    int frames = 0;
    for (; notice.phase == 0; ++frames)
        notice.Step(true);
    EXPECT_EQ(frames, 20);
    frames = 0;
    for (; notice.phase == 1; ++frames)
        notice.Step(true);
    EXPECT_EQ(frames, 51); // fades out on the 51st frame
    frames = 0;
    for (; notice.phase == 2; ++frames)
        notice.Step(true);
    EXPECT_EQ(frames, 20);
    // Not first: it waits in phase 1.
    thv::CBbsNotice waiting("x", 0);
    for (int i = 0; i < 200; ++i)
        waiting.Step(false);
    EXPECT_EQ(waiting.phase, 1);
}

// Adds a recorder for the sound numbers the ticker plays. A test fills recording_ itself, at the
// point from which the sounds matter.
class BbsTickerTest : public BbsTest {
protected:
    void TearDown() override
    {
        // The recorder goes first, before the base fixture takes down what the sounds were played
        // through.
        recording_.reset();
        BbsTest::TearDown();
    }
    // Updates until the ticker's read is back (at most ten seconds).
    static void UpdateUntilRead(thv::CHudBbsTicker& ticker)
    {
        // Update() has to run in the loop, as it is the ticker's own call that takes in a finished
        // read and ends the polling; waiting alone would not.
        for (int i = 0; i < 2000 && ticker.IsPolling(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ticker.Update();
        }
    }
    std::vector<std::int32_t> sounds_;
    std::optional<thvtest::SeRecorder> recording_; // records into sounds_, so declared after it
};

TEST_F(BbsTickerTest, PollsShowsFiltersAndSendsTheExitOnce)
{
    std::vector<std::string> lines;
    // Thirteen posts with the times 113 down to 101: one more than the 12 messages that step at a
    // time, so the last one shows the limit.
    for (int t = 113; t >= 101; --t)
        lines.push_back(Line(t, B64("bob"), "m" + std::to_string(t)));
    lines.push_back(Line(99, "/io0", "carol came"));
    lines.push_back(Line(98, "/io2", "dave came"));
    lines.push_back(Line(97, "/sm9", "server note"));
    const thvtest::Answer reply{thvtest::XmlReply(ReadReply(lines, 97, 113))};
    const thvtest::Answer ok{thvtest::XmlReply("<response><result code=\"success\"/></response>")};
    // Three answers for the three requests expected: two reads with the same lines, then the exit
    // command.
    thvtest::LoopbackService service({reply, reply, ok});
    UseBoards({{"Square", service.Host()}});
    LoadStrings("_mo\t%s left\n");
    bren::ref_object<thv::CPlayer> p = Load();
    ASSERT_TRUE(p->SetCurrentBbs("Square"));
    // Recording starts before the ticker exists, so its first sound is caught.
    recording_.emplace(sounds_);
    thv::COptionSettings& options = p->GetOptionSettings(0);
    options.bbsAutoReload = 1;
    // Only "/io" lines up to this level become notices: "/io0" passes and "/io2" does not. The
    // level does not hold back the "/sm9" line, which goes to the messages.
    options.bbsSystemMsg = 1;
    {
        // The ticker lives in a block of its own, because its end is what sends the exit command
        // checked further down.
        thv::CHudBbsTicker ticker(p.get());
        ticker.Update(); // state 0: nothing
        EXPECT_FALSE(ticker.IsPolling());
        p->SetOnlineState(thv::kOnlineStateBoardEntered);
        ticker.Update();
        ASSERT_TRUE(ticker.IsPolling());
        UpdateUntilRead(ticker);
        // One sound for the whole read, not one for each of its 16 lines.
        EXPECT_EQ(sounds_, std::vector<std::int32_t>{55});
        ASSERT_EQ(ticker.GetMessages().size(), 14u); // 13 posts and the system message
        // The oldest line, time 97, stands first although it came last in the reply: the queue
        // follows the order of Merge().
        EXPECT_EQ(ticker.GetMessages().front()->text, "server note");
        ASSERT_EQ(ticker.GetNotices().size(), 1u); // level 2 is above the setting
        EXPECT_EQ(ticker.GetNotices().front()->text, "carol came");
        EXPECT_EQ(p->GetBbsLog("Square")->GetNewestTime(), 113);
        // Only the first 12 step.
        for (int i = 0; i < 25; ++i)
            ticker.Update();
        // 25 updates are more than the 20 steps of the fade-in, so the twelfth message is already
        // holding, while the thirteenth has not taken a step.
        EXPECT_EQ(ticker.GetMessages()[11]->phase, 1);
        EXPECT_EQ(ticker.GetMessages()[12]->step, 0);

        // The next read waits out the interval; the same lines again add nothing and stay quiet.
        clock_.Advance(10000);
        ticker.Update();
        EXPECT_FALSE(ticker.IsPolling());
        // The test clock moves only by Advance(). At exactly 10000 no read starts; at 10001 one
        // does, so the interval has to be exceeded, not just reached.
        clock_.Advance(1);
        ticker.Update();
        ASSERT_TRUE(ticker.IsPolling());
        UpdateUntilRead(ticker);
        EXPECT_EQ(sounds_.size(), 1u);
        std::vector<std::string> sent = service.Requests();
        ASSERT_EQ(sent.size(), 2u);
        // A read asks from the newest time in the log: 0 while it is empty, and 113 after the
        // first reply.
        EXPECT_EQ(FormField(sent[0], "time"), "0");
        EXPECT_EQ(FormField(sent[1], "time"), "113");
        EXPECT_EQ(FormField(sent[1], "mode"), "r");

        // A window empties both lists and stops the reads.
        bren::CHandleObject window;
        ticker.SetCurrentWindow(window.GetHandle());
        ticker.Update();
        EXPECT_TRUE(ticker.GetMessages().empty());
        EXPECT_TRUE(ticker.GetNotices().empty());
        // Twice the interval goes by, so it is the window alone that keeps the next read from
        // starting.
        clock_.Advance(20000);
        ticker.Update();
        EXPECT_FALSE(ticker.IsPolling());
        window.ReleaseHandle();
    }
    // Going in state 2 sends the exit command once and leaves state 1.
    EXPECT_EQ(p->GetOnlineState(), thv::kOnlineStateLoggedIn);
    std::vector<std::string> sent;
    // The exit command travels in the background after the ticker is gone, so the test waits for
    // the third request, up to about ten seconds. The assignment in the condition leaves the last
    // list in "sent" for the checks below.
    for (int i = 0; i < 2000 && (sent = service.Requests()).size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(FormField(sent[2], "cmd"), "/o");
    EXPECT_EQ(thv::DecodeBase64String(FormField(sent[2], "prm")), "alice left");
    { thv::CHudBbsTicker again(p.get()); }
    // Leaves time for a second exit command to arrive, if one were sent; counting at once could
    // miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(service.Requests().size(), 3u);
    service.Stop();
}

// Every poll may add a log full: the ticker keeps only what it can show in reasonable time.
TEST_F(BbsTickerTest, ItsQueuesStayBoundedWhateverArrives)
{
    bren::ref_object<thv::CPlayer> p = Load();
    p->GetOptionSettings(0).bbsAutoReload = 1;
    // High enough to let the "/io1" lines through, so both queues are put under load.
    p->GetOptionSettings(0).bbsSystemMsg = 9;
    recording_.emplace(sounds_);
    thv::CHudBbsTicker ticker(p.get());
    for (int poll = 0; poll < 10; ++poll) {
        thv::BbsMessageQueue added;
        // Each poll brings 300 posts and 300 notices, 3000 of each after ten polls. They go
        // straight to ShowAdded(), with no service or log in between, and no Update() drains the
        // queues.
        for (int i = 0; i < 300; ++i) {
            added.push_back(thv::BbsMessageRef(new thv::CBbsMessage(Line(1 + i, B64("bob"), "hi"))));
            added.push_back(thv::BbsMessageRef(new thv::CBbsMessage(Line(1 + i, "/io1", "x"))));
        }
        ticker.ShowAdded(added);
    }
    EXPECT_LE(ticker.GetMessages().size(), 36u) << "three screens of messages";
    EXPECT_LE(ticker.GetNotices().size(), 36u);
    // The trimming must not go so far that fewer messages are left than are shown at once.
    EXPECT_GE(ticker.GetMessages().size(), thv::CHudBbsTicker::kShownMessages);
    EXPECT_FALSE(ticker.GetNotices().empty());
    EXPECT_EQ(ticker.GetMessages().back()->text, kBobHi);
}

TEST_F(BbsTickerTest, WithoutAutoReloadItMergesAndSoundsButShowsNothing)
{
    const thvtest::Answer reply{thvtest::XmlReply(ReadReply({Line(7, B64("bob"), "hi"), Line(6, "/io0", "x")}, 6, 7))};
    thvtest::LoopbackService service({reply});
    UseBoards({{"Square", service.Host()}});
    bren::ref_object<thv::CPlayer> p = Load();
    ASSERT_TRUE(p->SetCurrentBbs("Square"));
    recording_.emplace(sounds_);
    p->GetOptionSettings(0).bbsAutoReload = 0;
    p->SetOnlineState(thv::kOnlineStateBoardEntered);
    thv::CHudBbsTicker ticker(p.get());
    ticker.Update();
    UpdateUntilRead(ticker);
    // The sound belongs to the arrival of new lines, not to their display, so it plays with the
    // setting off too.
    EXPECT_EQ(sounds_, std::vector<std::int32_t>{55});
    EXPECT_TRUE(ticker.GetMessages().empty());
    EXPECT_TRUE(ticker.GetNotices().empty());
    EXPECT_EQ(p->GetBbsLog("Square")->GetCount(), 2u);
    // The ticker is still alive here and ends with the test. Leaving the board state first keeps
    // its end from sending a command for which the service has no answer.
    p->SetOnlineState(thv::kOnlineStateLoggedIn); // no exit command from this one
    service.Stop();
}

} // namespace
