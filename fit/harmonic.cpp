/*
 * Forms the 32-bit angles of harmonics and their sines and cosines, in batches or singly, with the
 * same bits on either path. Batch calls ask fastPathEnabled() and then run the active target's
 * vector kernels, while single values go straight to the reference evaluation. The sine and cosine
 * kernel lists the entries it could not decide, and these are overwritten from
 * referenceSineCosine. Loop lengths come from the input span, so output spans must be at least as
 * long.
 */
#include "fit/harmonic.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "fit/fast_path.h"
#include "fit/sincos_avx2.h"
#include "fit/sincos_avx512.h"
#include "records/rounding.h"

namespace lcfit {

float harmonicAngle(std::int64_t k, float phaseAngle) { return rounded::product(k, phaseAngle); }

HarmonicUnits activeHarmonicUnits() {
  if (activeVectorTarget() == VectorTarget::Avx512) return {avx512::sineCosines, avx512::harmonicAngles};
  return {avx2::sineCosines, avx2::harmonicAngles};
}

void harmonicAngles(std::int64_t k, std::span<const float> phaseAngles, std::span<float> angles) {
  constexpr std::int64_t kExactInDouble = std::int64_t{1} << 29;
  if (fastPathEnabled() && k > -kExactInDouble && k < kExactInDouble) {
    const auto vector = activeHarmonicUnits().harmonicAngles;
    vector(static_cast<double>(k), phaseAngles.data(), phaseAngles.size(), angles.data());
    return;
  }
  for (std::size_t i = 0; i < phaseAngles.size(); ++i) angles[i] = harmonicAngle(k, phaseAngles[i]);
}

SineCosine referenceSineCosine(float angle) {
  const rounded::Extended theta = rounded::widen(angle);
  // The widened argument selects the extended overloads; a plain float would pick the float ones
  // and could change the last bit.
  return {static_cast<float>(std::sin(theta)), static_cast<float>(std::cos(theta))};
}

void referenceSineCosines(std::span<const float> angles, std::span<float> sines,
                          std::span<float> cosines) {
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const SineCosine value = referenceSineCosine(angles[i]);
    sines[i] = value.sine;
    cosines[i] = value.cosine;
  }
}

std::size_t fastSineCosines(std::span<const float> angles, std::span<float> sines,
                            std::span<float> cosines) {
  // In chunks, so that the list of undecided entries lives on the stack.
  constexpr std::size_t kChunk = 512;
  // Left uninitialized: the kernel fills only the first `open` slots, at most one per angle of the
  // chunk.
  std::array<std::uint32_t, kChunk> undecided;
  const auto vector = activeHarmonicUnits().sineCosines;
  std::size_t recomputed = 0;
  for (std::size_t start = 0; start < angles.size(); start += kChunk) {
    const std::size_t count = std::min(kChunk, angles.size() - start);
    const std::size_t open = vector(angles.data() + start, count, sines.data() + start,
                                    cosines.data() + start, undecided.data());
    for (std::size_t u = 0; u < open; ++u) {
      // Indices count from the chunk's start: entry 3 of the chunk at 512 is angle 515. The angle
      // is read again after the outputs were written, so they must not overlap the input.
      const std::size_t i = start + undecided[u];
      const SineCosine value = referenceSineCosine(angles[i]);
      sines[i] = value.sine;
      cosines[i] = value.cosine;
    }
    recomputed += open;
  }
  return recomputed;
}

std::size_t storedSineCosines(std::span<const float> angles, std::span<float> sines,
                              std::span<float> cosines) {
  if (fastPathEnabled()) {
    const std::size_t recomputed = fastSineCosines(angles, sines, cosines);
    // Counted here, so direct calls of fastSineCosines leave the counts alone.
    addFastPathCounts(FastKernel::SineCosine, angles.size(), recomputed);
    return recomputed;
  }
  referenceSineCosines(angles, sines, cosines);
  return 0;
}

SineCosine storedSineCosine(float angle) { return referenceSineCosine(angle); }

SineCosine harmonicSineCosine(std::int64_t k, float phaseAngle) {
  return storedSineCosine(harmonicAngle(k, phaseAngle));
}

}  // namespace lcfit
