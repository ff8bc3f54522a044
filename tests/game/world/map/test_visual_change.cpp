// A character whose visual is replaced in a scene: the old visual's shadow leaves the pass, and
// effects on its nodes end with it and read nothing freed after, in the scene and in the game.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/world/visual/model_visual.h"
#include "game/world/visual/shadow.h"
#include "tests/game/world/map/town_hero.h"
#include "tests/support/map_fixture/map_fixture.h"
#include "tests/support/sample_copy.h"

namespace {

namespace fs = std::filesystem;

// The play-through's user creation up to the user list's agreement, then the keys random play
// found.
constexpr const char* kInput = R"(200 down RETURN
201 up RETURN
320 down RETURN
321 up RETURN
328 down RETURN
329 up RETURN
334 text tester
340 down RETURN
341 up RETURN
348 down DOWN
349 up DOWN
356 down RETURN
357 up RETURN
400 down RETURN
401 up RETURN
410 down RETURN
411 up RETURN
440 down DOWN
451 up DOWN
460 down RETURN
461 up RETURN
540 down DOWN
541 up DOWN
550 down DOWN
561 up DOWN
565 down DOWN
566 up DOWN
570 down RETURN
571 up RETURN
620 down RETURN
621 up RETURN
680 down RETURN
681 up RETURN
694 down ESCAPE
727 down RETURN
778 down X
780 up X
)";

TEST(VisualChange, TheOldVisualsShadowAndTheEffectsOnItsNodesGoWithIt)
{
    thvtest::MapFixture fx;
    ASSERT_TRUE(fx.Started()) << fx.Log();
    thv::CScene& scene = fx.Enter("01_town.mpml");
    maptest::TownHero town;
    ASSERT_TRUE(town.Place(fx, scene, 0));
    thv::CPlayerChar& hero = *town.hero;
    fx.Step(2);
    const thv::ShadowNodeRef shadow = hero.GetVisual()->GetShadowNode();
    const auto held = [&] {
        for (const auto& item : scene.GetShadowPass().GetItems())
            if (item.get() == shadow.get())
                return true;
        return false;
    };
    ASSERT_TRUE(held()) << fx.Log();
    // A spark on the hand (attach node 1), as a motion starts one, and one on the character's
    // own node.
    const bren::EffectRef hand = hero.AddScaledEffect(100, hero.GetAttachNode(1), 0, D3DXVECTOR3(0, 0, 0),
                                                      D3DXVECTOR3(0, 0, 1), 1.0f, &hero);
    const bren::EffectRef base =
        scene.AddEffect(100, hero.GetNode(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 1.0f, &hero);
    ASSERT_TRUE(hand && base) << fx.Log();
    fx.Step(1);
    hero.SetVisual(thv::VisualRef(new thv::CModelVisual()));
    EXPECT_FALSE(held()) << "the old visual's shadow left the pass";
    EXPECT_TRUE(hand->IsFinished()) << "it followed a node of the visual that went";
    EXPECT_FALSE(base->IsFinished()) << "the character's own node stays";
    fx.Step(2);
}

TEST(VisualChangeProgram, AnEffectOnAReplacedVisualsNodeLeavesTheGamePlayingOn)
{
    thvtest::SampleCopy copy;
    for (const auto& entry : fs::directory_iterator(copy.path() / "save"))
        if (entry.path().filename() != "system.sav")
            fs::remove(entry.path());
    const fs::path script = copy.path() / "input.txt";
    std::ofstream(script) << kInput;
    std::string err;
    const thvtest::RunResult code =
        copy.RunGameFrom(copy.path(), {"--frames", "930"},
                         {"THV_FIXED_CLOCK=1", "TZ=UTC", "THV_INPUT_SCRIPT=" + script.string()}, &err);
    const std::string log = copy.Log();
    EXPECT_EQ(code, 0) << err << "\n--- log:\n" << log;
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
    EXPECT_EQ(log.find("error:"), std::string::npos) << log;
}

} // namespace
