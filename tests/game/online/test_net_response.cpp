/*
 * Checks how the text of a server's reply becomes result flags and typed fields. One test covers
 * the free functions that map a code string to flags and flags to a name or message. The others
 * build XML bodies by hand, pass them to the CNetResponse constructor and read the fields it
 * filled. A damaged body shows up as default values, not as a failed call.
 */
#include <gtest/gtest.h>

#include "framework/io/base64.h"
#include "tests/game/online/online_fixture.h"

namespace {

std::string B64(const std::string& text)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), 0);
}

TEST(ResultCodes, CodesFlagsNamesAndMessages)
{
    struct Case {
        std::string code;
        std::uint32_t flags;
        const char* name;
    };
    // A name need not equal the parsed code: password_vary sets 0x800, whose name is
    // vary_password. Codes match whole and by case, so successful and Success are unknown, yet
    // err_http:404 may carry a detail after the colon.
    const std::vector<Case> cases = {
        {"success", 0x1, "success"},
        {"successful", 0x80000000u, "unknown"},
        {"regist", 0x3, "regist"},
        {"login", 0x5, "login"},
        {"vary_agent", 0x400, "vary_agent"},
        {"password_vary", 0x800, "vary_password"},
        {"bad_password", 0x2000, "bad_pass"},
        {"bad_name", 0x1000, "bad_name"},
        {"notfound_user", 0x20000, "notfound_user"},
        {"err_busy_full", 0x200000, "err_busy"},
        {"err_sameip", 0x10000000, "err_sameip"},
        {"err_http:404", 0x4000000, "err_http"},
        {"err_winsock:WSAETIMEDOUT", 0x8000000, "err_winsock"},
        {"err_runtime_host", 0x20000000, "err_runtime_host"},
        {"err_runtime_local:n/f METHOD", 0x40000000, "err_runtime_local"},
        {"Success", 0x80000000u, "unknown"},
        {"", 0x80000000u, "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thv::ParseResultCode(c.code), c.flags) << c.code;
        EXPECT_STREQ(thv::ResultCodeName(c.flags), c.name) << c.code;
    }
    // 0x3 is regist and 0x5 is login, but 0x7, which holds both, is named success after bit 0x1.
    EXPECT_STREQ(thv::ResultCodeName(0x7), "success");
    // Both 0x10000000 and 0x8000000 are set, and err_sameip wins over err_winsock.
    EXPECT_STREQ(thv::ResultCodeName(0x18000000), "err_sameip");
    EXPECT_STREQ(thv::ResultCodeName(0x2), "unknown");
    EXPECT_STREQ(thv::ResultCodeName(0), "unknown");
    // Without a string table the key is the message.
    EXPECT_EQ(thv::GetNetMessage(0x1), "net_success");
    EXPECT_EQ(thv::GetNetMessage(0x8000000), "net_err_winsock");
    EXPECT_EQ(thv::GetNetMessage(0x80000000u), "net_unknown");
}

class NetResponseTest : public onlinetest::OnlineTest {};

TEST_F(NetResponseTest, ReadsEveryPartOfAReply)
{
    const std::string sjisName = "\x83\x65\x83\x58\x83\x67"; // a Shift-JIS name
    // The ranking is encoded twice: the whole list is base64, and so is the name within a line.
    // Its middle line, 3, has no comma and yields no entry.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<response><result code=\"success\"/>"
        "<userinfo name=\"" + B64(sjisName) + "\" onlineid=\"0x1f\"/>"
        "<rank rank=\"3\" total=\"x\"/>"
        "<ranking type=\"week\">" + B64("1," + B64("abc") + "\n3\n2," + B64("def") + "\n") + "</ranking>"
        "<userlog>" + B64("k,a,b,c\nk2,v\nk,z\n") + "</userlog>"
        "<score key=\"ms001\" total=\"5\" rank=\"A\" hero=\"1\" detail=\"\" name=\"" + B64("bob") + "\" date=\"9\"/>"
        "<score total=\"9\" rank=\"A\" hero=\"1\" detail=\"\"/>"
        "<itemlist name=\"got\"><item category=\"money\" price=\"7\"/></itemlist>"
        "<bbsmsg old=\"4\">hello</bbsmsg><bbsuserlist>a,b</bbsuserlist></response>";
    thv::CNetResponse response(body);
    EXPECT_EQ(response.resultFlags, 0x1u);
    EXPECT_EQ(response.userName, sjisName);
    EXPECT_EQ(response.onlineId, 31);
    EXPECT_EQ(response.rank, 3);
    // A total that is not a number becomes -1 without spoiling the rank beside it.
    EXPECT_EQ(response.total, -1);
    EXPECT_EQ(response.rankingType, "week");
    const std::vector<std::pair<std::string, std::int32_t>> ranking{{"abc", 1}, {"def", 2}};
    EXPECT_EQ(response.ranking, ranking);
    // The key k occurs twice, and the later line replaces the earlier abc with z.
    const std::map<std::string, std::string> log{{"k", "z"}, {"k2", "v"}};
    EXPECT_EQ(response.userLog, log);
    // The second score element has no key, name or date and is left out.
    ASSERT_EQ(response.scores.size(), 1u);
    EXPECT_EQ(response.scores[0]->GetKey(), "ms001");
    EXPECT_EQ(response.scores[0]->GetTotal(), 5);
    EXPECT_EQ(response.scores[0]->GetName(), "bob");
    EXPECT_EQ(response.scores[0]->GetDate(), 9);
    ASSERT_EQ(response.GetItemList()->GetCount(), 1);
    EXPECT_EQ(response.GetItemList()->GetEntry(0)->GetName(), "7" + thv::CurrencyText());
    EXPECT_EQ(response.itemListName, "got");
    EXPECT_EQ(response.bbsOld, 4);
    EXPECT_EQ(response.bbsNew, 0);
    EXPECT_EQ(response.bbsMessage, "hello");
    EXPECT_EQ(response.bbsUserList, "a,b");
}

TEST_F(NetResponseTest, UserLogLinesJoinTheFieldsAfterTheSecond)
{
    thv::CNetResponse response("<response><userlog>" + B64("k,a,b,c") + "</userlog></response>");
    // The text before the first comma is the key; a, b and c are joined without their commas.
    EXPECT_EQ(response.userLog.at("k"), "abc");
    EXPECT_EQ(response.resultFlags, 0x80000000u);
}

TEST_F(NetResponseTest, DefaultsAndDamagedBodies)
{
    struct Case {
        const char* name;
        std::string body;
        std::uint32_t flags;
        std::int32_t bbsOld;
    };
    // bbsOld is 2147483647 when bbsmsg has no attributes but 0 when there is no bbsmsg. Damage
    // after the result element still gives the unknown flag, so a success ahead of it does not
    // count.
    const std::vector<Case> cases = {
        {"bbsmsg without attributes", "<response><result code=\"login\"/><bbsmsg/></response>", 0x5, 2147483647},
        {"no bbsmsg", "<response><result code=\"login\"/></response>", 0x5, 0},
        {"a second result wins", "<response><result code=\"success\"/><result code=\"err_full\"/></response>",
         0x1000000, 0},
        {"result without code", "<response><result/></response>", 0x80000000u, 0},
        {"not XML", "HTTP/1.1 200", 0x80000000u, 0},
        {"empty", "", 0x80000000u, 0},
        {"broken after the result", "<response><result code=\"success\"/><oops></response>", 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thv::CNetResponse response(c.body);
        EXPECT_EQ(response.resultFlags, c.flags);
        EXPECT_EQ(response.bbsOld, c.bbsOld);
        EXPECT_EQ(response.onlineId, -1);
    }
    EXPECT_NE(Log().find("NotFound:code(1)"), std::string::npos);
}

TEST_F(NetResponseTest, MatchUserInfo)
{
    thv::CNetResponse response("<response><userinfo name=\"" + B64("alice") + "\" onlineid=\"12\"/></response>");
    EXPECT_TRUE(response.MatchUserInfo("alice", 12));
    EXPECT_TRUE(response.MatchUserInfo("", -1));
    // An empty name or a negative id is not compared, so -5 passes against 12.
    EXPECT_TRUE(response.MatchUserInfo("alice", -5));
    EXPECT_FALSE(response.MatchUserInfo("bob", 12));
    EXPECT_FALSE(response.MatchUserInfo("", 13));
    const std::string log = Log();
    EXPECT_NE(log.find("Failed UserInfoMatch Name {\n\tresponse:alice\n\tquery   :bob\n}\n"), std::string::npos);
    EXPECT_NE(log.find("Failed UserInfoMatch ID {\n\tresponse:12\n\tquery   :13\n}\n"), std::string::npos);
}

} // namespace
