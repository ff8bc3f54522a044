// The sample hero's and enemy's behaviour files carry a motion for every reaction, and their
// airborne reactions carry the landing events that go on with the reaction.
#include <gtest/gtest.h>

#include <optional>

#include "framework/io/archive.h"
#include "framework/io/mount_list.h"
#include "game/resource/media.h"
#include "game/world/motion/behavior_file.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/motion/behavior_track.h"
#include "tests/game/world/combat/damage/combat_fixture.h"

namespace {

using combattest::CombatTest;

// Lands as soon as a Land key runs: the listed motion or event follows at once.
class LandingCharacter : public charharness::TestCharacter {
public:
    using TestCharacter::TestCharacter;
    std::int32_t TryLand(std::uint8_t flags, const thv::CNameListKeyValue& key) override
    {
        return thv::GotoListedMotion(key, flags, *this);
    }
};

class SampleReactions : public CombatTest {
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        behaviors_.emplace();
        ASSERT_TRUE(behaviors_->IsLoaded());
    }
    void TearDown() override
    {
        behaviors_.reset();
        CombatTest::TearDown();
    }

    // A character wearing the sample behaviour file, its motions in the file's order.
    LandingCharacter* Wearing(const char* file)
    {
        auto* c = Add<LandingCharacter>(D3DXVECTOR3(6, 0, 0), 1);
        std::vector<std::string> names = {"stand", "run", "swdA0_0", "swdA0_1", "swdA0_2", "guard", "faint"};
        for (const char* l : {"C", "S", "B"})
            for (const char* d : {"0", "1", "2"})
                names.push_back(std::string("dmg") + l + d);
        for (const char* n : {"dwnR_0a", "dwnR_0b", "dwnF_0", "dwnF_1", "dwnBl_0", "dwnBl_1", "dwnBl_2", "dwnBl_3",
                              "dwnBx_0", "dwnBx_2", "dwnBz_0", "dwnBz_2", "dwnSl_0"})
            names.push_back(n);
        c->Visual().SetMotions(names);
        c->Visual().motionList = file;
        c->SetVisual(c->GetVisual());
        c->GetDamageHandler().SetBehaviorFlags(thv::kDmgMayFlinch);
        return c;
    }

private:
    std::optional<charharness::SampleBehaviors> behaviors_;
};

TEST_F(SampleReactions, EveryReactionHasItsMotionAndTheLandingsGoOn)
{
    for (const char* file : {"capsule_hero.mta", "capsule_enemy.mta"}) {
        LandingCharacter* c = Wearing(file);
        ASSERT_FALSE(c->GetBehaviorTracks().empty()) << file;
        ASSERT_GE(c->GetBehaviorTracks()->motions.size(), 38u) << file;
        thv::CDamageHandler& h = c->GetDamageHandler();

        // A slam lands: "SlamLand" relaunches into the bounce, whose own first frame lands
        // at once here (this character is always on the ground) and lies down.
        h.reactionState = 19;
        h.slamCount = 1;
        c->Visual().SetAnimationByName("dwnSl_0", 3);
        c->GetBehaviorTracks()->Run(*c);
        const std::vector<std::string>& m = c->Visual().motions;
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m[m.size() - 2], "dwnBl_2@0") << file;
        EXPECT_EQ(m.back(), "dwnBl_3@0") << file;

        // A blown-away body lands: "VictimLand" plays its landing.
        h.reactionState = 17;
        c->Visual().SetAnimationByName("dwnBx_0", 5);
        c->GetBehaviorTracks()->Run(*c);
        EXPECT_EQ(c->Visual().motions.back(), "dwnBx_2@0") << file;

        // A tumble lands on its back.
        h.reactionState = 13;
        c->Visual().SetAnimationByName("dwnR_0a", 8);
        c->GetBehaviorTracks()->Run(*c);
        EXPECT_EQ(c->Visual().motions.back(), "dwnBl_3@0") << file;
    }
}

} // namespace
