// Parameter block: slots by flag, modifiers that expire with their owner, the tolerance check,
// raw values and assignment.
#include <gtest/gtest.h>

#include "game/world/combat/param_block.h"
#include "tests/game/app/boot_fixture.h"

namespace {

using thv::CParamBlock;
using thv::CParamModifierCell;

// A lone bit n lands in slot n + 2, so 0x20000000 (bit 29) gives 31. With several bits set the
// lowest one decides: 0x900 holds bits 8 and 11 and gives 10. The values 0x4000008 and 0x4000020
// are matched whole and take slots 0 and 1.
TEST(ParamBlockTest, SlotsByFlag)
{
    const struct {
        std::uint32_t flag;
        int slot;
    } cases[] = {
        {0x4000008, 0}, {0x4000020, 1}, {0x1, 2},         {0x2, 3},   {0x8, 5},
        {0x20, 7},      {0x500, 10},    {0xa00, 11},      {0x900, 10}, {0x4000000, 28},
        {0x80000000, 33}, {0x20000000, 31}, {0x600000, 23},
    };
    CParamBlock block;
    for (const auto& c : cases) {
        EXPECT_EQ(CParamBlock::SlotIndex(c.flag), c.slot) << std::hex << c.flag;
        // Compares addresses, because untouched slots can hold equal values and only identity
        // shows that both lookups reach the same one.
        EXPECT_EQ(&block.GetSlot(c.flag), &block.SlotAt(c.slot)) << std::hex << c.flag;
    }
    // 0x4000008 contains 0x8 but has a slot of its own.
    EXPECT_NE(&block.GetSlot(0x4000008), &block.GetSlot(0x8));
}

class ParamBlockLogTest : public boottest::BootTest {};

TEST_F(ParamBlockLogTest, FlagZeroReadsZeroAndForgetsWrites)
{
    CParamBlock block;
    EXPECT_EQ(CParamBlock::SlotIndex(0), -1);
    // Flag 0 still yields a reference that can be written, so callers need no null check. The
    // writes do not last: the next fetch reads zero again.
    thv::CParamSlot& dummy = block.GetSlot(0);
    dummy.base = 50;
    dummy.bonus = 7;
    EXPECT_EQ(block.GetSlot(0).base, 0);
    EXPECT_EQ(block.GetEffective(0), 0);
    // No real slot took the writes.
    for (int i = 0; i < CParamBlock::kSlotCount; ++i)
        EXPECT_EQ(block.SlotAt(i).GetEffective(), 0) << i;
    block.SetRaw(0, 9);
    EXPECT_EQ(block.GetRaw(0), 0);
    const std::string log = Log();
    const std::string line = "Parameter block: stat flag 0 has no slot.";
    const auto first = log.find(line);
    // Must stop the test on a miss: npos + 1 wraps to 0, and the search below would then start
    // over from the beginning.
    ASSERT_NE(first, std::string::npos) << log;
    // Flag 0 was used several times above, yet the message may appear once only.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
}

TEST(ParamBlockTest, ModifiersExpireWithTheirOwner)
{
    thv::CParamSlot slot;
    slot.bonus = 5;
    // Held by pointer so that the test can destroy this owner midway while the slot lives on.
    auto three = std::make_unique<CParamModifierCell>(3);
    CParamModifierCell minusOne(-1);
    slot.AddModifier(three->Get());
    slot.AddModifier(minusOne.Get());
    // Bonus and modifiers add up: 5 + 3 - 1 = 7.
    EXPECT_EQ(slot.GetTotal(), 7);
    EXPECT_EQ(slot.GetModifierCount(), 2u);
    three.reset();
    // The expired entry stays until the next total is taken.
    EXPECT_EQ(slot.GetModifierCount(), 2u);
    // Taking the total drops the expired entry as it sums, leaving 5 - 1 = 4 and one modifier.
    EXPECT_EQ(slot.GetTotal(), 4);
    EXPECT_EQ(slot.GetModifierCount(), 1u);
    // A value change shows in the total; an explicit release expires it too.
    minusOne.Value() = -4;
    EXPECT_EQ(slot.GetTotal(), 1);
    minusOne.Release();
    EXPECT_TRUE(minusOne.Get().empty());
    EXPECT_EQ(slot.GetTotal(), 5);
    EXPECT_EQ(slot.GetModifierCount(), 0u);
}

TEST(ParamBlockTest, ToleranceOfEffectiveValues)
{
    // The limit is one-sided: the other value may exceed the reference by a tenth of the
    // reference's size, and may fall below it by far more. From 100 the highest match is 110, from
    // -10 it is -9, and from 0 it is 0, while -50 against 100 still passes.
    const struct {
        std::int32_t a, b;
        bool within;
    } cases[] = {
        {100, 110, true}, {100, 111, false}, {0, 0, true},   {0, 1, false},
        {-10, -9, true},  {-10, -8, false},  {100, -50, true}, {5, 5, true},
    };
    for (std::uint32_t flag : {0x4u, 0x20000000u, 0x4000008u, 0x4000020u, 0x100u}) {
        for (const auto& c : cases) {
            // A fresh pair for each case keeps the slot under test the only one that can differ.
            CParamBlock reference, other;
            reference.GetSlot(flag).base = c.a;
            other.GetSlot(flag).base = c.b;
            EXPECT_EQ(reference.IsWithinTolerance(other), c.within) << std::hex << flag << std::dec << " " << c.a
                                                                    << " " << c.b;
        }
    }
    // Level, hit points and bits 30 and 31 are not compared.
    CParamBlock reference, other;
    other.GetSlot(0x1).base = 99;
    other.GetSlot(0x2).base = 9999;
    other.GetSlot(0x40000000).base = 5;
    other.GetSlot(0x80000000).base = 5;
    EXPECT_TRUE(reference.IsWithinTolerance(other));
    // A live modifier counts, an expired one does not.
    auto boost = std::make_unique<CParamModifierCell>(20);
    // The reference reads 0 here, which leaves no room above it, so the live 20 breaks the match.
    other.GetSlot(0x8).AddModifier(boost->Get());
    EXPECT_FALSE(reference.IsWithinTolerance(other));
    boost.reset();
    EXPECT_TRUE(reference.IsWithinTolerance(other));
}

TEST(ParamBlockTest, RawValuesUnderTheLowestBit)
{
    CParamBlock block;
    // Raw values go by the lowest set bit alone: 0x6 stores under 0x2 and leaves 0x4 untouched.
    // Unlike the slot lookup, 0x4000008 gets no place of its own here and lands under 0x8.
    block.SetRaw(0x6, 42);
    EXPECT_EQ(block.GetRaw(0x2), 42);
    EXPECT_EQ(block.GetRaw(0x4), 0);
    block.SetRaw(0x4000008, 7);
    EXPECT_EQ(block.GetRaw(0x8), 7);
    block.SetRaw(0x80000000, -3);
    EXPECT_EQ(block.GetRaw(0x80000000), -3);
}

TEST(ParamBlockTest, AssignCopiesValuesAndRegisteredModifiers)
{
    CParamBlock source;
    source.GetSlot(0x4).base = 10;
    source.GetSlot(0x4).bonus = 2;
    source.GetSlot(0x2).current = 55;
    auto cell = std::make_unique<CParamModifierCell>(4);
    source.GetSlot(0x4).AddModifier(cell->Get());

    CParamBlock copy;
    copy.GetSlot(0x8).base = 99;
    // Stays alive to the end of the test, so its absence from the copy comes from the assignment
    // and not from expiry. Had it been kept, the total would be 17.
    auto stale = std::make_unique<CParamModifierCell>(1);
    copy.GetSlot(0x4).AddModifier(stale->Get());
    copy.Assign(source);
    EXPECT_EQ(copy.GetSlot(0x8).base, 0);
    EXPECT_EQ(copy.GetSlot(0x2).current, 55);
    // 10 base + 2 bonus + 4 from the modifier = 16.
    EXPECT_EQ(copy.GetEffective(0x4), 16);
    EXPECT_EQ(copy.GetSlot(0x4).GetModifierCount(), 1u);
    // Both blocks refer to the same cell, so destroying it takes the 4 off each of them.
    cell.reset();
    EXPECT_EQ(copy.GetEffective(0x4), 12);
    EXPECT_EQ(source.GetEffective(0x4), 12);
}

} // namespace
