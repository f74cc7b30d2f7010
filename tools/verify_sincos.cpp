// Compares the fast sine and cosine with the reference path for every float angle of magnitude
// below 2^E (both signs; E = 13 by default: every k x phi the program can form, orders up to 999
// times a phase angle below 2 pi), or for every S-th of them, on every vector target the processor
// has (a target it lacks is named as not verified). For each target it prints the number of angles
// compared, how many the fast path recomputed on the reference path, how many of those the vector
// result alone would have got wrong (the first of them listed), and every mismatch of the whole
// fast path; the exit status is 1 when any angle differs.
//
//   verify_sincos [--exponent E] [--stride S] [--threads T]

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fit/fast_path.h"
#include "fit/harmonic.h"
#include "fit/sincos_avx2.h"
#include "fit/sincos_avx512.h"

namespace {

using VectorSineCosines = std::size_t (*)(const float*, std::size_t, float*, float*, std::uint32_t*);

struct Target {
  lcfit::VectorTarget target;
  VectorSineCosines vector;
  std::atomic<std::uint64_t> recomputed{0};
  std::atomic<std::uint64_t> wrongAlone{0};  // recomputed angles whose vector result was wrong
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex mutex;
  std::vector<float> wrongAloneAngles;  // the first few
};

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The fast path of one target over `angles` (as fastSineCosines runs it: the vector result, then
// the undecided entries on the reference path), compared with the reference values.
void check(const std::vector<float>& angles, const std::vector<float>& referenceSines,
           const std::vector<float>& referenceCosines, Target& target) {
  const std::size_t n = angles.size();
  std::vector<float> sines(n), cosines(n);
  std::vector<std::uint32_t> undecided(n);
  const std::size_t open = target.vector(angles.data(), n, sines.data(), cosines.data(), undecided.data());
  std::uint64_t wrongAlone = 0;
  for (std::size_t u = 0; u < open; ++u) {
    const std::size_t i = undecided[u];
    if (!same(sines[i], referenceSines[i]) || !same(cosines[i], referenceCosines[i])) {
      ++wrongAlone;
      std::lock_guard lock(target.mutex);
      if (target.wrongAloneAngles.size() < 64) target.wrongAloneAngles.push_back(angles[i]);
    }
    const lcfit::SineCosine value = lcfit::referenceSineCosine(angles[i]);
    sines[i] = value.sine;
    cosines[i] = value.cosine;
  }
  std::uint64_t mismatches = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!same(sines[i], referenceSines[i]) || !same(cosines[i], referenceCosines[i])) {
      ++mismatches;
      std::lock_guard lock(target.mutex);
      std::printf("MISMATCH %.*s angle %a: fast %a %a, reference %a %a\n",
                  static_cast<int>(lcfit::vectorTargetName(target.target).size()),
                  lcfit::vectorTargetName(target.target).data(), angles[i], sines[i], cosines[i],
                  referenceSines[i], referenceCosines[i]);
    }
  }
  target.recomputed += open;
  target.wrongAlone += wrongAlone;
  target.mismatches += mismatches;
}

}  // namespace

int main(int argc, char** argv) {
  int exponent = 13;
  std::uint64_t stride = 1;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string option = argv[a];
    if (option == "--exponent") exponent = std::atoi(argv[a + 1]);
    else if (option == "--stride") stride = std::max<std::uint64_t>(1, std::strtoull(argv[a + 1], nullptr, 10));
    else if (option == "--threads") threads = std::max(1, std::atoi(argv[a + 1]));
  }
  std::vector<Target*> targets;
  std::array<Target, 2> all;
  all[0].target = lcfit::VectorTarget::Avx512;
  all[0].vector = lcfit::avx512::sineCosines;
  all[1].target = lcfit::VectorTarget::Avx2;
  all[1].vector = lcfit::avx2::sineCosines;
  for (Target& target : all) {
    const std::string_view name = lcfit::vectorTargetName(target.target);
    if (lcfit::vectorTargetSupported(target.target)) {
      targets.push_back(&target);
    } else {
      std::printf("%.*s: not supported by this processor, not verified\n", static_cast<int>(name.size()), name.data());
    }
  }
  if (targets.empty()) {
    std::printf("this processor runs only the reference path: nothing to verify\n");
    return 0;
  }
  const auto started = std::chrono::steady_clock::now();
  const std::uint32_t end = std::bit_cast<std::uint32_t>(std::ldexp(1.0f, exponent));
  constexpr std::uint64_t kChunk = 1 << 16;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> compared{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::vector<float> angles, sines, cosines;
      for (;;) {
        const std::uint64_t first = next.fetch_add(kChunk * stride);
        if (first >= end) return;
        angles.clear();
        for (std::uint64_t bits = first; bits < std::min<std::uint64_t>(first + kChunk * stride, end); bits += stride) {
          const float angle = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
          angles.push_back(angle);
          angles.push_back(-angle);
        }
        sines.resize(angles.size());
        cosines.resize(angles.size());
        lcfit::referenceSineCosines(angles, sines, cosines);
        for (Target* target : targets) check(angles, sines, cosines, *target);
        compared += angles.size();
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::uint64_t mismatches = 0;
  for (Target* target : targets) {
    const std::string_view name = lcfit::vectorTargetName(target->target);
    std::printf("%.*s: angles of magnitude below 2^%d, every %llu-th: %llu compared, %llu recomputed on the "
                "reference path (%llu of them wrong from the vector result alone), %llu mismatches\n",
                static_cast<int>(name.size()), name.data(), exponent, static_cast<unsigned long long>(stride),
                static_cast<unsigned long long>(compared.load()),
                static_cast<unsigned long long>(target->recomputed.load()),
                static_cast<unsigned long long>(target->wrongAlone.load()),
                static_cast<unsigned long long>(target->mismatches.load()));
    std::sort(target->wrongAloneAngles.begin(), target->wrongAloneAngles.end());
    for (const float angle : target->wrongAloneAngles) std::printf("  wrong from the vector result alone: %a\n", angle);
    mismatches += target->mismatches.load();
  }
  std::printf("%.1f s on %u threads\n", seconds, threads);
  return mismatches == 0 ? 0 : 1;
}
