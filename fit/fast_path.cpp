#include "fit/fast_path.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lcfit {

bool fastKernelsSupported() {
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return supported;
}

namespace {

// -1 until the environment has been read, then 0 or 1.
std::atomic<int> fastPathState{-1};

bool referencePathRequested() {
  const char* reference = std::getenv("LCFIT_REFERENCE_PATH");
  return reference != nullptr && *reference != '\0' && std::strcmp(reference, "0") != 0;
}

}  // namespace

bool fastPathEnabled() {
  int state = fastPathState.load(std::memory_order_relaxed);
  if (state < 0) {
    state = !referencePathRequested() && fastKernelsSupported() ? 1 : 0;
    fastPathState.store(state, std::memory_order_relaxed);
  }
  return state == 1;
}

void chooseFastPath(bool enabled) {
  fastPathState.store(enabled && fastKernelsSupported() ? 1 : 0, std::memory_order_relaxed);
}

namespace {

struct AtomicCounts {
  std::atomic<std::uint64_t> values{0};
  std::atomic<std::uint64_t> recomputed{0};
};

AtomicCounts sineCosineCounts;
AtomicCounts arithmeticCounts;

AtomicCounts& countsOf(FastKernel kernel) {
  return kernel == FastKernel::SineCosine ? sineCosineCounts : arithmeticCounts;
}

// With LCFIT_FAST_PATH_STATS set, the counts go to standard error when the program ends (the
// benchmarks read them there).
struct StatsAtExit {
  ~StatsAtExit() {
    if (std::getenv("LCFIT_FAST_PATH_STATS") == nullptr) return;
    std::fprintf(stderr, "fast path: sine/cosine %llu values, %llu recomputed; arithmetic %llu values, %llu recomputed\n",
                 static_cast<unsigned long long>(sineCosineCounts.values.load()),
                 static_cast<unsigned long long>(sineCosineCounts.recomputed.load()),
                 static_cast<unsigned long long>(arithmeticCounts.values.load()),
                 static_cast<unsigned long long>(arithmeticCounts.recomputed.load()));
  }
} statsAtExit;

}  // namespace

void addFastPathCounts(FastKernel kernel, std::uint64_t values, std::uint64_t recomputed) {
  AtomicCounts& counts = countsOf(kernel);
  counts.values.fetch_add(values, std::memory_order_relaxed);
  if (recomputed != 0) counts.recomputed.fetch_add(recomputed, std::memory_order_relaxed);
}

FastPathCounts fastPathCounts(FastKernel kernel) {
  const AtomicCounts& counts = countsOf(kernel);
  return {counts.values.load(std::memory_order_relaxed),
          counts.recomputed.load(std::memory_order_relaxed)};
}

}  // namespace lcfit
