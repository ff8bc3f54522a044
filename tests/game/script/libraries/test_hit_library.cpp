// The hit library: the extra value of the state's own hit and motions forced on characters of the
// scene.
#include <gtest/gtest.h>

#include <string>

#include "game/world/combat/hit.h"
#include "tests/game/script/libraries/char_lib_test.h"

namespace {

using charlibtest::Character;
using charlibtest::CharLibTest;

// Runs small scripts against the hit library as a hit reaction sees it and compares values,
// motions and error texts. SetUp makes a hit from the definition and publishes it as g_hit, which
// hit.extra reads back; hit.animation is tried on a character put in the scene and handed over as
// g_owner. The fixture keeps the hit referenced for the whole test, because the script holds only
// a bare pointer.
class HitLibraryTest : public CharLibTest {
protected:
    thv::ScriptHost Host() const override { return thv::ScriptHost::HitReaction; }

    void SetUp() override
    {
        CharLibTest::SetUp();
        // Above 2147483647, so a signed 32-bit read would come out as -294967173 and the test
        // would notice.
        definition.hitMode = 4000000123u;
        hit = thv::CreateHit(definition, {}, 1.0f, bren::TransformNodeRef(), bren::TransformNodeRef());
        SetPointer("g_hit", hit.get());
    }

    thv::CAttackDefinition definition;
    thv::HitRef hit;
};

TEST_F(HitLibraryTest, ExtraReadsOnlyTheStatesOwnHit)
{
    ASSERT_EQ(Run("v = hit.extra(g_hit)"), 0);
    EXPECT_EQ(Number("v"), 4000000123.0) << "unsigned";
    EXPECT_EQ(Error("hit.extra(5)"), "Failedl:extra 1");
    EXPECT_EQ(Error("hit.extra(g_map)"), "Failedl:extra 1") << "a stray pointer";
    SetPointer("g_hit", nullptr);
    EXPECT_EQ(Error("hit.extra(g_map)"), "Failedl:extra 1");
}

TEST_F(HitLibraryTest, AnimationReadsItsFlagOnlyWithExactlyThreeArguments)
{
    Character* c = Add({0, 0, 0});
    SetPointer("g_owner", static_cast<thv::CCharacter*>(c));
    ASSERT_EQ(Run("hit.animation(g_owner, 'bow', 2.7)"), 0);
    EXPECT_EQ(c->GetCurrentMotionName(), "bow");
    EXPECT_EQ(c->visual->frame, 2);
    // Four arguments, so the 5 is not taken as a frame and the motion starts at 0; with three, 2.7
    // was cut to 2.
    ASSERT_EQ(Run("hit.animation(g_owner, 'run', 5, 'x')"), 0);
    EXPECT_EQ(c->GetCurrentMotionName(), "run");
    EXPECT_EQ(c->visual->frame, 0);
    EXPECT_EQ(Error("hit.animation(" + Id(c) + ", 'bow')"), "Failedl:animation 1") << "the character itself, not an id";
    EXPECT_EQ(Error("hit.animation(g_owner, 3)"), "Failedl:animation 2");
    EXPECT_EQ(Error("hit.animation(g_owner, 'bow', 'x')"), "Failedl:animation 3");
    // A pointer that is no character of the scene plays nothing.
    ASSERT_EQ(Run("hit.animation(g_hit, 'bow')"), 0);
    EXPECT_EQ(c->GetCurrentMotionName(), "run");
}

} // namespace
