// The online windows through the program: a test copy of the sample whose network settings name
// the stand-in service tool on a loopback port, run from the user select into the town, where
// the copy's event at the begin point opens the ranking board or the arena board, or sends the
// courier's note. The game runs on the fixed clock, so its timers (the boards' throttles among
// them) count frames however busy the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/io/base64.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/stand_in_service.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

std::string B64(const std::string& text)
{
    return bren::Base64EncodeToString(text.data(), static_cast<std::uint32_t>(text.size()), bren::BASE64_NO_BREAKS);
}

// The copy's network settings name the service; the entity of the event stands at the begin
// point and fires as the hero arrives there.
void PrepareCopy(thvtest::SampleCopy& copy, const std::string& port, const std::string& entity,
                 const std::string& placement)
{
    std::ofstream(copy.path() / "network.ini") << "[MAIN]\r\nname=Stand-in\r\nhost=127.0.0.1:" << port
                                               << "\r\nuri=/cgi/thv/thv.cgi\r\n";
    copy.RepackDamaged("map", {"props.etml", "01_town.mpml"}, [&](const std::string& bytes) {
        if (bytes.find("<etml>") != std::string::npos) {
            const std::size_t at = bytes.find("name=\"" + entity + "\"");
            if (at == std::string::npos)
                return bytes;
            return bytes.substr(0, at) +
                   thvtest::ReplacedOnce(bytes.substr(at), "<trigger type=\"3\"/>", "<trigger type=\"2\"/>");
        }
        return thvtest::ReplacedOnce(bytes, placement, "pos=\"0:0:-8\"");
    });
}

// One run of a copy whose event is the named entity: the run's last frame and what the service
// recorded.
struct EventRun {
    std::vector<std::uint32_t> pixels;
    unsigned width = 0, height = 0;
    std::string recorded;
    std::string log;
};

void RunEvent(const std::string& entity, const std::string& placement, const std::string& keys, int frames,
              const std::string& name, EventRun& out, const fs::path& replies = {},
              std::chrono::seconds limit = std::chrono::seconds(300), std::vector<double>* frameGaps = nullptr)
{
    thvtest::SampleCopy copy;
    fs::create_directories(copy.path() / "service");
    thvtest::StandInService service(copy.path() / "service", 1,
                                    replies.empty() ? thvtest::SourceDir() / "tools" / "netservice" / "replies" : replies);
    ASSERT_FALSE(service.Port().empty());
    PrepareCopy(copy, service.Port(), entity, placement);
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, keys, frames, limit, {"THV_FIXED_CLOCK=1"}), 0) << copy.Log();
    EXPECT_EQ(service.Join(), 0);
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, frames, name, out.pixels, out.width, out.height));
    out.recorded = thvtest::StandInService::Read(service.Record());
    out.log = copy.Log();
    if (frameGaps) { // wall time between the written frames, ten frames apart
        std::vector<fs::file_time_type> times;
        for (int f = 10; f <= frames; f += 10) {
            char file[32];
            std::snprintf(file, sizeof file, "frame%05d.png", f);
            times.push_back(fs::last_write_time(copy.path() / "frames" / file));
        }
        for (std::size_t i = 1; i < times.size(); ++i)
            frameGaps->push_back(std::chrono::duration<double>(times[i] - times[i - 1]).count());
    }
}

// The ranking board opens as the hero arrives; the stand-in's rows show after one decide.
TEST(OnlineProgram, TheRankingBoardShowsTheRowsTheServiceSent)
{
    EventRun run;
    RunEvent("ranking board", "pos=\"3:0:-10\"", "300 down Z\n302 up Z\n", 340,
             "OnlineProgram.TheRankingBoardShowsTheRowsTheServiceSent", run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(run.recorded.find("name=\"mode\"\r\n\r\nranking\r\n"), std::string::npos) << run.recorded;
    EXPECT_NE(run.recorded.find("name=\"type\"\r\n\r\nscore\r\n"), std::string::npos);
    // The list at (176, 130) of 288 x 256: five rows of light text, the user's own row in gold.
    const auto gold = [](int r, int g, int b) { return r > 0xD0 && g > 0x90 && g < 0xE0 && b < 0x80; };
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    EXPECT_GT(thvtest::CountPixels(run.pixels, 176, 130, 288, 100, gold, run.width), 40) << "Rowan's row";
    EXPECT_GT(thvtest::CountPixels(run.pixels, 176, 130, 288, 100, light, run.width), 150) << "the other rows";
}

// The arena board opens as the hero arrives; after one decide its entries show in their colours.
TEST(OnlineProgram, TheArenaBoardListsTheEntriesTheServiceSent)
{
    EventRun run;
    RunEvent("arena board", "pos=\"6:0:-10.5\"", "300 down Z\n302 up Z\n", 340,
             "OnlineProgram.TheArenaBoardListsTheEntriesTheServiceSent", run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(run.recorded.find("name=\"mode\"\r\n\r\narena\r\n"), std::string::npos) << run.recorded;
    EXPECT_NE(run.recorded.find("name=\"cmd\"\r\n\r\nget\r\n"), std::string::npos);
    EXPECT_NE(run.recorded.find("name=\"begin\"\r\n\r\n0\r\n"), std::string::npos);
    EXPECT_NE(run.recorded.find("name=\"end\"\r\n\r\n8\r\n"), std::string::npos);
    EXPECT_EQ(run.recorded.find("=== request 2"), std::string::npos) << "one request";
    // The list at (64, 54) of 512 x 256: the older entry green, the locked one gold, the newer one
    // red (warmed by the town's glow through the window), the rest light.
    const auto count = [&](auto test) { return thvtest::CountPixels(run.pixels, 64, 54, 512, 256, test, run.width); };
    EXPECT_GT(count([](int r, int g, int b) { return g > 0x90 && g > r + 0x30 && g > b + 0x30; }), 40) << "older";
    EXPECT_GT(count([](int r, int g, int b) { return r > 0xD0 && g > 0x90 && g < 0xE0 && b < 0x80; }), 40) << "locked";
    EXPECT_GT(count([](int r, int g, int b) { return r > 0xD0 && g < 0xA0 && r > b + 0x40; }), 40) << "newer";
    EXPECT_GT(count([](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; }), 100) << "current";
}

// The arena board browsed: down a row (the line-up panel follows) to Tobin's entry of an older
// version, challenged and its version warning agreed to; the window for the visitor's own line-up
// follows.
TEST(OnlineProgram, AnArenaEntryIsBrowsedAndChallenged)
{
    EventRun run;
    RunEvent("arena board", "pos=\"6:0:-10.5\"",
             "300 down Z\n302 up Z\n330 down DOWN\n332 up DOWN\n"
             "360 down Z\n362 up Z\n380 down Z\n382 up Z\n",
             460, "OnlineProgram.AnArenaEntryIsBrowsedAndChallenged", run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(run.log.find("ev_town_arena: challenging Tobin"), std::string::npos) << run.log;
    // The hero's mob cores listed at the top left for the line-up, in the list's pale text.
    const auto pale = [](int r, int g, int b) { return r > 0x80 && g > 0x80 && b > 0xA0; };
    EXPECT_GT(thvtest::CountPixels(run.pixels, 90, 52, 210, 76, pale, run.width), 120) << "the cores";
}

// A tamer withdraws his entry: the copy's arena board opens on the entries the service holds for
// the visitor (the board without a variable to fill); the one there is chosen and "delete" agreed
// to, the service is asked to delete it by its key, and the board is left empty.
TEST(OnlineProgram, TheVisitorsOwnArenaEntryIsWithdrawn)
{
    const fs::path sent = thvtest::SourceDir() / "tools" / "netservice" / "replies";
    thvtest::TempDir replies;
    {
        std::ifstream in(sent / "arena_check.xml", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string xml = text.str();
        const std::size_t second = xml.find("<round>", xml.find("</round>"));
        ASSERT_NE(second, std::string::npos);
        xml.erase(second, xml.find("</round>", second) + 9 - second);
        std::ofstream(replies.path() / "arena_check.xml", std::ios::binary) << xml;
        fs::copy_file(sent / "arena_delete.xml", replies.path() / "arena_delete.xml");
    }
    thvtest::SampleCopy copy;
    fs::create_directories(copy.path() / "service");
    thvtest::StandInService service(copy.path() / "service", 2, replies.path());
    ASSERT_FALSE(service.Port().empty());
    PrepareCopy(copy, service.Port(), "arena board", "pos=\"6:0:-10.5\"");
    copy.RepackDamaged("boot", {"ev_town_arena.lua"}, [](const std::string&) {
        return std::string("player.enterevent(g_player)\n"
                           "sys.wait(player.openarenalist(g_player, \"arena\", \"challenge\"))\n"
                           "sys.log(\"arena board: own entries closed\")\n"
                           "player.leaveevent(g_player)\n");
    });
    // The list asked for; the entry chosen, "delete" agreed to and its answer read; then out.
    const std::string keys = "300 down Z\n302 up Z\n340 down Z\n342 up Z\n350 down Z\n352 up Z\n"
                             "380 down Z\n382 up Z\n410 down X\n412 up X\n";
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, keys, 440, std::chrono::seconds(300), {"THV_FIXED_CLOCK=1"}), 0)
        << copy.Log();
    EXPECT_EQ(service.Join(), 0);
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 400, "OnlineProgram.OwnEntryWithdrawn", px, w, h));
    const std::string recorded = thvtest::StandInService::Read(service.Record());
    EXPECT_NE(recorded.find("name=\"cmd\"\r\n\r\ncheck\r\n"), std::string::npos) << recorded;
    const std::size_t del = recorded.find("name=\"cmd\"\r\n\r\ndelete\r\n");
    ASSERT_NE(del, std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"key\"\r\n\r\n201\r\n", del), std::string::npos) << recorded;
    // Inside the list's frame no row's light text any more, and the line-up panels below it empty.
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    EXPECT_LT(thvtest::CountPixels(px, 80, 64, 480, 220, light, w), 20) << "the entry is gone";
    EXPECT_LT(thvtest::CountPixels(px, 196, 316, 108, 64, light, w), 10) << "its line-up is cleared";
    EXPECT_NE(copy.Log().find("arena board: own entries closed"), std::string::npos) << copy.Log();
}

// The visitor's own arena record: the copy's ranking board shows the user's log the service keeps
// (the user info window), a row for each kind of win and loss.
TEST(OnlineProgram, TheUsersArenaRecordIsListed)
{
    thvtest::TempDir replies;
    std::ofstream(replies.path() / "queryinfo.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<response><result code=\"success\"/>"
        << "<userinfo name=\"" << B64("Rowan") << "\" onlineid=\"1024\"/><userlog>"
        << B64("arn_win,12\narn_loose,3\narn_wwin,1\narn_wloose,0\narn_cwin,2\n") << "</userlog></response>\n";
    thvtest::SampleCopy copy;
    fs::create_directories(copy.path() / "service");
    thvtest::StandInService service(copy.path() / "service", 1, replies.path());
    ASSERT_FALSE(service.Port().empty());
    PrepareCopy(copy, service.Port(), "ranking board", "pos=\"3:0:-10\"");
    copy.RepackDamaged("boot", {"ev_town_ranking.lua"}, [](const std::string&) {
        return std::string("player.enterevent(g_player)\n"
                           "sys.wait(player.openuserinfo(g_player))\n"
                           "sys.log(\"ranking board: record closed\")\n"
                           "player.leaveevent(g_player)\n");
    });
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, "300 down Z\n302 up Z\n340 down X\n342 up X\n", 370,
                                      std::chrono::seconds(300), {"THV_FIXED_CLOCK=1"}),
              0)
        << copy.Log();
    EXPECT_EQ(service.Join(), 0);
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 330, "OnlineProgram.TheUsersArenaRecord", px, w, h));
    const std::string recorded = thvtest::StandInService::Read(service.Record());
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nqueryinfo\r\n"), std::string::npos) << recorded;
    // Five rows of light text in the window at (192, 96), the numbers at their right, none below.
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    EXPECT_GT(thvtest::CountPixels(px, 216, 136, 120, 64, light, w), 300) << "the rows";
    EXPECT_GT(thvtest::CountPixels(px, 360, 150, 24, 50, light, w), 40) << "their numbers";
    EXPECT_LT(thvtest::CountPixels(px, 216, 204, 200, 150, light, w), 20) << "nothing below";
    EXPECT_NE(copy.Log().find("ranking board: record closed"), std::string::npos) << copy.Log();
}

// The courier's note goes out as the hero arrives; the wait window shows the service's answer.
TEST(OnlineProgram, TheCouriersNoteIsAnsweredBehindTheWaitWindow)
{
    EventRun run;
    RunEvent("courier's post", "pos=\"-5:0:-10\"", "", 320,
             "OnlineProgram.TheCouriersNoteIsAnsweredBehindTheWaitWindow", run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(run.recorded.find("name=\"mode\"\r\n\r\ncourier\r\n"), std::string::npos) << run.recorded;
    EXPECT_NE(run.recorded.find("name=\"note\"\r\n\r\nGreetings from Riverside\r\n"), std::string::npos);
    // The wait window at (128, 224), 384 x 32: its deep red centre (the brick wall behind is
    // brighter) and the white message.
    const auto deepRed = [](int r, int g, int b) {
        return r >= 0x5A && r <= 0x90 && g >= 0x18 && g <= 0x40 && b >= 0x14 && b <= 0x38;
    };
    const auto white = [](int r, int g, int b) { return r > 0xE0 && g > 0xE0 && b > 0xE0; };
    EXPECT_GT(thvtest::CountPixels(run.pixels, 128, 224, 384, 32, deepRed, run.width), 2500) << "the window";
    EXPECT_GT(thvtest::CountPixels(run.pixels, 136, 228, 368, 24, white, run.width), 80) << "the message";
}

// A ranking of 150,000 rows (inside the reply cap) leaves the game presenting frames and taking
// input: the board shows its first rows after one decide, as with a short ranking.
TEST(OnlineProgram, AHugeRankingLeavesTheGameResponding)
{
    thvtest::TempDir replies;
    {
        // The user's own row second, off the cursor, as in the short ranking.
        std::string lines = "99999," + B64("Thorn") + "\n99998," + B64("Rowan") + "\n";
        for (int i = 2; i < 150000; ++i)
            lines += std::to_string(99999 - i / 2) + "," + B64("P" + std::to_string(i)) + "\n";
        std::ofstream(replies.path() / "ranking.xml", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<response><result code=\"success\"/>"
            << "<ranking type=\"score\">" << B64(lines) << "</ranking></response>\n";
    }
    EventRun run;
    std::vector<double> gaps;
    RunEvent("ranking board", "pos=\"3:0:-10\"", "300 down Z\n302 up Z\n", 340,
             "OnlineProgram.AHugeRankingLeavesTheGameResponding", run, replies.path(), std::chrono::seconds(240), &gaps);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(run.recorded.find("name=\"mode\"\r\n\r\nranking\r\n"), std::string::npos) << run.recorded;
    const auto gold = [](int r, int g, int b) { return r > 0xD0 && g > 0x90 && g < 0xE0 && b < 0x80; };
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    EXPECT_GT(thvtest::CountPixels(run.pixels, 176, 130, 288, 100, gold, run.width), 40) << "Rowan's row";
    EXPECT_GT(thvtest::CountPixels(run.pixels, 176, 130, 288, 100, light, run.width), 150) << "the other rows";
    // Wall times follow the machine: reported, not asserted.
    double widest = 0;
    for (double g : gaps)
        widest = std::max(widest, g);
    std::cout << "widest wall-time gap over ten frames: " << widest << " s\n";
    ::testing::Test::RecordProperty("widest_gap_ms_per_10_frames", static_cast<int>(widest * 1000));
}

} // namespace
