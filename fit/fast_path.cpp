#include "fit/fast_path.h"

#include <cpuid.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <cstring>

namespace lcfit {

namespace {

// The processor's instruction sets, from CPUID, and whether the system saves the vector
// registers' state (XCR0): without that, AVX and AVX-512 instructions fault however the processor
// reports them.
struct MachineFeatures {
  bool avx2 = false;    // and all that Highway's AVX2 target string names
  bool avx512 = false;  // and the AVX-512 sets of its AVX3 target
};

MachineFeatures machineFeatures() {
  MachineFeatures found;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return found;
  const unsigned leaf1 = c;
  const auto has = [](unsigned reg, int bit) { return ((reg >> bit) & 1u) != 0; };
  if (!has(leaf1, 27)) return found;  // OSXSAVE: XCR0 is there to read
  unsigned xcr0Low = 0, xcr0High = 0;
  asm volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  const bool ymmSaved = (xcr0Low & 0x6u) == 0x6u;     // SSE and AVX state
  const bool zmmSaved = (xcr0Low & 0xE6u) == 0xE6u;   // and the opmask and upper ZMM state
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return found;
  const unsigned leaf7 = b;
  // SSSE3, SSE4.1, SSE4.2, PCLMUL, AES, AVX, FMA, F16C; BMI1, AVX2, BMI2.
  found.avx2 = ymmSaved && has(leaf1, 9) && has(leaf1, 19) && has(leaf1, 20) && has(leaf1, 1) && has(leaf1, 25) &&
               has(leaf1, 28) && has(leaf1, 12) && has(leaf1, 29) && has(leaf7, 3) && has(leaf7, 5) && has(leaf7, 8);
  // AVX-512 F, DQ, BW and VL.
  found.avx512 = found.avx2 && zmmSaved && has(leaf7, 16) && has(leaf7, 17) && has(leaf7, 30) && has(leaf7, 31);
  return found;
}

// Whether the processor and the system run every instruction set a target's kernels are compiled
// for (Highway's target strings: AVX2 with SSE4, PCLMUL, AES, BMI2, FMA and F16C; AVX3 adds
// AVX-512 F, VL, DQ and BW, which SLEEF's AVX-512 sincos (F) also needs).
bool machineHas(VectorTarget target) {
  static const MachineFeatures features = machineFeatures();
  return target == VectorTarget::Avx512 ? features.avx512 : features.avx2;
}

constexpr int kNoTarget = -1;

int indexOf(VectorTarget target) { return static_cast<int>(target); }

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// The target from the environment and the processor, chosen once; the kernels' dispatch
// (fit/vector_dispatch.h) follows it.
int initialTarget() {
  static const int target = [] {
    std::optional<VectorTarget> chosen;
    for (const VectorTarget t : kVectorTargets) {
      if (vectorTargetSupported(t)) {
        chosen = t;
        break;
      }
    }
    // The programs refuse any other value before they start (fit/environment.h).
    const char* requested = std::getenv("LCFIT_VECTOR_TARGET");
    for (const VectorTarget t : kVectorTargets) {
      const std::string_view name = t == VectorTarget::Avx512 ? "avx512" : "avx2";
      if (chosen && requested != nullptr && name == requested && vectorTargetSupported(t)) chosen = t;
    }
    if (!chosen) return kNoTarget;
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

// -1 until the environment has been read, then 0 or 1.
std::atomic<int> fastPathState{-1};

}  // namespace

std::string_view vectorTargetName(VectorTarget target) {
  return target == VectorTarget::Avx512 ? "AVX-512" : "AVX2";
}

bool vectorTargetSupported(VectorTarget target) { return machineHas(target); }

bool fastKernelsSupported() { return vectorTargetSupported(VectorTarget::Avx2) || vectorTargetSupported(VectorTarget::Avx512); }

std::optional<VectorTarget> activeVectorTarget() {
  const int target = currentTarget();
  if (target == kNoTarget) return std::nullopt;
  return static_cast<VectorTarget>(target);
}

bool chooseVectorTarget(VectorTarget target) {
  if (!vectorTargetSupported(target)) return false;
  currentTarget();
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

// Each thread counts in a block of its own: one counter shared by the fits on every core would
// pass its cache line from core to core at each kernel call, which costs short fits more than the
// counting is worth. The blocks are summed when the counts are read, and a thread that ends adds
// its counts to those of the threads ended before it.
struct Counts {
  std::atomic<std::uint64_t> values{0};
  std::atomic<std::uint64_t> recomputed{0};
};
constexpr std::size_t kKernels = 2;

std::size_t indexOf(FastKernel kernel) { return kernel == FastKernel::SineCosine ? 0 : 1; }

struct ThreadCounts {
  ThreadCounts();
  ~ThreadCounts();
  ThreadCounts(const ThreadCounts&) = delete;
  ThreadCounts& operator=(const ThreadCounts&) = delete;

  Counts kernels[kKernels];
  ThreadCounts* previous = nullptr;
  ThreadCounts* next = nullptr;
};

// Initialised before any code runs and never torn down, so that threads ending at any time, and
// the report at the end of the process, can use them.
constinit std::mutex countsMutex;
constinit ThreadCounts* liveThreads = nullptr;  // guarded by countsMutex
constinit Counts endedThreads[kKernels];         // written under countsMutex

ThreadCounts::ThreadCounts() {
  const std::lock_guard lock(countsMutex);
  next = liveThreads;
  if (next != nullptr) next->previous = this;
  liveThreads = this;
}

ThreadCounts::~ThreadCounts() {
  const std::lock_guard lock(countsMutex);
  for (std::size_t k = 0; k < kKernels; ++k) {
    endedThreads[k].values.fetch_add(kernels[k].values.load(std::memory_order_relaxed), std::memory_order_relaxed);
    endedThreads[k].recomputed.fetch_add(kernels[k].recomputed.load(std::memory_order_relaxed),
                                         std::memory_order_relaxed);
  }
  if (previous != nullptr) previous->next = next;
  if (next != nullptr) next->previous = previous;
  if (liveThreads == this) liveThreads = next;
}

thread_local ThreadCounts threadCounts;

// Only the owning thread writes its block: a load and a store, no locked instruction.
void add(std::atomic<std::uint64_t>& counter, std::uint64_t amount) {
  counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

FastPathCounts countsOf(FastKernel kernel) {
  const std::size_t k = indexOf(kernel);
  const std::lock_guard lock(countsMutex);
  FastPathCounts sum{endedThreads[k].values.load(std::memory_order_relaxed),
                     endedThreads[k].recomputed.load(std::memory_order_relaxed)};
  for (const ThreadCounts* thread = liveThreads; thread != nullptr; thread = thread->next) {
    sum.values += thread->kernels[k].values.load(std::memory_order_relaxed);
    sum.recomputed += thread->kernels[k].recomputed.load(std::memory_order_relaxed);
  }
  return sum;
}

// With LCFIT_FAST_PATH_STATS set, the path and the counts go to standard error when the program
// ends (the benchmarks read them there).
struct StatsAtExit {
  ~StatsAtExit() {
    if (!environmentSet("LCFIT_FAST_PATH_STATS")) return;
    const std::optional<VectorTarget> target = activeVectorTarget();
    const std::string_view path = !fastPathEnabled() ? "none (reference path)" : vectorTargetName(*target);
    const FastPathCounts sineCosine = countsOf(FastKernel::SineCosine);
    const FastPathCounts arithmetic = countsOf(FastKernel::Arithmetic);
    std::fprintf(stderr, "fast path: sine/cosine %llu values, %llu recomputed; arithmetic %llu values, %llu recomputed; vector target %.*s\n",
                 static_cast<unsigned long long>(sineCosine.values),
                 static_cast<unsigned long long>(sineCosine.recomputed),
                 static_cast<unsigned long long>(arithmetic.values),
                 static_cast<unsigned long long>(arithmetic.recomputed),
                 static_cast<int>(path.size()), path.data());
  }
} statsAtExit;

}  // namespace

void addFastPathCounts(FastKernel kernel, std::uint64_t values, std::uint64_t recomputed) {
  Counts& counts = threadCounts.kernels[indexOf(kernel)];
  add(counts.values, values);
  if (recomputed != 0) add(counts.recomputed, recomputed);
}

FastPathCounts fastPathCounts(FastKernel kernel) { return countsOf(kernel); }

}  // namespace lcfit
