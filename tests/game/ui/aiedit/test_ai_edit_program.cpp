// The AI editor through the program: in a test copy of the sample the storekeeper opens the
// tamer's mob-core editor as soon as the hero is in chapter 1's town. The keys open the AI
// editor on the hero's wisp core, make a new rule (nearest enemy, wait one second) and leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/town_run.h"

namespace {

// Light text on the dark window skin.
bool Text(std::uint32_t p) { return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) > 0xC0; }

int Count(const std::vector<std::uint32_t>& px, unsigned w, unsigned h, unsigned x0, unsigned y0, unsigned x1,
          unsigned y1)
{
    int n = 0;
    for (unsigned y = y0; y < y1 && y < h; ++y)
        for (unsigned x = x0; x < x1 && x < w; ++x)
            n += Text(px[y * w + x]);
    return n;
}

TEST(AiEditProgram, ANewRuleMadeInTheMobCoresEditorShowsWithItsIp)
{
    thvtest::SampleCopy copy;
    copy.RepackDamaged("map", {"props.etml"}, [](const std::string& bytes) {
        std::string text = bytes;
        const std::string from = "<trigger type=\"8\"/>\n    <script src=\"ev_town_errand.lua\"/>";
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            text.replace(at, from.size(),
                         "<trigger type=\"1\"/>\n    <script>player.openeditmobcore(g_player)\n"
                         "sys.log(\"tamer: open\")\nreturn false</script>");
        return text;
    });
    // The third core (the first wisp), the menu of its first rule, "new rule" (eighth), the nearest
    // enemy, the enemy, waiting a second; then out of both windows.
    std::string keys = "266 down DOWN\n268 up DOWN\n272 down DOWN\n274 up DOWN\n"
                       "280 down Z\n282 up Z\n300 down Z\n302 up Z\n";
    for (int f = 310; f <= 346; f += 6)
        keys += std::to_string(f) + " down DOWN\n" + std::to_string(f + 2) + " up DOWN\n";
    keys += "360 down Z\n362 up Z\n370 down DOWN\n372 up DOWN\n380 down Z\n382 up Z\n"
            "390 down Z\n392 up Z\n400 down Z\n402 up Z\n"
            "430 down X\n432 up X\n450 down X\n452 up X\n";
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, keys, 470), 0) << copy.Log();
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, 420, "AiEditProgram.ANewRule", px, w, h));
    // The IP label at the top left counts every rule. The program is the wisp's own two schemes
    // and the core's stored rule after them; the new rule stands under the first.
    EXPECT_GT(Count(px, w, h, 10, 0, 174, 32), 60) << "the IP label";
    EXPECT_GT(Count(px, w, h, 130, 40, 380, 102), 200) << "the wisp's first";
    EXPECT_GT(Count(px, w, h, 130, 106, 380, 142), 150) << "the new rule";
    EXPECT_GT(Count(px, w, h, 130, 146, 380, 182), 150) << "the wisp's second";
    EXPECT_GT(Count(px, w, h, 130, 186, 380, 222), 150) << "the core's stored rule";
    EXPECT_LT(Count(px, w, h, 130, 226, 380, 340), 20) << "nothing below";
    // Opened once, as the town is entered (the false result takes the storekeeper out).
    const std::string log = copy.Log();
    EXPECT_NE(log.find("tamer: open"), std::string::npos) << log;
    EXPECT_EQ(log.find("tamer: open"), log.rfind("tamer: open")) << log;
}

} // namespace
