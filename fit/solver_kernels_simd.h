#pragma once
// Internal to the solver's kernels: the vector kernels of fit/solver_kernels_simd.cpp and the
// reference steps they fall back on. Callers use fit/solver_kernels.h.

#include <cstddef>
#include <cstdint>

#include "fit/solver_kernels.h"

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
// results go to out(0..count-1).
struct ColumnGroup {
  const float* first;
  std::size_t leadingDimension;
  std::size_t count;
  float* out;
};

using Magnitudes = solver_kernels::Magnitudes;

// The sum of squares, or the product with u, of every column of the groups, all `rows` long.
// `found`, where given, receives the magnitudes the products' pass scanned.
std::size_t sumsOfSquares(std::size_t rows, const ColumnGroup* groups, std::size_t groupCount);
std::size_t dotProducts(const float* u, std::size_t rows, const ColumnGroup* groups,
                        std::size_t groupCount, Magnitudes* found = nullptr);
// `count` columns of `rows` entries, column c at first + c x leadingDimension, updated by
// column(i) = column(i) - u(i) scales(c).
struct UpdateGroup {
  float* first;
  std::size_t leadingDimension;
  std::size_t count;
  const float* scales;
};

// Updates every column of the groups; when `normColumn` is the first entry of one of them, also
// writes the sum of squares of its updated entries to *norm. `known`, where given, holds the
// magnitudes of u and of the columns (found by dotProducts over the same columns, on the same rows
// or more, with no entry of these rows changed since).
std::size_t updateColumns(const float* u, std::size_t rows, const UpdateGroup* groups,
                          std::size_t groupCount, const float* normColumn, float* norm,
                          const Magnitudes* known = nullptr);

// x(i) = x(i) - u(i) t.
std::size_t subtractMultiple(float* x, const float* u, std::size_t n, float t);
// a(i) = a(i) / b(i).
std::size_t quotients(float* a, const float* b, std::size_t n);

// Tables of chainLanes() systems interleaved: entry (row i, system s) of a column at
// column[i x lanes + s]; `count` columns of `rows` rows from `first`, `stride` floats apart; the
// lanes from `systems` on hold zeros. The sums of squares, or the products with the interleaved
// u, of every column, each lane its system's own chain, into out(c x lanes + s); `found`, where
// given, receives the magnitudes scanned.
std::size_t interleavedSumsOfSquares(std::size_t rows, const float* first, std::size_t stride, std::size_t count,
                                     float* out, std::size_t systems, Magnitudes* found = nullptr);
std::size_t interleavedProducts(const float* u, std::size_t rows, const float* first, std::size_t stride,
                                std::size_t count, float* out, std::size_t systems, Magnitudes* found = nullptr);
// column(i, s) = column(i, s) - u(i, s) scales(c x lanes + s) for every column; `known` as for
// updateColumns.
std::size_t interleavedUpdate(const float* u, std::size_t rows, float* first, std::size_t stride,
                              std::size_t count, const float* scales, std::size_t systems,
                              const Magnitudes* known = nullptr);
// `rows` rows of the lanes' columns (one pointer a lane) into an interleaved column, and back.
void interleave(const float* const* sources, std::size_t rows, float* interleaved);
// `rows` rows of two interleaved columns exchanged in the lanes s where which(s) is not zero.
void interleavedExchange(float* a, float* b, std::size_t rows, const float* which);
void deinterleave(const float* interleaved, std::size_t rows, float* const* targets);

// The lanes of one vector of running sums on the target the kernels run on now.
std::size_t chainLanes();

// The name of the Highway target the kernels run on now ("AVX3", "AVX2", ...).
const char* dispatchedTargetName();

}  // namespace lcfit::simd
