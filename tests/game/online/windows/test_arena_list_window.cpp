// The arena list against the loopback stand-in service on a fake clock: the requests it sends,
// the throttle, paging, the rounds it lists and how, the version checks, deleting, and the entry
// handed to the script.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "framework/core/text.h"
#include "game/app/compressed_text.h"
#include "game/item/mob_core.h"
#include "game/ui/online/arena_list_window.h"
#include "tests/game/online/windows/online_window_fixture.h"
#include "tests/support/pixel_readback.h"

namespace {

using thv::CArenaListWindow;
using thvtest::Answer;

// One bit per key, so each of these pad words taps a single key.
constexpr std::uint32_t kDown = 0x2;
constexpr std::uint32_t kRight = 0x8;
constexpr std::uint32_t kConfirm = 0x10;
constexpr std::uint32_t kCancel = 0x20;

// The kind is added to 1000000, so kind 25 gives baseid 1000025. The default ip of 12 lies inside
// the 10..20 the group check accepts; a test that wants a group refused passes another, such as
// 25.
std::string Core(int kind, int rank, int ip = 12)
{
    return "<item category=\"mobcore\" baseid=\"" + std::to_string(1000000 + kind) + "\" rank=\"" +
           std::to_string(rank) + "\" hp=\"2\" ip=\"" + std::to_string(ip) +
           "\" skill=\"0\" status=\"1:1:1:0:0:0\" attribute=\"0:1:0:0:0:0\"/>";
}
// The order shows in the tests: a panel row reads Green Slime, Bog Wisp, Green Slime for kinds 1,
// 25, 1, and a handle list of these items has three entries.
const std::string kThree = Core(1, 1) + Core(25, 2) + Core(1, 2);

// The tests fill this by position, so the order of the fields is part of its use: Group{"Mira",
// "1.05", 12, 2, "moth"} is 12 wins, key 2 and a password. win and key have the same type, so
// swapping them would still compile and quietly change what the tests send.
struct Group {
    std::string owner;
    std::string version = "1.05";
    std::int32_t win = 0;
    std::int32_t key = 1;
    std::string pass = {};
    std::string items = kThree;
    std::string comment = {};
    // A negative value leaves the lv attribute out of the reply, and a duel row then shows "---"
    // in its place.
    int lv = -1;
};

// An encoded group of a reply.
std::string Encoded(const Group& g)
{
    // Owner, items and comment travel inside the compressed text; the other values are plain
    // attributes of the outer element. An empty comment writes no element, which the panel shows
    // as the comment_empty text.
    const std::string inner = "<group id=\"1\" owner=\"" + g.owner + "\">" + g.items +
                              (g.comment.empty() ? "" : "<comment>" + g.comment + "</comment>") + "</group>";
    // The losses and the date are the same for each group. The row tests count on them: they
    // expect "2" as the losses of a duel row and format 1765000000 themselves for the date.
    return "<group version=\"" + g.version + "\"" + (g.lv >= 0 ? " lv=\"" + std::to_string(g.lv) + "\"" : "") +
           " win=\"" + std::to_string(g.win) + "\" los=\"2\" date=\"1765000000\" key=\"" + std::to_string(g.key) +
           "\" pass=\"" + g.pass + "\" encoded=\"yes\">" +
           thv::EncodeCompressedText(inner.data(), static_cast<std::int32_t>(inner.size()), -1) + "</group>";
}

// A successful reply of rounds, each a list of groups.
std::string Rounds(const std::vector<std::vector<Group>>& rounds, const std::string& code = "success")
{
    // An empty list still gives a well-formed success reply, expected to end in net_err_empty. The
    // XML declaration matters: the same empty response without it is expected to end in
    // net_err_runtime_local.
    std::string xml = "<?xml version=\"1.0\"?><response><result code=\"" + code + "\"/>";
    for (const auto& round : rounds) {
        xml += "<round>";
        for (const Group& g : round)
            xml += Encoded(g);
        xml += "</round>";
    }
    return thvtest::XmlReply(xml + "</response>");
}

// A round of one group with the defaults: version 1.05, no password and three cores that pass the
// group check, so an entry window lists it.
std::vector<Group> One(const std::string& owner) { return {Group{owner}}; }

// Each test scripts the replies, lets Open run the first request to its end, then taps keys and
// looks at the window and at what the service received. The fake clock lets a test step over the
// 3000 ms between requests without waiting, while the frames still pass in real time.
class ArenaListTest : public onlinetest::OnlineWindowTest {
protected:
    void SetUp() override
    {
        // The fake clock goes in after the base set-up and comes out before the base teardown, so
        // the base runs both on the clock it found.
        OnlineWindowTest::SetUp();
        scopedClock.emplace(&clock);
    }
    void TearDown() override
    {
        // The window goes before the service it talks to, and the service before the base teardown
        // calls EndRequests. The scoped clock refers to the member clock, so it is reset while
        // that member still lives.
        window.release();
        service.reset();
        scopedClock.reset();
        OnlineWindowTest::TearDown();
    }

    // Starts a new service for each window, so the request indexes in a test begin at 0 again
    // after each call. The returned reference stays good only while the window member holds the
    // object; tests that open several windows release the old one first.
    CArenaListWindow& Open(std::vector<Answer> replies, const std::string& mode, const std::string& kind,
                           const std::vector<std::string>& variables)
    {
        service = std::make_unique<thvtest::LoopbackService>(std::move(replies));
        UseMainServer(service->Host());
        auto made = CArenaListWindow::Create(player, mode, kind, variables);
        window = made;
        // Drops the sounds of creating the window but keeps those of the reply, which come during
        // the wait below: 42 for a listed reply, 25 for a failed one.
        sounds.clear();
        Await(*made);
        return *made;
    }
    // True as soon as the window is in another state than OnAwaitReply, so also at once when no
    // request went out. It does not say that the reply was a success; the tests check the
    // requests, the message or the rows for that.
    bool Await(CArenaListWindow& w)
    {
        return FramesUntil([&] { return !w.IsState(&CArenaListWindow::OnAwaitReply); });
    }
    static std::vector<std::string> Texts(CArenaListWindow& w)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < w.GetList().GetCount(); ++i)
            out.push_back(w.Row(i)->GetText().GetText());
        return out;
    }
    // Takes the first group of each row only, so a fought round of Left and Right counts as
    // "Left".
    static std::vector<std::string> Owners(CArenaListWindow& w)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < w.GetList().GetCount(); ++i)
            out.push_back(w.Row(i)->GetGroups().front().GetOwner());
        return out;
    }
    std::string Var(const std::string& name) { return player.GetVariable(name).ToText(false); }

    // Declared before scopedClock, which is given its address, so that it is destroyed after it.
    platform::FakeClock clock{100000};
    std::optional<platform::ScopedClock> scopedClock;
    std::unique_ptr<thvtest::LoopbackService> service;
};

TEST_F(ArenaListTest, TheRequestsCarryTheModeTheNameAndTheRowsAsked)
{
    // Entries page by page: begin and end follow the rows already listed.
    std::vector<std::vector<Group>> eight;
    // Eight rounds fill the first page exactly, as the window asks for rows 0 to 8.
    for (int i = 0; i < 8; ++i)
        eight.push_back(One("P" + std::to_string(i)));
    CArenaListWindow& w = Open({Answer{Rounds(eight)}, Answer{Rounds({One("Q0"), One("Q1")})}}, "team", "entry", {"a"});
    EXPECT_EQ(w.GetTitle().GetText(), thv::LookupText("inf_arenalistA"));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{42});
    ASSERT_EQ(w.GetList().GetCount(), 8);
    std::vector<std::string> requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
             {"mode", "team"}, {"from", "entry"}, {"name", onlinetest::Base64(onlinetest::kUser)},
             {"cmd", "get"}, {"begin", "0"}, {"end", "8"}})
        EXPECT_EQ(Field(requests[0], field), value) << field;

    Tap(kConfirm); // the result away
    // Seven steps go from row 0 to row 7, the last one. Only a further step down asks for the next
    // page.
    for (int i = 0; i < 7; ++i)
        Tap(kDown);
    EXPECT_EQ(w.GetList().GetCurrentIndex(), 7);
    // Exactly the gap that two requests of a window need; without it the step down would be
    // refused as busy.
    clock.Advance(3000);
    Tap(kDown);
    EXPECT_TRUE(Await(w));
    requests = service->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Eight rows are listed, so the next page runs from 8 to 8 + 8 = 16. The reply brings only two
    // more, and they are appended to the eight: ten owners in all.
    EXPECT_EQ(Field(requests[1], "begin"), "8");
    EXPECT_EQ(Field(requests[1], "end"), "16");
    const std::vector<std::string> owners = Owners(w);
    ASSERT_EQ(owners.size(), 10u);
    EXPECT_EQ(owners[0], "P0");
    EXPECT_EQ(owners[8], "Q0");
    EXPECT_EQ(owners[9], "Q1");
}

TEST_F(ArenaListTest, ALongNameIsSentInLinesOfSeventySix)
{
    // 60 bytes make 80 Base64 characters.
    const std::string name(60, 'R');
    // The user is loaded again from a save document with the long name, in place of the one from
    // the fixture.
    const std::string doc = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<svml><version major=\"1\" minor=\"5\"/>"
                            "<userinfo name=\"" + name + "\" onlineid=\"-1\"/></svml>";
    bren::StreamRef stream(new bren::CMemoryStream(doc.data(), DWORD(doc.size()), bren::STREAM_GENERIC_READ,
                                                   bren::GROWTH_FIXED));
    ASSERT_TRUE(player.Load(stream, "long.sav", -1));
    // Guards the check below: a name cut while loading would encode to less than 80 characters and
    // might need no second line.
    ASSERT_EQ(player.GetName(), name);
    Open({Answer{Rounds({One("A")})}}, "team", "entry", {"a"});
    const std::string encoded = onlinetest::Base64(name);
    // The raw request is searched rather than the value from Field, so that the break itself is
    // checked: 76 characters, CR LF, the remaining 4, and the CR LF that ends the field.
    const std::string field = "name=\"name\"\r\n\r\n" + encoded.substr(0, 76) + "\r\n" + encoded.substr(76) + "\r\n";
    EXPECT_NE(service->Requests().at(0).find(field), std::string::npos) << service->Requests().at(0);
}

TEST_F(ArenaListTest, RequestsUnder3000MsApartAreRefusedAsBusy)
{
    clock.Set(1000); // a clock that started a moment ago does not hold back the first request
    CArenaListWindow& w = Open({Answer{Rounds({One("A")})}}, "team", "entry", {"a"});
    Tap(kConfirm);
    sounds.clear();
    // One millisecond short of the limit. The step down is refused in the window itself, with the
    // busy message and sound 25, and the service still has one request.
    clock.Advance(2999);
    Tap(kDown); // on the last row: the next page, too soon
    EXPECT_TRUE(w.IsState(&CArenaListWindow::OnShowResult));
    EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText("net_err_busy"));
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
    EXPECT_EQ(service->Requests().size(), 1u);
    Tap(kConfirm);
    // 2999 + 1 = 3000 ms since the request that went out. The refused try does not start the wait
    // anew, or this step would be refused as well.
    clock.Advance(1);
    Tap(kDown);
    EXPECT_TRUE(Await(w));
    EXPECT_EQ(service->Requests().size(), 2u) << "3000 ms after the last one goes out";
}

TEST_F(ArenaListTest, RoundsAreListedByGroupCountAndTheGroupCheckSparesTheOwnGroups)
{
    Group bad{"Cheat"};
    // One failing core out of three is enough to have the whole group refused.
    bad.items = Core(1, 1, 25) + Core(1, 1) + Core(1, 1); // IP outside 10..20
    Group ownBad = bad;
    ownBad.owner = onlinetest::kUser;
    // An entry window takes the rounds of one group: Solo passes, the bad group is dropped, and
    // the same bad group under the user's own name stays. A result window takes the rounds of two:
    // Left against Right passes, while Left against the bad group is dropped whole.
    const std::string reply = Rounds({One("Solo"), {Group{"Left"}, Group{"Right"}}, {bad}, {ownBad}, {Group{"Left"}, bad}});
    CArenaListWindow& entries = Open({Answer{reply}}, "team", "entry", {"a"});
    EXPECT_EQ(Owners(entries), (std::vector<std::string>{"Solo", onlinetest::kUser}));
    window.release();
    // The clock has not moved since the window before, yet this request must go out: a new window
    // is not held back by the last request of an earlier one.
    CArenaListWindow& results = Open({Answer{reply}}, "team", "result", {"a"});
    EXPECT_EQ(results.GetTitle().GetText(), thv::LookupText("inf_arenalistB"));
    EXPECT_EQ(Owners(results), std::vector<std::string>{"Left"});
    ASSERT_EQ(results.GetPanelCount(), 2u);
    EXPECT_EQ(results.GetPanel(0).GetHeader().GetText(), "Left");
    EXPECT_EQ(results.GetPanel(1).GetHeader().GetText(), "Right");
    window.release();

    // Nothing listable, no rounds, an unreadable document: each its own message.
    const struct {
        std::string reply;
        const char* message;
    } failures[] = {
        {Rounds({{bad}}), "net_err_empty"},
        {Rounds({}), "net_err_empty"},
        {thvtest::XmlReply("<?xml version=\"1.0\"?><response><result code=\"success\"/><round><group encoded=\"yes\">"
                           "not base64</group></round></response>"),
         "net_err_runtime_local"},
        {thvtest::XmlReply("<response><result code=\"success\"/></response>"), "net_err_runtime_local"},
    };
    // In each case the first confirm puts the message away. The second finds no row to decide on,
    // so the window stays in OnBrowse and plays sound 25.
    for (const auto& f : failures) {
        CArenaListWindow& w = Open({Answer{f.reply}}, "team", "entry", {"a"});
        EXPECT_EQ(w.GetWaitWindow().GetText(), thv::LookupText(f.message)) << f.message;
        EXPECT_TRUE(w.GetList().IsEmpty());
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
        Tap(kConfirm);
        sounds.clear();
        Tap(kConfirm); // decide on the empty list
        EXPECT_TRUE(w.IsState(&CArenaListWindow::OnBrowse));
        EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});
        window.release();
    }
}

// A reply may list any number of rounds: the window takes the first 300.
TEST_F(ArenaListTest, AHugeReplyListsItsFirstRoundsOnly)
{
    std::vector<std::vector<Group>> rounds;
    // The numbered owners tell which rounds were kept: P0 to P299, so the cut is made at the end
    // of the reply.
    for (int i = 0; i < 400; ++i)
        rounds.push_back(One("P" + std::to_string(i)));
    CArenaListWindow& w = Open({Answer{Rounds(rounds)}}, "team", "entry", {"a"});
    ASSERT_EQ(w.GetList().GetCount(), 300);
    EXPECT_EQ(Owners(w).front(), "P0");
    EXPECT_EQ(Owners(w).back(), "P299");
    window.release();
}

TEST_F(ArenaListTest, RowTextsAndColoursFollowTheLayoutTheVersionAndTheLock)
{
    // The four groups cover the four row colours. The older one has a password as well and must
    // still get kOlder, so the version goes before the lock.
    Group none{"Tobin", "1.05", 0};
    Group twelve{"Mira", "1.05", 12, 2, "moth"};
    Group older{"Old", "1.03", 1, 3, "lock"};
    Group newer{"New", "1.07", 1};
    // The fifth round has two groups and is left out of an entry list, hence four rows from five
    // rounds.
    CArenaListWindow& w = Open({Answer{Rounds({{none}, {twelve}, {older}, {newer}, {none, twelve}})}}, "team", "entry",
                               {"a"});
    const std::string date = thv::FormatDateTime(1765000000);
    const std::vector<std::string> texts = Texts(w);
    ASSERT_EQ(texts.size(), 4u);
    // No wins gives the cwin_none text; otherwise the number is padded to three places before its
    // word, so 12 becomes " 12". The fixed widths keep the dates and versions of the rows in line.
    EXPECT_EQ(texts[0], bren::FormatString("%-18s%-11s%38s(v%s)", "Tobin", thv::LookupText("cwin_none").c_str(),
                                           date.c_str(), "1.05"));
    EXPECT_EQ(texts[1], bren::FormatString("%-18s%-11s%38s(v%s)", "Mira", (" 12" + thv::LookupText("cwin")).c_str(),
                                           date.c_str(), "1.05"));
    // Zero stands for no colour of its own: the text of such a row stays white, as the loop below
    // expects.
    const std::uint32_t colours[] = {0, thv::CArenaEntryRow::kLocked, thv::CArenaEntryRow::kOlder,
                                     thv::CArenaEntryRow::kNewer};
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.Row(i)->GetColour(), colours[i]) << i;
        // The mask drops the alpha byte, so only red, green and blue are compared.
        for (const auto& vertex : w.Row(i)->GetText().vertices)
            EXPECT_EQ(vertex.diffuse & 0xFFFFFF, colours[i] ? colours[i] : 0xFFFFFFu) << i;
    }
    window.release();

    CArenaListWindow& results = Open({Answer{Rounds({{none, older}})}}, "team", "result", {"a"});
    // The text of a fought round shows the version of its first group, 1.05, while the colour
    // below comes from the second group, which is 1.03.
    EXPECT_EQ(Texts(results), std::vector<std::string>{bren::FormatString("%-18s vs %18s%27s(v%s)", "Tobin", "Old",
                                                                          date.c_str(), "1.05")});
    EXPECT_EQ(results.Row(0)->GetColour(), thv::CArenaEntryRow::kOlder) << "the second group's version";
    window.release();

    Group leveled{"Duelist", "1.05", 3};
    leveled.lv = 20;
    Group nine = none;
    // Four times three cores make twelve, while three panel rows of three names hold nine.
    nine.items = kThree + kThree + kThree + kThree; // more than the panel's rows hold
    CArenaListWindow& duel = Open({Answer{Rounds({{leveled}, {nine}})}}, "duel", "entry", {"a"});
    const std::string format = thv::LookupText("_arn_duel");
    // The arguments are owner, wins, losses, lv, date and version. An lv of 20 is padded to three
    // places like the wins of a team row, and a missing one gives "---".
    EXPECT_EQ(Texts(duel), (std::vector<std::string>{
                               thv::FillTextFormatArgs(format, {"Duelist", "3", "2", " 20", date, "1.05"}),
                               thv::FillTextFormatArgs(format, {"Tobin", "0", "2", "---", date, "1.05"})}));
    ASSERT_EQ(duel.GetPanelCount(), 1u);
    thv::CArenaGroupPanel& panel = duel.GetPanel(0);
    EXPECT_EQ(panel.GetWidth(), 512);
    ASSERT_EQ(panel.GetRowCount(), 3u);
    Tap(kConfirm);
    Tap(kDown);
    EXPECT_EQ(panel.GetHeader().GetText(), "Tobin");
    // The third row holds cores seven to nine, which is kThree once more.
    EXPECT_EQ(panel.GetRow(2).GetText(), "Green Slime\nBog Wisp\nGreen Slime") << "twelve cores: the first nine show";
    EXPECT_EQ(panel.GetComment().GetText(), thv::LookupText("comment_empty"));
}

TEST_F(ArenaListTest, ChallengesRefuseNewerEntriesAndOtherVersionsAskFirst)
{
    Group newer{"New", "1.07"};
    Group older{"Old", "1.03"};
    // A challenge writes to variables like an entry window, but the version of the chosen row
    // decides first: 1.07 is refused with a notice, 1.03 leads to a question.
    CArenaListWindow& w = Open({Answer{Rounds({{newer}, {older}})}}, "team", "challenge", {"g_Name", "g_Items"});
    Tap(kConfirm);
    sounds.clear();
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&CArenaListWindow::OnBrowse));
    EXPECT_EQ(Notices(), std::vector<std::string>{thv::LookupText("err_diff")});
    EXPECT_EQ(Sounds(), std::vector<std::int32_t>{25});

    Tap(kDown);
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&CArenaListWindow::OnConfirmVersion));
    Tap(kCancel);
    EXPECT_TRUE(w.IsState(&CArenaListWindow::OnBrowse));
    // The first confirm asks the question again after the cancel, and the second accepts it, which
    // writes the variables and closes the window.
    Tap(kConfirm);
    Tap(kConfirm);
    EXPECT_TRUE(RunOut());
    EXPECT_EQ(Var("g_Name"), "Old");
    EXPECT_EQ(thv::ParseHandleList(Var("g_Items")).size(), 3u);
    // One sound for each of the five taps since the check above: step, confirm, cancel, confirm,
    // confirm. The 25 is not among them, as Sounds hands over what has gathered and starts afresh.
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{4, 2, 3, 2, 2}));
}

TEST_F(ArenaListTest, TheChosenEntryFillsOneToFiveVariables)
{
    Group first{"Mira", "1.05", 4, 77};
    first.lv = 12;
    Group second{"Tobin"};
    second.items = Core(25, 1);
    // The number of names decides what is written. One takes the owner. Four take owner and items
    // of both groups, and an entry, having one group, fills both pairs with it. Five take owner,
    // key, items and lv, and a last value that is empty for this group.
    const struct {
        const char* kind;
        std::vector<std::string> names;
        std::vector<std::string> values; // "#n" for a handle list of n items
    } cases[] = {
        {"entry", {"g_V1"}, {"Mira"}},
        {"result", {"g_V1", "g_V2", "g_V3", "g_V4"}, {"Mira", "#3", "Tobin", "#1"}},
        {"entry", {"g_V1", "g_V2", "g_V3", "g_V4"}, {"Mira", "#3", "Mira", "#3"}},
        {"entry", {"g_V1", "g_V2", "g_V3", "g_V4", "g_V5"}, {"Mira", "77", "#3", "12", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.size());
        // A value no case expects, so that the empty fifth variable proves it was written and
        // nothing is left over from the case before.
        for (const std::string& name : c.names)
            player.GetVariable(name).SetString("unset");
        // Both rounds are in the reply each time; the kind picks the one with the right number of
        // groups, so the first row is the expected one.
        CArenaListWindow& w = Open({Answer{Rounds({{first}, {first, second}})}}, "team", c.kind, c.names);
        ASSERT_FALSE(w.GetList().IsEmpty());
        Tap(kConfirm);
        Tap(kConfirm);
        EXPECT_TRUE(RunOut());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            // A find from position 0 backwards, true only when the value starts with "#". The text
            // of a handle list differs from run to run, so only its number of items is compared.
            if (c.values[i].rfind('#', 0) == 0)
                EXPECT_EQ(thv::ParseHandleList(Var(c.names[i])).size(), std::stoul(c.values[i].substr(1))) << i;
            else
                EXPECT_EQ(Var(c.names[i]), c.values[i]) << i;
        }
        window.release();
    }
    // Leaving without a choice writes nothing.
    player.GetVariable("g_V1").SetString("unset");
    Open({Answer{Rounds({{first}})}}, "team", "entry", {"g_V1"});
    Tap(kConfirm);
    Tap(kCancel);
    EXPECT_TRUE(RunOut());
    EXPECT_EQ(Var("g_V1"), "unset");
}

TEST_F(ArenaListTest, ACheckWindowReloadsItsListAndDeletesTheChosenEntry)
{
    Group a{onlinetest::kUser, "1.05", 1, 41};
    Group b{onlinetest::kUser, "1.05", 0, 42};
    b.comment = "Second line-up";
    // No variables means a check window: it lists the user's own entries and offers to delete
    // them. The three replies answer the check, the delete and the second check, in that order.
    CArenaListWindow& w = Open({Answer{Rounds({{a}, {b}})}, Answer{onlinetest::Reply("success")},
                                Answer{Rounds({{b}})}},
                               "team", "entry", {});
    ASSERT_NE(w.GetDeleteButton(), nullptr);
    EXPECT_EQ(Field(service->Requests().at(0), "cmd"), "check");
    // A check asks for the whole list, so it sends no range; Field gives an empty text for a field
    // that is not there.
    EXPECT_EQ(Field(service->Requests().at(0), "begin"), "");
    Tap(kConfirm);
    Tap(kDown);
    EXPECT_EQ(w.GetPanel(0).GetComment().GetText(), "Second line-up");
    Tap(kConfirm);
    EXPECT_TRUE(w.IsState(&CArenaListWindow::OnConfirmDelete));
    EXPECT_TRUE(w.GetDeleteButton()->IsActive());
    Tap(kRight);
    Tap(kConfirm); // "cancel"
    EXPECT_TRUE(w.IsState(&CArenaListWindow::OnBrowse));
    sounds.clear();
    clock.Advance(3000);
    // The first confirm opens the question and the second takes "delete", so the question starts
    // on "delete" again although it was last left on "cancel".
    Tap(kConfirm);
    Tap(kConfirm); // "delete"
    EXPECT_TRUE(Await(w));
    const std::string sent = service->Requests().at(1);
    EXPECT_EQ(Field(sent, "cmd"), "delete");
    EXPECT_EQ(Field(sent, "key"), "42");
    // Only the check and the delete have been sent so far: the window takes the row out by itself,
    // without loading the list again. The row left is the one with key 41 and no comment.
    EXPECT_EQ(Owners(w).size(), 1u);
    EXPECT_EQ(w.GetPanel(0).GetComment().GetText(), thv::LookupText("comment_empty")) << "the row now current";
    EXPECT_EQ(Sounds(), (std::vector<std::int32_t>{2, 42}));

    // A new check replaces the list.
    Tap(kConfirm);
    clock.Advance(3000);
    // One row is left, so a step down is a step past the end. In a check window that asks for the
    // full list again, not for a next page.
    Tap(kDown);
    EXPECT_TRUE(Await(w));
    EXPECT_EQ(Owners(w), std::vector<std::string>{onlinetest::kUser});
    // The key tells the two entries apart, as both have the same owner. The row with 41 is gone
    // and the 42 of the scripted reply is there, so the list was replaced and not extended.
    EXPECT_EQ(w.Row(0)->GetGroups()[0].GetKey(), 42);
}

TEST_F(ArenaListTest, AWindowDroppedWhileItsRequestRunsLeavesItToFinishAlone)
{
    service = std::make_unique<thvtest::LoopbackService>(std::vector<Answer>{Answer{"", 0, true}});
    UseMainServer(service->Host());
    {
        // This reference ends with the block, so that the release below gives up the last one the
        // test holds.
        auto made = CArenaListWindow::Create(player, "team", "entry", {"g_V1"});
        window = made;
        Frames(3);
        EXPECT_TRUE(made->IsState(&CArenaListWindow::OnAwaitReply));
    }
    window.release(); // the request is parked, not joined
    // Must come before EndRequests, because the parked request gets no reply and ends only when
    // its connection closes.
    service->Stop();   // its worker ends on the closed connection
    onlinetest::EndRequests();
    EXPECT_EQ(Var("g_V1"), "");
}

const auto kLight = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };

TEST_F(ArenaListTest, DrawsEntriesWithALockedAndAnOlderRow)
{
    Group mira{"Mira", "1.05", 12, 1};
    mira.comment = "A slime in front, a wisp to light the way and a slime to close the line.";
    Group aster{"Aster", "1.05", 4, 2, "moth"};
    Group old{"Tobin", "1.03", 0};
    CArenaListWindow& w = Open({Answer{Rounds({{mira}, {aster}, {old}})}}, "team", "entry", {"a"});
    Tap(kConfirm);
    Frames(6);
    const std::vector<std::uint32_t> frame = DrawOnDevice(w);
    // The three colour tests cannot match the same pixel: light needs blue above 0xC0, gold needs
    // it below 0x80, and green needs red below 0xA0. One area over the whole list can therefore
    // serve all three rows.
    const auto gold = [](int r, int g, int b) { return r > 0xD0 && g > 0x90 && g < 0xE0 && b < 0x80; };
    const auto green = [](int r, int g, int b) { return r < 0xA0 && g > 0xC0 && b < 0xA0; };
    thv::CGuiList& list = w.GetList();
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), 512, 96, kLight), 100) << "the first row";
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), 512, 96, gold), 50) << "the locked row";
    EXPECT_GT(thvtest::CountPixels(frame, list.GetX(), list.GetY(), 512, 96, green), 50) << "the older row";
    thv::CArenaGroupPanel& p = w.GetPanel(0);
    EXPECT_GT(thvtest::CountPixels(frame, p.GetX(), p.GetY(), 256, 148, kLight), 60) << "the panel";
}

TEST_F(ArenaListTest, DrawsAFoughtRoundWithBothPanels)
{
    Group mira{"Mira", "1.05", 12, 1};
    mira.comment = "Well fought!";
    Group old{"Tobin", "1.03", 0};
    old.items = Core(25, 1) + Core(25, 1) + Core(1, 1);
    // Both rounds have two groups, as a result window needs. The first row is the current one, so
    // its two groups fill the two panels checked below.
    CArenaListWindow& w = Open({Answer{Rounds({{mira, old}, {old, mira}})}}, "team", "result", {"a"});
    Tap(kConfirm);
    Frames(6);
    const std::vector<std::uint32_t> frame = DrawOnDevice(w);
    for (std::size_t i = 0; i < 2; ++i) {
        thv::CArenaGroupPanel& p = w.GetPanel(i);
        EXPECT_GT(thvtest::CountPixels(frame, p.GetX(), p.GetY(), 256, 148, kLight), 60) << "panel " << i;
    }
}

} // namespace
