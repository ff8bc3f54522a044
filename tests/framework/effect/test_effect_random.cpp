/*
 * Checks the random helpers behind effects by replaying a reference Mersenne Twister with the same
 * seed beside the shared effect generator. Matching the two streams shows both the values produced
 * and how many outputs a call consumed. The generator's state outlives a call, so a count only
 * means something when taken straight after a reseed.
 */
#include "framework/effect/effect_random.h"

#include <set>

#include <gtest/gtest.h>

namespace {

using namespace bren;

class EffectRandom : public ::testing::Test {
protected:
    void SetUp() override { ReseedEffectRandom(); }
    // The next output the effect generator would give, compared with the reference sequence.
    static std::uint32_t Draws()
    {
        CMersenneTwister reference(kEffectRandomSeed);
        const std::uint32_t next = GetEffectRandom().Next();
        // The index of the match is the number of outputs already consumed; ~0u means none of the
        // first 1000 matched.
        for (std::uint32_t n = 0; n < 1000; ++n)
            if (reference.Next() == next)
                return n;
        return ~0u;
    }
};

TEST_F(EffectRandom, StepsLieOnTheGridFromTheLowerEnd)
{
    struct Case {
        float a, b, step;
        std::set<float> values;
    } cases[] = {
        {1, 3, 0.5f, {1.0f, 1.5f, 2.0f, 2.5f, 3.0f}},
        {3, 1, 0.5f, {1.0f, 1.5f, 2.0f, 2.5f, 3.0f}},
        {0, 1, 0.3f, {0.0f, 0.3f, 0.3f * 2.0f, 0.3f * 3.0f}}, // 1 is not reachable
    };
    for (const Case& c : cases) {
        std::set<float> seen;
        for (int i = 0; i < 400; ++i)
            seen.insert(RandomStep(c.a, c.b, c.step));
        // The comparison is exact, so 400 draws must reach each grid value and nothing off the
        // grid.
        EXPECT_EQ(seen, c.values) << c.a << " " << c.b << " " << c.step;
    }
}

TEST_F(EffectRandom, TinyStepsAndEqualEndsDrawNothing)
{
    EXPECT_EQ(RandomStep(2, 5, 0.005f), 2.0f);
    EXPECT_EQ(RandomStep(2, 2, 1), 2.0f);
    EXPECT_EQ(RandomStep(2, 5, std::numeric_limits<float>::quiet_NaN()), 2.0f);
    EXPECT_EQ(Draws(), 0u);
    // Draws() itself takes an output, so the next count needs a new start.
    ReseedEffectRandom();
    RandomStep(1, 3, 0.5f);
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(EffectRandom, VectorsDrawZThenYThenX)
{
    const D3DXVECTOR3 v = RandomStepVec3(D3DXVECTOR3(0, 10, 100), D3DXVECTOR3(1000, 20, 200), 1.0f);
    CMersenneTwister reference(kEffectRandomSeed);
    // From 100 to 200 in steps of 1 there are 101 grid points, ends included.
    const float z = 100.0f + float(reference.Next() % 101u);
    const float y = 10.0f + float(reference.Next() % 11u);
    const float x = 0.0f + float(reference.Next() % 1001u);
    EXPECT_EQ(v, D3DXVECTOR3(x, y, z));
}

TEST_F(EffectRandom, ReseedingReplaysAndTheProcessGeneratorIsApart)
{
    std::vector<float> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(RandomStep(0, 100, 1));
    ReseedEffectRandom();
    // These draws must not shift the effect sequence replayed below.
    GetRandom().Next();
    GetRandom().Next();
    std::vector<float> again;
    for (int i = 0; i < 20; ++i)
        again.push_back(RandomStep(0, 100, 1));
    EXPECT_EQ(first, again);
}

} // namespace
