#include "fit/harmonic.h"

#include "fit/fast_path.h"
#include "fit/sincos_avx2.h"
#include "fit/sincos_avx512.h"

#include <gtest/gtest.h>

namespace lcfit {
namespace {

TEST(HarmonicAngle, IsTheProductRoundedToFloat) {
  // 3 x (1 + 2^-23) = 3 + 1.5 x 2^-22, at an ulp of 2^-22 the midpoint between 3 + 2^-22 and
  // 3 + 2^-21: it ties to the even 3 + 2^-21.
  EXPECT_EQ(harmonicAngle(3, 0x1.000002p0f), 0x1.800004p1f);
  EXPECT_EQ(harmonicAngle(0, 1.5f), 0.0f);
}

TEST(StoredSineCosine, RoundsTheExtendedValues) {
  const SineCosine zero = storedSineCosine(0.0f);
  EXPECT_EQ(zero.sine, 0.0f);
  EXPECT_EQ(zero.cosine, 1.0f);
  // The float nearest pi/2 is 1.57079637050628662109375, 4.37113900018624e-8 above it: the
  // cosine is -4.37113900018624e-8 (as a float, -0x1.777a5cp-25) and the sine rounds to 1.
  const SineCosine quarter = storedSineCosine(0x1.921fb6p0f);
  EXPECT_EQ(quarter.cosine, -0x1.777a5cp-25f);
  EXPECT_EQ(quarter.sine, 1.0f);
  // sin 1 = 0.8414709848078965, cos 1 = 0.5403023058681398, rounded to floats.
  const SineCosine one = storedSineCosine(1.0f);
  EXPECT_EQ(one.sine, 0x1.aed548p-1f);
  EXPECT_EQ(one.cosine, 0x1.14a280p-1f);
}

TEST(HarmonicSineCosine, TakesTheRoundedAngle) {
  // k phi = 2 x 0.5 = 1 exactly.
  const SineCosine h = harmonicSineCosine(2, 0.5f);
  EXPECT_EQ(h.sine, storedSineCosine(1.0f).sine);
  EXPECT_EQ(h.cosine, storedSineCosine(1.0f).cosine);
}

}  // namespace

// Each vector target runs its own sine/cosine and harmonic-angle units: the AVX-512 ones under
// the AVX2 target would fault on a processor without AVX-512, and pass unnoticed on this one.
TEST(HarmonicUnits, AreThoseOfTheActiveTarget) {
  const std::optional<VectorTarget> before = activeVectorTarget();
  if (!before) GTEST_SKIP() << "no vector target on this processor";
  for (const VectorTarget target : kVectorTargets) {
    if (!vectorTargetSupported(target)) continue;
    ASSERT_TRUE(chooseVectorTarget(target));
    const HarmonicUnits units = activeHarmonicUnits();
    if (target == VectorTarget::Avx512) {
      EXPECT_EQ(units.sineCosines, &avx512::sineCosines);
      EXPECT_EQ(units.harmonicAngles, &avx512::harmonicAngles);
    } else {
      EXPECT_EQ(units.sineCosines, &avx2::sineCosines);
      EXPECT_EQ(units.harmonicAngles, &avx2::harmonicAngles);
    }
  }
  chooseVectorTarget(*before);
}

}  // namespace lcfit
