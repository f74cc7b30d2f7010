#pragma once
// The angles of the light-curve model and the stored sine and cosine of a harmonic. The fit
// and the output pass must agree on these to the bit, so both take them from here.

#include <cstdint>

namespace lcfit {

// 2 pi to ten significant digits, a 64-bit constant: the phase has always been computed so.
inline constexpr double kTwoPi = 6.283185307;

struct SineCosine {
  float sine = 0.0f;
  float cosine = 0.0f;
};

// k x phi, rounded to a 32-bit angle.
float harmonicAngle(std::int64_t k, float phaseAngle);

// The sine and cosine of a 32-bit angle, evaluated in extended precision and rounded to 32 bits.
SineCosine storedSineCosine(float angle);

// The stored sine and cosine of harmonic k at the phase angle phi.
SineCosine harmonicSineCosine(std::int64_t k, float phaseAngle);

}  // namespace lcfit
