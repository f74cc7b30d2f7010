#pragma once
// The vector part of the fast sine and cosine, in a translation unit of its own that is compiled
// for AVX2 and FMA. Call it only when fastKernelsSupported(). It holds no inline code shared
// with the rest of the program, so nothing compiled for AVX2 can leak into the portable code.

#include <cstddef>
#include <cstdint>

namespace lcfit::avx2 {

// For each angle the double sine and cosine (SLEEF, 3.5 ulps) rounded to float. Returns how many
// entries were left undecided, because a double result lies too near a float rounding boundary
// (or in the subnormal range of floats, or is not finite); their indices are written to
// `undecided` in ascending order, and their sines and cosines must be recomputed in extended
// precision. `undecided` must hold `count` entries.
std::size_t sineCosines(const float* angles, std::size_t count, float* sines, float* cosines,
                        std::uint32_t* undecided);
// angles(i) = k x phaseAngles(i) formed in double and rounded once to float (k a whole number
// below 2^29 in magnitude, so that the product is exact).
void harmonicAngles(double k, const float* phaseAngles, std::size_t count, float* angles);

}  // namespace lcfit::avx2
