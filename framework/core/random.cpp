/*
 * Produces pseudo-random 32-bit numbers in blocks of 624. Seeding fills the state and generates
 * the first block; later blocks derive from the untempered state, never from the output.
 */
#include "framework/core/random.h"

namespace bren {

namespace {
constexpr std::uint32_t kMatrixA = 0x9908B0DFu;
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7FFFFFFFu;

inline std::uint32_t Twist(std::uint32_t cur, std::uint32_t next, std::uint32_t far)
{
    const std::uint32_t y = (cur & kUpper) | (next & kLower);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

inline std::uint32_t Temper(std::uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
} // namespace

CMersenneTwister::CMersenneTwister(std::uint32_t seed) { Seed(seed); }

void CMersenneTwister::Seed(std::uint32_t x)
{
    for (int i = 0; i < N; ++i) {
        state_[i] = (x & 0xFFFF0000u) | ((x * 69069u + 1u) >> 16);
        // Two steps of x * 69069 + 1 at once: 475559465 is 69069 squared modulo 2^32, and 69070 is
        // 69069 + 1.
        x = x * 475559465u + 69070u;
    }
    Generate();
}

void CMersenneTwister::Generate()
{
    int k = 0;
    for (; k < N - M; ++k)
        state_[k] = Twist(state_[k], state_[k + 1], state_[k + M]);
    wrap_ = state_[0];
    // From k = 227 the far word, k - 227, was already renewed in this pass, so the order must stay
    // ascending.
    for (; k < N - 1; ++k)
        state_[k] = Twist(state_[k], state_[k + 1], state_[k - (N - M)]);
    state_[N - 1] = Twist(state_[N - 1], wrap_, state_[M - 1]);
    for (int i = 0; i < N; ++i)
        output_[i] = Temper(state_[i]);
    index_ = 0;
}

CMersenneTwister& GetRandom()
{
    static CMersenneTwister generator(4357);
    return generator;
}

void SeedRandom(std::uint32_t seed) { GetRandom().Seed(seed); }

} // namespace bren
