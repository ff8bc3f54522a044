// An ordinary USB pad plugged in while the game runs: an SDL virtual game controller whose D-pad
// is a hat, driven by the input script. At the title the hat moves the menu and A decides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

TEST(GamepadProgram, APadPluggedInAtTheTitleMovesItsMenuByTheHatAndDecidesByA)
{
    thvtest::SampleCopy copy;
    const fs::path frames = copy.path() / "frames";
    fs::create_directories(frames);
    // Plugged in after the start; hat down picks the title's second entry (quit), A decides it.
    std::ofstream(copy.path() / "pad.input") << "20 sdlpad attach\n"
                                                "230 sdlhat down\n235 sdlhat centre\n"
                                                "245 sdlbutton a down\n247 sdlbutton a up\n";
    ASSERT_EQ(copy.RunGame({"--frames", "450"}, {"THV_INPUT_SCRIPT=" + (copy.path() / "pad.input").string(),
                                                 "THV_FRAME_DIR=" + frames.string(), "THV_FRAME_EVERY=50"}),
              0)
        << copy.Log();
    std::string last;
    for (const auto& entry : fs::directory_iterator(frames))
        last = std::max(last, entry.path().filename().string());
    // The quit's fade and the music's take two seconds; the start entry would have gone on.
    EXPECT_LT(last, "frame00450.png") << copy.Log();
    EXPECT_GE(last, "frame00250.png") << copy.Log();
}

} // namespace
