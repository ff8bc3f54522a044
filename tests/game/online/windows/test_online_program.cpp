// The online windows through the program: a test copy of the sample whose network settings name
// the stand-in service tool on a loopback port, run from the user select into the town, where
// the copy's event at the begin point opens the ranking board or sends the courier's note.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/online/windows/stand_in_tool.h"
#include "tests/support/pixel_readback.h"
#include "tests/support/town_run.h"

namespace {

namespace fs = std::filesystem;
using onlinetest::ReadText;
using onlinetest::StandInService;

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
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
            return at == std::string::npos ? bytes
                                           : bytes.substr(0, at) + Replaced(bytes.substr(at), "<trigger type=\"3\"/>",
                                                                            "<trigger type=\"2\"/>");
        }
        return Replaced(bytes, placement, "pos=\"0:0:-8\"");
    });
}

// One run of a copy whose event is the named entity: the run's last frame and what the service
// recorded.
struct EventRun {
    std::vector<std::uint32_t> pixels;
    unsigned width = 0, height = 0;
    std::string recorded;
};

void RunEvent(const std::string& entity, const std::string& placement, const std::string& keys, int frames,
              const std::string& name, EventRun& out)
{
    thvtest::SampleCopy copy;
    fs::create_directories(copy.path() / "service");
    StandInService service(copy.path() / "service");
    ASSERT_FALSE(service.Port().empty());
    PrepareCopy(copy, service.Port(), entity, placement);
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, keys, frames), 0) << copy.Log();
    EXPECT_EQ(service.Join(), 0);
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, frames, name, out.pixels, out.width, out.height));
    out.recorded = ReadText(service.Record());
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

} // namespace
