#include "analysis/parameter_count.h"
#include "analysis/screen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>

#include "fit/split_pool.h"

namespace lcfit::analysis {

namespace {

// Observations summed side by side: the lanes of every sum. Each light curve's rows are padded
// to a whole number of lanes with rows of weight 0, so that a group of lanes never straddles
// two light curves.
constexpr std::size_t kLanes = 8;
// The screen's two loops are compiled once for each vector unit (the portable code is the
// baseline's SSE2) and chosen when a screen starts, not when the program is loaded (a choice at
// load time runs before ThreadSanitizer's runtime is ready), so that a test can run each.

using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
// Trials between phases worked out afresh; the rotations in between lose a few units of the
// last place each.
constexpr std::size_t kBlock = 512;

// What the soundness of a screened value asks of its solve. Each harmonic column holds at least
// kKept of the total weight as its weighted sum of squares and keeps at least kKept of that once
// the zero points are taken out (else that difference has lost its digits); the Cholesky pivots of the system scaled to a unit diagonal stay above
// kPivot (its condition); the fit leaves at least kUnexplained of the scatter about the zero
// points (else chi^2 is the difference of two near-equal sums).
constexpr double kKept = 1e-3;
constexpr double kPivot = 1e-3;
constexpr double kUnexplained = 1e-4;

// The observations as the screen sums them. The exact fit weights a row by its stored 1/sigma,
// z, and fits the stored weighted magnitude Y: with w = z^2 and y = Y / z its chi^2 is
// sum w (y - model)^2, and the screen sums exactly those numbers. y is taken about each light
// curve's weighted mean (u), so that the zero points' part drops out of the right-hand side and
// chi^2 is no difference of large sums of magnitudes.
struct Prepared {
  std::int32_t order = 0;
  std::size_t curves = 0;
  // By rows padded to whole groups of lanes (padding: time 0, weight 0).
  std::vector<double> time;          // days from T0
  std::vector<double> weight;        // w
  std::vector<double> weightedU;     // w u
  std::vector<std::size_t> curveEnd;  // one past each light curve's last group of lanes
  std::vector<double> curveWeight;    // sum of w over each light curve
  double totalWeight = 0.0;
  double scatter = 0.0;  // sum of w u^2: chi^2 of the zero points alone
  double degreesOfFreedom = 0.0;
  double longestTime = 0.0;
};

Prepared prepare(const ObservationSet& set, std::int32_t order) {
  Prepared p;
  p.order = order;
  p.curves = set.lightCurves.size();
  std::size_t first = 0;
  for (const LightCurve& curve : set.lightCurves) {
    const std::size_t end = first + static_cast<std::size_t>(curve.count);
    std::vector<double> w, y;
    double sumW = 0.0, sumWY = 0.0;
    for (std::size_t i = first; i < end; ++i) {
      const Observation& obs = set.observations[i];
      const double z = 1.0f / obs.uncertainty;  // the zero-point column's entry, rounded as stored
      w.push_back(z * z);
      y.push_back(static_cast<double>(obs.weightedMagnitude) / z);
      p.time.push_back(obs.centredTime);
      p.longestTime = std::max(p.longestTime, std::abs(obs.centredTime));
      sumW += w.back();
      sumWY += w.back() * y.back();
    }
    // The mean, then the mean of what is left: the second pass mends the first's rounding.
    double mean = sumWY / sumW;
    double rest = 0.0;
    for (std::size_t k = 0; k < w.size(); ++k) rest += w[k] * (y[k] - mean);
    mean += rest / sumW;
    for (std::size_t k = 0; k < w.size(); ++k) {
      const double u = y[k] - mean;
      p.weight.push_back(w[k]);
      p.weightedU.push_back(w[k] * u);
      p.scatter += w[k] * u * u;
    }
    while (p.time.size() % kLanes != 0) {
      p.time.push_back(0.0);
      p.weight.push_back(0.0);
      p.weightedU.push_back(0.0);
    }
    p.curveEnd.push_back(p.time.size());
    p.curveWeight.push_back(sumW);
    p.totalWeight += sumW;
    first = end;
  }
  p.degreesOfFreedom = static_cast<double>(degreesOfFreedom(set, order));
  return p;
}

// The sums of one trial. For harmonic k = 1..K: per light curve sum w cos, sum w sin (`curve`),
// and over all rows sum w u cos, sum w u sin (`rhs`); for m = K+1..2K: sum w cos(m theta),
// sum w sin(m theta) over all rows (`high`), which with the light curves' sums give every
// product of two harmonics.
struct TrialSums {
  std::vector<double> curve;  // [light curve][k - 1][cos, sin]
  std::vector<double> rhs;    // [k - 1][cos, sin]
  std::vector<double> high;   // [m - K - 1][cos, sin]
};

// The sums of one trial from each row's phasor exp(i theta) (re, im), lanes of rows side by
// side; the lanes' partial sums are added at the end of each light curve. K fixed (a template)
// keeps every running sum in a register; kMostScreenedOrder (0) takes the order from `p`.
template <std::size_t FixedK>
[[gnu::always_inline]] inline void sumRows(const Prepared& p, const double* re, const double* im, TrialSums& out) {
  constexpr std::size_t kRoom = FixedK > 0 ? FixedK : kMostScreenedOrder;
  const std::size_t K = FixedK > 0 ? FixedK : static_cast<std::size_t>(p.order);
  Lanes rhsCos[kRoom], rhsSin[kRoom], highCos[kRoom], highSin[kRoom];
  for (std::size_t k = 0; k < K; ++k) rhsCos[k] = rhsSin[k] = highCos[k] = highSin[k] = Lanes{};
  const auto total = [](const Lanes& v) {
    double sum = 0.0;
    for (std::size_t j = 0; j < kLanes; ++j) sum += v[j];
    return sum;
  };
  std::size_t first = 0;
  for (std::size_t l = 0; l < p.curves; ++l) {
    Lanes ownCos[kRoom], ownSin[kRoom];
    for (std::size_t k = 0; k < K; ++k) ownCos[k] = ownSin[k] = Lanes{};
    for (std::size_t i = first; i < p.curveEnd[l]; i += kLanes) {
      Lanes w, wu, baseRe, baseIm;
      std::memcpy(&w, p.weight.data() + i, sizeof w);
      std::memcpy(&wu, p.weightedU.data() + i, sizeof wu);
      std::memcpy(&baseRe, re + i, sizeof baseRe);
      std::memcpy(&baseIm, im + i, sizeof baseIm);
      Lanes zr = baseRe, zi = baseIm;
#pragma GCC unroll 16
      for (std::size_t k = 0; k < 2 * K; ++k) {
        if (k < K) {
          ownCos[k] += w * zr;
          ownSin[k] += w * zi;
          rhsCos[k] += wu * zr;
          rhsSin[k] += wu * zi;
        } else {
          highCos[k - K] += w * zr;
          highSin[k - K] += w * zi;
        }
        const Lanes r = zr * baseRe - zi * baseIm;
        zi = zr * baseIm + zi * baseRe;
        zr = r;
      }
    }
    for (std::size_t k = 0; k < K; ++k) {
      out.curve[(l * K + k) * 2] = total(ownCos[k]);
      out.curve[(l * K + k) * 2 + 1] = total(ownSin[k]);
    }
    first = p.curveEnd[l];
  }
  for (std::size_t k = 0; k < K; ++k) {
    out.rhs[k * 2] = total(rhsCos[k]);
    out.rhs[k * 2 + 1] = total(rhsSin[k]);
    out.high[k * 2] = total(highCos[k]);
    out.high[k * 2 + 1] = total(highSin[k]);
  }
}

[[gnu::always_inline]] inline void sumTrialBody(const Prepared& p, const double* re, const double* im,
                                               TrialSums& out) {
  switch (p.order) {
    case 1: return sumRows<1>(p, re, im, out);
    case 2: return sumRows<2>(p, re, im, out);
    case 3: return sumRows<3>(p, re, im, out);
    case 4: return sumRows<4>(p, re, im, out);
    case 5: return sumRows<5>(p, re, im, out);
    case 6: return sumRows<6>(p, re, im, out);
    default: return sumRows<0>(p, re, im, out);
  }
}

// Each row's phasor carried to the next trial, p r and r q (see BlockScreen::screen).
[[gnu::always_inline]] inline void turnBody(std::size_t rows, double* __restrict pr, double* __restrict pi,
                                            double* __restrict rr, double* __restrict ri,
                                            const double* __restrict qr, const double* __restrict qi) {
  for (std::size_t i = 0; i < rows; ++i) {
    const double nextRe = pr[i] * rr[i] - pi[i] * ri[i];
    pi[i] = pr[i] * ri[i] + pi[i] * rr[i];
    pr[i] = nextRe;
    const double turnRe = rr[i] * qr[i] - ri[i] * qi[i];
    ri[i] = rr[i] * qi[i] + ri[i] * qr[i];
    rr[i] = turnRe;
  }
}

using SumTrial = void (*)(const Prepared&, const double*, const double*, TrialSums&);
using TurnPhasors = void (*)(std::size_t, double*, double*, double*, double*, const double*, const double*);

#define LCFIT_SCREEN_LOOPS(NAME, TARGET)                                                                    \
  TARGET void sumTrial##NAME(const Prepared& p, const double* re, const double* im, TrialSums& out) {       \
    sumTrialBody(p, re, im, out);                                                                           \
  }                                                                                                         \
  TARGET void turnPhasors##NAME(std::size_t rows, double* __restrict pr, double* __restrict pi,             \
                                double* __restrict rr, double* __restrict ri, const double* __restrict qr, \
                                const double* __restrict qi) {                                              \
    turnBody(rows, pr, pi, rr, ri, qr, qi);                                                                 \
  }
LCFIT_SCREEN_LOOPS(Portable, )
LCFIT_SCREEN_LOOPS(Avx2, __attribute__((target("avx2"))))
LCFIT_SCREEN_LOOPS(Avx512, __attribute__((target("avx512f"))))
#undef LCFIT_SCREEN_LOOPS

struct Loops {
  SumTrial sumTrial;
  TurnPhasors turnPhasors;
};

Loops loopsFor(ScreenTarget target) {
  switch (target) {
    case ScreenTarget::avx512: return {sumTrialAvx512, turnPhasorsAvx512};
    case ScreenTarget::avx2: return {sumTrialAvx2, turnPhasorsAvx2};
    case ScreenTarget::portable: break;
  }
  return {sumTrialPortable, turnPhasorsPortable};
}

// A target chosen by chooseScreenTarget, or -1 for the widest the machine has.
std::atomic<int> chosenTarget{-1};

// One trial's chi^2 from its sums: the Schur complement of the zero points, solved by Cholesky on
// a unit diagonal, with the tests of soundness on the way.
ScreenedTrial solveTrial(const Prepared& p, const TrialSums& sums, std::vector<double>& scratch) {
  const std::size_t K = static_cast<std::size_t>(p.order);
  const std::size_t n = 2 * K;
  scratch.assign(n * n + 2 * n + 2 * (n + 1), 0.0);
  double* H = scratch.data();
  double* b = H + n * n;
  double* scale = b + n;
  double* cosines = scale + n;       // sum w cos(m theta), m = 0..2K
  double* sines = cosines + n + 1;   // sum w sin(m theta)
  cosines[0] = p.totalWeight;
  sines[0] = 0.0;
  for (std::size_t m = 1; m <= K; ++m) {
    double c = 0.0, s = 0.0;
    for (std::size_t l = 0; l < p.curves; ++l) {
      c += sums.curve[((l * K + m - 1) * 2)];
      s += sums.curve[((l * K + m - 1) * 2 + 1)];
    }
    cosines[m] = c;
    sines[m] = s;
  }
  for (std::size_t m = K + 1; m <= 2 * K; ++m) {
    cosines[m] = sums.high[((m - K - 1) * 2)];
    sines[m] = sums.high[((m - K - 1) * 2 + 1)];
  }
  // Columns: sin 1, cos 1, sin 2, cos 2, ... Products of two harmonics j, k by the sum and
  // difference angles.
  const auto signedSine = [&](std::ptrdiff_t m) { return m >= 0 ? sines[m] : -sines[-m]; };
  for (std::size_t j = 1; j <= K; ++j) {
    for (std::size_t k = 1; k <= K; ++k) {
      const double difference = cosines[j > k ? j - k : k - j];
      const double sum = cosines[j + k];
      const std::ptrdiff_t d = static_cast<std::ptrdiff_t>(j) - static_cast<std::ptrdiff_t>(k);
      H[(2 * j - 2) * n + 2 * k - 2] = 0.5 * (difference - sum);                          // sin j sin k
      H[(2 * j - 1) * n + 2 * k - 1] = 0.5 * (difference + sum);                          // cos j cos k
      H[(2 * j - 2) * n + 2 * k - 1] = 0.5 * (sines[j + k] + signedSine(d));              // sin j cos k
      H[(2 * j - 1) * n + 2 * k - 2] = 0.5 * (sines[j + k] - signedSine(d));              // cos j sin k
    }
    b[2 * j - 2] = sums.rhs[((j - 1) * 2 + 1)];
    b[2 * j - 1] = sums.rhs[((j - 1) * 2)];
  }
  for (std::size_t j = 0; j < n; ++j) scale[j] = H[j * n + j];
  // The zero points taken out: H -= v v^T / W for each light curve's column sums v.
  for (std::size_t l = 0; l < p.curves; ++l) {
    double v[2 * kMostScreenedOrder];
    for (std::size_t k = 0; k < K; ++k) {
      v[2 * k] = sums.curve[((l * K + k) * 2 + 1)];
      v[2 * k + 1] = sums.curve[((l * K + k) * 2)];
    }
    const double inverse = 1.0 / p.curveWeight[l];
    for (std::size_t r = 0; r < n; ++r) {
      const double vr = v[r] * inverse;
      for (std::size_t c = 0; c <= r; ++c) H[r * n + c] -= vr * v[c];
    }
  }
  ScreenedTrial trial;
  for (std::size_t j = 0; j < n; ++j) {
    const double kept = H[j * n + j];
    // A column all but 0 (a harmonic at a node of every phase the grid's sampling gives, as
    // sin 4 theta at 8 evenly spaced phases) is rounding noise in the exact fit's 32 bits.
    if (!(scale[j] > kKept * p.totalWeight) || !(kept > kKept * scale[j])) return trial;
    scale[j] = 1.0 / std::sqrt(kept);
  }
  // Cholesky of the scaled lower triangle, in place.
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c <= r; ++c) {
      double value = H[r * n + c] * scale[r] * scale[c];
      for (std::size_t k = 0; k < c; ++k) value -= H[r * n + k] * H[c * n + k];
      if (c == r) {
        if (!(value > kPivot)) return trial;
        H[r * n + r] = std::sqrt(value);
      } else {
        H[r * n + c] = value / H[c * n + c];
      }
    }
  }
  // b^T H^-1 b = |L^-1 (scale b)|^2.
  double explained = 0.0;
  for (std::size_t r = 0; r < n; ++r) {
    double value = b[r] * scale[r];
    for (std::size_t k = 0; k < r; ++k) value -= H[r * n + k] * b[k];
    b[r] = value / H[r * n + r];
    explained += b[r] * b[r];
  }
  const double chi2 = p.scatter - explained;
  if (!(chi2 > kUnexplained * p.scatter)) return trial;
  trial.dsp = std::sqrt(chi2 / p.degreesOfFreedom);
  trial.trusted = std::isfinite(trial.dsp);
  return trial;
}

// The screen of one thread: its phasors and sums, reused from block to block.
class BlockScreen {
 public:
  BlockScreen(const Prepared& p, Loops loops) : p_(p), loops_(loops) {
    const std::size_t rows = p.time.size();
    const std::size_t K = static_cast<std::size_t>(p.order);
    for (std::vector<double>* v : {&re_, &im_, &turnRe_, &turnIm_, &bendRe_, &bendIm_}) v->assign(rows, 0.0);
    sums_.curve.resize(p.curves * 2 * K);
    sums_.rhs.resize(2 * K);
    sums_.high.resize(2 * K);
  }

  void screen(std::span<const double> periods, std::span<ScreenedTrial> out) {
    const std::size_t count = periods.size();
    std::vector<double> frequencies(count);
    for (std::size_t t = 0; t < count; ++t) frequencies[t] = 24.0 / periods[t];
    // The frequencies as a quadratic in the trial's number n, f0 + a n + b n^2, through the
    // first, middle and last (b is 0 on a grid even in frequency, small on one even in period).
    // Where it holds to a phase error far below the sums' own, each row's phasor is carried
    // from trial to trial: p(n + 1) = p(n) r(n), r(n + 1) = r(n) q, with r(0) = exp(2 pi i t
    // (a + b)) and q = exp(2 pi i t 2b); else each trial's phasors are worked out afresh.
    const std::size_t last = count < 3 ? 0 : (count - 1) / 2 * 2, half = last / 2;
    double a = 0.0, b = 0.0;
    bool carried = count >= 3;
    if (carried) {
      const double h = static_cast<double>(half);
      b = (frequencies[last] - 2 * frequencies[half] + frequencies[0]) / (2 * h * h);
      a = (frequencies[half] - frequencies[0]) / h - b * h;
      for (std::size_t t = 0; t < count && carried; ++t) {
        const double n = static_cast<double>(t);
        carried = std::abs(frequencies[t] - (frequencies[0] + a * n + b * n * n)) * p_.longestTime < 1e-9;
      }
    }
    const std::size_t rows = p_.time.size();
    if (carried) {
      for (std::size_t i = 0; i < rows; ++i) {
        phasor(frequencies[0], p_.time[i], re_[i], im_[i]);
        phasor(a + b, p_.time[i], turnRe_[i], turnIm_[i]);
        phasor(2 * b, p_.time[i], bendRe_[i], bendIm_[i]);
      }
    }
    for (std::size_t t = 0; t < count; ++t) {
      if (!carried) {
        for (std::size_t i = 0; i < rows; ++i) phasor(frequencies[t], p_.time[i], re_[i], im_[i]);
      } else if (t > 0) {
        loops_.turnPhasors(rows, re_.data(), im_.data(), turnRe_.data(), turnIm_.data(), bendRe_.data(),
                           bendIm_.data());
      }
      loops_.sumTrial(p_, re_.data(), im_.data(), sums_);
      out[t] = solveTrial(p_, sums_, scratch_);
    }
  }

 private:
  // exp(2 pi i f t), the cycles reduced first so that the angle stays small.
  static void phasor(double frequency, double time, double& re, double& im) {
    double cycles = frequency * time;
    cycles -= std::nearbyint(cycles);
    const double angle = 2 * std::numbers::pi * cycles;
    re = std::cos(angle);
    im = std::sin(angle);
  }

  const Prepared& p_;
  Loops loops_;
  std::vector<double> re_, im_, turnRe_, turnIm_, bendRe_, bendIm_, scratch_;
  TrialSums sums_;
};

}  // namespace

std::vector<ScreenTarget> supportedScreenTargets() {
  std::vector<ScreenTarget> targets = {ScreenTarget::portable};
  if (__builtin_cpu_supports("avx2")) targets.push_back(ScreenTarget::avx2);
  if (__builtin_cpu_supports("avx512f")) targets.push_back(ScreenTarget::avx512);
  return targets;
}

ScreenTarget screenTarget() {
  const int chosen = chosenTarget.load();
  return chosen >= 0 ? static_cast<ScreenTarget>(chosen) : supportedScreenTargets().back();
}

bool chooseScreenTarget(std::optional<ScreenTarget> target) {
  if (!target) {
    chosenTarget.store(-1);
    return true;
  }
  const std::vector<ScreenTarget> supported = supportedScreenTargets();
  if (std::find(supported.begin(), supported.end(), *target) == supported.end()) return false;
  chosenTarget.store(static_cast<int>(*target));
  return true;
}

std::string_view screenTargetName(ScreenTarget target) {
  switch (target) {
    case ScreenTarget::avx512: return "AVX-512";
    case ScreenTarget::avx2: return "AVX2";
    case ScreenTarget::portable: break;
  }
  return "portable (SSE2)";
}

bool screenable(const ObservationSet& set, std::int32_t order) {
  return order >= 1 && order <= kMostScreenedOrder && set.NLC() >= 1 && enoughObservations(set, order);
}

std::vector<ScreenedTrial> screenTrials(const ObservationSet& set, std::span<const double> periods,
                                        std::int32_t order, std::int32_t workers,
                                        const std::function<bool(std::size_t)>& progress) {
  std::vector<ScreenedTrial> out(periods.size());
  if (!screenable(set, order) || periods.empty()) return out;
  const Prepared prepared = prepare(set, order);
  const Loops loops = loopsFor(screenTarget());
  const std::size_t blocks = (periods.size() + kBlock - 1) / kBlock;
  const std::size_t parts = static_cast<std::size_t>(std::max(workers, 1));
  const auto screenBlock = [&](BlockScreen& screen, std::size_t block) {
    const std::size_t first = block * kBlock;
    const std::size_t count = std::min(kBlock, periods.size() - first);
    screen.screen(periods.subspan(first, count), std::span(out).subspan(first, count));
  };
  if (parts > 1) {
    // The workers take block after block to the end of the grid, while this thread tells the
    // caller how far the blocks done from the start reach: no worker waits for another (a
    // thread the system runs late holds up only its own block).
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> done(blocks, false);  // guarded by mutex
    std::size_t finished = 0;               // guarded by mutex
    bool failed = false;                    // guarded by mutex
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto work = [&](std::size_t) {
      try {
        BlockScreen screen(prepared, loops);
        for (std::size_t block = next.fetch_add(1); block < blocks && !stop.load(); block = next.fetch_add(1)) {
          screenBlock(screen, block);
          {
            std::lock_guard lock(mutex);
            done[block] = true;
            ++finished;
          }
          changed.notify_all();
        }
      } catch (...) {
        {
          std::lock_guard lock(mutex);
          failed = true;
        }
        stop.store(true);
        changed.notify_all();
        throw;
      }
    };
    const auto tell = [&] {
      std::size_t reached = 0;
      for (;;) {
        bool all = false;
        {
          std::unique_lock lock(mutex);
          changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return finished == blocks || failed; });
          if (failed) return;
          while (reached < blocks && done[reached]) ++reached;
          all = reached == blocks;
        }
        if (progress && !progress(std::min(periods.size(), reached * kBlock))) {
          stop.store(true);
          return;
        }
        if (all) return;
      }
    };
    if (runBeside(parts, work, tell)) return out;
  }
  // Rounds of a few blocks a worker, so that the caller hears of the progress between them.
  const std::size_t perRound = parts * 4;
  std::atomic<bool> stop{false};
  for (std::size_t round = 0; round < blocks && !stop.load(); round += perRound) {
    const std::size_t roundEnd = std::min(blocks, round + perRound);
    std::atomic<std::size_t> next{round};
    runInParts(parts, [&](std::size_t) {
      BlockScreen screen(prepared, loops);
      for (std::size_t block = next.fetch_add(1); block < roundEnd; block = next.fetch_add(1)) screenBlock(screen, block);
    });
    if (progress && !progress(std::min(periods.size(), roundEnd * kBlock))) stop.store(true);
  }
  return out;
}

}  // namespace lcfit::analysis
