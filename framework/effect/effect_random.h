#pragma once
// The effect system's own random generator, apart from the process-wide one, so effect
// randomness replays from every effect manager reset.
#include "framework/core/random.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {

inline constexpr std::uint32_t kEffectRandomSeed = 4357;

// Seeded with 4357 on first use.
CMersenneTwister& GetEffectRandom();
// Restarts the effect sequence (the manager's reset).
void ReseedEffectRandom();

// A value between a and b on a grid of step from the lower one: lo + step * (r mod n) with
// n = floor(|a - b| / step) + 1. Returns a without drawing when step is below 0.01 (or NaN) or
// a and b lie within the float epsilon.
float RandomStep(float a, float b, float step);
// RandomStep per component with one step, drawn z first, then y, then x.
D3DXVECTOR3 RandomStepVec3(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float step);

} // namespace bren
