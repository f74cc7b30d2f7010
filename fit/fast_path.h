#pragma once
// The one place that chooses between the exact fast kernels and the reference path. The fast
// kernels give the reference path's bits for every input (their tests and tools/verify_sincos
// show it); they run when the processor has AVX2 and FMA, unless LCFIT_REFERENCE_PATH is set to
// a value other than "0" in the environment, which runs the reference path everywhere.

#include <cstdint>

namespace lcfit {

// The processor can run the fast kernels (AVX2 and FMA).
bool fastKernelsSupported();

// The fast kernels are supported and not switched off (the environment is read once).
bool fastPathEnabled();

// Sets the path for the rest of the process, whatever the environment says, for the tests and
// benchmarks that run both paths in one process. The fast path stays off where it is not
// supported.
void chooseFastPath(bool enabled);

// How many values the fast path computed, and how many of them it recomputed on the reference
// path, since the process started (all threads).
enum class FastKernel { SineCosine, Arithmetic };
struct FastPathCounts {
  std::uint64_t values = 0;
  std::uint64_t recomputed = 0;
};
void addFastPathCounts(FastKernel kernel, std::uint64_t values, std::uint64_t recomputed);
FastPathCounts fastPathCounts(FastKernel kernel);

}  // namespace lcfit
