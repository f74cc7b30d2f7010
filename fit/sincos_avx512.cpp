// Compiled with -mavx512f -mfma (see CMakeLists.txt): only intrinsics, SLEEF and the unit-local
// polynomial of fit/sincos_polynomial.h here, as in fit/sincos_avx2.cpp, whose comment gives the
// argument; the test is the same, lane by lane: the polynomial's result (or SLEEF's u35 one,
// beyond 2^13) is within 3.5 double ulps of the exact value, so a double whose low 29 fraction
// bits are more than kMargin = 32 ulps from the float midpoint pattern, in the normal float
// range, rounds to the reference's float. tools/verify_sincos compares this path with the
// extended one for every float angle the program can form.

#include "fit/sincos_avx512.h"

#include <immintrin.h>
#include <sleef.h>

#include "fit/sincos_polynomial.h"

// GCC 12's AVX-512 headers build their "undefined" vectors by self-initialisation, which
// -Wuninitialized (or -Wmaybe-uninitialized, depending on the inlining) reports wherever the
// intrinsics are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace lcfit::avx512 {
namespace {

constexpr long long kMargin = 32;
constexpr double kLargestAngle = 0x1p40;  // well inside SLEEF's range for u35
constexpr long long kMidpointBits = 1LL << 28;
constexpr long long kLowBitsMask = (1LL << 29) - 1;
constexpr long long kMagnitudeMask = 0x7FFFFFFFFFFFFFFFLL;
constexpr long long kSmallestNormalBits = (1023LL - 126) << 52;  // 2^-126 as a double
constexpr long long kLargestFiniteBits = (0x7FFLL << 52) - 1;

// The lanes whose double cannot be rounded to float here: within kMargin ulps of the float
// midpoint pattern, or outside the normal float range.
__mmask8 undecidedLanes(__m512d d) {
  const __m512i bits = _mm512_castpd_si512(d);
  // The low bits' offset from the midpoint pattern plus kMargin, modulo their range: at most
  // 2 kMargin exactly when the offset is within the margin (those further below wrap to the top).
  const __m512i shifted = _mm512_and_si512(_mm512_add_epi64(bits, _mm512_set1_epi64(kMargin - kMidpointBits)),
                                           _mm512_set1_epi64(kLowBitsMask));
  const __mmask8 nearBoundary = _mm512_cmple_epu64_mask(shifted, _mm512_set1_epi64(2 * kMargin));
  // The magnitude less 2^-126, unsigned: beyond the largest finite double less 2^-126 exactly
  // when the magnitude is below 2^-126 (it wraps) or not finite.
  const __m512i magnitude = _mm512_and_si512(bits, _mm512_set1_epi64(kMagnitudeMask));
  const __mmask8 outside = _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(magnitude, _mm512_set1_epi64(kSmallestNormalBits)),
                                                   _mm512_set1_epi64(kLargestFiniteBits - kSmallestNormalBits));
  return nearBoundary | outside;
}

struct Ops {
  using V = __m512d;
  static V set(double x) { return _mm512_set1_pd(x); }
  static V add(V a, V b) { return _mm512_add_pd(a, b); }
  static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static V mulAdd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
  static V negMulAdd(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
  // `shifted` holds the quadrant in its low bits.
  static void quadrant(V shifted, V sinR, V cosR, V& sine, V& cosine) {
    const __m512i q = _mm512_castpd_si512(shifted);
    const __mmask8 odd = _mm512_test_epi64_mask(q, _mm512_set1_epi64(1));
    const __m512i sineSign = _mm512_slli_epi64(_mm512_and_si512(q, _mm512_set1_epi64(2)), 62);
    const __m512i cosineSign =
        _mm512_slli_epi64(_mm512_and_si512(_mm512_add_epi64(q, _mm512_set1_epi64(1)), _mm512_set1_epi64(2)), 62);
    sine = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(_mm512_mask_blend_pd(odd, sinR, cosR)), sineSign));
    cosine =
        _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(_mm512_mask_blend_pd(odd, cosR, sinR)), cosineSign));
  }
};

// SLEEF's general sincos, for the angles beyond the polynomial's range (never formed by a fit).
// Out of line: its result travels through the stack, which would otherwise make every call of
// the common path realign the stack and leave the vector unit (vzeroupper).
[[gnu::noinline]] void generalSineCosines(__m512d theta, __m512d& sine, __m512d& cosine) {
  const Sleef___m512d_2 result = Sleef_sincosd8_u35avx512f(theta);
  sine = result.x;
  cosine = result.y;
}

// Eight angles; returns the mask of undecided lanes. Inlined into the loop, so that the
// constants stay in registers and one group's polynomials overlap the next one's.
[[gnu::always_inline]] inline unsigned sineCosinesOfEight(const float* angles, float* sines, float* cosines) {
  const __m512d theta = _mm512_cvtps_pd(_mm256_loadu_ps(angles));
  const __m512d magnitude = _mm512_abs_pd(theta);
  __m512d sine;
  __m512d cosine;
  if (_mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(kPolynomialRange), _CMP_NLT_UQ) == 0) [[likely]] {
    sineCosineOfFloatAngles<Ops>(theta, sine, cosine);
  } else {
    generalSineCosines(theta, sine, cosine);
  }
  _mm256_storeu_ps(sines, _mm512_cvtpd_ps(sine));
  _mm256_storeu_ps(cosines, _mm512_cvtpd_ps(cosine));
  // Also true for a NaN angle.
  const __mmask8 tooLarge = _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(kLargestAngle), _CMP_NLT_UQ);
  return static_cast<unsigned>(tooLarge | undecidedLanes(sine) | undecidedLanes(cosine));
}

}  // namespace

std::size_t sineCosines(const float* angles, std::size_t count, float* sines, float* cosines,
                        std::uint32_t* undecided) {
  std::size_t undecidedCount = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    unsigned mask = sineCosinesOfEight(angles + i, sines + i, cosines + i);
    for (std::uint32_t lane = 0; mask != 0; ++lane, mask >>= 1) {
      if (mask & 1) undecided[undecidedCount++] = static_cast<std::uint32_t>(i + lane);
    }
  }
  if (i < count) {
    float angleTail[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float sineTail[8];
    float cosineTail[8];
    const std::size_t rest = count - i;
    for (std::size_t j = 0; j < rest; ++j) angleTail[j] = angles[i + j];
    const unsigned mask = sineCosinesOfEight(angleTail, sineTail, cosineTail);
    for (std::size_t j = 0; j < rest; ++j) {
      sines[i + j] = sineTail[j];
      cosines[i + j] = cosineTail[j];
      if ((mask >> j) & 1) undecided[undecidedCount++] = static_cast<std::uint32_t>(i + j);
    }
  }
  return undecidedCount;
}

void harmonicAngles(double k, const float* phaseAngles, std::size_t count, float* angles) {
  const __m512d factor = _mm512_set1_pd(k);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m512d phases = _mm512_cvtps_pd(_mm256_loadu_ps(phaseAngles + i));
    _mm256_storeu_ps(angles + i, _mm512_cvtpd_ps(_mm512_mul_pd(factor, phases)));
  }
  for (; i < count; ++i) angles[i] = static_cast<float>(k * static_cast<double>(phaseAngles[i]));
}

}  // namespace lcfit::avx512
