#pragma once
// The kernels compiled for each vector target (fit/solver_kernels_simd.cpp, fit/phase_angles.cpp)
// are called through the target the fast path has chosen (fit/fast_path.h): AVX-512 (Highway's
// AVX3 target) or AVX2. The choice is ours rather than Highway's run-time dispatch, whose library
// costs every process some 3 ms before main (its timer's calibration) and would have to be told
// the choice anyway. Only the fast path calls the kernels, so one of the two is chosen; a call
// without (a processor without AVX2) takes the baseline Highway compiles them for, as Highway's
// dispatch would.
//
// Include after Highway's foreach_target, in the HWY_ONCE part of such a unit (the baseline's
// pass, whose HWY_NAMESPACE is the baseline's).

#include <optional>

#include "fit/fast_path.h"

static_assert((HWY_TARGETS & HWY_AVX3) != 0 && (HWY_TARGETS & HWY_AVX2) != 0,
              "the vector kernels must be compiled for AVX3 and AVX2");

namespace lcfit {

template <class Function>
Function* forActiveTarget(Function* avx512, Function* avx2, Function* baseline) {
  const std::optional<VectorTarget> target = activeVectorTarget();
  if (!target) return baseline;
  return *target == VectorTarget::Avx512 ? avx512 : avx2;
}

}  // namespace lcfit

// The function `name` of the per-target namespaces under `space` for the active target.
#define LCFIT_VECTOR_DISPATCH(space, name) \
  ::lcfit::forActiveTarget(&space::N_AVX3::name, &space::N_AVX2::name, &space::HWY_NAMESPACE::name)
