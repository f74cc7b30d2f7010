#pragma once
// The inner loops of the least-squares solver (and the divisions of the design matrix), as named
// kernels over float columns: the solver's steps call these the way a LAPACK routine calls its
// BLAS-level pieces. Each kernel is a fixed sequence of elementary steps (records/rounding.h):
// every value it stores is rounded to float once, and a running sum is rounded after every term,
// in ascending index from 0.0.
//
// reference:: holds the definition, evaluated in extended precision. fast:: gives the same bits
// from double arithmetic (vector lanes where the work allows), recomputing on the reference path
// the few values that double cannot decide; it adds the number of those to `recomputed`. The
// unqualified kernels take the path fastPathEnabled() chooses.

#include <cstddef>
#include <cstdint>
#include <span>

namespace lcfit::solver_kernels {

// `count` columns, column c starting at element c x leadingDimension of `columns`.
struct ColumnBlock {
  std::span<float> columns;
  std::size_t leadingDimension = 0;
  std::size_t count = 0;
};

// What the fast path of reflectorScales learnt of the magnitudes of u and of the columns (float
// bit patterns without the sign: the smallest nonzero less one, 0xFFFFFFFF when all are zero, and
// the largest), for the fast path of applyReflectorScales that follows on the same u and columns
// (or on some of them: bounds of them all bound each one), on those rows or fewer, with none of their entries changed in between: where the magnitudes
// show that no updated value can leave the normal float range, its test is cheaper. `known` is
// false where nothing was learnt; the reference path neither fills nor reads it.
struct Magnitudes {
  bool known = false;
  std::uint32_t uLow = 0xFFFFFFFFu;
  std::uint32_t uHigh = 0;
  std::uint32_t xLow = 0xFFFFFFFFu;
  std::uint32_t xHigh = 0;
};

// Sum of x(i)^2, for the squared norm of a column.
float sumOfSquares(std::span<const float> x);

// The sums of squares of `count` columns of `rows` entries, column c starting at element
// c x leadingDimension of `columns`, into out(c).
void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out);

// Sum of u(i) x(i), for the product of a reflector with a column.
float dotProduct(std::span<const float> u, std::span<const float> x);

// The products of u with every column of the block (rows 0..u.size()-1), into out(c).
void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out);

// x(i) = x(i) - u(i) t, for the update of a column by a reflector.
void subtractMultiple(std::span<float> x, std::span<const float> u, float t);

// The scales t(c) = beta x (u' column c) of the reflection I - beta u u', for every column of
// the blocks in order (rows 0..u.size()-1). The blocks may be, say, the remaining columns of a
// matrix and its right-hand sides; they must not overlap.
void reflectorScales(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks,
                     std::span<float> scales, Magnitudes* found = nullptr);

// A column's entries and where its sum of squares goes.
struct SquaredColumn {
  std::span<const float> column;
  float* out = nullptr;
};

// The sums of squares of several columns of the same length, wherever they stand, their running
// sums side by side in vectors.
void sumsOfSquaresTogether(std::span<const SquaredColumn> columns);

// The update of the reflection: column c(i) = c(i) - u(i) t(c) for every column of the blocks,
// rows 0..u.size()-1. Returns the sum of squares of the updated column number `normColumn`
// (counted through the blocks in order), which the next elimination step needs, or 0 for
// kNoColumn.
inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
float applyReflectorScales(std::span<const float> u, std::span<const ColumnBlock> blocks,
                           std::span<const float> scales, std::size_t normColumn,
                           const Magnitudes* known = nullptr);

// start - sum of row(j) x(j) over j = 0..x.size()-1, rounded after every term, where row(j) is
// element j x stride of `row`: one row of the back substitution.
float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x);

// a(i) = a(i) / b(i).
void quotients(std::span<float> a, std::span<const float> b);

// Tables of interleavedLanes() systems side by side, one a lane: entry (row i, system s) of a
// column at column[i x lanes + s], so that a row of a column across the systems is one vector.
// `count` columns of `rows` rows from `first`, `stride` floats apart; the lanes from `systems`
// on hold zeros. Only on the fast path (they have no reference form: each lane's values are
// those of the reference kernel on that system's own column).
struct InterleavedBlock {
  float* first = nullptr;
  std::size_t rows = 0;
  std::size_t stride = 0;
  std::size_t count = 0;
};
std::size_t interleavedLanes();

namespace fast {
// out(c x lanes + s) = the sum of squares (or the product with the interleaved u) of column c of
// system s; `found` as for reflectorScales.
void interleavedSumsOfSquares(const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                              std::size_t& recomputed, Magnitudes* found = nullptr);
void interleavedProducts(const float* u, const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                         std::size_t& recomputed, Magnitudes* found = nullptr);
// column(i, s) = column(i, s) - u(i, s) scales(c x lanes + s); `known` as for applyReflectorScales.
void interleavedUpdate(const float* u, const InterleavedBlock& block, std::span<const float> scales,
                       std::size_t systems, std::size_t& recomputed, const Magnitudes* known = nullptr);
// `rows` entries of each lane's column (`sources`, one a lane, interleavedLanes() of them) into
// an interleaved column, and back.
void interleave(std::span<const float* const> sources, std::size_t rows, float* interleaved);
void deinterleave(const float* interleaved, std::size_t rows, std::span<float* const> targets);
// `rows` rows of two interleaved columns exchanged in the lanes s where which(s) is not zero
// (interleavedLanes() of them).
void interleavedExchange(float* a, float* b, std::size_t rows, std::span<const float> which);
}  // namespace fast

// The fast kernels above, with their values and recomputations counted.
void interleavedSumsOfSquares(const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                              Magnitudes* found = nullptr);
void interleavedProducts(const float* u, const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                         Magnitudes* found = nullptr);
void interleavedUpdate(const float* u, const InterleavedBlock& block, std::span<const float> scales,
                       std::size_t systems, const Magnitudes* known = nullptr);

namespace reference {
float sumOfSquares(std::span<const float> x);
void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out);
float dotProduct(std::span<const float> u, std::span<const float> x);
void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out);
void subtractMultiple(std::span<float> x, std::span<const float> u, float t);
void reflectorScales(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks,
                     std::span<float> scales);
void sumsOfSquaresTogether(std::span<const SquaredColumn> columns);
float applyReflectorScales(std::span<const float> u, std::span<const ColumnBlock> blocks,
                           std::span<const float> scales, std::size_t normColumn);
float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x);
void quotients(std::span<float> a, std::span<const float> b);
}  // namespace reference

// Require fastKernelsSupported().
namespace fast {
float sumOfSquares(std::span<const float> x, std::size_t& recomputed);
void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out, std::size_t& recomputed);
float dotProduct(std::span<const float> u, std::span<const float> x, std::size_t& recomputed);
void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out,
                 std::size_t& recomputed);
void subtractMultiple(std::span<float> x, std::span<const float> u, float t,
                      std::size_t& recomputed);
void reflectorScales(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks,
                     std::span<float> scales, std::size_t& recomputed, Magnitudes* found = nullptr);
void sumsOfSquaresTogether(std::span<const SquaredColumn> columns, std::size_t& recomputed);
float applyReflectorScales(std::span<const float> u, std::span<const ColumnBlock> blocks,
                           std::span<const float> scales, std::size_t normColumn,
                           std::size_t& recomputed, const Magnitudes* known = nullptr);
float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x, std::size_t& recomputed);
void quotients(std::span<float> a, std::span<const float> b, std::size_t& recomputed);
}  // namespace fast

}  // namespace lcfit::solver_kernels
