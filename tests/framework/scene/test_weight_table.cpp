/*
 * Checks a table that maps any 32-bit number to the index of a weighted choice. Weights are added
 * in order, and a pick reduces the number modulo the total, then finds the running total it falls
 * under.
 */
#include "framework/scene/weight_table.h"

#include <gtest/gtest.h>

namespace {

using bren::CWeightTable;

TEST(WeightTable, PicksByRunningTotals)
{
    CWeightTable t;
    ASSERT_TRUE(t.Add(3));
    ASSERT_TRUE(t.Add(1));
    struct Case {
        std::uint32_t value;
        int expected;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {0xFFFFFFFFu, 1}};
    // Weights 3 and 1 total 4, so remainders 0 to 2 give index 0 and remainder 3 gives index 1;
    // 0xFFFFFFFF leaves 3.
    for (const Case& c : cases)
        EXPECT_EQ(t.Pick(c.value), c.expected) << c.value;
}

TEST(WeightTable, ZeroWeightIsRefusedWithoutShiftingLaterChoices)
{
    CWeightTable t;
    EXPECT_TRUE(t.Add(2));
    EXPECT_FALSE(t.Add(0));
    EXPECT_TRUE(t.Add(5));
    EXPECT_EQ(t.Count(), 2u);
    EXPECT_EQ(t.Total(), 7u);
    EXPECT_EQ(t.Pick(2), 1);
    EXPECT_EQ(t.Pick(1), 0);
}

TEST(WeightTable, SingleChoiceAlwaysAndEmptyNever)
{
    CWeightTable one;
    one.Add(9);
    for (std::uint32_t v : {0u, 8u, 9u, 123456789u, 0xFFFFFFFFu})
        EXPECT_EQ(one.Pick(v), 0);
    CWeightTable empty;
    EXPECT_EQ(empty.Pick(0), -1);
    EXPECT_EQ(empty.Pick(17), -1);
}

TEST(WeightTable, TotalThatWouldPassThirtyTwoBitsIsRefused)
{
    CWeightTable t;
    EXPECT_TRUE(t.Add(0xFFFFFFF0u));
    // 0xFFFFFFF0 + 0x10 would wrap to 0, while 0xF still fits exactly.
    EXPECT_FALSE(t.Add(0x10u));
    EXPECT_TRUE(t.Add(0xFu));
    EXPECT_EQ(t.Total(), 0xFFFFFFFFu);
    EXPECT_EQ(t.Pick(0xFFFFFFEFu), 0);
    EXPECT_EQ(t.Pick(0xFFFFFFF0u), 1);
    EXPECT_FALSE(t.Add(1));
}

} // namespace
