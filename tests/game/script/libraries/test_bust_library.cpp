// The bust library against its table: the side by its first letter, slides side by side with ids
// of their own, and the missing globals logged under the binding's name.
#include <gtest/gtest.h>

#include <string>

#include "tests/framework/script/script_test_support.h"
#include "tests/game/ui/hud/talk_test.h"

namespace {

class BustLibraryTest : public talktest::TalkTest {};

TEST_F(BustLibraryTest, TheFirstLetterPicksTheSide)
{
    ASSERT_EQ(Run("bust.in_('lower') bust.in_('x') bust.out('Left')"), 0);
    EXPECT_EQ(Left().GetActionCount(), 1u) << "only a lower-case l is the left";
    EXPECT_EQ(Right().GetActionCount(), 2u);
}

TEST_F(BustLibraryTest, TwoSlidesOnOneSideRunSideBySideWithTheirOwnIds)
{
    ASSERT_EQ(Run("a = bust['in']('l') b = bust['in']('l')"), 0);
    EXPECT_NE(Number("a"), Number("b"));
    EXPECT_EQ(Left().GetActionCount(), 2u);
    const auto a = static_cast<std::int32_t>(Number("a"));
    const auto b = static_cast<std::int32_t>(Number("b"));
    EXPECT_NE(state.FindObjectTarget(a), nullptr);
    EXPECT_NE(state.FindObjectTarget(b), nullptr);
}

TEST_F(BustLibraryTest, MissingGlobalsAreLoggedUnderTheBindingsName)
{
    thvtest::ScriptLogCapture log;
    SetGlobals(state, false, true);
    ASSERT_EQ(Run("bust.in_('l') bust.clear()"), 0);
    SetGlobals(state, true, false);
    ASSERT_EQ(Run("bust.say('l', 1)"), 0);
    EXPECT_EQ(log.Text(), "Failedg:in g_map\nFailedg:clear g_map\nFailedg:say g_player\n");
}

} // namespace
