/*
 * Produces grid-aligned random values from one function-local generator shared by its callers. The
 * number and order of draws decide what later callers receive, until a reseed restarts the
 * sequence.
 */
#include "framework/effect/effect_random.h"

#include <cmath>

#include "framework/scene/maths.h"

namespace bren {

CMersenneTwister& GetEffectRandom()
{
    static CMersenneTwister generator(kEffectRandomSeed);
    return generator;
}

void ReseedEffectRandom()
{
    GetEffectRandom().Seed(kEffectRandomSeed);
}

float RandomStep(float a, float b, float step)
{
    if (!(step >= 0.01f))
        return a;
    const float range = std::fabs(a - b);
    if (!(range > DegenerateEpsilon))
        return a;
    const float lo = b < a ? b : a;
    // range / step of huge spans would not fit the count; the grid then uses every draw.
    const float steps = std::trunc(range / step);
    const std::uint32_t n = steps >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(steps) + 1u;
    const std::uint32_t r = GetEffectRandom().Next();
    // With a = 2, b = 3 and step = 0.25, n is 5 and the result is one of 2, 2.25, 2.5, 2.75 and 3.
    return lo + step * static_cast<float>(r % n);
}

D3DXVECTOR3 RandomStepVec3(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float step)
{
    const float z = RandomStep(a.z, b.z, step);
    const float y = RandomStep(a.y, b.y, step);
    const float x = RandomStep(a.x, b.x, step);
    return D3DXVECTOR3(x, y, z);
}

} // namespace bren
