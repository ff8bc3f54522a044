// The bulletin board through the program: a test copy of the sample whose network settings name
// the stand-in service tool on a loopback port for the login and the sample's board, run from
// the user select into the town. F3 opens the board page: the login with the typed password, the
// board of the sample user's last visit, the caution, the board; once the page is left the HUD's
// ticker reads the board on and shows what came since; F3 again shows the board with it. The game
// runs on the fixed clock: the page's and the ticker's ten-second reads come after as many frames
// however busy the machine is, and the loopback replies come well inside the frames given them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/stand_in_service.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

// What the board holds once the page has read it: a post and a notice more.
const char* kLaterLines = "1797400420,g0uDi4No,l1uV+4LJjWCCxZHSgsGCxILcgreBSQ==\r\n"
                          "1797400400,/io1,g1qDaYKzgvGCqoxmjqaUwoLJk/yC6ILcgrWCvYFC\r\n";

// Gold text, also where it blends lighter over the town's bright flagstones.
bool Gold(int r, int g, int b) { return r > 0xC0 && g > 0x90 && r > b + 0x30 && g > b + 0x18; }
bool Light(int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; }
// The rows of the page's list, drawn dimmed while the focus is on the write box.
bool Grey(int r, int g, int b) { return r > 0x90 && g > 0x90 && b > 0x90 && std::abs(r - g) < 0x20 && std::abs(g - b) < 0x28; }
bool Warm(int r, int /*g*/, int b) { return r > 0x40 && r > b + 0x10; }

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

    // The board's reads after the page's first one find the newer lines, for the ticker.
    std::string xml = thvtest::StandInService::Read(replies / "r.xml");
    const std::string older = "new=\"1797400300\">";
    const std::size_t at = xml.find(older);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, older.size(), std::string("new=\"1797400420\">") + kLaterLines);
    std::ofstream(replies / "r@2.xml", std::ios::binary) << xml;

    const std::string keys = "220 down F3\n222 up F3\n"
                             // The password box: edit, type, end; the login button.
                             "235 down RETURN\n237 up RETURN\n242 text pw\n248 down RETURN\n250 up RETURN\n"
                             "255 down DOWN\n257 up DOWN\n262 down RETURN\n264 up RETURN\n"
                             // The login's result, the board, the caution, entering.
                             "290 down RETURN\n292 up RETURN\n310 down RETURN\n312 up RETURN\n"
                             "318 down RETURN\n320 up RETURN\n326 down RETURN\n328 up RETURN\n"
                             // Leaving the page soon (before its next read); later, back on the board.
                             "370 down X\n372 up X\n500 down F3\n502 up F3\n";
    // Frames of this length take longer than the other program checks on a loaded machine.
    const thvtest::RunResult code =
        thvtest::RunIntoTheTown(copy, keys, 640, std::chrono::seconds(300), {"THV_FIXED_CLOCK=1"});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(service.Join(), 0);
    const std::string recorded = thvtest::StandInService::Read(service.Record());
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nlogin\r\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nu\r\n"), std::string::npos);
    EXPECT_NE(recorded.find("name=\"cmd\"\r\n\r\n/i\r\n"), std::string::npos);

    std::vector<std::uint32_t> before;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 210, "BbsProgram.TheTown", before, w, h));
    const auto rows = [&](const std::vector<std::uint32_t>& px) {
        return thvtest::CountPixels(px, w, h, 70, 210, 570, 400, Grey);
    };
    const auto gold = [&](const std::vector<std::uint32_t>& px) {
        // Left of the town's sand path, whose tan reads as gold too.
        return thvtest::CountPixels(px, w, h, 10, 134, 190, 154, Gold);
    };
    const auto light = [&](const std::vector<std::uint32_t>& px) {
        return thvtest::CountPixels(px, w, h, 10, 150, 330, 184, Light);
    };
    // A reply is awaited by frames, not by time: of the frames written in a span, the one where
    // the measure is largest (kept under the name).
    const auto best = [&](int first, int last, const std::string& name, const auto& measure) {
        std::vector<std::uint32_t> px;
        int chosen = first;
        long most = -1;
        for (int frame = first; frame <= last; frame += 10) {
            char file[32];
            std::snprintf(file, sizeof file, "frame%05d.png", frame);
            unsigned fw = 0, fh = 0;
            if (!platform::ReadPng((copy.path() / "frames" / file).string(), px, fw, fh))
                continue;
            if (const long value = measure(px); value > most) {
                most = value;
                chosen = frame;
            }
        }
        EXPECT_TRUE(thvtest::ReadRunFrame(copy, chosen, name, px, w, h));
        return px;
    };
    // The page's rows: the stand-in's four posts, and on the second visit the one more; a
    // notice of the board in the label above them.
    const std::vector<std::uint32_t> page = best(340, 360, "BbsProgram.TheBoard", rows);
    const std::vector<std::uint32_t> again = best(540, 640, "BbsProgram.TheBoardAgain", rows);
    const auto notice = [&](const std::vector<std::uint32_t>& px) { return gold(px) + light(px); };
    const std::vector<std::uint32_t> ticker = best(380, 490, "BbsProgram.TheTicker", notice);
    ASSERT_FALSE(page.empty() || again.empty() || ticker.empty());
    EXPECT_GT(rows(page), 600);
    EXPECT_GT(rows(again), rows(page) + 100);
    EXPECT_GT(thvtest::CountPixels(page, w, h, 70, 176, 570, 198, Warm), 400);
    // The ticker's notice in gold and its message at the left of the HUD, over the town.
    EXPECT_GT(gold(ticker) - gold(before), 40);
    EXPECT_GT(light(ticker) - light(before), 40);
}

// On the board: a post written and sent; a read asked for at once is refused as the server being
// busy (five seconds have not passed); the board's users listed in their panel; a read of the
// newer posts; then out of the board and the page closed. Every request and its fields go to
// the stand-in service.
TEST(BbsProgram, APostTheBoardsUsersANewerReadAndTheWayOut)
{
    thvtest::SampleCopy copy;
    const fs::path replies = copy.path() / "replies";
    fs::create_directories(copy.path() / "service");
    fs::copy(thvtest::SourceDir() / "tools" / "netservice" / "replies", replies);
    // The login, the board's users, the enter command, the page's read, the post, the users of
    // the panel, the newer read and the automatic one beside it, the exit command and the
    // board's users again.
    thvtest::StandInService service(copy.path() / "service", 10, replies);
    ASSERT_FALSE(service.Port().empty());
    std::ofstream(copy.path() / "network.ini")
        << "[MAIN]\r\nname=Stand-in\r\nhost=127.0.0.1:" << service.Port() << "\r\nuri=/cgi/thv/thv.cgi\r\n"
        << "[BBS]\r\nname00=Plaza Board\r\nhost00=127.0.0.1:" << service.Port() << "\r\nuri00=/cgi/thv/bbs/bbs.cgi\r\n";
    const std::string keys = "220 down F3\n222 up F3\n"
                             "235 down RETURN\n237 up RETURN\n242 text pw\n248 down RETURN\n250 up RETURN\n"
                             "255 down DOWN\n257 up DOWN\n262 down RETURN\n264 up RETURN\n"
                             "290 down RETURN\n292 up RETURN\n310 down RETURN\n312 up RETURN\n"
                             "318 down RETURN\n320 up RETURN\n326 down RETURN\n328 up RETURN\n"
                             // The write box: edit, type, send; the result confirmed.
                             "340 down RETURN\n341 up RETURN\n346 text hello all\n352 down RETURN\n353 up RETURN\n"
                             "380 down RETURN\n381 up RETURN\n"
                             // Down to the list, browsing; up at its top asks for newer posts too soon.
                             "390 down DOWN\n391 up DOWN\n396 down RETURN\n397 up RETURN\n"
                             "450 down UP\n451 up UP\n480 down RETURN\n481 up RETURN\n"
                             // The third button: the board's users, their panel and back.
                             "550 down C\n551 up C\n580 down RETURN\n581 up RETURN\n596 down RETURN\n597 up RETURN\n"
                             // Newer posts, in time now; back to the board, down to its exit.
                             "710 down UP\n711 up UP\n740 down RETURN\n741 up RETURN\n750 down X\n751 up X\n"
                             "760 down DOWN\n761 up DOWN\n766 down DOWN\n767 up DOWN\n772 down RETURN\n773 up RETURN\n"
                             "790 down X\n791 up X\n";
    const thvtest::RunResult code =
        thvtest::RunIntoTheTown(copy, keys, 830, std::chrono::seconds(300), {"THV_FIXED_CLOCK=1"});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(service.Join(), 0);
    const std::string recorded = thvtest::StandInService::Read(service.Record());
    // The post carries its text in Base64 ("hello all").
    const std::size_t post = recorded.find("name=\"mode\"\r\n\r\nw\r\n");
    ASSERT_NE(post, std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"msg\"\r\n\r\naGVsbG8gYWxs\r\n", post), std::string::npos) << recorded;
    const std::size_t users = recorded.find("name=\"mode\"\r\n\r\nu\r\n", post);
    ASSERT_NE(users, std::string::npos) << recorded;
    // The newer read asks from the newest post the page holds.
    const std::size_t newer = recorded.find("name=\"time\"\r\n\r\n1797400300\r\n", users);
    ASSERT_NE(newer, std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"cmd\"\r\n\r\n/o\r\n", newer), std::string::npos) << recorded;

    // The refusal of the early read: the busy notice in its red box over the list.
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 470, "BbsProgram.TheBusyRefusal", px, w, h));
    const auto red = [](int r, int g, int b) { return r > 0x90 && g < 0x50 && b < 0x50; };
    EXPECT_GT(thvtest::CountPixels(px, w, h, 195, 222, 445, 258, red), 1500);
}

// A user without an online id (Sela; the sample's registered user is taken out of the copy) is
// told on F3 that the board needs a registration, and confirming closes the page; nothing is
// sent.
TEST(BbsProgram, AUserWithoutAnOnlineIdIsToldToRegister)
{
    thvtest::SampleCopy copy;
    fs::remove(copy.path() / "save" / "rowan.sav");
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "220 down F3\n222 up F3\n260 down RETURN\n262 up RETURN\n", 300), 0);
    std::vector<std::uint32_t> notice, closed;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 250, "BbsProgram.TheRegistrationNotice", notice, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 280, "BbsProgram.TheNoticeClosed", closed, w, h));
    // The notice's red box across the middle of the screen, gone once confirmed.
    const auto red = [](int r, int g, int b) { return r > 0x90 && g < 0x50 && b < 0x50; };
    EXPECT_GT(thvtest::CountPixels(notice, w, h, 120, 226, 520, 254, red), 1500);
    EXPECT_LT(thvtest::CountPixels(closed, w, h, 120, 226, 520, 254, red), 300);
}

} // namespace
