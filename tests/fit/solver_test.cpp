#include "fit/solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/case_names.h"

namespace lcfit {
namespace {

constexpr float kUntouched = 42.25f;          // prefill of arrays that must not change
constexpr std::int32_t kUntouchedPivot = -77;
constexpr std::int32_t kUntouchedStatus = 12345;

// One solver call's arrays, column-major like the caller's tables, with 1-based accessors.
struct System {
  std::int32_t M, N, L;
  std::vector<float> A, B, X, W;
  std::vector<std::int32_t> P;
  float tolerance = 0.0f;
  std::int32_t status = kUntouchedStatus;

  System(std::int32_t m, std::int32_t n, std::int32_t l = 1)
      : M(m),
        N(n),
        L(l),
        A(static_cast<std::size_t>(std::max(m, 0) * std::max(n, 0)), 0.0f),
        B(static_cast<std::size_t>(std::max(m, 0) * std::max(l, 0)), 0.0f),
        X(static_cast<std::size_t>(std::max(n, 0) * std::max(l, 0)), kUntouched),
        W(static_cast<std::size_t>(std::max({2 * n, l, 0})), kUntouched),
        P(static_cast<std::size_t>(std::max(n, 0)), kUntouchedPivot) {}

  float& a(int i, int j) { return A[static_cast<std::size_t>((j - 1) * M + (i - 1))]; }
  float& b(int i, int l = 1) { return B[static_cast<std::size_t>((l - 1) * M + (i - 1))]; }
  float& x(int j, int l = 1) { return X[static_cast<std::size_t>((l - 1) * N + (j - 1))]; }
  float& w(int i) { return W[static_cast<std::size_t>(i - 1)]; }
  std::int32_t& p(int i) { return P[static_cast<std::size_t>(i - 1)]; }

  void setColumn(int j, std::initializer_list<float> values) {
    int i = 1;
    for (float v : values) a(i++, j) = v;
  }
  void setRhs(std::initializer_list<float> values, int l = 1) {
    int i = 1;
    for (float v : values) b(i++, l) = v;
  }

  void solve() { solveLeastSquares(A, B, M, N, L, X, P, tolerance, status, W); }
};

template <typename T>
bool sameBytes(const std::vector<T>& x, const std::vector<T>& y) {
  if (x.size() != y.size()) return false;
  return x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0;
}

// ---------------------------------------------------------------------------------------------
// Independent reference: normal equations formed and solved by Cholesky in long double, from the
// very float entries the solver receives. With a 64-bit significand the squared condition of
// these small, well-conditioned designs costs nothing measurable.

struct Reference {
  std::vector<long double> x;
  long double residualSumOfSquares;
};

Reference referenceLeastSquares(const std::vector<float>& A, const std::vector<float>& b, int M,
                                int N, int column = 1) {
  auto at = [&](int i, int j) { return static_cast<long double>(A[(j - 1) * M + (i - 1)]); };
  auto rhs = [&](int i) { return static_cast<long double>(b[(column - 1) * M + (i - 1)]); };
  std::vector<long double> G(N * N, 0.0L), c(N, 0.0L);
  for (int j = 1; j <= N; ++j) {
    for (int k = 1; k <= N; ++k)
      for (int i = 1; i <= M; ++i) G[(j - 1) * N + (k - 1)] += at(i, j) * at(i, k);
    for (int i = 1; i <= M; ++i) c[j - 1] += at(i, j) * rhs(i);
  }
  // G = R'R with R upper triangular, stored in G's upper part.
  for (int j = 0; j < N; ++j) {
    for (int k = 0; k < j; ++k) {
      long double s = G[k * N + j];
      for (int r = 0; r < k; ++r) s -= G[r * N + k] * G[r * N + j];
      G[k * N + j] = s / G[k * N + k];
    }
    long double d = G[j * N + j];
    for (int r = 0; r < j; ++r) d -= G[r * N + j] * G[r * N + j];
    G[j * N + j] = std::sqrt(d);
  }
  std::vector<long double> y(N), x(N);
  for (int j = 0; j < N; ++j) {
    long double s = c[j];
    for (int r = 0; r < j; ++r) s -= G[r * N + j] * y[r];
    y[j] = s / G[j * N + j];
  }
  for (int j = N - 1; j >= 0; --j) {
    long double s = y[j];
    for (int k = j + 1; k < N; ++k) s -= G[j * N + k] * x[k];
    x[j] = s / G[j * N + j];
  }
  long double rss = 0.0L;
  for (int i = 1; i <= M; ++i) {
    long double r = rhs(i);
    for (int j = 1; j <= N; ++j) r -= at(i, j) * x[j - 1];
    rss += r * r;
  }
  return {x, rss};
}

// Coefficients agree to 1e-5 of the largest one: a small harmonic coefficient cannot be
// expected to carry float's relative precision when the zero points are much larger.
void expectCoefficientsMatch(System& s, const Reference& ref, int l = 1) {
  long double scale = 0.0L;
  for (long double v : ref.x) scale = std::max(scale, std::fabs(v));
  for (int j = 1; j <= s.N; ++j)
    EXPECT_NEAR(s.x(j, l), static_cast<double>(ref.x[j - 1]), 1e-5 * static_cast<double>(scale))
        << "coefficient " << j << " of right-hand side " << l;
}

// Every right-hand side: coefficients as above, residual sum of squares to 1e-5 of itself.
void expectMatchesReference(System& s, const std::vector<float>& A0, const std::vector<float>& B0) {
  for (int l = 1; l <= s.L; ++l) {
    const Reference ref = referenceLeastSquares(A0, B0, s.M, s.N, l);
    expectCoefficientsMatch(s, ref, l);
    EXPECT_NEAR(s.w(l), static_cast<double>(ref.residualSumOfSquares),
                1e-5 * static_cast<double>(ref.residualSumOfSquares))
        << "residual sum of squares of right-hand side " << l;
  }
}

// ---------------------------------------------------------------------------------------------
// Synthetic light curves: zero point per light curve plus a Fourier series in the phase, each
// equation divided by its uncertainty, as the fit builds them.

struct LightCurveDesign {
  int M, N;
  std::vector<float> A, b;
};

LightCurveDesign makeLightCurveDesign(const std::vector<int>& counts, int order, unsigned seed,
                                      double zeroPointBase) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> day(-20.0, 20.0), unc(0.005, 0.04), unit(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, 1.0);
  const int nlc = static_cast<int>(counts.size());
  const int M = std::accumulate(counts.begin(), counts.end(), 0);
  const int N = nlc + 2 * order;
  const double periodDays = 0.3137;
  std::vector<double> sinAmp(order + 1), cosAmp(order + 1);
  for (int k = 1; k <= order; ++k) {
    sinAmp[k] = 0.4 * unit(rng) / k;
    cosAmp[k] = 0.4 * unit(rng) / k;
  }
  LightCurveDesign d{M, N, std::vector<float>(static_cast<std::size_t>(M * N), 0.0f),
                     std::vector<float>(static_cast<std::size_t>(M), 0.0f)};
  int i = 0;
  for (int lc = 0; lc < nlc; ++lc) {
    const double zeroPoint = zeroPointBase + 0.15 * lc;
    for (int c = 0; c < counts[lc]; ++c, ++i) {
      const double t = day(rng);
      const float sigma = static_cast<float>(unc(rng));
      const double x = t / periodDays;
      const float phi = static_cast<float>((x - std::trunc(x)) * 6.283185307);
      double magnitude = zeroPoint + sigma * noise(rng);
      d.A[static_cast<std::size_t>(lc * M + i)] = 1.0f / sigma;
      for (int k = 1; k <= order; ++k) {
        const float theta = static_cast<float>(k) * phi;
        magnitude += sinAmp[k] * std::sin(theta) + cosAmp[k] * std::cos(theta);
        d.A[static_cast<std::size_t>((nlc + 2 * k - 2) * M + i)] = std::sin(theta) / sigma;
        d.A[static_cast<std::size_t>((nlc + 2 * k - 1) * M + i)] = std::cos(theta) / sigma;
      }
      d.b[static_cast<std::size_t>(i)] = static_cast<float>(magnitude) / sigma;
    }
  }
  return d;
}

System systemFrom(const LightCurveDesign& d) {
  System s(d.M, d.N);
  s.A = d.A;
  s.B = d.b;
  return s;
}

// A small full-rank matrix whose columns are well apart; the caller zeroes some of them.
System wellConditioned(int M, int N, unsigned seed) {
  System s(M, N);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> entry(-9, 9);
  for (float& v : s.A) v = static_cast<float>(entry(rng)) / 4.0f;
  for (int j = 1; j <= N && j <= M; ++j) s.a(j, j) += 6.0f;  // diagonally dominant
  for (float& v : s.B) v = static_cast<float>(entry(rng)) / 3.0f;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Too few rows: status -2 and not one byte of anything else changes, and the check comes before
// the span sizes are looked at.

struct RowCase {
  std::int32_t M, N;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << "M" << c.M << " N" << c.N; }

class TooFewRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(TooFewRows, OnlyStatusChanges) {
  const RowCase c = GetParam();
  std::vector<float> A(64), B(64), X(64), W(64);
  std::vector<std::int32_t> P(64);
  for (std::size_t i = 0; i < 64; ++i) {
    A[i] = 1.0f + static_cast<float>(i);
    B[i] = -0.5f * static_cast<float>(i);
    X[i] = kUntouched;
    W[i] = 3.0f * static_cast<float>(i);
    P[i] = static_cast<std::int32_t>(100 + i);
  }
  const auto A0 = A, B0 = B, X0 = X, W0 = W;
  const auto P0 = P;
  std::int32_t status = kUntouchedStatus;
  solveLeastSquares(A, B, c.M, c.N, 1, X, P, 0.0f, status, W);
  EXPECT_EQ(status, -2);
  EXPECT_TRUE(sameBytes(A, A0));
  EXPECT_TRUE(sameBytes(B, B0));
  EXPECT_TRUE(sameBytes(X, X0));
  EXPECT_TRUE(sameBytes(W, W0));
  EXPECT_TRUE(sameBytes(P, P0));

  status = kUntouchedStatus;
  EXPECT_NO_THROW(solveLeastSquares({}, {}, c.M, c.N, 1, {}, {}, 0.0f, status, {}));
  EXPECT_EQ(status, -2);
}

INSTANTIATE_TEST_SUITE_P(Solver, TooFewRows,
                         ::testing::Values(RowCase{3, 5}, RowCase{7, 8}, RowCase{0, 1},
                                           RowCase{-1, 0}),
    ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Nothing to fit: no columns, or every column's sum of squares is zero in float. The pivot record
// is the identity and W(1..N) hold the sums of squares; matrix, right-hand side and solution stay
// as they were.

struct EmptyCase {
  const char* name;
  std::int32_t M, N;
  float entry;  // every matrix entry
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class NothingToFit : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(NothingToFit, StatusMinusOneWithIdentityPivotsAndNorms) {
  const EmptyCase c = GetParam();
  System s(c.M, c.N);
  std::fill(s.A.begin(), s.A.end(), c.entry);
  std::fill(s.B.begin(), s.B.end(), 1.0f);
  const auto A0 = s.A, B0 = s.B, X0 = s.X;
  s.solve();
  EXPECT_EQ(s.status, -1);
  EXPECT_TRUE(sameBytes(s.A, A0));
  EXPECT_TRUE(sameBytes(s.B, B0));
  for (int j = 1; j <= c.N; ++j) {
    EXPECT_EQ(s.p(j), j);
    EXPECT_EQ(s.w(j), 0.0f);
    EXPECT_FALSE(std::signbit(s.w(j)));
  }
  for (int j = std::max(c.N, 0) + 1; j <= static_cast<int>(s.W.size()); ++j)
    EXPECT_EQ(s.w(j), kUntouched);
  EXPECT_TRUE(sameBytes(s.X, X0));
}

INSTANTIATE_TEST_SUITE_P(
    Solver, NothingToFit,
    ::testing::Values(EmptyCase{"NoColumns", 3, 0, 0.0f}, EmptyCase{"NoRowsNoColumns", 0, 0, 0.0f},
                      EmptyCase{"NegativeColumns", 2, -1, 0.0f},
                      EmptyCase{"ZeroMatrix", 4, 3, 0.0f},
                      EmptyCase{"NegativeZeros", 5, 2, -0.0f},
                      // 1e-30 squared is far below float's range: the sums round to zero.
                      EmptyCase{"SquaresUnderflow", 4, 2, 1e-30f}),
    ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Rank deficiency by zero columns: they are chosen last, the status is the rank, and P(rank+1..N)
// name the zero columns. No solution is written.

struct ZeroColumnsCase {
  std::vector<int> zeroColumns;
};
void PrintTo(const ZeroColumnsCase& c, std::ostream* os) {
  *os << "zero columns";
  for (const int column : c.zeroColumns) *os << ' ' << column;
}

class ZeroColumns : public ::testing::TestWithParam<ZeroColumnsCase> {};

TEST_P(ZeroColumns, ChosenLastAndNamedInPivotRecord) {
  const auto& zeros = GetParam().zeroColumns;
  const int M = 8, N = 5;
  System s = wellConditioned(M, N, 11);
  for (int j : zeros)
    for (int i = 1; i <= M; ++i) s.a(i, j) = 0.0f;
  const auto X0 = s.X;
  s.solve();
  const int rank = N - static_cast<int>(zeros.size());
  EXPECT_EQ(s.status, rank);
  std::multiset<int> named;
  for (int k = rank + 1; k <= N; ++k) named.insert(s.p(k));
  EXPECT_EQ(named, std::multiset<int>(zeros.begin(), zeros.end()));
  EXPECT_TRUE(sameBytes(s.X, X0));
}

INSTANTIATE_TEST_SUITE_P(Solver, ZeroColumns,
                         ::testing::Values(ZeroColumnsCase{{1}}, ZeroColumnsCase{{2}},
                                           ZeroColumnsCase{{3}}, ZeroColumnsCase{{4}},
                                           ZeroColumnsCase{{5}}, ZeroColumnsCase{{1, 2}},
                                           ZeroColumnsCase{{2, 5}}, ZeroColumnsCase{{1, 5}},
                                           ZeroColumnsCase{{3, 4}}),
    ::lcfit::testing::CaseName());

// The relative tolerance (by its absolute value) decides when a nearly dependent column counts as
// dependent: column 3 is column 1 plus a perturbation of relative size 1e-4 that makes it the
// slightly shorter of the two, so it is the last pivot.
struct ToleranceCase {
  float tolerance;
  std::int32_t status;
};
void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << "tolerance " << c.tolerance; }

class RankTolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(RankTolerance, DecidesTheRank) {
  System s(5, 3);
  s.setColumn(1, {3.0f, 1.0f, -2.0f, 4.0f, 1.0f});
  s.setColumn(2, {1.0f, -1.0f, 2.0f, 0.0f, 3.0f});
  s.setColumn(3, {3.0f, 0.9996f, -2.0f, 4.0f, 1.0003f});
  s.setRhs({1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
  s.tolerance = GetParam().tolerance;
  s.solve();
  EXPECT_EQ(s.status, GetParam().status);
  if (s.status == 2) {
    EXPECT_EQ(s.p(3), 3);
    EXPECT_EQ(s.x(1), kUntouched);
  }
}

INSTANTIATE_TEST_SUITE_P(Solver, RankTolerance,
                         ::testing::Values(ToleranceCase{0.0f, 0}, ToleranceCase{1e-6f, 0},
                                           ToleranceCase{1e-2f, 2}, ToleranceCase{-1e-2f, 2}),
    ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Square regular system: the exact solution and a residual sum of squares of exactly zero,
// written without any summation.

TEST(Solver, SquareSystemSolvedWithZeroResidual) {
  System s(3, 3);
  s.setColumn(1, {2.0f, 1.0f, -1.0f});
  s.setColumn(2, {1.0f, 3.0f, 2.0f});
  s.setColumn(3, {-1.0f, 0.5f, 4.0f});
  const float x[] = {1.0f, -2.0f, 3.0f};
  for (int i = 1; i <= 3; ++i) s.b(i) = s.a(i, 1) * x[0] + s.a(i, 2) * x[1] + s.a(i, 3) * x[2];
  s.solve();
  ASSERT_EQ(s.status, 0);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(s.x(j), x[j - 1], 1e-6) << j;
  EXPECT_EQ(s.w(1), 0.0f);
  EXPECT_FALSE(std::signbit(s.w(1)));
  EXPECT_EQ(s.p(3), 3);
}

// ---------------------------------------------------------------------------------------------
// One column: the solution is (1 / W(2)) x B(1) after the reflection, W(2) is minus the column's
// norm, and W(1) the sum of squares of B(2..M), each rounded as stored.

TEST(Solver, SingleColumn) {
  System s(4, 1);
  s.setColumn(1, {0.7f, -1.3f, 2.1f, 0.45f});
  s.setRhs({1.5f, -2.2f, 4.4f, 0.8f});
  const auto A0 = s.A, B0 = s.B;
  s.solve();
  ASSERT_EQ(s.status, 0);

  float sumOfSquares = 0.0f;
  for (float v : A0)
    sumOfSquares = static_cast<float>(static_cast<long double>(sumOfSquares) +
                                      static_cast<long double>(v) * static_cast<long double>(v));
  const float sigma = static_cast<float>(std::sqrt(static_cast<long double>(sumOfSquares)));
  EXPECT_EQ(s.w(2), -sigma);  // A(1,1) > 0, so sigma keeps its sign

  const float r = static_cast<float>(1.0L / static_cast<long double>(s.w(2)));
  EXPECT_EQ(s.x(1), static_cast<float>(static_cast<long double>(r) * s.b(1)));
  float residual = 0.0f;
  for (int i = 2; i <= 4; ++i)
    residual = static_cast<float>(static_cast<long double>(residual) +
                                  static_cast<long double>(s.b(i)) * s.b(i));
  EXPECT_EQ(s.w(1), residual);
  EXPECT_EQ(s.p(1), 1);
  expectMatchesReference(s, A0, B0);
}

// ---------------------------------------------------------------------------------------------
// A 3 x 2 case worked through step by step, every stored value rounded to float and every
// elementary step evaluated in long double. The inputs are chosen so that evaluating in float,
// rounding sigma x A(k,k) before taking beta, or dividing by the diagonal instead of multiplying
// by its stored reciprocal each changes the coefficients and the residual.
//
// Column 2 (norm² 2.25 + 473.0625 + 121) is larger than column 1, so step 1 interchanges the
// columns, and its pivot-row entry -1.5 makes sigma negative; step 2 has a single candidate.
// Expected results (decimal for the reader, exact as hex floats below):
// X = (-0.494454533, -0.287352175), W(1) = 1.83929265.

TEST(Solver, HandWorkedThreeByTwo) {
  using E = long double;
  auto f = [](E v) { return static_cast<float>(v); };
  const float a1[3] = {-8.9f, -7.8f, -8.8f};
  const float a2[3] = {-1.5f, -21.75f, -11.0f};
  const float b0[3] = {4.2f, 9.6f, 8.6f};

  System s(3, 2);
  for (int i = 1; i <= 3; ++i) {
    s.a(i, 1) = a1[i - 1];
    s.a(i, 2) = a2[i - 1];
    s.b(i) = b0[i - 1];
  }
  s.solve();
  ASSERT_EQ(s.status, 0);

  // Step 2: squared norms, running sums.
  float w1 = 0.0f, w2 = 0.0f;
  for (int i = 0; i < 3; ++i) w1 = f(E{w1} + E{a1[i]} * E{a1[i]});
  for (int i = 0; i < 3; ++i) w2 = f(E{w2} + E{a2[i]} * E{a2[i]});
  ASSERT_GT(f(E{w2} - E{w1}), 0.0f);  // column 2 is the first pivot
  // Step 4a at k = 1: columns exchanged, c1 is the pivot column (original 2), c2 original 1.
  float c1[3] = {a2[0], a2[1], a2[2]};
  float c2[3] = {a1[0], a1[1], a1[2]};
  float n2 = w1;  // W(2) after the exchange
  // Step 3 and 4c, 4e at k = 1.
  float sigma1 = f(std::sqrt(E{w2}));
  const float h1 = c1[0];
  if (h1 < 0.0f) sigma1 = -sigma1;
  c1[0] = f(E{h1} + E{sigma1});
  const float beta1 = f(1.0L / (E{sigma1} * E{c1[0]}));
  const float diag1 = -sigma1;
  // Step 4f: column 2.
  float t = 0.0f;
  for (int i = 0; i < 3; ++i) t = f(E{t} + E{c1[i]} * E{c2[i]});
  t = f(E{beta1} * E{t});
  for (int i = 0; i < 3; ++i) c2[i] = f(E{c2[i]} - E{c1[i]} * E{t});
  n2 = f(E{n2} - E{c2[0]} * E{c2[0]});
  // Step 4g: right-hand side.
  float b[3] = {b0[0], b0[1], b0[2]};
  t = 0.0f;
  for (int i = 0; i < 3; ++i) t = f(E{t} + E{c1[i]} * E{b[i]});
  t = f(E{beta1} * E{t});
  for (int i = 0; i < 3; ++i) b[i] = f(E{b[i]} - E{c1[i]} * E{t});
  // Step 4b at k = 2: norm of rows 2..3 of column 2, no interchange.
  float s2 = 0.0f;
  for (int i = 1; i < 3; ++i) s2 = f(E{s2} + E{c2[i]} * E{c2[i]});
  float sigma2 = f(std::sqrt(E{s2}));
  const float h2 = c2[1];
  if (h2 < 0.0f) sigma2 = -sigma2;
  c2[1] = f(E{h2} + E{sigma2});
  const float beta2 = f(1.0L / (E{sigma2} * E{c2[1]}));
  const float diag2 = -sigma2;
  t = 0.0f;
  for (int i = 1; i < 3; ++i) t = f(E{t} + E{c2[i]} * E{b[i]});
  t = f(E{beta2} * E{t});
  for (int i = 1; i < 3; ++i) b[i] = f(E{b[i]} - E{c2[i]} * E{t});
  // Step 5: row 2, then row 1 with the back-interchange d = P(1) = 2.
  float x[2] = {kUntouched, kUntouched};
  float r = f(1.0L / E{diag2});
  x[1] = f(E{r} * E{b[1]});
  r = f(1.0L / E{diag1});
  t = f(E{b[0]} - E{c2[0]} * E{x[1]});
  x[0] = x[1];
  x[1] = f(E{r} * E{t});
  // Step 6.
  const float rss = f(E{b[2]} * E{b[2]});

  EXPECT_EQ(s.x(1), x[0]);
  EXPECT_EQ(s.x(2), x[1]);
  EXPECT_EQ(s.w(1), rss);
  EXPECT_EQ(s.w(2), n2);
  EXPECT_EQ(s.w(3), diag1);
  EXPECT_EQ(s.w(4), diag2);
  EXPECT_EQ(s.p(1), 2);
  EXPECT_EQ(s.p(2), 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.a(i + 1, 1), c1[i]) << i;
    EXPECT_EQ(s.a(i + 1, 2), c2[i]) << i;
    EXPECT_EQ(s.b(i + 1), b[i]) << i;
  }
  // The same numbers, pinned independently of the evaluation above.
  EXPECT_EQ(s.x(1), -0x1.fa524ap-2f);
  EXPECT_EQ(s.x(2), -0x1.263fa6p-2f);
  EXPECT_EQ(s.w(1), 0x1.d6dbe2p+0f);
  EXPECT_EQ(s.b(3), 0x1.5b3044p+0f);
}

// ---------------------------------------------------------------------------------------------
// First pivot: the largest initial sum of squares; of equal ones the lower column number.

struct PivotCase {
  const char* name;
  float column1[2];  // rows 1 and 4; column 2 = (0, 3, 4, 0) has norm² 25
  float column3Row4;  // column 3 = (0, 0, 3, this): norm² 25 when this is 4
  std::int32_t firstPivot;
};
void PrintTo(const PivotCase& c, std::ostream* os) { *os << c.name; }

class FirstPivot : public ::testing::TestWithParam<PivotCase> {};

TEST_P(FirstPivot, LargestNormEarliestOnTie) {
  const PivotCase c = GetParam();
  System s(4, 3);
  s.setColumn(1, {c.column1[0], 0.0f, 0.0f, c.column1[1]});
  s.setColumn(2, {0.0f, 3.0f, 4.0f, 0.0f});
  s.setColumn(3, {0.0f, 0.0f, 3.0f, c.column3Row4});
  s.setRhs({1.0f, 2.0f, 3.0f, 4.0f});
  const auto A0 = s.A, B0 = s.B;
  s.solve();
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.p(1), c.firstPivot);
  expectMatchesReference(s, A0, B0);
}

INSTANTIATE_TEST_SUITE_P(
    Solver, FirstPivot,
    ::testing::Values(PivotCase{"TieOfColumns2And3", {1.0f, 1.0f}, 4.0f, 2},
                      PivotCase{"Column3LargerByOneUlp", {1.0f, 1.0f}, std::nextafter(4.0f, 5.0f), 3},
                      PivotCase{"TieOfAllThree", {3.0f, 4.0f}, 4.0f, 1},
                      PivotCase{"Column1Largest", {6.0f, 1.0f}, 4.0f, 1}),
    ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Sign of sigma from the pivot-row entry: a zero entry (of either sign) takes the positive
// sign, so A(k,k) becomes sigma and the diagonal element -sigma.

struct SignCase {
  const char* name;
  float h;
};
void PrintTo(const SignCase& c, std::ostream* os) { *os << c.name; }

class PivotRowEntry : public ::testing::TestWithParam<SignCase> {};

TEST_P(PivotRowEntry, SignOfSigma) {
  const float h = GetParam().h;
  System s(3, 1);
  s.setColumn(1, {h, 3.0f, 4.0f});
  s.setRhs({2.0f * h, 6.0f, 8.0f});
  s.solve();
  ASSERT_EQ(s.status, 0);
  const float sigma = std::sqrt(h * h + 25.0f);  // exact for these entries
  if (h < 0.0f) {
    EXPECT_EQ(s.a(1, 1), h - sigma);
    EXPECT_EQ(s.w(2), sigma);
  } else {
    EXPECT_EQ(s.a(1, 1), h + sigma);
    EXPECT_EQ(s.w(2), -sigma);
  }
  EXPECT_FLOAT_EQ(s.x(1), 2.0f);
  EXPECT_NEAR(s.w(1), 0.0f, 1e-10f);
}

INSTANTIATE_TEST_SUITE_P(Solver, PivotRowEntry,
                         ::testing::Values(SignCase{"Zero", 0.0f}, SignCase{"NegativeZero", -0.0f},
                                           SignCase{"Positive", 12.0f},
                                           SignCase{"Negative", -12.0f}),
                         ::lcfit::testing::CaseName());

// A zero pivot-row entry at step 2, worked by hand: the step-1 reflection leaves column 2 as
// (0, 0, 3), so A(2,2) becomes sigma = 3 and W(4) = -3; every value is exact.
TEST(Solver, ZeroPivotRowEntryAtSecondStep) {
  System s(3, 2);
  s.setColumn(1, {4.0f, 0.0f, 0.0f});
  s.setColumn(2, {0.0f, 0.0f, 3.0f});
  s.setRhs({4.0f, 0.0f, 6.0f});
  s.solve();
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.a(1, 1), 8.0f);
  EXPECT_EQ(s.w(3), -4.0f);
  EXPECT_EQ(s.a(2, 2), 3.0f);
  EXPECT_EQ(s.w(4), -3.0f);
  EXPECT_EQ(s.x(1), 1.0f);
  EXPECT_EQ(s.x(2), 2.0f);
  EXPECT_EQ(s.w(1), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// An interchange at step 2 moves only rows 2..M: row 1 of the triangular factor keeps its
// entries in the arrangement of step 1, which the back substitution relies on. Exchanging
// whole columns here would put R(1,2) and R(1,3) (about -1.81 and -1.03) in the wrong places.

TEST(Solver, InterchangeAtSecondStepMovesActiveRowsOnly) {
  System s(5, 3);
  s.setColumn(1, {3.0f, 1.0f, 0.0f, 1.0f, 2.0f});  // norm² 15, first pivot, no exchange
  s.setColumn(2, {2.0f, 1.0f, 1.0f, 0.0f, 0.0f});  // remaining norm² 6 - 49/15
  s.setColumn(3, {0.0f, 1.0f, 0.0f, 3.0f, 0.0f});  // remaining norm² 10 - 16/15: second pivot
  s.setRhs({1.0f, -2.0f, 3.0f, 0.5f, 2.5f});
  const auto A0 = s.A, B0 = s.B;
  s.solve();
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.p(1), 1);
  EXPECT_EQ(s.p(2), 3);
  EXPECT_EQ(s.p(3), 3);
  // Row 1 holds R(1, j) = -(a1 . aj) / sigma1 for the columns in their step-1 places.
  const double sigma1 = std::sqrt(15.0);
  EXPECT_NEAR(s.a(1, 2), -7.0 / sigma1, 1e-6);
  EXPECT_NEAR(s.a(1, 3), -4.0 / sigma1, 1e-6);
  expectMatchesReference(s, A0, B0);
}

// ---------------------------------------------------------------------------------------------
// Several right-hand sides share the reflections; each gets its own solution column and its own
// residual sum of squares in W(l), also when L exceeds 2N.

TEST(Solver, SeveralRightHandSides) {
  for (int N : {1, 3}) {
    const int M = 7, L = 3;
    System s(M, N, L);
    s.A = wellConditioned(M, N, 5 + N).A;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (float& e : s.B) e = value(rng);
    const auto A0 = s.A, B0 = s.B;
    s.solve();
    ASSERT_EQ(s.status, 0) << N;
    expectMatchesReference(s, A0, B0);
  }
}

// ---------------------------------------------------------------------------------------------
// Light-curve designs against the independent reference.

struct DesignCase {
  const char* name;
  std::vector<int> counts;
  int order;
  unsigned seed;
  double zeroPointBase;  // magnitude of the first light curve's zero point
  double rssTolerance;
};
void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.name; }

class LightCurveFit : public ::testing::TestWithParam<DesignCase> {};

TEST_P(LightCurveFit, AgreesWithReference) {
  const DesignCase& c = GetParam();
  const LightCurveDesign d = makeLightCurveDesign(c.counts, c.order, c.seed, c.zeroPointBase);
  System s = systemFrom(d);
  s.solve();
  ASSERT_EQ(s.status, 0);
  const Reference ref = referenceLeastSquares(d.A, d.b, d.M, d.N);
  expectCoefficientsMatch(s, ref);
  EXPECT_NEAR(s.w(1), static_cast<double>(ref.residualSumOfSquares),
              c.rssTolerance * static_cast<double>(ref.residualSumOfSquares));
  for (int k = 1; k <= d.N; ++k) {
    EXPECT_GE(s.p(k), k);
    EXPECT_LE(s.p(k), d.N);
  }
  EXPECT_EQ(s.p(d.N), d.N);
}

// Differential magnitudes (zero points near 0) leave the residual a sizeable part of the
// right-hand side, so float keeps about six digits of its sum of squares. With absolute
// magnitudes near 11 and uncertainties near 0.02 the right-hand side's sum of squares is some
// 10^5 times the residual's, and float's seven digits leave only two or three for the residual:
// those cases check the coefficients as closely and the residual sum of squares to 1e-3.
INSTANTIATE_TEST_SUITE_P(
    Solver, LightCurveFit,
    ::testing::Values(DesignCase{"OneCurveOrder4", {300}, 4, 1, 0.0, 1e-5},
                      DesignCase{"ThreeCurvesOrder5", {120, 150, 90}, 5, 2, 0.0, 1e-5},
                      DesignCase{"FiveCurvesOrder3", {60, 45, 70, 50, 40}, 3, 3, 0.0, 1e-5},
                      DesignCase{"TwoCurvesOrder10", {200, 150}, 10, 4, 0.0, 1e-5},
                      // 1000 x 32: a thousand observations in four light curves, order 14
                      DesignCase{"ThousandRowsOrder14", {250, 250, 250, 250}, 14, 5, 0.0, 1e-5},
                      DesignCase{"AbsoluteMagnitudes", {120, 150, 90}, 5, 6, 11.0, 1e-3},
                      DesignCase{"AbsoluteThousandRowsOrder14", {250, 250, 250, 250}, 14, 7, 11.0, 1e-3}),
    ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Span sizes: one element short of any array is refused before anything is written; spans of
// exactly the needed size inside larger buffers leave the rest of the buffers alone.

struct ShortCase {
  const char* name;
  int matrix, rhs, solution, pivots, work;  // how many elements short
};
void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortSpan : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortSpan, RefusedBeforeWriting) {
  const ShortCase c = GetParam();
  const int M = 6, N = 2, L = 5;  // work needs max(4, 5) = 5
  System s(M, N, L);
  for (std::size_t i = 0; i < s.A.size(); ++i) s.A[i] = static_cast<float>(i % 7) + 1.0f;
  for (std::size_t i = 0; i < s.B.size(); ++i) s.B[i] = static_cast<float>(i % 5);
  const auto A0 = s.A, B0 = s.B, X0 = s.X, W0 = s.W;
  const auto P0 = s.P;
  auto cut = [](auto& v, int shortBy) { return std::span(v).first(v.size() - shortBy); };
  EXPECT_THROW(solveLeastSquares(cut(s.A, c.matrix), cut(s.B, c.rhs), M, N, L,
                                 cut(s.X, c.solution), cut(s.P, c.pivots), 0.0f, s.status,
                                 cut(s.W, c.work)),
               std::invalid_argument);
  EXPECT_EQ(s.status, kUntouchedStatus);
  EXPECT_TRUE(sameBytes(s.A, A0));
  EXPECT_TRUE(sameBytes(s.B, B0));
  EXPECT_TRUE(sameBytes(s.X, X0));
  EXPECT_TRUE(sameBytes(s.W, W0));
  EXPECT_TRUE(sameBytes(s.P, P0));
}

INSTANTIATE_TEST_SUITE_P(Solver, ShortSpan,
                         ::testing::Values(ShortCase{"Matrix", 1, 0, 0, 0, 0},
                                           ShortCase{"Rhs", 0, 1, 0, 0, 0},
                                           ShortCase{"Solution", 0, 0, 1, 0, 0},
                                           ShortCase{"Pivots", 0, 0, 0, 1, 0},
                                           ShortCase{"Work", 0, 0, 0, 0, 1}),
                         ::lcfit::testing::CaseName());

TEST(Solver, StaysInsideExactSpans) {
  const int M = 9, N = 3, L = 2, guard = 16;
  System s = wellConditioned(M, N, 21);
  const std::vector<float> A0 = s.A;
  std::vector<float> B0(M * L);
  for (int i = 0; i < M * L; ++i) B0[i] = static_cast<float>(i % 4) - 1.5f;
  auto guarded = [&](const std::vector<float>& inner) {
    std::vector<float> v(inner.size() + 2 * guard, -999.0f);
    std::copy(inner.begin(), inner.end(), v.begin() + guard);
    return v;
  };
  std::vector<float> A = guarded(A0), B = guarded(B0);
  std::vector<float> X(N * L + 2 * guard, -999.0f), W(2 * N + 2 * guard, -999.0f);
  std::vector<std::int32_t> P(N + 2 * guard, -999);
  auto inner = [&](auto& v, std::size_t n) { return std::span(v).subspan(guard, n); };
  std::int32_t status = kUntouchedStatus;
  solveLeastSquares(inner(A, M * N), inner(B, M * L), M, N, L, inner(X, N * L), inner(P, N), 0.0f,
                    status, inner(W, 2 * N));
  ASSERT_EQ(status, 0);
  auto guardsIntact = [&](const auto& v, std::size_t n) {
    for (int g = 0; g < guard; ++g)
      if (v[g] != -999 || v[guard + n + g] != -999) return false;
    return true;
  };
  EXPECT_TRUE(guardsIntact(A, M * N));
  EXPECT_TRUE(guardsIntact(B, M * L));
  EXPECT_TRUE(guardsIntact(X, N * L));
  EXPECT_TRUE(guardsIntact(W, 2 * N));
  EXPECT_TRUE(guardsIntact(P, N));
  for (int l = 1; l <= L; ++l) {
    const Reference ref = referenceLeastSquares(A0, B0, M, N, l);
    for (int j = 1; j <= N; ++j)
      EXPECT_NEAR(X[guard + (l - 1) * N + (j - 1)], static_cast<double>(ref.x[j - 1]), 1e-5);
  }
}

}  // namespace
}  // namespace lcfit
