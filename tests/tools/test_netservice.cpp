/*
 * Starts the netservice tool on a second thread and sends it requests through the online client,
 * as if it were the main server. Each test waits for the tool to write its port to a file, points
 * the client there and sends exactly as many requests as the tool was told to serve. Only after
 * joining the thread does it check the exit status and, in the first test, the files the tool
 * wrote.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/game/online/online_fixture.h"

namespace {

std::string ReadText(const std::filesystem::path& path)
{
    // A file that does not exist yet gives an empty string, which the loops waiting for the port
    // rely on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class NetServiceTool : public onlinetest::OnlineTest {};

// The tool on an ephemeral port answers a ranking request from its reply templates, records
// the request without the password and stops after its one request.
TEST_F(NetServiceTool, ServesModesFromTheTemplates)
{
    thvtest::TempDir work;
    const auto portFile = work.path() / "port";
    const auto record = work.path() / "record.txt";
    // Port 0 lets the system pick a free port, so the number is known only from the port file.
    const std::string command = (thvtest::ToolsDir() / "netservice").string() +
                                " --port 0 --requests 2 --seconds 20 --replies " +
                                (thvtest::SourceDir() / "tools" / "netservice" / "replies").string() +
                                " --record " + record.string() + " --port-file " + portFile.string() + " >" +
                                (work.path() / "out.txt").string();
    // The thread writes status, so it may be read only after the join. Declared before the thread,
    // it and the temp folder also outlive it when a failed ASSERT returns early.
    int status = -1;
    // The tool ends by itself (two requests or twenty seconds); a jthread joins on every way out.
    std::jthread tool([&] { status = std::system(command.c_str()); });
    // Waits at most 400 * 25 ms = 10 s, within the tool's own limit of 20 s.
    for (int i = 0; i < 400 && ReadText(portFile).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string port = ReadText(portFile);
    ASSERT_FALSE(port.empty());
    // Cuts the line end off the port; without a newline, find gives npos and substr keeps the
    // whole text.
    UseMainServer("127.0.0.1:" + port.substr(0, port.find('\n')));

    thv::OnlineRequestRef ranking = Run(Fields({{"METHOD", "POST"}, {"mode", "ranking"}, {"pass", "secret"}}));
    thv::CNetResponse response(ranking->GetReply().GetBody());
    EXPECT_EQ(response.resultFlags, 0x1u);
    ASSERT_EQ(response.ranking.size(), 5u);
    EXPECT_EQ(response.ranking[0], (std::pair<std::string, std::int32_t>("Thorn", 12400)));
    EXPECT_EQ(response.rank, 2);

    // A mode that climbs out of the replies folder and back must not select the login reply. This
    // is also the second request, which lets the tool end.
    thv::OnlineRequestRef escape = Run(Fields({{"METHOD", "GET"}, {"mode", "../replies/login"}}));
    EXPECT_EQ(thv::CNetResponse(escape->GetReply().GetBody()).resultFlags, 0x4000u);
    tool.join();
    EXPECT_EQ(status, 0);

    const std::string recorded = ReadText(record);
    // Position 0 means the record starts with this request, with nothing before it.
    EXPECT_EQ(recorded.find("=== request 1 ===\nPOST /cgi/thv/thv.cgi HTTP/1.1\r\n"), 0u);
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nranking\r\n"), std::string::npos);
    EXPECT_NE(recorded.find(std::string("name=\"ma\"\r\n\r\n") + onlinetest::kMachineId), std::string::npos);
    // The field itself stays in the record with its value replaced by a star; the next check makes
    // sure the password appears nowhere else.
    EXPECT_NE(recorded.find("name=\"pass\"\r\n\r\n*\r\n"), std::string::npos);
    EXPECT_EQ(recorded.find("secret"), std::string::npos);
    EXPECT_NE(ReadText(work.path() / "out.txt").find("netservice: served 2 request(s)"), std::string::npos);
}

// A mode's later requests take the reply numbered for them, the highest one up to their count.
TEST_F(NetServiceTool, LaterRequestsOfAModeTakeTheirNumberedReply)
{
    thvtest::TempDir work;
    const auto replies = work.path() / "replies";
    std::filesystem::create_directories(replies);
    // Serves requests 1 and 2, since the other reply is numbered 3.
    std::ofstream(replies / "r.xml") << "<response><result code=\"first\"/></response>\n";
    std::ofstream(replies / "r@3.xml") << "<response><result code=\"third\"/></response>\n";
    const auto portFile = work.path() / "port";
    const std::string command = (thvtest::ToolsDir() / "netservice").string() +
                                " --port 0 --requests 4 --seconds 60 --replies " + replies.string() +
                                " --port-file " + portFile.string() + " >" + (work.path() / "out.txt").string();
    int status = -1;
    std::jthread tool([&] { status = std::system(command.c_str()); });
    for (int i = 0; i < 400 && ReadText(portFile).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const std::string port = ReadText(portFile);
    ASSERT_FALSE(port.empty());
    UseMainServer("127.0.0.1:" + port.substr(0, port.find('\n')));

    for (const char* expected : {"first", "first", "third", "third"}) {
        thv::OnlineRequestRef read = Run(Fields({{"METHOD", "POST"}, {"mode", "r"}}));
        EXPECT_EQ(ResultCode(*read), expected);
    }
    tool.join();
    EXPECT_EQ(status, 0);
}

} // namespace
