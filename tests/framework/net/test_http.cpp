/*
 * Checks the HTTP layer from plain text handling up to live sockets. The first tests feed fixed
 * strings to the request builder, the status-line helpers and the reply parser, and compare the
 * exact bytes or fields that come back. The exchange tests then send a request through the client
 * to a loopback service and judge the result code, where 0 is success and other values are WinSock
 * error numbers. The last ones cover address parsing and socket closing on their own.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "framework/net/http.h"
#include "framework/net/http_reply.h"
#include "framework/net/socket.h"
#include "tests/support/loopback_service.h"

namespace {

using bren::CHttpReply;
using thvtest::Answer;

// BuildHead takes the body length: 0 leaves Content-Length out, 12 writes it as the last header.
// The version is one number, so 0x101 prints as HTTP/1.1 and 0x100 as HTTP/1.0, and an empty host
// drops the Host line.
TEST(HttpRequest, HeadHasContentLengthOnlyWithABody)
{
    bren::CHttpRequest request;
    request.SetRequestLine("GET", "/cgi?ma=00", "example.test", 0x101);
    request.AddHeader("User-Agent: a", true);
    EXPECT_EQ(request.BuildHead(0), "GET /cgi?ma=00 HTTP/1.1\r\nHost: example.test\r\nUser-Agent: a\r\n\r\n");
    // Building a head does not use up the request: a header added afterwards joins the earlier
    // ones in the next build, in the order of adding.
    request.AddHeader("X: 1", false);
    EXPECT_EQ(request.BuildHead(12),
              "GET /cgi?ma=00 HTTP/1.1\r\nHost: example.test\r\nUser-Agent: a\r\nX: 1\r\nContent-Length: 12\r\n\r\n");
    bren::CHttpRequest noHost;
    noHost.SetRequestLine("POST", "/", "", 0x100);
    EXPECT_EQ(noHost.BuildHead(0), "POST / HTTP/1.0\r\n\r\n");
}

TEST(HttpRequest, BoundariesDifferAndAvoidTheValues)
{
    bren::CMultipartBoundary a;
    bren::CMultipartBoundary b;
    // Eight dashes followed by eight lower-case hex digits make the 16 characters.
    ASSERT_EQ(a.GetText().size(), 16u);
    EXPECT_EQ(a.GetText().substr(0, 8), "--------");
    EXPECT_EQ(a.GetText().find_first_not_of("0123456789abcdef", 8), std::string::npos);
    EXPECT_NE(a.GetText(), b.GetText());
    EXPECT_EQ(a.ContentTypeHeader("multipart/form-data", true), "Content-Type: multipart/form-data;boundary=" + a.GetText());
    EXPECT_EQ(a.ContentTypeHeader("text/plain", false), "Content-Type: text/plain;");
    // The part header carries no line break at its end, so the code that writes a part has to
    // supply it and the blank line before the value.
    EXPECT_EQ(a.PartHeader("mode", "form-data"),
              "--" + a.GetText() + "\r\nContent-Disposition: form-data; name=\"mode\"");
    EXPECT_EQ(a.ClosingDelimiter(), "--" + a.GetText() + "--");

    // A value that holds the next boundary makes the writer pick another.
    bren::CMultipartBoundary probe;
    // The boundary sits between other characters, so comparing whole values would miss it; the
    // check has to search inside each value.
    std::vector<std::string> values{"x" + probe.GetText() + "y"};
    for (int i = 0; i < 64; ++i) {
        bren::CMultipartBoundary picked(values);
        EXPECT_EQ(values[0].find(picked.GetText()), std::string::npos);
    }
}

TEST(HttpStatus, StatusLinesAndTheFinalOne)
{
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";
    EXPECT_EQ(bren::ExtractStatusLines(interim, 0x101), "HTTP/1.1 100 Continue\r\nHTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(bren::HasSuccessStatus(bren::ExtractStatusLines(interim, 0x101), 0x101));
    // The final line skips the interim 100 and comes back without its CRLF, unlike the extracted
    // lines.
    EXPECT_EQ(bren::GetFinalStatusLine(interim, 0x101), "HTTP/1.1 200 OK");

    // The pattern in a body is a status line to the search, never to the final line.
    const std::string notFound = "HTTP/1.1 404 Not Found\r\n\r\n<p>HTTP/1.1 200 OK</p>\n";
    // The second match ends at a bare LF, yet is returned with CRLF: line ends are normalised in
    // the output.
    EXPECT_EQ(bren::ExtractStatusLines(notFound, 0x101), "HTTP/1.1 404 Not Found\r\nHTTP/1.1 200 OK</p>\r\n");
    EXPECT_EQ(bren::GetFinalStatusLine(notFound, 0x101), "HTTP/1.1 404 Not Found");

    // Only the version asked for matches, so an HTTP/1.0 reply yields nothing when 0x101 is
    // passed.
    EXPECT_EQ(bren::ExtractStatusLines("HTTP/1.0 200 OK\r\n\r\n", 0x101), "");
    EXPECT_EQ(bren::GetFinalStatusLine("HTTP/1.0 200 OK\r\n\r\n", 0x101), "");
    EXPECT_EQ(bren::GetFinalStatusLine("", 0x101), "");
    // An interim status with nothing after it gives no final line.
    EXPECT_EQ(bren::GetFinalStatusLine("HTTP/1.1 100 Continue\r\n", 0x101), "");
    // A line without its end is taken as empty.
    EXPECT_EQ(bren::ExtractStatusLines("HTTP/1.1 200 OK", 0x101), "\r\n");
}

struct ReplyCase {
    const char* name;
    std::string text;
    // Expected return of Parse. It depends on the blank line that ends the head, not on a
    // well-formed status line: "S" parses, while a full status line without the separator does
    // not.
    bool parsed;
    std::string status;
    // Keys are case-sensitive and a repeated name keeps its last value, so A: 1, A: 2, a: 3 leaves
    // A = 2 and a = 3.
    std::map<std::string, std::string> headers;
    std::string body;
};

TEST(HttpReply, ParsesHeadHeadersAndChunkedBodies)
{
    // Leading blanks of a header value are dropped and trailing ones kept, except that a value
    // made only of blanks stays whole. Chunk decoding is switched on by the Transfer-Encoding name
    // in either case, whatever its value. A size is read up to the first non-hex character, so
    // "3;name=abc" means 3. A size line that ends in a bare LF or is too long stops the decoding:
    // the chunks gathered so far become the body and Parse still returns true.
    const std::vector<ReplyCase> cases = {
        {"plain", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\nabc", true, "HTTP/1.1 200 OK",
         {{"Content-Type", "text/xml"}}, "abc"},
        {"blanks", "HTTP/1.1 200 OK\r\nX:   v \r\n\r\n", true, "HTTP/1.1 200 OK", {{"X", "v "}}, ""},
        {"only blanks kept", "S\r\nX: \t \r\n\r\n", true, "S", {{"X", " \t "}}, ""},
        {"repeated", "S\r\nA: 1\r\nA: 2\r\na: 3\r\n\r\n", true, "S", {{"A", "2"}, {"a", "3"}}, ""},
        {"chunked abc", "S\r\ntransfer-encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", true, "S",
         {{"transfer-encoding", "chunked"}}, "abc"},
        {"chunked abcde", "S\r\nTransfer-Encoding: x\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", true, "S",
         {{"Transfer-Encoding", "x"}}, "abcde"},
        {"LF-only size line", "S\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\nde\r\n0\r\n\r\n", true, "S",
         {{"Transfer-Encoding", "chunked"}}, "abc"},
        {"extension stops digits", "S\r\nTransfer-Encoding: chunked\r\n\r\n3;name=abc\r\nxyz\r\n0\r\n\r\n", true, "S",
         {{"Transfer-Encoding", "chunked"}}, "xyz"},
        {"size line too long", "S\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n" + std::string(40, '0') + "2\r\nde\r\n",
         true, "S", {{"Transfer-Encoding", "chunked"}}, "abc"},
        {"only separator", "\r\n\r\n", true, "", {}, ""},
        {"no separator", "HTTP/1.1 200 OK\r\n", false, "", {}, ""},
        {"empty", "", false, "", {}, ""},
    };
    // A fresh reply for each case, because Parse adds to the headers already held.
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHttpReply reply;
        EXPECT_EQ(reply.Parse(c.text), c.parsed);
        EXPECT_EQ(reply.GetStatusLine(), c.status);
        EXPECT_EQ(reply.GetHeaders(), c.headers);
        EXPECT_EQ(reply.GetBody(), c.body);
    }
}

TEST(HttpReply, AChunkBeyondTheBodyThrows)
{
    CHttpReply reply;
    // Sizes are hexadecimal: 10 asks for 16 bytes where only 5 remain. This throws instead of
    // returning false, so callers of Parse must be ready for both.
    EXPECT_THROW(reply.Parse("S\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc\r\n"), std::out_of_range);
    // Sizes past 32 bits are read in 64 and still refused.
    EXPECT_THROW(reply.Parse("S\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\nabc\r\n"), std::out_of_range);
    // Eighteen hex digits need 72 bits, more than 64 can hold; the size must not wrap round to a
    // small one that would fit.
    EXPECT_THROW(reply.Parse("S\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nabc\r\n"), std::out_of_range);
}

TEST(HttpReply, ParseAddsToTheHeadersAndClearEmpties)
{
    CHttpReply reply("S\r\nA: 1\r\n\r\nx");
    EXPECT_TRUE(reply.Parse("T\r\nB: 2\r\n\r\ny"));
    EXPECT_EQ(reply.GetHeaders().size(), 2u);
    EXPECT_EQ(reply.GetStatusLine(), "T");
    reply.Clear();
    EXPECT_TRUE(reply.GetHeaders().empty());
    EXPECT_TRUE(reply.GetBody().empty());
    EXPECT_TRUE(CHttpReply::Empty().GetBody().empty());
}

// The codes sit at the edges and in the gaps of the known ranges: 11015 has a name and 11016 has
// none. A code without a name gives the text "unknown", not null.
TEST(WsaErrorNames, NamesTheKnownCodesOnly)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {10060, "WSAETIMEDOUT"}, {10061, "WSAECONNREFUSED"}, {11001, "WSAHOST_NOT_FOUND"},
        {10000, "WSABASEERR"},   {10112, "WSAEREFUSED"},     {11009, "WSA_QOS_REQUEST_CONFIRMED"},
        {11015, "WSA_QOS_GENERIC_ERROR"}, {0, "WSANOERR"},   {10072, "unknown"},
        {-1, "unknown"},         {10090, "unknown"},         {11016, "unknown"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(bren::GetWsaErrorName(code), name) << code;
}

// One exchange against the loopback service.
struct Exchanged {
    int result;
    std::string reply;
};

// Zero for maxReply or deadlineMs selects the client's default, so a limit of zero cannot be
// requested here. Each call makes its own client, and limits do not carry over between tests.
Exchanged Exchange(const std::string& host, std::uint32_t timeoutMs = 5000, std::size_t maxReply = 0,
                   std::uint32_t deadlineMs = 0)
{
    bren::CHttpRequest request;
    request.SetRequestLine("GET", "/cgi?ma=1", host, 0x101);
    request.AddHeader("Connection: close", true);
    bren::CHttpClient client;
    client.SetLimits(maxReply ? maxReply : bren::CHttpClient::kDefaultMaxReply,
                     deadlineMs ? deadlineMs : bren::CHttpClient::kDefaultDeadlineMs);
    Exchanged out{0, ""};
    out.result = client.Exchange(request, nullptr, out.reply, true, timeoutMs);
    return out;
}

TEST(HttpExchange, SendsTheRequestAndReadsTheReplyWhole)
{
    const std::string big(10000, 'x'); // more than two receive pieces
    // The answer has no Content-Length, so the end of the connection is what marks the end of the
    // reply.
    thvtest::LoopbackService service({Answer{"HTTP/1.1 200 OK\r\n\r\n" + big}});
    Exchanged got = Exchange(service.Host());
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.reply, "HTTP/1.1 200 OK\r\n\r\n" + big);
    service.Stop();
    ASSERT_EQ(service.Requests().size(), 1u);
    EXPECT_EQ(service.Requests()[0],
              "GET /cgi?ma=1 HTTP/1.1\r\nHost: " + service.Host() + "\r\nConnection: close\r\n\r\n");
}

TEST(HttpExchange, FailuresAreWinSockCodes)
{
    EXPECT_EQ(Exchange("127.0.0.1:" + std::to_string(thvtest::UnusedLoopbackPort())).result, 10061);
    EXPECT_EQ(Exchange("no-such-host.invalid").result, 11001);
    // Port 99999 is above 65535, and is reported as a host that was not found, not as a refused
    // connection.
    EXPECT_EQ(Exchange("127.0.0.1:99999").result, 11001);
    {
        thvtest::LoopbackService silent({Answer{"", 0, true}});
        Exchanged got = Exchange(silent.Host(), 200);
        EXPECT_EQ(got.result, 10060);
        EXPECT_EQ(got.reply, "");
    }
    {
        // A peer that closes without sending a byte counts as success with an empty reply, so a
        // result of 0 alone does not prove that an answer came.
        thvtest::LoopbackService closes({Answer{}});
        Exchanged got = Exchange(closes.Host());
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.reply, "");
    }
}

// A reply over the cap is "too large" (WSAEMSGSIZE), never a time-out: it came in time. Only
// the overall deadline is one.
TEST(HttpExchange, AReplyOverTheCapIsTooLargeAndTheOverallDeadlineATimeOut)
{
    {
        thvtest::LoopbackService oversize({Answer{std::string(70000, 'x')}});
        EXPECT_EQ(Exchange(oversize.Host(), 5000, 65536).result, 10040);
        EXPECT_STREQ(bren::GetWsaErrorName(10040), "WSAEMSGSIZE");
    }
    {
        // The cap is inclusive: exactly 65536 bytes pass, while the 70000 above fail.
        thvtest::LoopbackService exact({Answer{std::string(65536, 'x')}});
        EXPECT_EQ(Exchange(exact.Host(), 5000, 65536).result, 0);
    }
    {
        // Each byte comes well within the per-call time-out, the whole never within the deadline.
        thvtest::LoopbackService drip({Answer{std::string(200, 'x'), 20}});
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Exchange(drip.Host(), 1000, 0, 300).result, 10060);
        // The per-call time-out gives the same code 10060, so the elapsed time is checked too.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

TEST(HttpExchange, ACancelEndsABlockedExchange)
{
    thvtest::LoopbackService silent({Answer{"", 0, true}});
    // Declared before the client and the thread that use it by address, so it outlives both.
    bren::CExchangeCancel cancel;
    bren::CHttpRequest request;
    request.SetRequestLine("GET", "/", silent.Host(), 0x101);
    bren::CHttpClient client;
    client.SetCancel(&cancel);
    std::string reply;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.Cancel();
    });
    // The exchange may wait 60 seconds, so finishing in under 5 shows that the cancel ended it.
    auto start = std::chrono::steady_clock::now();
    // Cut off by the cancel: cancelled (WSAECANCELLED), not an empty reply.
    EXPECT_EQ(client.Exchange(request, nullptr, reply, true, 60000), 10103);
    // Joined before anything else can leave the test, since destroying a joinable thread ends the
    // process.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Once cancelled, nothing more is sent.
    EXPECT_EQ(client.Exchange(request, nullptr, reply, true, 60000), 10103);
}

TEST(Sockets, AddressesFromHostText)
{
    bren::CSocketAddress address;
    ASSERT_TRUE(address.Set("10.0.0.5", 80, false));
    const std::uint8_t expected[4] = {10, 0, 0, 5};
    EXPECT_EQ(std::memcmp(address.GetAddress(), expected, 4), 0);
    EXPECT_EQ(address.GetPort(), 80);
    // A port in the text takes precedence over the default of 80 passed beside it.
    ASSERT_TRUE(address.Set("127.0.0.1:8080", 80, true));
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(address.GetAddress(), loopback, 4), 0);
    EXPECT_EQ(address.GetPort(), 8080);
    // An empty or zero port in the text is an error and does not fall back to the default.
    EXPECT_FALSE(address.Set("127.0.0.1:", 80, false));
    EXPECT_FALSE(address.Set("127.0.0.1:0", 80, false));
    EXPECT_FALSE(address.Set("thornvast.invalid", 80, false));
    EXPECT_EQ(bren::WSAGetLastError(), 11001);
    // A failed Set leaves the address invalid, although an earlier call had filled it.
    EXPECT_FALSE(address.IsValid());
}

TEST(Sockets, CloseOnANeverConnectedSocketOnlyClosesTheHandle)
{
    bren::CSocket socket;
    ASSERT_NE(socket.Create(), bren::INVALID_SOCKET);
    // Shutting down a socket with no peer would normally be a "not connected" error; the wrapper
    // reports 0.
    EXPECT_EQ(socket.Shutdown(platform::SD_BOTH), 0);
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_EQ(socket.GetHandle(), bren::INVALID_SOCKET);
    // Close resets the handle, so a second call finds nothing to close and still returns 0.
    EXPECT_EQ(socket.Close(), 0);
}

} // namespace
