// Cost of one least-squares solve on light-curve-like designs: 1000 observations with 32
// parameters (four light curves, order 14), and a design far beyond it (200,000 x 40) that shows how the solve scales with M x N².

#include "fit/solver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Design {
  std::int32_t M, N;
  std::vector<float> A, b;
};

// Zero points of one or two light curves (two when N is even) plus sine and cosine columns,
// weighted by the uncertainties.
Design makeDesign(std::int32_t M, std::int32_t N) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> day(-50.0, 50.0), unc(0.005, 0.04);
  const std::int32_t curves = N % 2 == 0 ? 2 : 1;
  const std::int32_t order = (N - curves) / 2;
  Design d{M, N, std::vector<float>(static_cast<std::size_t>(M) * N, 0.0f),
           std::vector<float>(static_cast<std::size_t>(M), 0.0f)};
  for (std::int32_t i = 0; i < M; ++i) {
    const float sigma = static_cast<float>(unc(rng));
    const double x = day(rng) / 0.3137;
    const float phi = static_cast<float>((x - std::trunc(x)) * 6.283185307);
    auto at = [&](std::int32_t j) -> float& { return d.A[static_cast<std::size_t>(j) * M + i]; };
    const std::int32_t curve = i < M / curves ? 0 : curves - 1;
    at(curve) = 1.0f / sigma;
    double magnitude = 0.2 + 0.1 * curve;
    for (std::int32_t k = 1; k <= order; ++k) {
      const float theta = static_cast<float>(k) * phi;
      at(curves + 2 * k - 2) = std::sin(theta) / sigma;
      at(curves + 2 * k - 1) = std::cos(theta) / sigma;
      magnitude += 0.3 / k * std::sin(theta + 0.5);
    }
    d.b[static_cast<std::size_t>(i)] = static_cast<float>(magnitude) / sigma;
  }
  return d;
}

void solve(benchmark::State& state, std::int32_t M, std::int32_t N) {
  const Design design = makeDesign(M, N);
  std::vector<float> A(design.A.size()), b(design.b.size()), x(N), work(2 * N);
  std::vector<std::int32_t> pivots(N);
  std::int32_t status = 0;
  for (auto _ : state) {
    // The solver overwrites both; the copy costs M x N against the solve's M x N².
    std::copy(design.A.begin(), design.A.end(), A.begin());
    std::copy(design.b.begin(), design.b.end(), b.begin());
    lcfit::solveLeastSquares(A, b, M, N, 1, x, pivots, 0.0f, status, work);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  if (status != 0) state.SkipWithError("solver reported a rank deficiency");
  state.counters["rows"] = M;
  state.counters["columns"] = N;
}

void BM_Solve1000x32(benchmark::State& state) { solve(state, 1000, 32); }
void BM_Solve200000x40(benchmark::State& state) { solve(state, 200000, 40); }

}  // namespace

BENCHMARK(BM_Solve1000x32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Solve200000x40)->Unit(benchmark::kMillisecond);
