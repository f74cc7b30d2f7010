#include "fit/fast_path.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lcfit {

namespace {

// What the processor and the system support, asked before any target is narrowed.
std::int64_t machineTargets() {
  static const std::int64_t targets = hwy::SupportedTargets();
  return targets;
}

// Highway's AVX2 target implies FMA; its AVX3 target is AVX-512 F, VL, DQ and BW, which SLEEF's
// AVX-512 sine and cosine (F) also need.
std::int64_t highwayTarget(VectorTarget target) {
  return target == VectorTarget::Avx512 ? HWY_AVX3 : HWY_AVX2;
}

constexpr int kNoTarget = -1;

int indexOf(VectorTarget target) { return static_cast<int>(target); }

// Makes Highway's dispatch take `target`: the AVX-512 targets are disabled for AVX2 (Highway's
// own way of declining a target the processor has), enabled again for AVX-512. Highway chooses
// anew at the next dispatch.
void dispatchTo(VectorTarget target) {
  machineTargets();
  hwy::DisableTargets(target == VectorTarget::Avx512 ? 0 : (HWY_AVX3 | HWY_AVX3_DL));
}

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// The target from the environment and the processor, chosen once; Highway's dispatch follows it
// before any kernel runs, since every kernel asks for the path first.
int initialTarget() {
  static const int target = [] {
    std::optional<VectorTarget> chosen;
    for (const VectorTarget t : kVectorTargets) {
      if (vectorTargetSupported(t)) {
        chosen = t;
        break;
      }
    }
    const char* requested = std::getenv("LCFIT_VECTOR_TARGET");
    if (chosen && requested != nullptr && std::strcmp(requested, "avx2") == 0 &&
        vectorTargetSupported(VectorTarget::Avx2)) {
      chosen = VectorTarget::Avx2;
    }
    if (!chosen) return kNoTarget;
    // Highway dispatches to the widest target by itself.
    if (vectorTargetSupported(VectorTarget::Avx512) && *chosen != VectorTarget::Avx512) dispatchTo(*chosen);
    return indexOf(*chosen);
  }();
  return target;
}

// -2 until the first use, then the index of the target, or kNoTarget.
std::atomic<int> activeTarget{-2};

int currentTarget() {
  int target = activeTarget.load(std::memory_order_acquire);
  if (target == -2) {
    target = initialTarget();
    int unread = -2;
    activeTarget.compare_exchange_strong(unread, target, std::memory_order_acq_rel);
    target = activeTarget.load(std::memory_order_acquire);
  }
  return target;
}

// -1 until the environment has been read, then 0 or 1. Read with acquire: a thread that finds
// the path chosen also sees Highway's dispatch set for it.
std::atomic<int> fastPathState{-1};

}  // namespace

std::string_view vectorTargetName(VectorTarget target) {
  return target == VectorTarget::Avx512 ? "AVX-512" : "AVX2";
}

bool vectorTargetSupported(VectorTarget target) {
  return (machineTargets() & highwayTarget(target)) != 0;
}

bool fastKernelsSupported() { return vectorTargetSupported(VectorTarget::Avx2) || vectorTargetSupported(VectorTarget::Avx512); }

std::optional<VectorTarget> activeVectorTarget() {
  const int target = currentTarget();
  if (target == kNoTarget) return std::nullopt;
  return static_cast<VectorTarget>(target);
}

bool chooseVectorTarget(VectorTarget target) {
  if (!vectorTargetSupported(target)) return false;
  currentTarget();
  dispatchTo(target);
  activeTarget.store(indexOf(target), std::memory_order_release);
  return true;
}

bool fastPathEnabled() {
  int state = fastPathState.load(std::memory_order_acquire);
  if (state < 0) {
    state = !environmentSet("LCFIT_REFERENCE_PATH") && activeVectorTarget().has_value() ? 1 : 0;
    fastPathState.store(state, std::memory_order_release);
  }
  return state == 1;
}

void chooseFastPath(bool enabled) {
  fastPathState.store(enabled && activeVectorTarget().has_value() ? 1 : 0, std::memory_order_release);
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

// With LCFIT_FAST_PATH_STATS set, the path and the counts go to standard error when the program
// ends (the benchmarks read them there).
struct StatsAtExit {
  ~StatsAtExit() {
    if (std::getenv("LCFIT_FAST_PATH_STATS") == nullptr) return;
    const std::optional<VectorTarget> target = activeVectorTarget();
    const std::string_view path = !fastPathEnabled() ? "none (reference path)" : vectorTargetName(*target);
    std::fprintf(stderr, "fast path: sine/cosine %llu values, %llu recomputed; arithmetic %llu values, %llu recomputed; vector target %.*s\n",
                 static_cast<unsigned long long>(sineCosineCounts.values.load()),
                 static_cast<unsigned long long>(sineCosineCounts.recomputed.load()),
                 static_cast<unsigned long long>(arithmeticCounts.values.load()),
                 static_cast<unsigned long long>(arithmeticCounts.recomputed.load()),
                 static_cast<int>(path.size()), path.data());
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
