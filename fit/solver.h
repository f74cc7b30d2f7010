#pragma once
// Linear least squares by Householder reflections with column pivoting, in 32-bit reals
// combined in the extended format. Arrays are flat and stored by columns; indices in the
// comments are 1-based as in the algorithm's description.

#include <cstdint>
#include <span>

namespace lcfit {

// matrix: M x N used (leading dimension M), overwritten with the Householder vectors and the
//   off-diagonal part of the triangular factor;
// rhs: M x L used, overwritten with the transformed right-hand sides;
// solution: N x L, written only on success (status 0), in the caller's column order;
// pivots: N, the record of column interchanges;
// tolerance: relative rank tolerance (its absolute value is used);
// status: 0 success, -2 when M < N, -1 for an all-zero matrix (or N <= 0), k for rank k;
// work: max(2N, L) used; on success work[0..L-1] hold the residual sums of squares and
//   work[N..2N-1] the diagonal of the triangular factor.
// The spans must be large enough for M, N and L (std::invalid_argument otherwise); nothing
// outside them is touched.
void solveLeastSquares(std::span<float> matrix, std::span<float> rhs, std::int32_t rowCount,
                       std::int32_t columnCount, std::int32_t rhsCount, std::span<float> solution,
                       std::span<std::int32_t> pivots, float tolerance, std::int32_t& status,
                       std::span<float> work);

// One of several systems of the same shape solved together.
struct LeastSquaresSystem {
  std::span<float> matrix;
  std::span<float> rhs;
  std::span<float> solution;
  std::span<std::int32_t> pivots;
  std::span<float> work;
  std::int32_t status = 0;
};

// Solves every system as solveLeastSquares solves it alone, to the bit, each M x N with L
// right-hand sides and the same tolerance: on the fast path the systems are copied into
// interleaved tables (see solveInterleavedSystems) and solved there side by side, so that the
// running sums of one system fill the time the others' wait, then copied back.
void solveLeastSquaresTogether(std::span<LeastSquaresSystem> systems, std::int32_t rowCount,
                               std::int32_t columnCount, std::int32_t rhsCount, float tolerance);

// Systems built side by side, one a lane of a vector: interleavedSystemLanes() of them at most
// (0 where the fast path is off, and then none). Entry (i, j) of system s (1-based) stands at
// tables[((j - 1) M + i - 1) lanes + s], the matrix's columns 1..N, then the right-hand sides';
// the lanes past the systems hold zeros. Each system's solution, pivots, work and status are
// solveLeastSquares's, to the bit; its matrix and right-hand sides are not written (their
// spans may be empty), and the tables' contents afterwards are the solver's own.
std::size_t interleavedSystemLanes();
// Whether `count` systems (at most interleavedSystemLanes()) fill enough lanes to be solved side
// by side: half of them, and three at least. A pass over mostly empty lanes costs more than
// solving the systems one after another: two fits of 5,000 observations at order 4 took twice
// as long in eight lanes, and 16% longer in four.
bool worthSolvingInterleaved(std::size_t count);
void solveInterleavedSystems(std::span<float> tables, std::span<LeastSquaresSystem> systems, std::int32_t rowCount,
                             std::int32_t columnCount, std::int32_t rhsCount, float tolerance);

}  // namespace lcfit
