/*
 * Drives online requests against loopback servers and checks the bytes they send, the result codes
 * they end with and what becomes of them when their holder lets go. A test points the
 * configuration at a server, then creates and starts a COnlineRequest, directly or through the
 * fixture's Run, and reads the reply once it is done. Server and limits are taken at construction,
 * so they must be set first. Requests released while running go to a shared pending list, which
 * PurgeFinishedRequests empties.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "game/app/version.h"
#include "platform/win32/clock.h"
#include "tests/game/online/online_fixture.h"

namespace {

using onlinetest::kMachineId;
using thvtest::Answer;
using thvtest::XmlReply;

const std::string kSuccess = XmlReply("<response><result code=\"success\"/></response>");

class OnlineRequestTest : public onlinetest::OnlineTest {};

// The request's boundary, from its Content-Type line.
std::string BoundaryOf(const std::string& request)
{
    std::smatch match;
    // Eight dashes and eight lowercase hex digits, ended by the line's CR LF. A request without
    // such a line, as a GET is, gives an empty string.
    std::regex pattern("boundary=(--------[0-9a-f]{8})\r\n");
    return std::regex_search(request, match, pattern) ? match[1].str() : std::string();
}

TEST_F(OnlineRequestTest, TheBytesOnTheWire)
{
    thvtest::LoopbackService service({Answer{kSuccess}});
    // A server other than the configured one, so a row can show whether a HOST field was followed
    // or dropped.
    thvtest::LoopbackService board({Answer{kSuccess}});
    UseMainServer(service.Host());
    const std::string host = service.Host();
    const std::string agent = "User-Agent: brenTHV" + thv::GetVersionString() + "\r\n";
    ASSERT_TRUE(std::regex_match(agent, std::regex("User-Agent: brenTHV[0-9]+\\.[0-9]{2}\r\n")));

    struct Case {
        const char* name;
        thv::OnlineFieldsRef fields;
        thv::RequestOrigin origin;
        bool toBoard;
        std::string expected; // "{B}" stands for the boundary, "{LEN}" for the body length
    };
    const std::string id = kMachineId;
    // Fields go out in key order, not in the order given: a, b, then ma. METHOD, HOST, URI, AGENT
    // and Connection shape the request and are not sent as fields; the value of Connection is its
    // whole header line. For a script HOST, URI and METHOD are ignored, so its GET to /x becomes a
    // POST to the main server's path. In a multipart body the last part is followed by one line
    // end, the others by two.
    const std::vector<Case> cases = {
        {"GET with only the identity", Fields({{"METHOD", "GET"}}), thv::RequestOrigin::kGame, false,
         "GET /cgi/thv/thv.cgi?ma=" + id + " HTTP/1.1\r\nHost: " + host + "\r\n" + agent +
             "Connection: close\r\n\r\n"},
        {"reserved keys are not sent, ma is replaced",
         Fields({{"METHOD", "GET"}, {"URI", "/x"}, {"AGENT", "a"}, {"Connection", "Connection: keep-alive"},
                 {"ma", "mine"}, {"mode", "ranking"}}),
         thv::RequestOrigin::kGame, false,
         "GET /x?ma=" + id + "&mode=ranking HTTP/1.1\r\nHost: " + host +
             "\r\nUser-Agent: a\r\nConnection: keep-alive\r\n\r\n"},
        {"GET names and values are escaped", Fields({{"METHOD", "GET"}, {"q&x=1", "a&b=c d+\r\n%~._-"}}),
         thv::RequestOrigin::kGame, false,
         "GET /cgi/thv/thv.cgi?ma=" + id + "&q%26x%3D1=a%26b%3Dc%20d%2B%0D%0A%25~._- HTTP/1.1\r\nHost: " + host +
             "\r\n" + agent + "Connection: close\r\n\r\n"},
        {"POST, a before b, the last value followed by one line end",
         Fields({{"METHOD", "POST"}, {"b", "2"}, {"a", "1\r\n"}}), thv::RequestOrigin::kGame, false,
         "POST /cgi/thv/thv.cgi HTTP/1.1\r\nHost: " + host + "\r\n" + agent +
             "Content-Type: multipart/form-data;boundary={B}\r\nConnection: close\r\nContent-Length: {LEN}\r\n\r\n"
             "--{B}\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n\r\n\r\n"
             "--{B}\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n\r\n"
             "--{B}\r\nContent-Disposition: form-data; name=\"ma\"\r\n\r\n" + id + "\r\n--{B}--\r\n"},
        {"a script's HOST, URI and METHOD are dropped",
         Fields({{"METHOD", "GET"}, {"HOST", board.Host()}, {"URI", "/x"}}), thv::RequestOrigin::kScript, false,
         "POST /cgi/thv/thv.cgi HTTP/1.1\r\nHost: " + host + "\r\n" + agent +
             "Content-Type: multipart/form-data;boundary={B}\r\nConnection: close\r\nContent-Length: {LEN}\r\n\r\n"
             "--{B}\r\nContent-Disposition: form-data; name=\"ma\"\r\n\r\n" + id + "\r\n--{B}--\r\n"},
        {"the game names a board server", Fields({{"METHOD", "GET"}, {"HOST", board.Host()}}),
         thv::RequestOrigin::kGame, true,
         "GET /cgi/thv/thv.cgi?ma=" + id + " HTTP/1.1\r\nHost: " + board.Host() + "\r\n" + agent +
             "Connection: close\r\n\r\n"},
    };
    // Both servers keep their lists across rows, so these counters point at the request that
    // belongs to the current row.
    std::size_t mainSeen = 0, boardSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        thv::OnlineRequestRef request = Run(c.fields, c.origin);
        ASSERT_TRUE(request->IsDone());
        EXPECT_EQ(ResultCode(*request), "success");
        auto requests = c.toBoard ? board.Requests() : service.Requests();
        std::size_t& seen = c.toBoard ? boardSeen : mainSeen;
        // Exactly one more than before: a request that went to the other server fails here.
        ASSERT_EQ(requests.size(), seen + 1);
        const std::string& sent = requests[seen++];
        // The boundary is taken from the sent bytes. It holds only dashes and hex digits, so no
        // dollar sign can act as a format in regex_replace.
        std::string expected = std::regex_replace(c.expected, std::regex("\\{B\\}"), BoundaryOf(sent));
        // The first empty line ends the header. If it were at offset 200 of 500 bytes,
        // Content-Length would have to say 500 - 200 - 4 = 296.
        std::size_t bodyAt = sent.find("\r\n\r\n");
        if (bodyAt != std::string::npos)
            expected = std::regex_replace(expected, std::regex("\\{LEN\\}"), std::to_string(sent.size() - bodyAt - 4));
        EXPECT_EQ(sent, expected);
    }
}

TEST_F(OnlineRequestTest, ABoundaryInAValueIsAvoided)
{
    thvtest::LoopbackService service({Answer{kSuccess}});
    UseMainServer(service.Host());
    // Every boundary of the next few requests, as the values of one.
    std::string values;
    for (int i = 0; i < 3; ++i) {
        thv::OnlineRequestRef probe = Run(Fields({{"METHOD", "POST"}}));
        values += BoundaryOf(service.Requests().back());
    }
    // The value holds three complete boundaries; using one of them again would end the part in the
    // middle of the value.
    thv::OnlineRequestRef request = Run(Fields({{"METHOD", "POST"}, {"v", values}}));
    const std::string sent = service.Requests().back();
    const std::string boundary = BoundaryOf(sent);
    // An empty boundary would be found at position 0 and fail the next check for a misleading
    // reason.
    ASSERT_FALSE(boundary.empty());
    EXPECT_EQ(values.find(boundary), std::string::npos);
}

TEST_F(OnlineRequestTest, OutcomesOfTheExchange)
{
    struct Case {
        const char* name;
        Answer answer;
        std::string code; // the result code of the reply body
    };
    // The chunked row cuts through tags with chunks of 5, 0x1e = 30 and 9 bytes, so the body is
    // XML only once they are joined. A 200 line inside a 404 body does not change the status. The
    // last row announces 0xff = 255 bytes but holds only abc.
    const std::vector<Case> cases = {
        {"success", Answer{kSuccess}, "success"},
        {"interim 100, then 200", Answer{"HTTP/1.1 100 Continue\r\n\r\n" + kSuccess}, "success"},
        {"chunked", Answer{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "5\r\n<resp\r\n1e\r\nonse><result code=\"login\"/></r\r\n9\r\nesponse>\n\r\n0\r\n\r\n"},
         "login"},
        {"close without data", Answer{}, "err_http:500"},
        {"404", Answer{XmlReply("<p/>", "HTTP/1.1 404 Not Found")}, "err_http:404"},
        {"404 whose body holds a 200 line",
         Answer{XmlReply("HTTP/1.1 200 OK\r\n<response><result code=\"success\"/></response>", "HTTP/1.1 404 Not Found")},
         "err_http:404"},
        {"HTTP/1.0", Answer{XmlReply("<response><result code=\"success\"/></response>", "HTTP/1.0 200 OK")},
         "err_http:500"},
        {"silence", Answer{"", 0, true}, "err_winsock:WSAETIMEDOUT"},
        {"oversize", Answer{"HTTP/1.1 200 OK\r\n\r\n" + std::string(5u << 20, 'x')}, "err_winsock:WSAEMSGSIZE"},
        {"a chunk beyond the body", Answer{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nff\r\nabc\r\n"},
         "err_runtime_local:exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the cases about the time-out wait for it; the others have a bound no loaded
        // machine reaches before the loopback reply comes.
        const bool timesOut = c.code == "err_winsock:WSAETIMEDOUT";
        // In the silent row the limit for one call, 300 ms, runs out long before the deadline of
        // 10000 ms.
        UseNetLimits(timesOut ? 300 : 10000, 10000);
        thvtest::LoopbackService service({c.answer});
        UseMainServer(service.Host());
        thv::OnlineRequestRef request = Run(Fields({{"METHOD", "POST"}, {"mode", "login"}, {"pass", "secret"}}));
        ASSERT_TRUE(request->IsDone());
        EXPECT_EQ(ResultCode(*request), c.code);
        // A failed exchange also leaves a body that the response reader understands, so the flags
        // can be read the same way.
        thv::CNetResponse response(request->GetReply().GetBody());
        EXPECT_EQ(response.resultFlags, thv::ParseResultCode(c.code));
    }
    const std::string log = Log();
    EXPECT_NE(log.find("network error:err_http:404\n"), std::string::npos);
    EXPECT_NE(log.find("network error:err_winsock:WSAETIMEDOUT\n"), std::string::npos);
    // The password reaches the wire and nothing else.
    EXPECT_EQ(log.find("secret"), std::string::npos);
}

// The main server and the limits are the game's configuration as it was when the request was
// made: one made before they change still goes where, and waits as long as, it was made to.
TEST_F(OnlineRequestTest, TheConfigurationIsTakenWhenTheRequestIsMade)
{
    thvtest::LoopbackService silent({Answer{"", 0, true}});
    thvtest::LoopbackService quick({Answer{kSuccess}});
    UseMainServer(silent.Host());
    UseNetLimits(300, 10000);
    // Made but not started: the next two calls change the configuration between construction and
    // Start().
    thv::OnlineRequestRef request(new thv::COnlineRequest(Fields({{"METHOD", "GET"}})));
    UseMainServer(quick.Host());
    UseNetLimits(60000, 120000);
    ASSERT_TRUE(request->Start());
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(ResultCode(*request), "err_winsock:WSAETIMEDOUT");
    EXPECT_EQ(silent.Requests().size(), 1u);
    quick.Stop();
    EXPECT_TRUE(quick.Requests().empty());
}

TEST_F(OnlineRequestTest, HostsThatCannotBeReached)
{
    UseMainServer("127.0.0.1:" + std::to_string(thvtest::UnusedLoopbackPort()));
    thv::OnlineRequestRef refused = Run(Fields({{"METHOD", "GET"}}));
    EXPECT_EQ(ResultCode(*refused), "err_winsock:WSAECONNREFUSED");
    // The invalid top-level domain is reserved and does not resolve, so the lookup itself fails.
    thv::OnlineRequestRef unknown = Run(Fields({{"METHOD", "GET"}, {"HOST", "nowhere.invalid"}}));
    EXPECT_EQ(ResultCode(*unknown), "err_winsock:WSAHOST_NOT_FOUND");
    // No server answered: the request makes up this status line and its headers, so readers find a
    // reply in the usual form.
    EXPECT_EQ(unknown->GetReply().GetStatusLine(), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(unknown->GetReply().GetHeaders().at("Content-Type"), "text/xml");
    // One search string for both lines, so their order is checked and nothing may be logged
    // between them.
    EXPECT_NE(Log().find("network error:err_winsock:WSAECONNREFUSED\nnetwork error:err_winsock:WSAHOST_NOT_FOUND\n"),
              std::string::npos);
}

TEST_F(OnlineRequestTest, AMissingOrUnknownMethodSendsNothing)
{
    thvtest::LoopbackService service({Answer{kSuccess}});
    UseMainServer(service.Host());
    // The empty entry stands for a request without a METHOD field. Methods are compared by case,
    // so get is as unknown as PUT.
    for (const char* method : {"", "get", "PUT"}) {
        auto fields = method[0] ? Fields({{"METHOD", method}}) : Fields({{"mode", "x"}});
        thv::OnlineRequestRef request = Run(fields);
        EXPECT_EQ(ResultCode(*request), "err_runtime_local:n/f METHOD") << method;
    }
    service.Stop();
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(OnlineRequestTest, StartTwiceIsRefused)
{
    thvtest::LoopbackService service({Answer{kSuccess}});
    UseMainServer(service.Host());
    thv::OnlineRequestRef request(new thv::COnlineRequest(Fields({{"METHOD", "GET"}})));
    EXPECT_FALSE(request->IsDone());
    EXPECT_TRUE(request->Start());
    // Refused while running and, below, once done: a request object serves for one exchange.
    EXPECT_FALSE(request->Start());
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_FALSE(request->Start());
    EXPECT_EQ(ResultCode(*request), "success");
    service.Stop();
    EXPECT_EQ(service.Requests().size(), 1u);
}

// Counts the purge's sleeps without waiting for them.
class CountingClock : public platform::IClock {
public:
    // Time moves only through SleepMs, so a wait measured with this clock ends once its sleeps add
    // up.
    DWORD NowMs() override { return now_; }
    void SleepMs(DWORD ms) override
    {
        now_ += ms;
        ++sleeps;
    }
    std::atomic<DWORD> now_{0};
    std::atomic<int> sleeps{0};
};

TEST_F(OnlineRequestTest, ParkingAndPurging)
{
    thvtest::LoopbackService silent({Answer{"", 0, true}});
    UseMainServer(silent.Host());
    // A minute per call, so the stuck request does not end by its own time-out during the test.
    UseNetLimits(60000, 120000);

    thv::OnlineRequestRef none;
    EXPECT_FALSE(thv::ReleaseRequest(none));

    {
        thvtest::LoopbackService quick({Answer{kSuccess}});
        UseMainServer(quick.Host());
        thv::OnlineRequestRef done = Run(Fields({{"METHOD", "GET"}}));
        // A finished request is let go at once, not parked: the reference is cleared and the count
        // stays 0.
        EXPECT_TRUE(thv::ReleaseRequest(done));
        EXPECT_FALSE(done);
        EXPECT_EQ(thv::CountPendingRequests(), 0u);
    }

    // The quick server went with its block, so the configuration must point at the silent one
    // again.
    UseMainServer(silent.Host());
    thv::OnlineRequestRef stuck(new thv::COnlineRequest(Fields({{"METHOD", "GET"}})));
    stuck->Start();
    // A running request is parked in the pending list, since its worker still uses it.
    EXPECT_TRUE(thv::ReleaseRequest(stuck));
    EXPECT_EQ(thv::CountPendingRequests(), 1u);
    thv::PurgeFinishedRequests(false);
    EXPECT_EQ(thv::CountPendingRequests(), 1u);

    CountingClock clock;
    // Declared after clock, so it is destroyed first, while the object it points to still exists.
    platform::ScopedClock scoped(&clock);
    // Real time, not the replaced clock: the 5-second bound below shows that the ten seconds were
    // only counted and the one-minute limit was not waited for.
    auto start = std::chrono::steady_clock::now();
    thv::PurgeFinishedRequests(true);
    // Ten seconds of the clock, then the stuck connection is cut and its worker waited for.
    EXPECT_EQ(clock.NowMs(), 10000u);
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Cut by the exit: logged as cancelled, not as a reply the service never gave.
    EXPECT_NE(Log().find("network error:err_winsock:WSAECANCELLED\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("err_http:500"), std::string::npos) << Log();

    // Nothing parked: no wait at all.
    clock.sleeps = 0;
    thv::PurgeFinishedRequests(true);
    EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(OnlineRequestTest, APurgeWithWaitEndsOnceTheParkedAreDone)
{
    // The 1 slows the reply down, so the request is still running when it is released.
    thvtest::LoopbackService slow({Answer{kSuccess, 1}});
    UseMainServer(slow.Host());
    thv::OnlineRequestRef request(new thv::COnlineRequest(Fields({{"METHOD", "GET"}})));
    request->Start();
    thv::ReleaseRequest(request);
    // Real sleeps: the reply drips for about a tenth of a second.
    thv::PurgeFinishedRequests(true);
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
}

// A request whose holder lets go while the worker still runs: the worker must be done with the
// request before it goes (the sanitizer builds catch a use after free or a race here).
TEST_F(OnlineRequestTest, DroppingRunningRequestsIsSafe)
{
    thvtest::LoopbackService silent({Answer{"", 0, true}}, 64);
    UseMainServer(silent.Host());
    // Both limits lie well above the 5-second bound, so waiting for a time-out would fail the
    // round.
    UseNetLimits(60000, 120000);
    for (int i = 0; i < 4; ++i) {
        thv::OnlineRequestRef request(new thv::COnlineRequest(Fields({{"METHOD", "POST"}, {"n", "1"}})));
        request->Start();
        // Rounds 1 and 3 give the worker 20 ms to get going; rounds 0 and 2 drop the request right
        // after Start().
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto start = std::chrono::steady_clock::now();
        request = {};
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(OnlineRequestTest, ManyRequestsAtOncePolledFromTheMainThread)
{
    thvtest::LoopbackService service({Answer{kSuccess, 0}}, 64);
    UseMainServer(service.Host());
    std::vector<thv::OnlineRequestRef> requests;
    for (int i = 0; i < 8; ++i) {
        requests.emplace_back(new thv::COnlineRequest(Fields({{"METHOD", i % 2 ? "GET" : "POST"}, {"i", "x"}})));
        requests.back()->Start();
    }
    // Half are given up while running and purged as they end.
    for (int i = 0; i < 8; i += 2)
        thv::ReleaseRequest(requests[i]);
    // At most 2000 rounds of 5 ms, about ten seconds, so a request that never ends fails the check
    // below instead of hanging the test.
    for (int round = 0; round < 2000 && thv::CountPendingRequests() > 0; ++round) {
        thv::PurgeFinishedRequests(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(thv::CountPendingRequests(), 0u);
    for (int i = 1; i < 8; i += 2) {
        ASSERT_TRUE(WaitDone(*requests[i]));
        EXPECT_EQ(ResultCode(*requests[i]), "success");
    }
    std::set<std::string> boundaries;
    for (const std::string& sent : service.Requests())
        if (sent.rfind("POST", 0) == 0)
            boundaries.insert(BoundaryOf(sent));
    // The even indices were the POST requests. The set drops repeats, so 4 means that all of them
    // were sent although released early, and that no two shared a boundary.
    EXPECT_EQ(boundaries.size(), 4u);
}

} // namespace
