#pragma once
// The AVX-512 part of the fast sine and cosine, in a translation unit of its own that is compiled
// for AVX-512 F (see fit/sincos_avx2.h for the rules that keep its code out of the portable
// path). Call it only when vectorTargetSupported(VectorTarget::Avx512).

#include <cstddef>
#include <cstdint>

namespace lcfit::avx512 {

// As avx2::sineCosines, eight angles per vector with SLEEF's AVX-512 sincos (3.5 ulps).
std::size_t sineCosines(const float* angles, std::size_t count, float* sines, float* cosines,
                        std::uint32_t* undecided);
// As avx2::harmonicAngles.
void harmonicAngles(double k, const float* phaseAngles, std::size_t count, float* angles);

}  // namespace lcfit::avx512
