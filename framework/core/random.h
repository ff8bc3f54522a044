#pragma once
// MT19937 with the seeding of its 1998 reference (state filled from the 69069 generator), so a
// seed gives the same sequence as that reference. A whole block of 624 outputs is tempered at
// once when it is generated and handed out one by one.
#include <cstdint>
#include <type_traits>

namespace bren {

class CMersenneTwister {
public:
    static constexpr int N = 624;
    static constexpr int M = 397;

    explicit CMersenneTwister(std::uint32_t seed = 4357);

    // Restarts the sequence of `seed` from its first output.
    void Seed(std::uint32_t seed);

    std::uint32_t Next()
    {
        if (index_ >= N)
            Generate();
        return output_[index_++];
    }

    // lo + Next() mod (hi - lo + 1), bounds inclusive and swapped when reversed. The span must
    // stay below 2^32.
    std::int32_t Range(std::int32_t lo, std::int32_t hi) { return RangeOf(lo, hi); }
    std::uint32_t Range(std::uint32_t lo, std::uint32_t hi) { return RangeOf(lo, hi); }
    std::uint16_t Range(std::uint16_t lo, std::uint16_t hi) { return RangeOf(lo, hi); }

    // A value between the two bounds (either order), both included; always one output taken.
    // The full range (-2^31, 2^31 - 1), whose span wraps to 0, returns the output as it is.
    std::int32_t NextIntInRange(std::int32_t first, std::int32_t second)
    {
        const std::int32_t lo = second < first ? second : first;
        const std::int32_t hi = second < first ? first : second;
        const std::uint32_t span = static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1u;
        const std::uint32_t u = Next();
        if (span == 0)
            return static_cast<std::int32_t>(u);
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(lo) + u % span);
    }

    // min + Next() * 2^-32 * (max - min), in single precision as the game's frames compute
    // it; can equal max for outputs close to 2^32.
    float RangeFloat(float min, float max) { return ScaleToRange(Next(), min, max); }

    // What RangeFloat makes of one output.
    static float ScaleToRange(std::uint32_t output, float min, float max)
    {
        return min + static_cast<float>(output) * (1.0f / 4294967296.0f) * (max - min);
    }

private:
    template <class T>
    T RangeOf(T lo, T hi)
    {
        if (hi < lo) {
            T t = lo;
            lo = hi;
            hi = t;
        }
        const std::uint32_t span = static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1u;
        return static_cast<T>(static_cast<std::uint32_t>(lo) + Next() % span);
    }

    void Generate();

    std::int32_t index_ = N + 1;
    std::uint32_t state_[N];
    std::uint32_t wrap_ = 0;
    std::uint32_t output_[N];
};

// The process-wide generator, seeded with 4357 on first use.
CMersenneTwister& GetRandom();
// Reseeds the process-wide generator (replays start from here).
void SeedRandom(std::uint32_t seed);

} // namespace bren
