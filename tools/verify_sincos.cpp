// Compares the fast sine and cosine with the reference path for every float angle of magnitude
// below 2^E (both signs; E = 10 by default, which covers k x phi for every order up to 81), or
// for every S-th of them. Prints the number of angles compared, how many the fast path
// recomputed on the reference path, the first of those angles whose sine is a normal float,
// and every mismatch; the exit
// status is 1 when any angle differs.
//
//   verify_sincos [--exponent E] [--stride S] [--threads T]

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fit/fast_path.h"
#include "fit/harmonic.h"

namespace {

struct Totals {
  std::atomic<std::uint64_t> compared{0};
  std::atomic<std::uint64_t> recomputed{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex mutex;
  std::vector<float> recomputedAngles;  // the first few of normal results, for the tests
};

void check(const std::vector<float>& angles, Totals& totals) {
  const std::size_t n = angles.size();
  std::vector<float> fastSines(n), fastCosines(n), referenceSines(n), referenceCosines(n);
  const std::size_t recomputed = lcfit::fastSineCosines(angles, fastSines, fastCosines);
  lcfit::referenceSineCosines(angles, referenceSines, referenceCosines);
  std::uint64_t mismatches = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::memcmp(&fastSines[i], &referenceSines[i], sizeof(float)) != 0 ||
        std::memcmp(&fastCosines[i], &referenceCosines[i], sizeof(float)) != 0) {
      ++mismatches;
      std::lock_guard lock(totals.mutex);
      std::printf("MISMATCH angle %a: fast %a %a, reference %a %a\n", angles[i], fastSines[i],
                  fastCosines[i], referenceSines[i], referenceCosines[i]);
    }
  }
  if (recomputed > 0) {
    // Which ones: compare with a rerun that counts each angle alone.
    std::lock_guard lock(totals.mutex);
    for (std::size_t i = 0; i < n && totals.recomputedAngles.size() < 256; ++i) {
      // Angles whose sine lies below the normal floats are always recomputed; list the others.
      if (std::fabs(angles[i]) < 0x1p-125f) continue;
      float s, c;
      if (lcfit::fastSineCosines(std::span(&angles[i], 1), std::span(&s, 1), std::span(&c, 1)) > 0) {
        totals.recomputedAngles.push_back(angles[i]);
      }
    }
  }
  totals.compared += n;
  totals.recomputed += recomputed;
  totals.mismatches += mismatches;
}

}  // namespace

int main(int argc, char** argv) {
  int exponent = 10;
  std::uint64_t stride = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string option = argv[a];
    if (option == "--exponent") exponent = std::atoi(argv[a + 1]);
    else if (option == "--stride") stride = std::max<std::uint64_t>(1, std::strtoull(argv[a + 1], nullptr, 10));
    else if (option == "--threads") threads = std::max(1, std::atoi(argv[a + 1]));
  }
  if (!lcfit::fastKernelsSupported()) {
    std::printf("this processor cannot run the fast path (no AVX2/FMA): nothing to verify\n");
    return 0;
  }
  const std::uint32_t end = std::bit_cast<std::uint32_t>(std::ldexp(1.0f, exponent));
  constexpr std::uint64_t kChunk = 1 << 16;
  std::atomic<std::uint64_t> next{0};
  Totals totals;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::vector<float> angles;
      for (;;) {
        const std::uint64_t first = next.fetch_add(kChunk * stride);
        if (first >= end) return;
        angles.clear();
        for (std::uint64_t bits = first; bits < std::min<std::uint64_t>(first + kChunk * stride, end); bits += stride) {
          const float angle = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
          angles.push_back(angle);
          angles.push_back(-angle);
        }
        check(angles, totals);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::printf("angles of magnitude below 2^%d, every %llu-th: %llu compared, %llu recomputed on the "
              "reference path, %llu mismatches\n",
              exponent, static_cast<unsigned long long>(stride),
              static_cast<unsigned long long>(totals.compared.load()),
              static_cast<unsigned long long>(totals.recomputed.load()),
              static_cast<unsigned long long>(totals.mismatches.load()));
  for (const float angle : totals.recomputedAngles) std::printf("recomputed: %a\n", angle);
  return totals.mismatches.load() == 0 ? 0 : 1;
}
