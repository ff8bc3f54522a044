// The combo library through the program: a test copy of the sample whose network settings name
// the stand-in service tool on a loopback port, run from the user select into the town, where the
// combo hall's counter, moved to the begin point and fired on arrival, opens the library; the
// first combo there is downloaded into the hero's bag. Then the hall's upload list: the hero's
// newest combo is sent to the service, which registers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/pixel_readback.h"
#include "tests/support/stand_in_service.h"
#include "tests/support/tool_run.h"
#include "tests/support/town_run.h"

namespace {

TEST(ComboLibraryProgram, TheHallShowsTheFirstPageOfTheServicesCombos)
{
    thvtest::SampleCopy copy;
    std::filesystem::create_directories(copy.path() / "service");
    thvtest::StandInService service(copy.path() / "service", 2);
    ASSERT_FALSE(service.Port().empty());
    std::ofstream(copy.path() / "network.ini") << "[MAIN]\r\nname=Stand-in\r\nhost=127.0.0.1:" << service.Port()
                                               << "\r\nuri=/cgi/thv/thv.cgi\r\n";
    copy.RepackDamaged("map", {"props.etml", "01_town.mpml"}, [](const std::string& bytes) {
        if (bytes.find("<etml>") != std::string::npos)
            return thvtest::ReplacedOnce(bytes, "<trigger type=\"8\"/>\n    <script src=\"ev_town_rgc.lua\"/>",
                                         "<trigger type=\"2\"/>\n    <script src=\"ev_town_rgc.lua\"/>");
        return thvtest::ReplacedOnce(bytes, "pos=\"-7.5:0:1.5\" dir=\"1:0:0\" src=\"props.etml:100\"",
                                     "pos=\"0:0:-8\" dir=\"1:0:0\" src=\"props.etml:100\"");
    });
    // The service's answer shows over the list until a decide.
    constexpr int kFrames = 360;
    // Then the first combo is chosen and its download agreed to.
    constexpr int kStored = 400;
    // The library left: the upload list, its first row (the newest combo, River Rush) sent; the
    // service's answer shows until a decide.
    constexpr int kUploaded = 470;
    ASSERT_EQ(thvtest::RunIntoTheTown(copy,
                                      "330 down RETURN\n332 up RETURN\n370 down RETURN\n372 up RETURN\n"
                                      "380 down RETURN\n382 up RETURN\n"
                                      "404 down X\n406 up X\n440 down RETURN\n442 up RETURN\n"
                                      "448 down RETURN\n450 up RETURN\n474 down RETURN\n476 up RETURN\n",
                                      kUploaded + 20),
              0)
        << copy.Log();
    EXPECT_EQ(service.Join(), 0);
    const std::string recorded = service.Recorded();
    EXPECT_NE(recorded.find("name=\"mode\"\r\n\r\nrgc\r\n"), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"type\"\r\n\r\nd\r\n"), std::string::npos);
    EXPECT_NE(recorded.find("name=\"page\"\r\n\r\n0\r\n"), std::string::npos);
    // The second request sends River Rush ("Uml2ZXIgUnVzaA==") as its item text.
    const std::size_t upload = recorded.find("=== request 2 ===");
    ASSERT_NE(upload, std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"type\"\r\n\r\nu\r\n", upload), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("name=\"data\"\r\n\r\n<item category=\"rgcombo\" baseid=\"500000\" "
                            "name=\"Uml2ZXIgUnVzaA==\"",
                            upload),
              std::string::npos)
        << recorded;

    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, kFrames, "ComboLibraryProgram.TheFirstPage", pixels, w, h));
    const auto light = [](int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b > 0xC0; };
    const auto red = [](int r, int g, int b) { return r > 0x90 && g < 0x60 && b < 0x60; };
    // The page's three rows (name, date, author), one under another, and nothing below them.
    for (unsigned row = 0; row < 4; ++row) {
        const int text = thvtest::CountPixels(pixels, w, h, 100, 101 + 16 * row, 420, 115 + 16 * row, light);
        if (row < 3)
            EXPECT_GT(text, 150) << "row " << row;
        else
            EXPECT_LT(text, 10) << "no fourth row";
    }
    EXPECT_GT(thvtest::CountPixels(pixels, w, h, 88, 402, 550, 470, light), 600) << "the first row's detail";
    EXPECT_LT(thvtest::CountPixels(pixels, w, h, 190, 180, 450, 215, red), 50) << "the answer was dismissed";


    // The first combo chosen: the question under the list, its download button lit.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 380, "ComboLibraryProgram.TheConfirm", pixels, w, h));
    EXPECT_GT(thvtest::CountPixels(pixels, w, h, 140, 150, 500, 170, light), 150) << "the question";
    EXPECT_GT(thvtest::CountPixels(pixels, w, h, 200, 188, 440, 208, light), 60) << "download";
    // Agreed to: the question gone, the notice that the combo is in the bag in its place.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, kStored, "ComboLibraryProgram.Stored", pixels, w, h));
    EXPECT_LT(thvtest::CountPixels(pixels, w, h, 140, 150, 500, 170, light), 20) << "the question is gone";
    EXPECT_GT(thvtest::CountPixels(pixels, w, h, 200, 188, 440, 208, light), 150) << "the notice";

    // The upload answered: the success over the question; the combo is kept as registered.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, kUploaded, "ComboLibraryProgram.Uploaded", pixels, w, h));
    EXPECT_GT(thvtest::CountPixels(pixels, w, h, 200, 188, 440, 208, light), 150) << "net_success";
    thvtest::TempDir work;
    const thvtest::ToolRun dump = thvtest::RunTool(work, "savetool", {"dump", (copy.path() / "save" / "rowan.sav").string()});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_TRUE(std::regex_search(dump.out, std::regex("name=\"Uml2ZXIgUnVzaA==\"[^>]* equiped=\"true\" state=\"4\"")))
        << dump.out;
}

} // namespace
