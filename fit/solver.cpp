// Householder least squares with column pivoting, in the steps the comments number:
//   1 row check; 2 initial column norms; 3 zero test and threshold;
//   4 elimination, for k = 1..N: a interchange, b norm and rank test, c sign, d pivot record,
//     e Householder vector, f update of the remaining columns, g right-hand sides;
//   5 back substitution with back-interchange; 6 residual sums of squares.
//
// Every stored real is a float. Each elementary step widens its float operands to long double,
// is evaluated there and is rounded to float once, when it is stored (records/rounding.h);
// running sums are therefore rounded after every term. The fit's results are compared digit for
// digit, so the order of the operations below is part of the contract and must not be
// "simplified". The loops over the rows of a column are the kernels of fit/solver_kernels.h.

#include "fit/solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/fast_path.h"
#include "fit/solver_kernels.h"
#include "records/rounding.h"

namespace lcfit {
namespace {

using rounded::difference;
using rounded::minusProduct;
using rounded::product;
using rounded::reciprocal;
using rounded::reciprocalOfProduct;
using rounded::squareRoot;
using rounded::sum;

// A candidate wins only when it is strictly larger after rounding the difference, so of equal
// values the earlier column stays the pivot.
bool isLarger(float candidate, float maximum) { return difference(candidate, maximum) > 0.0f; }

// --- 1-based views over the caller's 0-based spans, so the code reads like the algorithm. ---

template <typename T>
struct Vector {
  std::span<T> data;
  T& operator()(std::int64_t i) const { return data[static_cast<std::size_t>(i - 1)]; }
};

// Stored by columns with leading dimension `rows`.
struct Matrix {
  std::span<float> data;
  std::int64_t rows;
  float& operator()(std::int64_t i, std::int64_t j) const {
    return data[offset(i, j)];
  }
  std::size_t offset(std::int64_t i, std::int64_t j) const {
    return static_cast<std::size_t>((j - 1) * rows + (i - 1));
  }
  // Rows i..`rows` of column j.
  std::span<float> columnFrom(std::int64_t i, std::int64_t j) const {
    return data.subspan(offset(i, j), static_cast<std::size_t>(rows - i + 1));
  }
  // Rows i..`rows` of columns j..last, as one span from A(i, j) to A(rows, last).
  std::span<float> blockFrom(std::int64_t i, std::int64_t j, std::int64_t last) const {
    return data.subspan(offset(i, j), offset(rows, last) - offset(i, j) + 1);
  }
  // Row i, columns j..last: every `rows`-th element from A(i, j).
  std::span<const float> rowFrom(std::int64_t i, std::int64_t j, std::int64_t last) const {
    return data.subspan(offset(i, j), offset(i, last) - offset(i, j) + 1);
  }
};

struct Problem {
  Matrix A;               // M x N
  Matrix B;               // M x L
  Matrix X;               // N x L
  Vector<std::int32_t> P;  // N
  Vector<float> W;        // max(2N, L)
  std::int64_t M;
  std::int64_t N;
  std::int64_t L;
};

// Where the largest remaining squared norm stands, and its value.
struct PivotChoice {
  std::int64_t column;
  float maximum;
};

// Refuses spans that cannot hold the problem, before anything is written, so that the solver
// can never step outside its caller's tables.
void requireSize(std::size_t have, std::int64_t need, const char* name) {
  if (static_cast<std::int64_t>(have) < need) {
    throw std::invalid_argument(std::string("solveLeastSquares: ") + name + " holds " +
                                std::to_string(have) + " elements, " + std::to_string(need) +
                                " needed");
  }
}

void checkSpanSizes(std::size_t matrixSize, std::size_t rhsSize, std::size_t solutionSize,
                    std::size_t pivotsSize, std::size_t workSize, std::int64_t M,
                    std::int64_t N, std::int64_t L) {
  // Negative counts mean empty loops, hence nothing to hold.
  const std::int64_t m = std::max<std::int64_t>(M, 0);
  const std::int64_t n = std::max<std::int64_t>(N, 0);
  const std::int64_t l = std::max<std::int64_t>(L, 0);
  requireSize(matrixSize, m * n, "matrix");
  requireSize(rhsSize, m * l, "rhs");
  requireSize(solutionSize, n * l, "solution");
  requireSize(pivotsSize, n, "pivots");
  requireSize(workSize, std::max(2 * n, l), "work");
}

// Step 1. A least-squares problem needs at least as many equations as unknowns.
bool hasEnoughRows(std::int64_t M, std::int64_t N) { return M >= N; }

// Step 2. Records the identity arrangement and each column's sum of squares, and picks the
// column with the largest one as the first pivot.
PivotChoice initialColumnNorms(const Problem& q) {
  PivotChoice choice{1, 0.0f};
  if (q.N <= 0) return choice;
  // Every column's sum at once (the kernel may interleave them), then the choice in order.
  solver_kernels::sumsOfSquares(q.A.blockFrom(1, 1, q.N), static_cast<std::size_t>(q.M),
                                static_cast<std::size_t>(q.M), static_cast<std::size_t>(q.N),
                                q.W.data.first(static_cast<std::size_t>(q.N)));
  for (std::int64_t j = 1; j <= q.N; ++j) {
    q.P(j) = static_cast<std::int32_t>(j);
    if (isLarger(q.W(j), choice.maximum)) choice = {j, q.W(j)};
  }
  return choice;
}

// Step 3. An all-zero matrix (or no columns at all) has nothing to fit. Otherwise the first
// norm is known and the relative tolerance becomes the absolute threshold of every rank test.
struct FirstNorm {
  float sigma;
  float threshold;
};

bool isZeroMatrix(const PivotChoice& choice) { return !(choice.maximum > 0.0f); }

FirstNorm zeroTestAndThreshold(const PivotChoice& choice, float tolerance) {
  const float sigma = squareRoot(choice.maximum);
  return {sigma, product(std::fabs(tolerance), sigma)};
}

// Step 4a. Brings the pivot column to position k. Only the active rows k..M move: rows above
// belong to the triangular factor in the arrangement of their own step, which the back
// substitution undoes one step at a time.
void interchange(const Problem& q, std::int64_t k, std::int64_t p) {
  if (p <= k) return;
  std::swap(q.W(k), q.W(p));
  for (std::int64_t i = k; i <= q.M; ++i) std::swap(q.A(i, k), q.A(i, p));
}

// Step 4b. From step 2 on, the norm is recomputed from the active part of the column itself (the
// reflection of the previous step sums its squares as it updates it); the downdated norms of
// step 4f only choose pivots, they are never used as sigma.
float activeNorm(float squaredNorm) { return squareRoot(squaredNorm); }

// Step 4b, rank test: a column whose remaining norm does not exceed the threshold adds no
// dimension, so the rank is k - 1.
bool isNegligible(float sigma, float threshold) { return !(difference(sigma, threshold) > 0.0f); }

// Step 4c. The sign of sigma follows the pivot-row entry h so that h + sigma cannot cancel;
// a zero entry keeps sigma positive.
float signedNorm(float h, float sigma) { return h < 0.0f ? -sigma : sigma; }

// Step 4d. P(k) keeps where the pivot came from; P(p) takes over the caller's number of the
// column that left position k, so that after a rank failure P(k..N) name the unused columns.
void recordPivot(const Problem& q, std::int64_t k, std::int64_t p) {
  q.P(p) = q.P(k);
  q.P(k) = static_cast<std::int32_t>(p);
}

// Step 4e. Turns the active part of column k into u_k and keeps the diagonal of the triangular
// factor in W(N + k). Returns beta of the reflection I - beta u u'.
float householderVector(const Problem& q, std::int64_t k, float h, float sigma) {
  q.A(k, k) = sum(h, sigma);
  q.W(q.N + k) = -sigma;
  return reciprocalOfProduct(sigma, q.A(k, k));
}

// A block of columns first..last of target, rows k..M; empty when first > last.
solver_kernels::ColumnBlock activeBlock(const Matrix& target, std::int64_t k, std::int64_t first,
                                        std::int64_t last) {
  if (first > last) return {};
  return {target.blockFrom(k, first, last), static_cast<std::size_t>(target.rows),
          static_cast<std::size_t>(last - first + 1)};
}

// The systems' matrices (columns 1..N) and right-hand sides (N + 1..N + L), M rows each, one
// system a lane: entry (i, j) of system s at table[((j - 1) M + i - 1) lanes + s].
struct InterleavedTables {
  std::span<float> table;
  std::int64_t M;
  std::int64_t N;
  std::int64_t L;
  std::size_t lanes;
  float& at(std::int64_t i, std::int64_t j, std::size_t s) const {
    return table[static_cast<std::size_t>((j - 1) * M + (i - 1)) * lanes + s];
  }
  float* rowsFrom(std::int64_t i, std::int64_t j) const { return &at(i, j, 0); }
  // Rows i..M of `count` columns from column j.
  solver_kernels::InterleavedBlock block(std::int64_t i, std::int64_t j, std::int64_t count) const {
    if (count <= 0 || i > M) return {};
    return {rowsFrom(i, j), static_cast<std::size_t>(M - i + 1), static_cast<std::size_t>(M) * lanes,
            static_cast<std::size_t>(count)};
  }
  // Column j of system s's own tables.
  static float* ownColumn(const Problem& q, std::int64_t j) {
    return j <= q.N ? &q.A(1, j) : &q.B(1, j - q.N);
  }
  // System s's lane into its own tables.
  void copyOut(const Problem& q, std::size_t s) const {
    for (std::int64_t j = 1; j <= N + L; ++j) {
      float* own = ownColumn(q, j);
      for (std::int64_t i = 1; i <= M; ++i) own[i - 1] = at(i, j, s);
    }
  }
  // Zeros in lane s, which every kernel then leaves as they are, deciding them in double.
  void clearLane(std::size_t s) const {
    for (std::int64_t j = 1; j <= N + L; ++j) {
      for (std::int64_t i = 1; i <= M; ++i) at(i, j, s) = 0.0f;
    }
  }
};

// The matrix and right-hand sides of one system where they stand, for the steps that read them
// entry by entry: its own tables, or its lane of interleaved tables.
struct OwnTables {
  const Problem& q;
  float& a(std::int64_t i, std::int64_t j) const { return q.A(i, j); }
  float& b(std::int64_t i, std::int64_t l) const { return q.B(i, l); }
  // Between entries j and j + 1 of a row of the matrix; scale c of the reflection.
  std::size_t rowStride() const { return static_cast<std::size_t>(q.M); }
  float scale(std::span<const float> scales, std::size_t c) const { return scales[c]; }
};

struct LaneTables {
  const InterleavedTables& t;
  std::size_t s;
  float& a(std::int64_t i, std::int64_t j) const { return t.at(i, j, s); }
  float& b(std::int64_t i, std::int64_t l) const { return t.at(i, t.N + l, s); }
  std::size_t rowStride() const { return static_cast<std::size_t>(t.M) * t.lanes; }
  float scale(std::span<const float> scales, std::size_t c) const { return scales[c * t.lanes + s]; }
};

// Step 4f, once row k is reflected: downdates the squared norms of the columns right of k by the
// entry that has just joined the triangular factor, and chooses the next pivot.
template <class Tables>
std::int64_t downdateNormsAndChoosePivot(const Problem& q, const Tables& tables, std::int64_t k) {
  PivotChoice choice{k + 1, 0.0f};
  for (std::int64_t j = k + 1; j <= q.N; ++j) {
    q.W(j) = minusProduct(q.W(j), tables.a(k, j), tables.a(k, j));
    if (isLarger(q.W(j), choice.maximum)) choice = {j, q.W(j)};
  }
  return choice.column;
}

// The scales of a reflection; they only grow, per thread.
std::span<float> reflectionScales(std::size_t count) {
  thread_local std::vector<float> scales;
  if (scales.size() < count) scales.resize(count);
  return {scales.data(), count};
}

struct Reflected {
  std::int64_t pivot;     // the pivot column of step k + 1 (step 4f)
  float nextSquaredNorm;  // the sum of squares of its active part, rows k + 1..M (step 4b)
};

// The columns right of k and the right-hand sides, rows `from`..M.
struct ReflectedBlocks {
  solver_kernels::ColumnBlock blocks[2];
  ReflectedBlocks() = default;
  ReflectedBlocks(const Problem& q, std::int64_t k, std::int64_t from)
      : blocks{activeBlock(q.A, from, k + 1, q.N), activeBlock(q.B, from, 1, q.L)} {}
};

// Row k of the reflection (the entries that join the triangular factor), from which the
// downdated norms choose the pivot of step k + 1.
template <class Tables>
std::int64_t reflectRowAndChoosePivot(const Problem& q, const Tables& tables, std::int64_t k,
                                      std::span<const float> scales) {
  const float pivotEntry = tables.a(k, k);
  for (std::int64_t j = k + 1; j <= q.N; ++j) {
    tables.a(k, j) = minusProduct(tables.a(k, j), pivotEntry, tables.scale(scales, static_cast<std::size_t>(j - k - 1)));
  }
  for (std::int64_t l = 1; l <= q.L; ++l) {
    tables.b(k, l) =
        minusProduct(tables.b(k, l), pivotEntry, tables.scale(scales, static_cast<std::size_t>(q.N - k + l - 1)));
  }
  return k < q.N ? downdateNormsAndChoosePivot(q, tables, k) : k + 1;
}

// Steps 4f and 4g, the reflection I - beta u_k u_k' of the columns right of k and of the
// right-hand sides (rows k..M). Every column is reflected on its own, so the work is ordered for
// the kernels: the scales of all columns, then row k of each column, from which the downdated
// norms choose the next pivot, then rows k + 1..M, whose update also yields the sum of squares
// that step k + 1 takes as its norm (the same sum, in the same order, as recomputing it).
Reflected reflectRemainingColumnsAndRightHandSides(const Problem& q, std::int64_t k, float beta) {
  const std::span<float> scales = reflectionScales(static_cast<std::size_t>(q.N - k + q.L));
  const ReflectedBlocks active(q, k, k);
  // What the scales' pass learns of the magnitudes serves the update of rows k + 1..M below.
  solver_kernels::Magnitudes magnitudes;
  solver_kernels::reflectorScales(q.A.columnFrom(k, k), beta, active.blocks, scales, &magnitudes);
  Reflected result{reflectRowAndChoosePivot(q, OwnTables{q}, k, scales), 0.0f};
  if (k == q.M) return result;
  const ReflectedBlocks below(q, k, k + 1);
  const std::size_t normColumn =
      k < q.N ? static_cast<std::size_t>(result.pivot - k - 1) : solver_kernels::kNoColumn;
  result.nextSquaredNorm =
      solver_kernels::applyReflectorScales(q.A.columnFrom(k + 1, k), below.blocks, scales, normColumn, &magnitudes);
  return result;
}

// Step 5. Solves the triangular system from the last row up. Each row's component is computed
// in the arrangement of its own step, then that step's interchange is undone, so that after
// row 1 the solution stands in the caller's column order.
template <class Tables>
void backSubstitution(const Problem& q, const Tables& tables) {
  const std::int64_t N = q.N;
  const std::size_t stride = tables.rowStride();
  const float rLast = reciprocal(q.W(2 * N));
  for (std::int64_t l = 1; l <= q.L; ++l) q.X(N, l) = product(rLast, tables.b(N, l));
  for (std::int64_t k = N - 1; k >= 1; --k) {
    const float r = reciprocal(q.W(N + k));
    const std::int64_t d = q.P(k);
    // Row k, columns k + 1..N.
    const std::span<const float> row(&tables.a(k, k + 1), static_cast<std::size_t>(N - k - 1) * stride + 1);
    for (std::int64_t l = 1; l <= q.L; ++l) {
      const float t = solver_kernels::minusRowProducts(tables.b(k, l), row, stride, q.X.columnFrom(k + 1, l));
      q.X(k, l) = q.X(d, l);
      q.X(d, l) = product(r, t);
    }
  }
}

// Step 6. What the reflections left below row N is the residual of each right-hand side: sets
// them to 0.0 (exactly that when M = N: the sum is empty) and adds the columns to sum to
// `residuals`, whose sums of squares go into their places.
void addResidualColumns(const Problem& q, std::vector<solver_kernels::SquaredColumn>& residuals) {
  for (std::int64_t l = 1; l <= q.L; ++l) {
    q.W(l) = 0.0f;
    if (q.M > q.N) residuals.push_back({q.B.columnFrom(q.N + 1, l), &q.W(l)});
  }
}

void residualSumsOfSquares(const Problem& q) {
  thread_local std::vector<solver_kernels::SquaredColumn> residuals;
  residuals.clear();
  addResidualColumns(q, residuals);
  solver_kernels::sumsOfSquaresTogether(residuals);
}

// Steps 4a to 4e of step k: false, with the status set, where the rank test ends the
// elimination.
bool prepareReflection(const Problem& q, std::int64_t k, std::int64_t p, float squaredNorm,
                       const FirstNorm& start, float& sigma, float& beta, std::int32_t& status) {
  interchange(q, k, p);
  // The first pivot's norm is the root of a positive maximum: no rank test at step 1, so a
  // rank status is always at least 1 and status 0 always comes with a solution.
  if (k >= 2) {
    sigma = activeNorm(squaredNorm);
    if (isNegligible(sigma, start.threshold)) {
      status = static_cast<std::int32_t>(k - 1);
      return false;
    }
  }
  const float h = q.A(k, k);
  sigma = signedNorm(h, sigma);
  recordPivot(q, k, p);
  beta = householderVector(q, k, h, sigma);
  return true;
}

// Where one of the systems solved together stands in the elimination.
struct Elimination {
  Problem q;
  std::int32_t* status;
  FirstNorm start{};
  float sigma = 0.0f;
  float beta = 0.0f;
  std::int64_t pivot = 1;
  float squaredNorm = 0.0f;
  bool running = true;
};

// At most this many systems go through the elimination side by side (the widest vectors' lanes).
constexpr std::size_t kMostTogether = 8;

// --- The elimination of several systems side by side in interleaved tables (the fast path): row
// i of a column of every system is one vector, so that no pass transposes. Each lane is its own
// system's elementary steps, in the order solveLeastSquares makes them. ---


// Step 4a in every running lane, rows k..M: the lanes that bring the same column to k in one
// pass.
void interchangeLanes(const InterleavedTables& t, std::span<Elimination> all, std::int64_t k) {
  std::array<float, kMostTogether> which{};
  for (std::size_t s = 0; s < all.size(); ++s) {
    const std::int64_t p = all[s].pivot;
    if (!all[s].running || p <= k || which[s] != 0.0f) continue;
    for (std::size_t r = s; r < all.size(); ++r) {
      if (!all[r].running || all[r].pivot != p) continue;
      std::swap(all[r].q.W(k), all[r].q.W(p));
      which[r] = 1.0f;
    }
    std::array<float, kMostTogether> these{};
    for (std::size_t r = s; r < all.size(); ++r) these[r] = all[r].running && all[r].pivot == p ? 1.0f : 0.0f;
    solver_kernels::fast::interleavedExchange(t.rowsFrom(k, k), t.rowsFrom(k, p), static_cast<std::size_t>(t.M - k + 1),
                                              std::span(these.data(), t.lanes));
  }
}



// The elimination of the systems in interleaved tables `t` (one system a lane, the lanes past
// them zeros), then steps 5 and 6 from the tables. With `ownTables`, each system's matrix and
// right-hand sides are also left in its own tables as solveLeastSquares leaves them.
void solveInterleaved(const InterleavedTables& t, std::span<LeastSquaresSystem> systems, float tolerance,
                      bool ownTables) {
  const std::int64_t M = t.M;
  const std::int64_t N = t.N;
  const std::int64_t L = t.L;
  const std::size_t lanes = t.lanes;
  const std::size_t count = systems.size();
  thread_local std::vector<float> values;
  const std::size_t columns = static_cast<std::size_t>(N + L);
  values.resize(2 * columns * lanes);
  const std::span<float> found(values.data(), columns * lanes);
  const std::span<float> scales(values.data() + columns * lanes, columns * lanes);

  std::array<Elimination, kMostTogether> all{};
  for (std::size_t s = 0; s < count; ++s) {
    LeastSquaresSystem& system = systems[s];
    all[s].q = Problem{Matrix{system.matrix, M}, Matrix{system.rhs, M}, Matrix{system.solution, N},
                       Vector<std::int32_t>{system.pivots}, Vector<float>{system.work}, M, N, L};
    all[s].status = &system.status;
  }
  // Steps 2 and 3, then the interchange of step 1.
  solver_kernels::interleavedSumsOfSquares(t.block(1, 1, N), count, found);
  for (std::size_t s = 0; s < count; ++s) {
    Elimination& e = all[s];
    PivotChoice choice{1, 0.0f};
    for (std::int64_t j = 1; j <= N; ++j) {
      e.q.P(j) = static_cast<std::int32_t>(j);
      e.q.W(j) = found[static_cast<std::size_t>(j - 1) * lanes + s];
      if (isLarger(e.q.W(j), choice.maximum)) choice = {j, e.q.W(j)};
    }
    if (isZeroMatrix(choice)) {
      *e.status = -1;
      e.running = false;
      t.clearLane(s);
      continue;
    }
    e.start = zeroTestAndThreshold(choice, tolerance);
    e.sigma = e.start.sigma;
    e.pivot = choice.column;
  }
  interchangeLanes(t, std::span(all.data(), count), 1);

  for (std::int64_t k = 1; k <= N; ++k) {
    // Steps 4b to 4e in each lane (4a was done at the end of the step before).
    bool any = false;
    for (std::size_t s = 0; s < count; ++s) {
      Elimination& e = all[s];
      if (!e.running) continue;
      if (k >= 2) {
        e.sigma = activeNorm(e.squaredNorm);
        if (isNegligible(e.sigma, e.start.threshold)) {
          *e.status = static_cast<std::int32_t>(k - 1);
          e.running = false;
          if (ownTables) t.copyOut(e.q, s);
          t.clearLane(s);
          continue;
        }
      }
      const float h = t.at(k, k, s);
      e.sigma = signedNorm(h, e.sigma);
      recordPivot(e.q, k, e.pivot);
      t.at(k, k, s) = sum(h, e.sigma);
      e.q.W(N + k) = -e.sigma;
      e.beta = reciprocalOfProduct(e.sigma, t.at(k, k, s));
      any = true;
    }
    if (!any) break;

    // Steps 4f and 4g: the scales of every column right of k and of the right-hand sides, row k
    // with the next pivots, then rows k + 1..M.
    const std::int64_t right = N - k + L;
    const std::size_t width = static_cast<std::size_t>(right) * lanes;
    solver_kernels::Magnitudes magnitudes;
    solver_kernels::interleavedProducts(t.rowsFrom(k, k), t.block(k, k + 1, right), count, found.first(width),
                                        &magnitudes);
    for (std::size_t c = 0; c < static_cast<std::size_t>(right); ++c) {
      for (std::size_t s = 0; s < lanes; ++s) {
        scales[c * lanes + s] = s < count && all[s].running ? product(all[s].beta, found[c * lanes + s]) : 0.0f;
      }
    }
    for (std::size_t s = 0; s < count; ++s) {
      if (all[s].running) all[s].pivot = reflectRowAndChoosePivot(all[s].q, LaneTables{t, s}, k, scales);
    }
    if (k == M) continue;
    solver_kernels::interleavedUpdate(t.rowsFrom(k + 1, k), t.block(k + 1, k + 1, right), scales.first(width), count,
                                      &magnitudes);
    if (k == N) continue;
    // Step 4a of step k + 1, then the norms of the pivots it brought to column k + 1.
    interchangeLanes(t, std::span(all.data(), count), k + 1);
    solver_kernels::interleavedSumsOfSquares(t.block(k + 1, k + 1, 1), count, found.first(lanes));
    for (std::size_t s = 0; s < count; ++s) all[s].squaredNorm = found[s];
  }

  // Steps 5 and 6 of every lane that reached the end, from the tables; the residual sums side
  // by side in one pass.
  std::array<float, kMostTogether> residuals{};
  for (std::int64_t l = 1; l <= L; ++l) {
    if (M > N) {
      solver_kernels::interleavedSumsOfSquares(t.block(N + 1, N + l, 1), count, std::span(residuals.data(), lanes));
    }
    for (std::size_t s = 0; s < count; ++s) {
      if (all[s].running) all[s].q.W(l) = residuals[s];
    }
  }
  for (std::size_t s = 0; s < count; ++s) {
    if (!all[s].running) continue;
    *all[s].status = 0;
    backSubstitution(all[s].q, LaneTables{t, s});
  }
  if (!ownTables) return;
  std::array<float*, kMostTogether> targets{};
  thread_local std::vector<float> unused;
  unused.resize(static_cast<std::size_t>(M));
  for (std::int64_t j = 1; j <= N + L; ++j) {
    for (std::size_t s = 0; s < lanes; ++s) {
      targets[s] = s < count && all[s].running ? InterleavedTables::ownColumn(all[s].q, j) : unused.data();
    }
    solver_kernels::fast::deinterleave(t.rowsFrom(1, j), static_cast<std::size_t>(M), std::span(targets.data(), lanes));
  }
}

// The systems' own tables into interleaved ones, solved there and back.
void solveInterleavedCopies(std::span<LeastSquaresSystem> systems, std::int64_t M, std::int64_t N, std::int64_t L,
                            float tolerance, std::size_t lanes) {
  thread_local std::vector<float> storage;
  thread_local std::vector<float> zeros;
  storage.resize(static_cast<std::size_t>(N + L) * static_cast<std::size_t>(M) * lanes);
  zeros.assign(static_cast<std::size_t>(M), 0.0f);
  const InterleavedTables t{storage, M, N, L, lanes};
  for (std::int64_t j = 1; j <= N + L; ++j) {
    std::array<const float*, kMostTogether> sources{};
    for (std::size_t s = 0; s < lanes; ++s) {
      sources[s] = s < systems.size() ? (j <= N ? systems[s].matrix.data() + (j - 1) * M
                                                : systems[s].rhs.data() + (j - N - 1) * M)
                                      : zeros.data();
    }
    solver_kernels::fast::interleave(std::span(sources.data(), lanes), static_cast<std::size_t>(M), t.rowsFrom(1, j));
  }
  solveInterleaved(t, systems, tolerance, true);
}

}  // namespace

void solveLeastSquaresTogether(std::span<LeastSquaresSystem> systems, std::int32_t rowCount,
                               std::int32_t columnCount, std::int32_t rhsCount, float tolerance) {
  const std::int64_t M = rowCount;
  const std::int64_t N = columnCount;
  const std::int64_t L = rhsCount;
  if (!hasEnoughRows(M, N)) {
    for (LeastSquaresSystem& system : systems) system.status = -2;
    return;
  }
  for (const LeastSquaresSystem& system : systems) {
    checkSpanSizes(system.matrix.size(), system.rhs.size(), system.solution.size(), system.pivots.size(),
                   system.work.size(), M, N, L);
  }
  // On the fast path, as many systems as a vector has lanes go through interleaved tables, where
  // they fill enough of them; the others, and every system on the reference path, one after
  // another (the same steps).
  const std::size_t lanes = interleavedSystemLanes();
  const std::size_t most = lanes >= 2 ? lanes : 1;
  for (std::size_t first = 0; first < systems.size(); first += most) {
    const std::size_t count = std::min(most, systems.size() - first);
    if (worthSolvingInterleaved(count)) {
      solveInterleavedCopies(systems.subspan(first, count), M, N, L, tolerance, lanes);
      continue;
    }
    for (LeastSquaresSystem& system : systems.subspan(first, count)) {
      solveLeastSquares(system.matrix, system.rhs, rowCount, columnCount, rhsCount, system.solution, system.pivots,
                        tolerance, system.status, system.work);
    }
  }
}

void solveLeastSquares(std::span<float> matrix, std::span<float> rhs, std::int32_t rowCount,
                       std::int32_t columnCount, std::int32_t rhsCount, std::span<float> solution,
                       std::span<std::int32_t> pivots, float tolerance, std::int32_t& status,
                       std::span<float> work) {
  const std::int64_t M = rowCount;
  const std::int64_t N = columnCount;
  const std::int64_t L = rhsCount;

  if (!hasEnoughRows(M, N)) {
    status = -2;
    return;
  }
  checkSpanSizes(matrix.size(), rhs.size(), solution.size(), pivots.size(), work.size(), M, N, L);

  const Problem q{Matrix{matrix, M}, Matrix{rhs, M}, Matrix{solution, N},
                  Vector<std::int32_t>{pivots}, Vector<float>{work}, M, N, L};

  const PivotChoice first = initialColumnNorms(q);
  if (isZeroMatrix(first)) {
    status = -1;
    return;
  }
  const FirstNorm start = zeroTestAndThreshold(first, tolerance);

  float sigma = start.sigma;
  std::int64_t p = first.column;
  float squaredNorm = 0.0f;  // of the active part of the next pivot column
  for (std::int64_t k = 1; k <= N; ++k) {
    float beta = 0.0f;
    if (!prepareReflection(q, k, p, squaredNorm, start, sigma, beta, status)) return;
    const Reflected reflected = reflectRemainingColumnsAndRightHandSides(q, k, beta);
    p = reflected.pivot;
    squaredNorm = reflected.nextSquaredNorm;
  }

  status = 0;
  backSubstitution(q, OwnTables{q});
  residualSumsOfSquares(q);
}

std::size_t interleavedSystemLanes() {
  if (!fastPathEnabled()) return 0;
  const std::size_t lanes = solver_kernels::interleavedLanes();
  return lanes >= 2 && lanes <= kMostTogether ? lanes : 0;
}

bool worthSolvingInterleaved(std::size_t count) {
  const std::size_t lanes = interleavedSystemLanes();
  return count >= 3 && count <= lanes && 2 * count >= lanes;
}

void solveInterleavedSystems(std::span<float> tables, std::span<LeastSquaresSystem> systems, std::int32_t rowCount,
                             std::int32_t columnCount, std::int32_t rhsCount, float tolerance) {
  const std::int64_t M = rowCount;
  const std::int64_t N = columnCount;
  const std::int64_t L = rhsCount;
  const std::size_t lanes = interleavedSystemLanes();
  if (lanes == 0 || systems.size() > lanes) {
    throw std::invalid_argument("solveInterleavedSystems: " + std::to_string(systems.size()) +
                                " systems for " + std::to_string(lanes) + " lanes");
  }
  if (!hasEnoughRows(M, N)) {
    for (LeastSquaresSystem& system : systems) system.status = -2;
    return;
  }
  requireSize(tables.size(), std::max<std::int64_t>(N + L, 0) * std::max<std::int64_t>(M, 0) *
                                 static_cast<std::int64_t>(lanes), "tables");
  for (const LeastSquaresSystem& system : systems) {
    checkSpanSizes(0, 0, system.solution.size(), system.pivots.size(), system.work.size(), 0, N, L);
  }
  solveInterleaved(InterleavedTables{tables, M, N, L, lanes}, systems, tolerance, false);
}

}  // namespace lcfit
