#include "analysis/screen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "fit/split_pool.h"

namespace lcfit::analysis {

namespace {

// Trials screened side by side: the lanes of every sum.
constexpr std::size_t kLanes = 8;
// Trials between phases worked out afresh; the rotations in between lose a few units of the
// last place each.
constexpr std::size_t kBlock = 512;

// What the soundness of a screened value asks of its solve. Each harmonic column keeps at least
// kKept of its weighted sum of squares once the zero points are taken out (else that difference
// has lost its digits); the Cholesky pivots of the system scaled to a unit diagonal stay above
// kPivot (its condition); the fit leaves at least kUnexplained of the scatter about the zero
// points (else chi^2 is the difference of two near-equal sums).
constexpr double kKept = 1e-4;
constexpr double kPivot = 1e-4;
constexpr double kUnexplained = 1e-4;

// The observations as the screen sums them. The exact fit weights a row by its stored 1/sigma,
// z, and fits the stored weighted magnitude Y: with w = z^2 and y = Y / z its chi^2 is
// sum w (y - model)^2, and the screen sums exactly those numbers. y is taken about each light
// curve's weighted mean (u), so that the zero points' part drops out of the right-hand side and
// chi^2 is no difference of large sums of magnitudes.
struct Prepared {
  std::int32_t order = 0;
  std::size_t curves = 0;
  std::vector<double> time;          // days from T0
  std::vector<double> weight;        // w
  std::vector<double> weightedU;     // w u
  std::vector<std::size_t> curveEnd;  // one past each light curve's last row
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
  const std::size_t rows = set.observations.size();
  p.time.resize(rows);
  p.weight.resize(rows);
  p.weightedU.resize(rows);
  std::vector<double> y(rows);
  std::size_t first = 0;
  for (const LightCurve& curve : set.lightCurves) {
    const std::size_t end = first + static_cast<std::size_t>(curve.count);
    double sumW = 0.0, sumWY = 0.0;
    for (std::size_t i = first; i < end; ++i) {
      const Observation& obs = set.observations[i];
      const double z = 1.0f / obs.uncertainty;  // the zero-point column's entry, rounded as stored
      p.time[i] = obs.centredTime;
      p.weight[i] = z * z;
      y[i] = static_cast<double>(obs.weightedMagnitude) / z;
      p.longestTime = std::max(p.longestTime, std::abs(obs.centredTime));
      sumW += p.weight[i];
      sumWY += p.weight[i] * y[i];
    }
    // The mean, then the mean of what is left: the second pass mends the first's rounding.
    double mean = sumWY / sumW;
    double rest = 0.0;
    for (std::size_t i = first; i < end; ++i) rest += p.weight[i] * (y[i] - mean);
    mean += rest / sumW;
    for (std::size_t i = first; i < end; ++i) {
      const double u = y[i] - mean;
      p.weightedU[i] = p.weight[i] * u;
      p.scatter += p.weight[i] * u * u;
    }
    p.curveEnd.push_back(end);
    p.curveWeight.push_back(sumW);
    p.totalWeight += sumW;
    first = end;
  }
  p.degreesOfFreedom = static_cast<double>(static_cast<std::int64_t>(rows) - static_cast<std::int64_t>(p.curves) -
                                           2 * std::int64_t{order});
  return p;
}

// The sums of one batch of kLanes trials, lane fastest. For harmonic k = 1..K: per light curve
// sum w cos, sum w sin (`curve`), and over all rows sum w u cos, sum w u sin (`rhs`); for
// m = K+1..2K: sum w cos(m theta), sum w sin(m theta) over all rows (`high`), which with the
// light curves' sums give every product of two harmonics.
struct BatchSums {
  std::vector<double> curve;  // [light curve][k - 1][cos, sin][lane]
  std::vector<double> rhs;    // [k - 1][cos, sin][lane]
  std::vector<double> high;   // [m - K - 1][cos, sin][lane]
};

// The sums over the rows, from each row's phasor exp(i theta) in every lane (re, im: [row][lane]).
// The inner loops run over the lanes, each a trial of its own, so that they vectorise without
// reordering any sum.
__attribute__((target_clones("avx512f", "avx2", "default"))) void sumBatch(
    const Prepared& p, const double* __restrict re, const double* __restrict im, double* __restrict curveSums,
    double* __restrict rhs, double* __restrict high) {
  const std::size_t K = static_cast<std::size_t>(p.order);
  std::fill(rhs, rhs + 2 * K * kLanes, 0.0);
  std::fill(high, high + 2 * K * kLanes, 0.0);
  std::size_t first = 0;
  for (std::size_t l = 0; l < p.curves; ++l) {
    double* __restrict own = curveSums + l * 2 * K * kLanes;
    std::fill(own, own + 2 * K * kLanes, 0.0);
    for (std::size_t i = first; i < p.curveEnd[l]; ++i) {
      const double w = p.weight[i];
      const double wu = p.weightedU[i];
      double baseRe[kLanes], baseIm[kLanes], zr[kLanes], zi[kLanes];
      for (std::size_t j = 0; j < kLanes; ++j) {
        baseRe[j] = zr[j] = re[i * kLanes + j];
        baseIm[j] = zi[j] = im[i * kLanes + j];
      }
      for (std::size_t k = 0; k < 2 * K; ++k) {
        if (k < K) {
          double* __restrict a = own + k * 2 * kLanes;
          double* __restrict b = rhs + k * 2 * kLanes;
          for (std::size_t j = 0; j < kLanes; ++j) {
            a[j] += w * zr[j];
            a[kLanes + j] += w * zi[j];
            b[j] += wu * zr[j];
            b[kLanes + j] += wu * zi[j];
          }
        } else {
          double* __restrict h = high + (k - K) * 2 * kLanes;
          for (std::size_t j = 0; j < kLanes; ++j) {
            h[j] += w * zr[j];
            h[kLanes + j] += w * zi[j];
          }
        }
        for (std::size_t j = 0; j < kLanes; ++j) {
          const double r = zr[j] * baseRe[j] - zi[j] * baseIm[j];
          const double s = zr[j] * baseIm[j] + zi[j] * baseRe[j];
          zr[j] = r;
          zi[j] = s;
        }
      }
    }
    first = p.curveEnd[l];
  }
}

// One lane's chi^2 from its sums: the Schur complement of the zero points, solved by Cholesky on
// a unit diagonal, with the tests of soundness on the way.
ScreenedTrial solveLane(const Prepared& p, const BatchSums& sums, std::size_t lane, std::vector<double>& scratch) {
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
      c += sums.curve[((l * K + m - 1) * 2) * kLanes + lane];
      s += sums.curve[((l * K + m - 1) * 2 + 1) * kLanes + lane];
    }
    cosines[m] = c;
    sines[m] = s;
  }
  for (std::size_t m = K + 1; m <= 2 * K; ++m) {
    cosines[m] = sums.high[((m - K - 1) * 2) * kLanes + lane];
    sines[m] = sums.high[((m - K - 1) * 2 + 1) * kLanes + lane];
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
    b[2 * j - 2] = sums.rhs[((j - 1) * 2 + 1) * kLanes + lane];
    b[2 * j - 1] = sums.rhs[((j - 1) * 2) * kLanes + lane];
  }
  for (std::size_t j = 0; j < n; ++j) scale[j] = H[j * n + j];
  // The zero points taken out: H -= v v^T / W for each light curve's column sums v.
  for (std::size_t l = 0; l < p.curves; ++l) {
    double v[2 * kMostScreenedOrder];
    for (std::size_t k = 0; k < K; ++k) {
      v[2 * k] = sums.curve[((l * K + k) * 2 + 1) * kLanes + lane];
      v[2 * k + 1] = sums.curve[((l * K + k) * 2) * kLanes + lane];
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
    if (!(kept > kKept * scale[j])) return trial;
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
  explicit BlockScreen(const Prepared& p) : p_(p) {
    const std::size_t rows = p.time.size();
    const std::size_t K = static_cast<std::size_t>(p.order);
    re_.resize(rows * kLanes);
    im_.resize(rows * kLanes);
    startRe_.resize(rows);
    startIm_.resize(rows);
    turnRe_.resize(rows * (kLanes + 1));
    turnIm_.resize(rows * (kLanes + 1));
    sums_.curve.resize(p.curves * 2 * K * kLanes);
    sums_.rhs.resize(2 * K * kLanes);
    sums_.high.resize(2 * K * kLanes);
  }

  void screen(std::span<const double> periods, std::span<ScreenedTrial> out) {
    const std::size_t count = periods.size();
    std::vector<double> frequencies(count);
    for (std::size_t t = 0; t < count; ++t) frequencies[t] = 24.0 / periods[t];
    // Even in frequency (to a phase error far below the sums' own): phases carried by rotation.
    const double step = count > 1 ? (frequencies[count - 1] - frequencies[0]) / static_cast<double>(count - 1) : 0.0;
    bool even = count > 1;
    for (std::size_t t = 0; t < count && even; ++t)
      even = std::abs(frequencies[t] - (frequencies[0] + static_cast<double>(t) * step)) * p_.longestTime < 1e-9;
    const std::size_t rows = p_.time.size();
    if (even) {
      for (std::size_t i = 0; i < rows; ++i) {
        phasor(frequencies[0], p_.time[i], startRe_[i], startIm_[i]);
        double r = 0.0, s = 0.0;
        phasor(step, p_.time[i], r, s);
        double powerRe = 1.0, powerIm = 0.0;
        for (std::size_t j = 0; j <= kLanes; ++j) {
          turnRe_[i * (kLanes + 1) + j] = powerRe;
          turnIm_[i * (kLanes + 1) + j] = powerIm;
          const double nextRe = powerRe * r - powerIm * s;
          powerIm = powerRe * s + powerIm * r;
          powerRe = nextRe;
        }
      }
    }
    for (std::size_t first = 0; first < count; first += kLanes) {
      const std::size_t lanes = std::min(kLanes, count - first);
      for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < kLanes; ++j) {
          if (even) {
            const double tr = turnRe_[i * (kLanes + 1) + j], ti = turnIm_[i * (kLanes + 1) + j];
            re_[i * kLanes + j] = startRe_[i] * tr - startIm_[i] * ti;
            im_[i * kLanes + j] = startRe_[i] * ti + startIm_[i] * tr;
          } else {
            phasor(frequencies[first + std::min(j, lanes - 1)], p_.time[i], re_[i * kLanes + j],
                   im_[i * kLanes + j]);
          }
        }
        if (even) {
          const double tr = turnRe_[i * (kLanes + 1) + kLanes], ti = turnIm_[i * (kLanes + 1) + kLanes];
          const double nextRe = startRe_[i] * tr - startIm_[i] * ti;
          startIm_[i] = startRe_[i] * ti + startIm_[i] * tr;
          startRe_[i] = nextRe;
        }
      }
      sumBatch(p_, re_.data(), im_.data(), sums_.curve.data(), sums_.rhs.data(), sums_.high.data());
      for (std::size_t j = 0; j < lanes; ++j) out[first + j] = solveLane(p_, sums_, j, scratch_);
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
  std::vector<double> re_, im_, startRe_, startIm_, turnRe_, turnIm_, scratch_;
  BatchSums sums_;
};

}  // namespace

bool screenable(const ObservationSet& set, std::int32_t order) {
  return order >= 1 && order <= kMostScreenedOrder && set.NLC() >= 1 &&
         std::int64_t{set.NTOT()} > std::int64_t{set.NLC()} + 2 * std::int64_t{order};
}

std::vector<ScreenedTrial> screenTrials(const ObservationSet& set, std::span<const double> periods,
                                        std::int32_t order, std::int32_t workers,
                                        const std::function<bool(std::size_t)>& progress) {
  std::vector<ScreenedTrial> out(periods.size());
  if (!screenable(set, order) || periods.empty()) return out;
  const Prepared prepared = prepare(set, order);
  const std::size_t blocks = (periods.size() + kBlock - 1) / kBlock;
  const std::size_t parts = static_cast<std::size_t>(std::max(workers, 1));
  // Rounds of a few blocks a worker, so that the caller hears of the progress between them.
  const std::size_t perRound = parts * 4;
  std::atomic<bool> stop{false};
  for (std::size_t round = 0; round < blocks && !stop.load(); round += perRound) {
    const std::size_t roundEnd = std::min(blocks, round + perRound);
    std::atomic<std::size_t> next{round};
    runInParts(parts, [&](std::size_t) {
      BlockScreen screen(prepared);
      for (std::size_t block = next.fetch_add(1); block < roundEnd; block = next.fetch_add(1)) {
        const std::size_t first = block * kBlock;
        const std::size_t count = std::min(kBlock, periods.size() - first);
        screen.screen(periods.subspan(first, count), std::span(out).subspan(first, count));
      }
    });
    if (progress && !progress(std::min(periods.size(), roundEnd * kBlock))) stop.store(true);
  }
  return out;
}

}  // namespace lcfit::analysis
