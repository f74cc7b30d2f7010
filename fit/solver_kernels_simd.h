#pragma once
// Internal to the solver's kernels: the vector kernels of fit/solver_kernels_simd.cpp and the
// reference steps they fall back on. Callers use fit/solver_kernels.h.

#include <cstddef>
#include <cstdint>

namespace lcfit::solver_kernels::reference {

// Defined outside the vector unit, so that no code compiled for a vector target can be linked in
// their place.
float plusProduct(float a, float b, float c);
float minusProduct(float a, float b, float c);
float quotient(float a, float b);
float sumOfSquares(const float* x, std::size_t n);
float dotProduct(const float* u, const float* x, std::size_t n);

}  // namespace lcfit::solver_kernels::reference

namespace lcfit::simd {

// Each returns how many values it recomputed on the reference path.

// `count` columns of the same length, column c starting at first + c x leadingDimension, whose
// results go to out(0..count-1). leadingDimension x 16 must fit in 32 bits.
struct ColumnGroup {
  const float* first;
  std::size_t leadingDimension;
  std::size_t count;
  float* out;
};

// The sum of squares, or the product with u, of every column of the groups, all `rows` long.
std::size_t sumsOfSquares(std::size_t rows, const ColumnGroup* groups, std::size_t groupCount);
std::size_t dotProducts(const float* u, std::size_t rows, const ColumnGroup* groups,
                        std::size_t groupCount);
// x(i) = x(i) - u(i) t.
std::size_t subtractMultiple(float* x, const float* u, std::size_t n, float t);
// a(i) = a(i) / b(i).
std::size_t quotients(float* a, const float* b, std::size_t n);

}  // namespace lcfit::simd
