// The ai library against its table: error names and positions, optional arguments by exact
// count, commands going to the do-block being built, and suspend and resume on characters of
// the running scene only.
#include <gtest/gtest.h>

#include <string>

#include "game/script/ai_library.h"
#include "game/world/ai/ai_scheme.h"
#include "game/world/ai/aiml.h"
#include "game/world/ai/basic_commands.h"
#include "tests/game/script/libraries/char_lib_test.h"

namespace {

using charlibtest::Character;
using charlibtest::CharLibTest;

// The definition holds a single action, key 'hit', so a lookup of 'hit' succeeds and 'none' fails
// with NotFound.
const char* const kDefinition = "<?xml version=\"1.0\"?>\n<aiml><action key='hit' method='bow' range='3'/></aiml>";

// Scripts run in two ways here. Build gives them a state of its own with g_aiml and g_scheme, and
// the result is read from the scheme; the inherited Run and Error work on the scene's state, which
// the suspend test needs.
class AiLibraryTest : public CharLibTest {
protected:
    thv::ScriptHost Host() const override { return thv::ScriptHost::EntityEvent; }
    void SetUp() override
    {
        CharLibTest::SetUp();
        ASSERT_TRUE(aiml->Load(kDefinition));
        aiml->SetupMoveMotions();
    }
    // The source run with g_aiml and g_scheme set in a fresh state of the ai library alone.
    std::string Build(const std::string& source)
    {
        // The state is new for each call, but the scheme and the definition belong to the fixture,
        // so command counts add up over the Build calls of one test.
        bren::CScriptState s;
        thv::OpenAiLibrary(s);
        SetPointerIn(s, "g_aiml", aiml.get());
        SetPointerIn(s, "g_scheme", &scheme);
        bren::CScriptChunk chunk;
        chunk.SetSourceText(source);
        // The result of Run is dropped because the error text tells enough: it is empty when the
        // source ran to its end.
        s.Run(chunk);
        return s.GetLastError();
    }

    thv::AimlRef aiml{new thv::CAiml()};
    thv::CAiScheme scheme{1};
};

TEST_F(AiLibraryTest, ErrorNamesAndPositionsFollowTheTable)
{
    for (const auto& [call, error] : std::vector<std::pair<std::string, std::string>>{
             {"ai.action(1)", "Failedl:action_Common 1"},
             {"ai.actionIDP({})", "Failedl:action_Common 1"},
             {"ai.setpos(1, 'y', 3)", "Failedl:setpos 1"},
             {"ai.look(1, 2, 'z')", "Failedl:look 1"},
             {"ai.look(1, 2, 3, 'n')", "Failedl:look 4"},
             {"ai.action('none')", "NotFound:none"},
             {"ai.getActionRange('none')", "NotFound:none"},
             {"ai.isAnimation(3)", "Failedl:isAnimation 1"},
         })
        EXPECT_EQ(Build(call), error) << call;
    // A failing call must not leave a half-made command behind, so the count is still 0 after the
    // whole table.
    EXPECT_EQ(scheme.GetCommandCount(), 0);
}

TEST_F(AiLibraryTest, OptionalArgumentsByExactCount)
{
    ASSERT_EQ(Build("ai.look(1, 2, 3) ai.look(1, 2, 3, 'ignored', 5) ai.animation('bow', 7) r = ai.getActionRange('hit')"),
              "")
        << "the fourth of five is not read, a second animation argument that is no boolean keeps the loop";
    // Two looks and one animation; getActionRange only answers a value and adds no command.
    EXPECT_EQ(scheme.GetCommandCount(), 3);
    ASSERT_EQ(Build("ai.action('hit', 2) ai.action('hit', 2, 'x') ai.action('hit')"), "");
    // The three earlier commands plus three actions.
    EXPECT_EQ(scheme.GetCommandCount(), 6);
}

TEST_F(AiLibraryTest, CommandsGoToTheDoBlockBeingBuilt)
{
    thv::CAiScheme::SetLibraryOpener(nullptr);
    // Both sources are only stored here and take effect in Build. Were the row's two commands
    // added to the scheme itself, its command count would be 3 instead of 1.
    scheme.SetScript("ai.always() ai.wait(1)", false);
    scheme.AddDoRow("ai.wait(2) ai.domsg('go')", 5, false);
    scheme.Build(*aiml);
    EXPECT_EQ(scheme.GetConditionCount(), 1);
    EXPECT_EQ(scheme.GetCommandCount(), 1) << "the scheme's own code";
    ASSERT_FALSE(scheme.GetDoTable().empty());
    ASSERT_EQ(scheme.GetDoTable()->lists.size(), 1u);
    EXPECT_EQ(scheme.GetDoTable()->lists[0]->size(), 2u);
}

TEST_F(AiLibraryTest, SuspendAndResumeOnlyCharactersOfTheScene)
{
    Character* c = Add({0, 0, 0});
    auto* brain = new charlibtest::DrivingBrain(c);
    c->SetBrain(thv::BrainRef(brain));
    // Made directly and not through Add, so the scene does not know it; suspending and resuming it
    // must pass without an error.
    charharness::TestCharacter stray(2);
    SetPointer("g_me", static_cast<thv::CCharacter*>(c));
    SetPointer("g_stray", static_cast<thv::CCharacter*>(&stray));
    ASSERT_EQ(Run("ai.suspend(g_me, 'bow', 1) ai.suspend(g_stray) ai.resume(g_stray)"), 0);
    EXPECT_EQ(brain->GetHoldCount(), 1);
    EXPECT_EQ(c->GetCurrentMotionName(), "stand") << "the motion only with exactly two arguments";
    ASSERT_EQ(Run("ai.suspend(g_me, 'bow') ai.resume(g_me)"), 0);
    EXPECT_EQ(c->GetCurrentMotionName(), "bow");
    // The count was 1, the second suspend makes it 2 and the resume takes it back to 1.
    EXPECT_EQ(brain->GetHoldCount(), 1);
    EXPECT_EQ(Error("ai.resume(" + Id(c) + ")"), "Failedl:resume 1") << "the character itself, not an id";
}

} // namespace
