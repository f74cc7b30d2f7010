// Compiled with -mavx2 -mfma (see CMakeLists.txt): only intrinsics, SLEEF and the polynomial of
// fit/sincos_polynomial.h (internal to this unit) here, no inline functions of other headers, so
// no AVX2 code can stand in for a portable definition.
//
// Why rounding the vector result is safe away from a boundary. Let y be the exact sine (or
// cosine) of the angle, d the double result and l glibc's extended result, whose float rounding
// is the reference. Below 2^13 the polynomial of fit/sincos_polynomial.h is within about 2 ulps
// of y, and beyond it SLEEF's u35 functions within 3.5 ulps for angles below 1e14 in magnitude
// (larger angles are left to the extended evaluation); glibc's
// sinl/cosl are within a few ulps of y in the extended format, i.e. within a few thousandths of
// a double ulp. So |d - l| < 3.51 double ulps of y, which is at most 7.02 double ulps of d (y
// and d may lie on the two sides of a power of two, where the ulp doubles). float(d) and
// float(l) differ only if a float rounding boundary (a midpoint between two neighbouring floats)
// lies between d and l or on one of them. Inside the binade of a normal float the only
// boundaries are where the low 29 bits of d's 52-bit fraction are 1 followed by 28 zeros, so
// when those bits differ from that pattern by more than kMargin = 32 double ulps (more than four
// times the 7.02 needed) no boundary is near enough. The boundaries of the neighbouring binades
// are at least 2^27 ulps away. Results below the normal float range (and zero), or not finite,
// are left to the extended evaluation. tools/verify_sincos compares the whole path with the
// extended one for every float angle below 2^13 in magnitude (k x phi for every order up to 999),
// on this unit and on fit/sincos_avx512.cpp.

#include "fit/sincos_avx2.h"

#include <immintrin.h>
#include <sleef.h>

#include "fit/sincos_polynomial.h"

namespace lcfit::avx2 {
namespace {

constexpr long long kMargin = 32;
constexpr double kLargestAngle = 0x1p40;  // well inside SLEEF's range for u35
constexpr long long kMidpointBits = 1LL << 28;
constexpr long long kLowBitsMask = (1LL << 29) - 1;
constexpr long long kMagnitudeMask = 0x7FFFFFFFFFFFFFFFLL;
constexpr long long kSmallestNormalBits = (1023LL - 126) << 52;  // 2^-126 as a double
constexpr long long kLargestFiniteBits = (0x7FFLL << 52) - 1;

// All ones in the lanes whose double cannot be rounded to float here: within kMargin ulps of the
// float midpoint pattern, or outside the normal float range.
__m256i undecidedLanes(__m256d d) {
  const __m256i bits = _mm256_castpd_si256(d);
  // The low bits' offset from the midpoint pattern plus kMargin, modulo their range: at most
  // 2 kMargin exactly when the offset is within the margin (those further below wrap to the top).
  const __m256i shifted = _mm256_and_si256(_mm256_add_epi64(bits, _mm256_set1_epi64x(kMargin - kMidpointBits)),
                                           _mm256_set1_epi64x(kLowBitsMask));
  const __m256i nearBoundary = _mm256_cmpgt_epi64(_mm256_set1_epi64x(2 * kMargin + 1), shifted);
  // Below 2^-126 or not finite, by the magnitude's bits.
  const __m256i magnitude = _mm256_and_si256(bits, _mm256_set1_epi64x(kMagnitudeMask));
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(kSmallestNormalBits), magnitude),
                                          _mm256_cmpgt_epi64(magnitude, _mm256_set1_epi64x(kLargestFiniteBits)));
  return _mm256_or_si256(nearBoundary, outside);
}

struct Ops {
  using V = __m256d;
  static V set(double x) { return _mm256_set1_pd(x); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V mulAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  static V negMulAdd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
  // `shifted` holds the quadrant in its low bits.
  static void quadrant(V shifted, V sinR, V cosR, V& sine, V& cosine) {
    const __m256i q = _mm256_castpd_si256(shifted);
    const __m256d odd = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d sineSign = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_and_si256(q, _mm256_set1_epi64x(2)), 62));
    const __m256d cosineSign = _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_and_si256(_mm256_add_epi64(q, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(2)), 62));
    sine = _mm256_xor_pd(_mm256_blendv_pd(sinR, cosR, odd), sineSign);
    cosine = _mm256_xor_pd(_mm256_blendv_pd(cosR, sinR, odd), cosineSign);
  }
};

// SLEEF's general sincos, for the angles beyond the polynomial's range (never formed by a fit),
// out of line as in fit/sincos_avx512.cpp.
[[gnu::noinline]] void generalSineCosines(__m256d theta, __m256d& sine, __m256d& cosine) {
  const Sleef___m256d_2 result = Sleef_sincosd4_u35avx2(theta);
  sine = result.x;
  cosine = result.y;
}

// Four angles; returns the mask of undecided lanes. Inlined into the loop, as in
// fit/sincos_avx512.cpp.
[[gnu::always_inline]] inline int sineCosinesOfFour(const float* angles, float* sines, float* cosines) {
  const __m256d theta = _mm256_cvtps_pd(_mm_loadu_ps(angles));
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), theta);
  __m256d sine;
  __m256d cosine;
  const __m256d outside = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kPolynomialRange), _CMP_NLT_UQ);
  if (_mm256_movemask_pd(outside) == 0) [[likely]] {
    sineCosineOfFloatAngles<Ops>(theta, sine, cosine);
  } else {
    generalSineCosines(theta, sine, cosine);
  }
  _mm_storeu_ps(sines, _mm256_cvtpd_ps(sine));
  _mm_storeu_ps(cosines, _mm256_cvtpd_ps(cosine));
  // Also true for a NaN angle.
  const __m256d tooLarge = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kLargestAngle), _CMP_NLT_UQ);
  const __m256i undecided =
      _mm256_or_si256(_mm256_castpd_si256(tooLarge), _mm256_or_si256(undecidedLanes(sine), undecidedLanes(cosine)));
  return _mm256_movemask_pd(_mm256_castsi256_pd(undecided));
}

}  // namespace

std::size_t sineCosines(const float* angles, std::size_t count, float* sines, float* cosines,
                        std::uint32_t* undecided) {
  std::size_t undecidedCount = 0;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    int mask = sineCosinesOfFour(angles + i, sines + i, cosines + i);
    for (std::uint32_t lane = 0; mask != 0; ++lane, mask >>= 1) {
      if (mask & 1) undecided[undecidedCount++] = static_cast<std::uint32_t>(i + lane);
    }
  }
  if (i < count) {
    float angleTail[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float sineTail[4];
    float cosineTail[4];
    const std::size_t rest = count - i;
    for (std::size_t j = 0; j < rest; ++j) angleTail[j] = angles[i + j];
    int mask = sineCosinesOfFour(angleTail, sineTail, cosineTail);
    for (std::size_t j = 0; j < rest; ++j) {
      sines[i + j] = sineTail[j];
      cosines[i + j] = cosineTail[j];
      if ((mask >> j) & 1) undecided[undecidedCount++] = static_cast<std::uint32_t>(i + j);
    }
  }
  return undecidedCount;
}

void harmonicAngles(double k, const float* phaseAngles, std::size_t count, float* angles) {
  const __m256d factor = _mm256_set1_pd(k);
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d phases = _mm256_cvtps_pd(_mm_loadu_ps(phaseAngles + i));
    _mm_storeu_ps(angles + i, _mm256_cvtpd_ps(_mm256_mul_pd(factor, phases)));
  }
  for (; i < count; ++i) angles[i] = static_cast<float>(k * static_cast<double>(phaseAngles[i]));
}

}  // namespace lcfit::avx2
