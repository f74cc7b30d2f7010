#pragma once
// The angles of the light-curve model and the stored sine and cosine of a harmonic. The fit
// and the output pass must agree on these to the bit, so both take them from here.

#include <cstddef>
#include <cstdint>
#include <span>

namespace lcfit {

// 2 pi to ten significant digits, a 64-bit constant: the phase has always been computed so.
inline constexpr double kTwoPi = 6.283185307;

struct SineCosine {
  float sine = 0.0f;
  float cosine = 0.0f;
};

// k x phi, rounded to a 32-bit angle.
float harmonicAngle(std::int64_t k, float phaseAngle);

// harmonicAngle(k, phi) of every phase angle, on the path fastPathEnabled() chooses. The fast
// path forms k x phi in double, where it is exact for |k| < 2^29 (24 + 29 bits), so that its one
// rounding to float is the reference's.
void harmonicAngles(std::int64_t k, std::span<const float> phaseAngles, std::span<float> angles);

// The vector units the fast path runs for the active target: each target's own (the AVX-512
// units under the AVX2 target would fault on a processor without AVX-512).
struct HarmonicUnits {
  std::size_t (*sineCosines)(const float*, std::size_t, float*, float*, std::uint32_t*) = nullptr;
  void (*harmonicAngles)(double, const float*, std::size_t, float*) = nullptr;
};
HarmonicUnits activeHarmonicUnits();

// The reference path, which defines the stored values: the sine and cosine of a 32-bit angle
// evaluated in extended precision and rounded to 32 bits.
SineCosine referenceSineCosine(float angle);
void referenceSineCosines(std::span<const float> angles, std::span<float> sines,
                          std::span<float> cosines);

// The same values from the double vector evaluation on the active vector target, recomputed on
// the reference path where the double result is too near a float rounding boundary to decide
// (see fit/sincos_avx2.cpp). Requires fastKernelsSupported(). Returns the number of angles
// recomputed.
std::size_t fastSineCosines(std::span<const float> angles, std::span<float> sines,
                            std::span<float> cosines);

// The stored sines and cosines of many angles, on the path fastPathEnabled() chooses. Returns
// the number of angles the fast path recomputed on the reference path (0 on the reference path).
std::size_t storedSineCosines(std::span<const float> angles, std::span<float> sines,
                              std::span<float> cosines);

// The stored sine and cosine of one angle, and of harmonic k at the phase angle phi.
SineCosine storedSineCosine(float angle);
SineCosine harmonicSineCosine(std::int64_t k, float phaseAngle);

}  // namespace lcfit
