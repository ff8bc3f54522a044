// Counts, durations and amounts a script hands in are held at the ends of what the values can
// hold: sums and doublings of them never wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "game/world/action/acml_behavior.h"
#include "game/world/combat/damage_handler.h"
#include "game/world/combat/param_block.h"
#include "game/world/map/camera.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(ScriptAmountsTest, StatModifiersSumWithoutWrapping)
{
    // The first four rows pass an end of the 32-bit range and must stay there; the last, 7 + 3 - 2
    // = 8, shows that ordinary sums are untouched.
    const struct {
        std::int32_t base, first, second, effective;
    } cases[] = {
        {100, kMax, kMax, kMax}, {-100, kMin, kMin, kMin}, {kMax, 1, 0, kMax}, {-5, kMin, 0, kMin}, {7, 3, -2, 8},
    };
    for (const auto& c : cases) {
        thv::CParamSlot slot;
        slot.base = c.base;
        // Owns the cells until the total is read, since a destroyed cell would no longer count.
        std::vector<std::unique_ptr<thv::CParamModifierCell>> cells;
        for (std::int32_t delta : {c.first, c.second}) {
            cells.push_back(std::make_unique<thv::CParamModifierCell>(delta));
            slot.AddModifier(cells.back()->Get());
        }
        EXPECT_EQ(slot.GetEffective(), c.effective) << c.base << " " << c.first << " " << c.second;
    }
}

TEST(ScriptAmountsTest, HealPoolShakeAndFollowCountHoldAtTheEnds)
{
    thv::HealPool pool;
    pool.Add(kMin, 50, 100);
    pool.Add(kMin, 50, 100);
    EXPECT_EQ(pool.pool, kMin);
    // From kMin the first kMax only brings the sum to -1. The second goes far above zero and is
    // cut to 100 - 50 = 50.
    pool.Add(kMax, 50, 100);
    pool.Add(kMax, 50, 100);
    EXPECT_EQ(pool.pool, 50) << "at most what the slot lacks";

    // The counter is twice the count given: 0x40000001 doubled is just past kMax, while 15 gives
    // 30.
    EXPECT_EQ(thv::CCameraShake(1, 0x40000001).GetCounter(), kMax);
    EXPECT_EQ(thv::CCameraShake(1, kMin).GetCounter(), kMin);
    EXPECT_EQ(thv::CCameraShake(1, 15).GetCounter(), 30);

    thv::CAcmlBehavior behavior;
    // Taking subtracts, so a negative amount raises the count, and taking kMin stops at kMax.
    behavior.TakeFollow(kMin);
    behavior.TakeFollow(kMin);
    EXPECT_EQ(behavior.GetFollowCount(), kMax);
    // Three calls are needed: from kMax the first reaches 0, the second -kMax, which is still one
    // above kMin, and the third is held at kMin.
    behavior.TakeFollow(kMax);
    behavior.TakeFollow(kMax);
    behavior.TakeFollow(kMax);
    EXPECT_EQ(behavior.GetFollowCount(), kMin);
}

} // namespace
