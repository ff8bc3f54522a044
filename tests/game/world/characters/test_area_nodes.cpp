// The area nodes of action definitions on real characters of the harness: the scene gives the
// candidates, the caster's self reference the clones' source, and rejected targets show their
// effect through the scene.
#include <gtest/gtest.h>

#include <string>

#include "game/data/enumerations.h"
#include "game/world/action/acml.h"
#include "game/world/action/act_node.h"
#include "tests/game/world/action/action_fixture.h"
#include "tests/game/world/characters/harness/char_harness.h"

namespace {

using charharness::AddCharacter;
using charharness::FakeScene;
using charharness::TestCharacter;

std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<acml name=\"t\">\n" + body + "</acml>\n"; }

TestCharacter* Add(FakeScene& scene, float x, std::int32_t side, std::int32_t level)
{
    TestCharacter* c = AddCharacter(scene, D3DXVECTOR3(x, 0, 0), side);
    // Only the base of the level is set; the level limit of the rejection test compares these
    // levels.
    c->GetParamBlock().GetSlot(thv::kStatLevel).base = level;
    c->Rig();
    return c;
}

class AreaNodesOnCharacters : public actiontest::ActionTest {};

TEST_F(AreaNodesOnCharacters, AnAreaServesForItsTimeAndOncePerCycle)
{
    // An area serves on its first frame and again after each full cycle within its time. With time
    // 70 and cycle 30 that is at frames 0, 30 and 60, so 3; with time 31 it is 0 and 30, so 2;
    // without a cycle it is once.
    const struct {
        const char* name;
        const char* attributes;
        int frames;
        int served;
    } cases[] = {
        {"time 10", "time=\"10\"", 10, 1},
        {"cycle 30", "time=\"70\" cycle=\"30\"", 70, 3},
        {"cycle 30, time 31", "time=\"31\" cycle=\"30\"", 31, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScene scene;
        TestCharacter* caster = Add(scene, 0, 1, 10);
        // With an area of 3, the enemy at 2 is in reach and the one at 4 is not. The character at
        // 1 is in reach too but shares the caster's side, so the enemy target leaves it out.
        TestCharacter* near = Add(scene, 2, 2, 1);
        TestCharacter* far = Add(scene, 4, 2, 1);
        TestCharacter* friendly = Add(scene, 1, 1, 1);
        actiontest::ProbeAcml acml(Doc(std::string("<action id=\"2\" ref=\"-2\" target=\"enemy\" area=\"3\" ") + c.attributes +
                            "><action>act.probe(\"chill\")</action>\n</action>\n"));
        caster->GetActionList().AddClones(acml.GetActNodes(), {}, {}, {});
        auto* node = static_cast<thv::CActNode*>(caster->GetActionList().GetRunning().front().get());
        int frames = 0;
        // The bound of 200 turns a node that never ends into a failed count instead of a hanging
        // test.
        while (node->IsAlive() && frames < 200) {
            caster->Step();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        // Only the caster is stepped, so the clones given to the near character stay in its list
        // and their number is the number of servings.
        EXPECT_EQ(near->GetActionList().GetRunning().size(), std::size_t(c.served));
        EXPECT_TRUE(far->GetActionList().GetRunning().empty());
        EXPECT_TRUE(friendly->GetActionList().GetRunning().empty());
        const thv::ActionRef& clone = near->GetActionList().GetRunning().front();
        EXPECT_EQ(clone->GetSource().get(), caster);
    }
}

TEST_F(AreaNodesOnCharacters, ARejectedTargetShowsEffect2215InTheScene)
{
    FakeScene scene;
    TestCharacter* caster = Add(scene, 0, 1, 1);
    // Level 11 against the caster's level 1 exceeds the limit of 0, so this target is in reach but
    // refused.
    TestCharacter* higher = Add(scene, 1, 2, 11);
    actiontest::ProbeAcml acml(Doc("<action id=\"3\" target=\"enemy\" time=\"5\" cycle=\"3\" area=\"2\">"
                        "<action lvlimit=\"0\">act.probe(\"x\")</action>\n</action>\n"));
    caster->GetActionList().AddClones(acml.GetActNodes(), {}, thv::ActionVariablesRef(new thv::CActionVariables()), {});
    // Four steps cover frames 0 to 3; with a cycle of 3 the area serves at 0 and 3, which gives
    // the two rejections expected below.
    for (int i = 0; i < 4; ++i)
        caster->Step();
    int rejected = 0;
    for (const auto& effect : scene.GetSpawnedEffects())
        if (effect.number == 2215) {
            ++rejected;
            EXPECT_EQ(effect.node, nullptr) << "shown where the target stands, not attached";
        }
    EXPECT_EQ(rejected, 2);
    EXPECT_TRUE(higher->GetActionList().GetRunning().empty());
}

TEST_F(AreaNodesOnCharacters, ACharacterThatLeftIsNoCandidate)
{
    FakeScene scene;
    TestCharacter* caster = Add(scene, 0, 1, 10);
    TestCharacter* near = Add(scene, 2, 2, 1);
    // The caster counts among the scene's characters, hence 2.
    EXPECT_EQ(caster->GetSceneCharacters().size(), 2u);
    scene.RemoveEntity(near->GetId());
    EXPECT_EQ(caster->GetSceneCharacters(), std::vector<thv::CCharacter*>{caster});
    EXPECT_TRUE(TestCharacter().GetSceneCharacters().empty()) << "outside a scene";
}

} // namespace
