// The bulletin board through the program: a test copy of the sample whose network settings name
// the stand-in service tool on a loopback port for the login and the sample's board, run from
// the user select into the town. F3 opens the board page: the login with the typed password, the
// board of the sample user's last visit, the caution, the board; once the page is left the HUD's
// ticker reads the board on and shows what came since; F3 again shows the board with it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stand_in_service.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

// What the board holds once the page has read it: a post and a notice more.
const char* kLaterLines = "1797400420,g0uDi4No,l1uV+4LJjWCCxZHSgsGCxILcgreBSQ==\r\n"
                          "1797400400,/io1,g1qDaYKzgvGCqoxmjqaUwoLJk/yC6ILcgrWCvYFC\r\n";

bool Gold(int r, int g, int b) { return r > 0xC0 && g > 0x90 && g < 0xE0 && b < 0x80; }
bool Light(int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; }
// The rows of the page's list, drawn dimmed while the focus is on the write box.
bool Grey(int r, int g, int b) { return r > 0x90 && g > 0x90 && b > 0x90 && std::abs(r - g) < 0x20 && std::abs(g - b) < 0x28; }
bool Warm(int r, int g, int b) { return r > 0x40 && r > b + 0x10; }

TEST(BbsProgram, TheBoardPageAndAfterItTheTicker)
{
    thvtest::SampleCopy copy;
    const fs::path replies = copy.path() / "replies";
    fs::create_directories(copy.path() / "service");
    fs::copy(thvtest::SourceDir() / "tools" / "netservice" / "replies", replies);
    // The login, the board's users, the enter command, the page's read, the ticker's read and
    // the page's read on the second visit.
    thvtest::StandInService service(copy.path() / "service", 6, replies);
    ASSERT_FALSE(service.Port().empty());
    std::ofstream(copy.path() / "network.ini")
        << "[MAIN]\r\nname=Stand-in\r\nhost=127.0.0.1:" << service.Port() << "\r\nuri=/cgi/thv/thv.cgi\r\n"
        << "[BBS]\r\nname00=Plaza Board\r\nhost00=127.0.0.1:" << service.Port() << "\r\nuri00=/cgi/thv/bbs/bbs.cgi\r\n";

    // Once the page's read has been answered, the board gets newer lines for the ticker.
    std::atomic<bool> stop = false;
    std::jthread board([&] {
        while (!stop && thvtest::StandInService::Read(service.Record()).find("name=\"mode\"\r\n\r\nr\r\n") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string xml = thvtest::StandInService::Read(replies / "r.xml");
        const std::size_t at = xml.find("new=\"1797400300\">");
        if (at == std::string::npos)
            return;
        std::string later = "new=\"1797400420\">";
        later += kLaterLines;
        xml.replace(at, 17, later);
        std::ofstream(replies / "r.xml", std::ios::binary) << xml;
    });

    const std::string keys = "220 down F3\n222 up F3\n"
                             // The password box: edit, type, end; the login button.
                             "235 down RETURN\n237 up RETURN\n242 text pw\n248 down RETURN\n250 up RETURN\n"
                             "255 down DOWN\n257 up DOWN\n262 down RETURN\n264 up RETURN\n"
                             // The login's result, the board, the caution, entering.
                             "290 down RETURN\n292 up RETURN\n310 down RETURN\n312 up RETURN\n"
                             "318 down RETURN\n320 up RETURN\n326 down RETURN\n328 up RETURN\n"
                             // Leaving the page soon (before its next read); later, back on the board.
                             "370 down X\n372 up X\n440 down F3\n442 up F3\n";
    // Frames of this length take longer than the other program checks on a loaded machine.
    const int code = thvtest::RunIntoTheTown(copy, keys, 480, std::chrono::seconds(180));
    stop = true;
    ASSERT_EQ(code, 0);
    EXPECT_EQ(service.Join(), 0);
    const std::string recorded = thvtest::StandInService::Read(service.Record());
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nlogin\r\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nu\r\n"), std::string::npos);
    EXPECT_NE(recorded.find("name=\"cmd\"\r\n\r\n/i\r\n"), std::string::npos);

    std::vector<std::uint32_t> before, page, ticker, again;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 210, "BbsProgram.TheTown", before, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 360, "BbsProgram.TheBoard", page, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 420, "BbsProgram.TheTicker", ticker, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 480, "BbsProgram.TheBoardAgain", again, w, h));
    const auto rows = [&](const std::vector<std::uint32_t>& px) {
        return thvtest::CountPixels(px, w, h, 70, 210, 570, 400, Grey);
    };
    // The page's rows: the stand-in's four posts, and on the second visit the one more; a
    // notice of the board in the label above them.
    EXPECT_GT(rows(page), 600);
    EXPECT_GT(rows(again), rows(page) + 100);
    EXPECT_GT(thvtest::CountPixels(page, w, h, 70, 176, 570, 198, Warm), 400);
    // The ticker's notice in gold and its message at the left of the HUD, over the town.
    const auto gold = [&](const std::vector<std::uint32_t>& px) {
        return thvtest::CountPixels(px, w, h, 10, 134, 330, 154, Gold);
    };
    const auto light = [&](const std::vector<std::uint32_t>& px) {
        return thvtest::CountPixels(px, w, h, 10, 150, 330, 184, Light);
    };
    EXPECT_GT(gold(ticker) - gold(before), 40);
    EXPECT_GT(light(ticker) - light(before), 40);
}

} // namespace
