// The pause menu's pages through the program: the sample user's hero in the town opens the menu
// (SPACE, the menu button), reads the quest page, then moves the music slider on the options page
// and the camera's distance, which the page shows kept when it is opened again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

TEST(PausePagesProgram, TheQuestPageAndTheOptionsSliderInTheTown)
{
    thvtest::SampleCopy copy;
    // The sample user, free play, the first hero; in the town the menu button (SPACE), three
    // rows down to the quest entry and confirm; back (BACK), four rows down to the options and
    // confirm; one step right on the music row; four rows down, three steps right on the camera's
    // distance; back to the list (BACK) and the options again.
    auto tap = [](int frame, const char* key) {
        return std::to_string(frame) + " down " + key + "\n" + std::to_string(frame + 2) + " up " + key + "\n";
    };
    const std::string script = tap(30, "RETURN") + tap(40, "RETURN") + tap(66, "DOWN") + tap(70, "RETURN") +
                               tap(110, "RETURN") + tap(230, "SPACE") + tap(245, "DOWN") + tap(250, "DOWN") +
                               tap(255, "DOWN") + tap(262, "RETURN") + tap(290, "BACK") + tap(305, "DOWN") +
                               tap(310, "DOWN") + tap(315, "DOWN") + tap(320, "DOWN") + tap(327, "RETURN") +
                               tap(345, "RIGHT") + tap(365, "DOWN") + tap(370, "DOWN") + tap(375, "DOWN") +
                               tap(380, "DOWN") + tap(395, "RIGHT") + tap(400, "RIGHT") + tap(405, "RIGHT") +
                               tap(420, "BACK") + tap(435, "RETURN");
    ASSERT_EQ(thvtest::RunFromTheUserSelect(copy, script, 460), 0) << copy.Log();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    // Text over the blue window skin: white, or the bluish grey of rows that are not current.
    const auto text = [&](unsigned x, unsigned y) { return ((pixels[y * w + x] >> 16) & 0xFF) > 0x60; };
    const auto count = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        int n = 0;
        for (unsigned y = y0; y < y1 && y < h; ++y)
            for (unsigned x = x0; x < x1 && x < w; ++x)
                n += text(x, y);
        return n;
    };
    // The quest page: the sample quest's title and its state and description under it.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 280, "PausePagesProgram.TheQuestPage", pixels, w, h));
    EXPECT_GT(count(200, 118, 440, 138), 40) << "title";
    EXPECT_GT(count(198, 155, 440, 205), 150) << "state and description";
    // The options page, before and after the step right on the music row: its value went from 50
    // to 60 (the first digits differ, the second ones match).
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 340, "PausePagesProgram.TheOptionsPage", pixels, w, h));
    EXPECT_GT(count(80, 88, 540, 104), 40) << "the music row";
    std::vector<bool> before;
    for (unsigned y = 88; y < 104; ++y)
        for (unsigned x = 412; x < 438; ++x)
            before.push_back(text(x, y));
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 360, "PausePagesProgram.TheMovedMusicSlider", pixels, w, h));
    const auto differences = [&](unsigned x0, unsigned x1) {
        int n = 0;
        for (unsigned y = 88; y < 104; ++y)
            for (unsigned x = x0; x < x1; ++x)
                n += text(x, y) != before[(y - 88) * 26 + (x - 412)];
        return n;
    };
    EXPECT_GT(differences(412, 424), 4) << "5 became 6";
    EXPECT_LT(differences(424, 438), 3) << "0 stayed (the highlight pulses)";
    // Four rows further down, the camera's distance three steps right (50 to 80); the page left
    // and opened again shows the distance kept.
    const auto digitsAt = [&](unsigned top) {
        std::vector<bool> digits;
        for (unsigned y = top; y < top + 16; ++y)
            for (unsigned x = 412; x < 424; ++x)
                digits.push_back(text(x, y));
        return digits;
    };
    const auto distanceDigits = [&] { return digitsAt(216); };
    const auto differing = [](const std::vector<bool>& a, const std::vector<bool>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 390, "PausePagesProgram.TheCameraDistanceRow", pixels, w, h));
    const std::vector<bool> fifty = distanceDigits();
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 410, "PausePagesProgram.TheCameraFartherAway", pixels, w, h));
    const std::vector<bool> eighty = distanceDigits();
    EXPECT_GT(differing(fifty, eighty), 4) << "5 became 8";
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 460, "PausePagesProgram.TheOptionsPageAgain", pixels, w, h));
    // Off the cursor now: its first digit beside those of the voice and elevation rows (50).
    const std::vector<bool> voice = digitsAt(120), elevation = digitsAt(248);
    EXPECT_LT(differing(voice, elevation), 3) << "both 50";
    EXPECT_GT(differing(distanceDigits(), elevation), 4) << "the distance still 80";
}

} // namespace
