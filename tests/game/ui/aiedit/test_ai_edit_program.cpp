// The AI editor through the program: in a test copy of the sample the storekeeper opens the
// tamer's mob-core editor as soon as the hero is in chapter 1's town. The keys open the AI
// editor on the hero's wisp core, make a new rule (nearest enemy, wait one second), then work it
// over as a player tuning the wisp would: a second condition added, changed and taken out again,
// a second action the same, the rule moved to the top and its first condition and target chosen
// again, and at last deleted; then the slime's rules are looked at, its key dialog opened and cancelled, and its key
// changed; then they leave.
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
            "390 down Z\n392 up Z\n400 down Z\n402 up Z\n";
    // The new rule's menu is its conditions' and actions' entries, "add" after each kind's edits,
    // each later one's "delete" after that, then "one up", "one down", "new" and "delete".
    int f = 430;
    const auto press = [&](const char* key, int times = 1) {
        for (int i = 0; i < times; ++i, f += 6)
            keys += std::to_string(f) + " down " + key + "\n" + std::to_string(f + 2) + " up " + key + "\n";
        f += 4;
    };
    press("Z"), press("DOWN"), press("Z"), press("Z");       // "add if": the nearest distance
    const int twoConditions = (f + 9) / 10 * 10;              // a written frame: three lines
    press("Z"), press("DOWN"), press("Z"), press("DOWN"), press("Z"); // "if 2 edit": the next distance
    press("Z"), press("DOWN", 3), press("Z");                 // "if 2 delete"
    press("Z"), press("DOWN", 3), press("Z"), press("Z");     // "add do": the first action
    press("Z"), press("DOWN", 3), press("Z"), press("DOWN"), press("Z"); // "do 2 edit": the next action
    const int twoActions = (f + 9) / 10 * 10;
    press("Z"), press("DOWN", 5), press("Z");                 // "do 2 delete"
    press("Z"), press("DOWN", 4), press("Z");                 // "one up"
    press("Z"), press("Z"), press("Z"), press("Z");           // "if 1 edit": distance, then the target
    const int moved = (f + 19) / 10 * 10;
    // The trial over, the new rule is deleted again (its menu's last entry, with no "one up" on
    // the top rule): the wisp's program is as it was.
    f = moved + 10;
    press("Z"), press("DOWN", 6), press("Z");
    const int deleted = (f + 19) / 10 * 10;
    // Out of the wisp's editor, up to the first core (the slime) and into its editor, whose rules
    // the slime's scripts build; then out of both windows.
    f = deleted + 10;
    press("X"), f += 10, press("UP", 2), f += 10, press("Z");
    const int slime = f + 30 - f % 10;
    // Back in the list, the third button opens the slime's key dialog: cancel closes it; opened
    // again, its key "Moss" is erased, "Mire" typed (the pad's first button ends the entry) and
    // Decide under the box gives it to the core.
    f = slime + 10;
    press("X"), f += 10, press("C");
    const int keyDialog = f + 30 - f % 10;
    f = keyDialog + 10;
    press("X");
    const int keyClosed = f + 30 - f % 10;
    f = keyClosed + 10;
    press("C"), f += 10, press("RETURN"), press("BACK", 4);
    keys += std::to_string(f) + " text Mire\n" + std::to_string(f + 6) + " pad 16\n" + std::to_string(f + 8) +
            " pad 0\n";
    f += 20;
    press("DOWN"), press("RETURN");
    const int keyGiven = f + 30 - f % 10;
    f = keyGiven + 10;
    press("X");
    ASSERT_EQ(thvtest::RunIntoTheTown(copy, keys, f + 20), 0) << copy.Log();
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

    // A second condition makes the new rule a line longer, pushing the wisp's second down.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, twoConditions, "AiEditProgram.TwoConditions", px, w, h));
    EXPECT_GT(Count(px, w, h, 130, 106, 380, 162), 220) << "the new rule's three lines";
    // So does a second action, once the second condition is gone.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, twoActions, "AiEditProgram.TwoActions", px, w, h));
    EXPECT_GT(Count(px, w, h, 130, 106, 380, 162), 220) << "the new rule's three lines";
    // Both gone again and the rule moved up: the wisp's first now stands under it.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, moved, "AiEditProgram.Moved", px, w, h));
    EXPECT_GT(Count(px, w, h, 130, 40, 380, 76), 150) << "the new rule first";
    EXPECT_GT(Count(px, w, h, 130, 80, 380, 142), 200) << "the wisp's first";
    EXPECT_GT(Count(px, w, h, 130, 186, 380, 222), 150) << "the core's stored rule, last";
    EXPECT_LT(Count(px, w, h, 130, 226, 380, 340), 20) << "nothing below";
    // Deleted: the wisp's two schemes and the core's stored rule, nothing under them.
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, deleted, "AiEditProgram.Deleted", px, w, h));
    EXPECT_GT(Count(px, w, h, 130, 40, 380, 102), 200) << "the wisp's first";
    EXPECT_GT(Count(px, w, h, 130, 106, 380, 142), 150) << "the wisp's second";
    EXPECT_GT(Count(px, w, h, 130, 146, 380, 182), 150) << "the core's stored rule";
    EXPECT_LT(Count(px, w, h, 130, 186, 380, 340), 20) << "nothing below";
    // The slime's program: its first rule's two conditions and action, more rules under it down
    // to the list's foot (the scripts' lines among them).
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, slime, "AiEditProgram.Slime", px, w, h));
    EXPECT_GT(Count(px, w, h, 130, 40, 380, 102), 200) << "the slime's first";
    EXPECT_GT(Count(px, w, h, 130, 306, 380, 342), 100) << "a rule at the foot";
    // The key dialog's title over the gap between the list's columns, gone with cancel.
    const auto title = [&] { return Count(px, w, h, 285, 143, 350, 160); };
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, keyDialog, "AiEditProgram.KeyDialog", px, w, h));
    EXPECT_GT(title(), 40) << "the key dialog";
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, keyClosed, "AiEditProgram.KeyClosed", px, w, h));
    EXPECT_LT(title(), 5) << "closed";
    // The slime's row shows its key: another word once Decide gave it "Mire", the same name.
    const std::vector<std::uint32_t> before = px;
    ASSERT_TRUE(thvtest::ReadRunFrame(copy, keyGiven, "AiEditProgram.KeyGiven", px, w, h));
    EXPECT_LT(title(), 5) << "closed by Decide";
    // The current row's text is light blue on the cursor bar.
    const auto rowText = [](std::uint32_t p) { return ((p >> 8) & 0xFF) > 0xA0; };
    const auto changed = [&](unsigned x0, unsigned x1) {
        int n = 0;
        for (unsigned y = 82; y < 98; ++y)
            for (unsigned x = x0; x < x1; ++x)
                n += rowText(px[y * w + x]) != rowText(before[y * w + x]);
        return n;
    };
    EXPECT_GT(changed(350, 410), 12) << "the key column of the first row";
    EXPECT_LT(changed(232, 300), 4) << "its name column";
    // Opened once, as the town is entered (the false result takes the storekeeper out).
    const std::string log = copy.Log();
    EXPECT_NE(log.find("tamer: open"), std::string::npos) << log;
    EXPECT_EQ(log.find("tamer: open"), log.rfind("tamer: open")) << log;
}

} // namespace
