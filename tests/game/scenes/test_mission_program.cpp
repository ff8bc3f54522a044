// The mission select and the online registration through the program: test copies of the sample
// whose logo script changes straight to the scene, run headless with their frames written out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/io/base64.h"
#include "tests/support/stand_in_service.h"
#include "tests/support/tool_run.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;

// The bounds of the text pixels in a box: the first and last row and the last column that hold
// some; all -1 when none does.
struct TextBounds {
    int top = -1, bottom = -1, right = -1;
};

TextBounds BoundsOfText(const std::vector<std::uint32_t>& px, unsigned w, unsigned h, unsigned x0, unsigned y0,
                        unsigned x1, unsigned y1)
{
    TextBounds b;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            if (thvtest::CountPixels(px, w, h, x, y, x + 1, y + 1, thvtest::TextWhite)) {
                b.top = b.top < 0 ? int(y) : b.top;
                b.bottom = int(y);
                b.right = std::max(b.right, int(x));
            }
    return b;
}

// The system state's game mode lists the missions mm000 to mm999 of the sample: "Meadow Patrol"
// (mm001, sort id 10) above "Bridge at Dusk" (mm000, sort id 20) and "Ford Watch" (mm002, sort
// id 30), the first one's information beside them.
TEST(MissionProgram, TheMissionSelectListsTheSampleMissionsBySortId)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("boot", {"logo.lua"}, [](const std::string&) {
        return std::string("sys.setSystemGameState()\ntask.taskChange(0, 'missionselect')\n");
    });
    fs::create_directories(copy.path() / "frames");
    ASSERT_EQ(copy.RunGame({"--frames", "40"}, {"THV_FRAME_DIR=" + (copy.path() / "frames").string(),
                                                "THV_FRAME_EVERY=10"}),
              0)
        << copy.Log();
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 40, "MissionProgram.TheMissionSelect", px, w, h));
    // The list at (64, 68), 256 wide: two rows of titles 12 apart, the second one a letter longer.
    const TextBounds first = BoundsOfText(px, w, h, 88, 76, 300, 88);
    const TextBounds second = BoundsOfText(px, w, h, 88, 88, 300, 100);
    const TextBounds third = BoundsOfText(px, w, h, 88, 100, 300, 112);
    const TextBounds fourth = BoundsOfText(px, w, h, 88, 112, 300, 124);
    EXPECT_GT(first.right, 0);
    EXPECT_GT(second.right, first.right) << "Bridge at Dusk under Meadow Patrol";
    EXPECT_GT(third.right, 0);
    EXPECT_LT(third.right, first.right) << "Ford Watch, the shortest title, last";
    EXPECT_LT(fourth.right, 0);
    // The information label at (320, 68), 256 x 232, on Meadow Patrol: text from its top, inside
    // the label.
    const TextBounds info = BoundsOfText(px, w, h, 324, 72, 568, 296);
    EXPECT_LT(info.top, 80);
    EXPECT_LT(info.right, 560);
    EXPECT_GT(thvtest::CountPixels(px, w, h, 324, 72, 572, 296, thvtest::TextWhite), 300);
}

// A user without an online id registers from the user select: the name box holds "Wren", the
// user types "na" after it and the password; the stand-in service answers with an online id,
// which the copy's save of the new name holds.
TEST(RegistrationProgram, AUserWithoutAnOnlineIdRegistersThroughTheStandInService)
{
    thvtest::SampleCopy copy;
    thvtest::TempDir work;
    std::ofstream(work.path() / "wren.svml")
        << "<?xml version=\"1.0\"?><svml><version major=\"1\" minor=\"5\"/><userinfo name=\"Wren\"/></svml>";
    const thvtest::ToolRun pack = thvtest::RunTool(
        work, "savetool", {"pack", (work.path() / "wren.svml").string(), (copy.path() / "save" / "Wren.sav").string()});
    ASSERT_EQ(pack.code, 0) << pack.err;
    const std::string name = "Wrenna";
    const std::string b64 =
        bren::Base64EncodeToString(name.data(), static_cast<std::uint32_t>(name.size()), bren::BASE64_NO_BREAKS);
    fs::create_directories(work.path() / "replies");
    std::ofstream(work.path() / "replies" / "regist.xml")
        << "<response><result code=\"regist\"/><userinfo name=\"" + b64 + "\" onlineid=\"4321\"/></response>";
    thvtest::StandInService service(work.path(), 1, work.path() / "replies");
    ASSERT_FALSE(service.Port().empty());
    std::ofstream(copy.path() / "network.ini")
        << "[MAIN]\r\nname=Stand-in\r\nhost=127.0.0.1:" << service.Port() << "\r\nuri=/cgi/thv/thv.cgi\r\n";
    // Wren's row (the newest save, first), online; the form left with cancel (back on the
    // user's actions, agree first) and opened again; the password typed, then the name box: "na"
    // after the name; down twice to the send button.
    ASSERT_EQ(thvtest::RunFromTheUserSelect(copy,
                                            "30 down RETURN\n31 up RETURN\n"
                                            "40 down DOWN\n41 up DOWN\n"
                                            "50 down RETURN\n51 up RETURN\n"
                                            "60 down X\n61 up X\n"
                                            "70 down DOWN\n71 up DOWN\n"
                                            "80 down RETURN\n81 up RETURN\n"
                                            "90 down RETURN\n91 up RETURN\n"
                                            "96 text pw1234\n"
                                            "102 down RETURN\n103 up RETURN\n"
                                            "110 down UP\n111 up UP\n"
                                            "118 down RETURN\n119 up RETURN\n"
                                            "124 text na\n"
                                            "130 down RETURN\n131 up RETURN\n"
                                            "138 down DOWN\n139 up DOWN\n"
                                            "146 down DOWN\n147 up DOWN\n"
                                            "154 down RETURN\n155 up RETURN\n",
                                            230), 0) << copy.Log();
    EXPECT_EQ(service.Join(), 0);
    const std::string recorded = thvtest::StandInService::Read(service.Record());
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nregist\r\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"name\"\r\n\r\n" + b64 + "\r\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"pass\"\r\n\r\n*\r\n"), std::string::npos) << recorded; // the tool hides it
    EXPECT_EQ(copy.Log().find("pw1234"), std::string::npos);
    // The save moved to the new name with the online id; the old one kept aside.
    EXPECT_TRUE(fs::exists(copy.path() / "save" / "Wren.sav.rn.bak"));
    const thvtest::ToolRun dump =
        thvtest::RunTool(work, "savetool", {"dump", (copy.path() / "save" / "Wrenna.sav").string()});
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("<userinfo name=\"Wrenna\" onlineid=\"4321\"/>"), std::string::npos) << dump.out;
    // The wait window's result under the form, and the reloaded row hidden with the list.
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 230, "RegistrationProgram.TheRegistration", px, w, h));
    EXPECT_GT(thvtest::CountPixels(px, w, h, 200, 402, 440, 420, thvtest::TextWhite), 100) << "net_regist";
    EXPECT_EQ(thvtest::CountPixels(px, w, h, 160, 84, 360, 96, thvtest::TextWhite), 0) << "no row over the form";
}

// The Ember Trail story's start (tests/playthrough) played by a user who registers first: the new
// user's row is chosen, but instead of agreeing its online entry is, the password typed and the
// form sent; the stand-in answers with an online id, the result is confirmed and the user agreed
// to, and the story goes on `kRegistered` frames later, up to the trail. There the test's copy of
// the map sets the hero a few steps below the marker with no slime on the way: a short walk up
// clears the mission. At the rewards the registered user is asked whether to send the score:
// yes, and the answer is confirmed.
constexpr int kRegistered = 120;
constexpr int kOnTheTrail = 750; // the story's first step on the trail

std::string RegisteredEmberTrailScript()
{
    std::ifstream in(thvtest::SourceDir() / "tests" / "playthrough" / "field_skills.input");
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        int frame = 0;
        std::string rest;
        words >> frame;
        std::getline(words, rest);
        if (frame >= kOnTheTrail)
            break;
        if (frame == 410 && rest.find("down RETURN") != std::string::npos)
            out << "410 down DOWN\n411 up DOWN\n"                       // the online entry
                << "420 down RETURN\n421 up RETURN\n"                   // the form
                << "430 down RETURN\n431 up RETURN\n436 text pw1234\n" // the password typed
                << "442 down RETURN\n443 up RETURN\n"
                << "450 down DOWN\n451 up DOWN\n"                       // send
                << "458 down RETURN\n459 up RETURN\n"
                << "520 down RETURN\n521 up RETURN\n";                 // the result confirmed
        out << (frame >= 410 ? frame + kRegistered : frame) << rest << "\n";
    }
    const int at = kOnTheTrail + kRegistered;
    out << at << " down UP\n" << at + 40 << " up UP\n"                  // up to the marker
        << at + 120 << " down RETURN\n" << at + 121 << " up RETURN\n"   // the points
        << at + 170 << " down RETURN\n" << at + 171 << " up RETURN\n"   // the rewards
        << at + 200 << " down RETURN\n" << at + 201 << " up RETURN\n"   // send: yes
        << at + 280 << " down RETURN\n" << at + 281 << " up RETURN\n"   // the rank confirmed
        << at + 380 << " quit\n";
    return out.str();
}

// The trail begun a few steps below the marker, its slimes left out.
std::string TrailBelowTheMarker(const std::string& map)
{
    std::string text = thvtest::ReplacedOnce(map, "<beginpoint id=\"0\" pos=\"0:0:-8\"",
                                             "<beginpoint id=\"0\" pos=\"-2:0:-30.5\"");
    for (const char* slime : {"trail.etml:3", "trail.etml:4", "trail.etml:5"}) {
        const std::size_t at = text.find(slime);
        EXPECT_NE(at, std::string::npos) << slime;
        if (at == std::string::npos)
            continue;
        const std::size_t from = text.rfind("<entity", at), to = text.find("/>", at);
        text.erase(from, to + 2 - from);
    }
    return text;
}

// A registered user who clears a mission with a new best score is asked to send it; the score
// goes to the service as the mission's upload and the save keeps it marked as sent.
TEST(MissionProgram, ARegisteredUserSendsTheClearedMissionsScoreToTheStandInService)
{
    thvtest::SampleCopy copy;
    for (const auto& entry : fs::directory_iterator(copy.path() / "save"))
        if (entry.path().filename() != "system.sav")
            fs::remove(entry.path());
    thvtest::TempDir work;
    fs::copy(thvtest::SourceDir() / "tools" / "netservice" / "replies", work.path() / "replies");
    const std::string name = "tester";
    const std::string b64 =
        bren::Base64EncodeToString(name.data(), static_cast<std::uint32_t>(name.size()), bren::BASE64_NO_BREAKS);
    std::ofstream(work.path() / "replies" / "regist.xml")
        << "<response><result code=\"regist\"/><userinfo name=\"" + b64 + "\" onlineid=\"4321\"/></response>";
    thvtest::StandInService service(work.path(), 2, work.path() / "replies");
    ASSERT_FALSE(service.Port().empty());
    std::ofstream(copy.path() / "network.ini")
        << "[MAIN]\r\nname=Stand-in\r\nhost=127.0.0.1:" << service.Port() << "\r\nuri=/cgi/thv/thv.cgi\r\n";
    copy.RepackDamaged("map", {"ember_trail.mpml"}, TrailBelowTheMarker);
    std::ofstream(copy.path() / "input.txt") << RegisteredEmberTrailScript();
    const fs::path frames = copy.path() / "frames";
    fs::create_directories(frames);
    const int end = kOnTheTrail + kRegistered + 380;
    ASSERT_EQ(copy.RunGame({"--frames", std::to_string(end + 30)},
                           {"THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=10",
                            "THV_INPUT_SCRIPT=" + (copy.path() / "input.txt").string()},
                           std::chrono::seconds(900)),
              0)
        << copy.Log();
    const std::string log = copy.Log();
    EXPECT_NE(log.find("trail marker: the trail is walked"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    EXPECT_EQ(service.Join(), 0);
    const std::string recorded = service.Recorded();
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nregist\r\n"), std::string::npos) << recorded;
    const std::size_t upload = recorded.find("name=\"mode\"\r\n\r\nmission\r\n");
    ASSERT_NE(upload, std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"type\"\r\n\r\nup\r\n", upload), std::string::npos) << recorded;
    const thvtest::ToolRun dump = thvtest::RunTool(work, "savetool", {"dump", (copy.path() / "save" / "tester.sav").string()});
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("onlineid=\"4321\""), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("uploaded=\"true\""), std::string::npos) << dump.out;
}

// The sample user Rowan, in the mission mode, asks the stand-in service for the ranking of the
// Slime Sweep (ms001, which Rowan played but never sent): three players' scores, the first one's
// details opened; back on the commands the own score is sent, and the save keeps it as sent.
TEST(MissionProgram, TheRankingViewAndTheUploadOfTheMissionSelect)
{
    thvtest::SampleCopy copy;
    thvtest::TempDir work;
    fs::copy(thvtest::SourceDir() / "tools" / "netservice" / "replies", work.path() / "replies");
    // Names in Base64 ("Tamsin", "Ilse", "Corn"); the totals are their details' sums.
    std::ofstream(work.path() / "replies" / "mission_get.xml")
        << "<response><result code=\"success\"/>"
           "<score key=\"ms001\" total=\"120\" rank=\"S\" hero=\"1\" name=\"VGFtc2lu\" date=\"1797400000\" "
           "detail=\"eJxj4g/OycxNLVZIzklNLEpNYYhiYGDgDgEKKSTl55UWM8gB+QDKlwnI\"/>"
           "<score key=\"ms001\" total=\"95\" rank=\"A\" hero=\"2\" name=\"SWxzZQ==\" date=\"1797300000\" "
           "detail=\"eJxj4g/OycxNLVZIzklNLEpNYXBjYGDgDgEKKSTl55UWM0gC+QDI8wmv\"/>"
           "<score key=\"ms001\" total=\"95\" rank=\"A\" hero=\"1\" name=\"Q29ybg==\" date=\"1797200000\" "
           "detail=\"eJxj4g/OycxNLVZIzklNLEpNYQhgYGDgDgEKKSTl55UWM/AD+QDJkwmv\"/></response>";
    thvtest::StandInService service(work.path(), 2, work.path() / "replies");
    ASSERT_FALSE(service.Port().empty());
    std::ofstream(copy.path() / "network.ini")
        << "[MAIN]\r\nname=Stand-in\r\nhost=127.0.0.1:" << service.Port() << "\r\nuri=/cgi/thv/thv.cgi\r\n";
    // Rowan agreed; the mission mode; down to the Slime Sweep, its commands, left with cancel
    // and opened again: the ranking. The reply's result confirmed, the first row opened, down a
    // row, back; down to the upload, sent, its result confirmed.
    ASSERT_EQ(thvtest::RunFromTheUserSelect(copy,
                                            "30 down RETURN\n31 up RETURN\n40 down RETURN\n41 up RETURN\n"
                                            "60 down DOWN\n61 up DOWN\n64 down DOWN\n65 up DOWN\n"
                                            "70 down RETURN\n71 up RETURN\n"
                                            "110 down DOWN\n111 up DOWN\n120 down RETURN\n121 up RETURN\n"
                                            "130 down X\n131 up X\n140 down RETURN\n141 up RETURN\n"
                                            "146 down DOWN\n147 up DOWN\n152 down RETURN\n153 up RETURN\n"
                                            "180 down RETURN\n181 up RETURN\n"
                                            "210 down RETURN\n211 up RETURN\n"
                                            "226 down DOWN\n227 up DOWN\n240 down X\n241 up X\n"
                                            "260 down DOWN\n261 up DOWN\n266 down RETURN\n267 up RETURN\n"
                                            "310 down RETURN\n311 up RETURN\n",
                                            340),
              0)
        << copy.Log();
    EXPECT_EQ(service.Join(), 0);
    const std::string recorded = service.Recorded();
    EXPECT_NE(recorded.find("GET /cgi/thv/thv.cgi?key=ms001&"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("&mode=mission&type=get "), std::string::npos) << recorded;
    const std::size_t upload = recorded.find("name=\"type\"\r\n\r\nup\r\n");
    ASSERT_NE(upload, std::string::npos) << recorded;
    EXPECT_NE(recorded.find("<score name=\"Um93YW4=\" key=\"ms001\" total=\"85\""), std::string::npos) << recorded;
    const thvtest::ToolRun dump = thvtest::RunTool(work, "savetool", {"dump", (copy.path() / "save" / "rowan.sav").string()});
    EXPECT_EQ(dump.code, 0) << dump.err;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("<score key=\"ms001\"[^>]* uploaded=\"true\"")))
        << dump.out;

    // The ranking: the rows compact, then the first one opened onto its two details, which
    // push the other rows down.
    std::vector<std::uint32_t> compact, opened;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 200, "MissionProgram.TheRanking", compact, w, h));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 220, "MissionProgram.TheRankingOpened", opened, w, h));
    const auto text = [&](const std::vector<std::uint32_t>& px, unsigned y0, unsigned y1) {
        return thvtest::CountPixels(px, w, h, 110, y0, 540, y1, thvtest::TextWhite);
    };
    EXPECT_GT(text(compact, 110, 280), 300);
    EXPECT_GT(text(opened, 110, 280), text(compact, 110, 280) + 100);
}

} // namespace
