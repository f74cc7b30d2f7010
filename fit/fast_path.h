#pragma once
// The one place that chooses between the exact fast kernels and the reference path, and the
// vector instruction set the fast kernels run on. The fast kernels give the reference path's bits
// for every input (their tests, run on every vector target the processor has, and
// tools/verify_sincos show it). They run on the widest target the processor has: AVX-512, else
// AVX2 with FMA; on a processor with neither, only the reference path runs.
//
// The environment is read once: LCFIT_REFERENCE_PATH set to a value other than "0" runs the
// reference path everywhere; LCFIT_VECTOR_TARGET=avx2 keeps an AVX-512 processor on the AVX2
// kernels (to compare the two; a target the processor lacks is never taken).

#include <cstdint>
#include <optional>
#include <string_view>

namespace lcfit {

// Widest first.
enum class VectorTarget { Avx512, Avx2 };
inline constexpr VectorTarget kVectorTargets[] = {VectorTarget::Avx512, VectorTarget::Avx2};

// "AVX-512" or "AVX2".
std::string_view vectorTargetName(VectorTarget target);

// The processor (and the system) can run the fast kernels of this target.
bool vectorTargetSupported(VectorTarget target);

// The processor can run the fast kernels on some target.
bool fastKernelsSupported();

// The target the fast kernels run on (the widest supported, unless the environment or
// chooseVectorTarget() narrowed it); none where fastKernelsSupported() is false.
std::optional<VectorTarget> activeVectorTarget();

// The fast kernels are supported and not switched off.
bool fastPathEnabled();

// For the tests, tools and benchmarks that run several paths in one process; not while fits run
// on other threads. chooseFastPath sets the path for the rest of the process, whatever the
// environment says (the fast path stays off where it is not supported). chooseVectorTarget runs
// the fast kernels on `target` from now on; it returns false, and changes nothing, when the
// processor cannot run it.
void chooseFastPath(bool enabled);
bool chooseVectorTarget(VectorTarget target);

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
