/*
 * Compares the project's Mersenne Twister with a plain reference implementation kept in this file,
 * output by output. The remaining tests build on that: they pin the default sequence, check that
 * reseeding restarts it, and derive the expected range results from a second generator with the
 * same seed. Such paired generators must take the same number of outputs, or their sequences drift
 * apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/core/random.h"

namespace {

// The 1998 reference generator, written out the way that reference does it (one state word
// generated per call, seeding in two 69069 steps per word), to check the block-wise one.
class Reference1998 {
public:
    explicit Reference1998(std::uint32_t seed)
    {
        // Each word joins the upper halves of two successive seed states. For seed 4357 the first
        // upper half is 0 and the next state is 300933634, whose upper half is 4591, so word 0 is
        // 4591.
        for (int i = 0; i < 624; ++i) {
            mt_[i] = seed & 0xffff0000u;
            seed = 69069u * seed + 1u;
            mt_[i] |= (seed & 0xffff0000u) >> 16;
            seed = 69069u * seed + 1u;
        }
        // Marks the block as used up, so the first Next generates before it returns anything.
        mti_ = 624;
    }
    std::uint32_t Next()
    {
        static const std::uint32_t mag01[2] = {0x0u, 0x9908b0dfu};
        std::uint32_t y;
        if (mti_ >= 624) {
            int kk;
            // Up to index 226, kk + 397 still lies in the array and reads a word of the old block.
            for (kk = 0; kk < 624 - 397; kk++) {
                y = (mt_[kk] & 0x80000000u) | (mt_[kk + 1] & 0x7fffffffu);
                mt_[kk] = mt_[kk + 397] ^ (y >> 1) ^ mag01[y & 0x1];
            }
            // From 227 on the partner index wraps to kk - 227, a word already renewed in this
            // pass. The order of the loops is therefore part of the result.
            for (; kk < 623; kk++) {
                y = (mt_[kk] & 0x80000000u) | (mt_[kk + 1] & 0x7fffffffu);
                mt_[kk] = mt_[kk + (397 - 624)] ^ (y >> 1) ^ mag01[y & 0x1];
            }
            y = (mt_[623] & 0x80000000u) | (mt_[0] & 0x7fffffffu);
            mt_[623] = mt_[396] ^ (y >> 1) ^ mag01[y & 0x1];
            mti_ = 0;
        }
        y = mt_[mti_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }

private:
    std::uint32_t mt_[624];
    int mti_;
};

TEST(MersenneTwister, MatchesThe1998ReferenceAcrossBlocks)
{
    // 2000 outputs cross the 624-word block end three times, at 624, 1248 and 1872.
    for (std::uint32_t seed : {4357u, 0u, 1u, 0xFFFFFFFFu, 19650218u}) {
        Reference1998 ref(seed);
        bren::CMersenneTwister mt(seed);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(mt.Next(), ref.Next()) << "seed " << seed << " output " << i;
    }
}

TEST(MersenneTwister, DefaultSeedFirstOutputsArePinned)
{
    // What the reference above gives for seed 4357.
    bren::CMersenneTwister mt;
    const std::uint32_t first[] = {2867219139u, 1585203162u, 3113124129u, 2953900839u};
    for (std::uint32_t v : first)
        EXPECT_EQ(mt.Next(), v);
    // The process-wide generator starts at the same place; reseeding restarts it.
    bren::SeedRandom(4357);
    EXPECT_EQ(bren::GetRandom().Next(), 2867219139u);
}

TEST(MersenneTwister, ReseedRestartsTheSequence)
{
    bren::CMersenneTwister a(99);
    std::vector<std::uint32_t> first;
    // 700 outputs reach into the second block, so Seed has to reset the read position as well as
    // the words.
    for (int i = 0; i < 700; ++i)
        first.push_back(a.Next());
    a.Seed(99);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(a.Next(), first[i]);
}

TEST(MersenneTwister, RangeIsInclusiveAndOrderFree)
{
    bren::CMersenneTwister a(7), b(7), c(7);
    for (int i = 0; i < 500; ++i) {
        const std::uint32_t raw = c.Next();
        const std::int32_t v = a.Range(5, 1);
        // The bounds are given in reverse and must be swapped: 1 to 5 holds five values, hence 1 +
        // raw % 5.
        EXPECT_EQ(v, static_cast<std::int32_t>(1 + raw % 5));
        EXPECT_EQ(b.Range(std::int32_t(3), std::int32_t(3)), 3);
    }
    bren::CMersenneTwister s(11), r(11);
    for (int i = 0; i < 200; ++i) {
        const std::uint32_t raw = r.Next();
        EXPECT_EQ(s.Range(std::int32_t(-10), std::int32_t(10)), static_cast<std::int32_t>(-10 + int(raw % 21)));
    }
    bren::CMersenneTwister u(5), ur(5);
    // The span is 65535 - 100 + 1 = 65436, which no longer fits a signed 16-bit value.
    EXPECT_EQ(u.Range(std::uint16_t(100), std::uint16_t(65535)), std::uint16_t(100 + ur.Next() % 65436));
    EXPECT_EQ(u.Range(0xFFFFFFF0u, 0xFFFFFFFEu), 0xFFFFFFF0u + ur.Next() % 15u);
}

TEST(MersenneTwister, RangeFloatScalesTheOutput)
{
    // The output acts as a fraction of 2^32: 0x40000000 is a quarter, so 2 to 6 gives 2 + 0.25 * 4
    // = 3. The largest output has more bits than a float holds, which is why max itself can come
    // out.
    struct Case {
        std::uint32_t output;
        float min, max, expected;
    } cases[] = {
        {0u, 0.0f, 1.0f, 0.0f},
        {0x80000000u, 0.0f, 1.0f, 0.5f},
        {0x40000000u, 2.0f, 6.0f, 3.0f},
        {0xFFFFFFFFu, 0.0f, 1.0f, 1.0f}, // rounds up to max
    };
    for (const Case& c : cases)
        EXPECT_EQ(bren::CMersenneTwister::ScaleToRange(c.output, c.min, c.max), c.expected) << c.output;
    bren::CMersenneTwister a(3), b(3);
    EXPECT_EQ(a.RangeFloat(-1.0f, 1.0f), bren::CMersenneTwister::ScaleToRange(b.Next(), -1.0f, 1.0f));
}

} // namespace
