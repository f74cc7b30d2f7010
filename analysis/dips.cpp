#include "analysis/dips.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace lcfit::analysis {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Values in blocks, each with its least and greatest: a walk from a point to the nearest lower
// one passes a block in one step where the block holds nothing lower.
constexpr std::size_t kBlock = 64;

class RidgeWalks {
 public:
  explicit RidgeWalks(std::span<const double> values) : values_(values) {
    const std::size_t blocks = (values.size() + kBlock - 1) / kBlock;
    least_.assign(blocks, kInfinity);
    greatest_.assign(blocks, -kInfinity);
    for (std::size_t i = 0; i < values.size(); ++i) {
      least_[i / kBlock] = std::min(least_[i / kBlock], values[i]);
      greatest_[i / kBlock] = std::max(greatest_[i / kBlock], values[i]);
    }
  }

  // The highest value between point k and the nearest lower point on one side (at least the
  // point's own value; infinite when there is none). Of equal values the earlier one counts as
  // the lower: DSPs rounded to a few decimals tie, and two tied points of one bottom must not
  // both stand alone as the deepest. With `enough`, the walk ends as soon as the ridge is known
  // to exceed it: that side's ridge is then returned as infinite.
  double ridge(std::size_t k, bool leftwards, double enough = kInfinity) const {
    const double v = values_[k];
    const auto lower = [&](double x) { return leftwards ? x <= v : x < v; };
    double highest = v;
    std::size_t i = k;
    for (;;) {
      if (leftwards ? i == 0 : i + 1 >= values_.size()) return kInfinity;
      // A whole block beyond the next point, holding nothing lower, in one step.
      const std::size_t next = leftwards ? i - 1 : i + 1;
      const std::size_t block = next / kBlock;
      const bool blockStarts = leftwards ? next % kBlock == kBlock - 1 || next + 1 == values_.size()
                                         : next % kBlock == 0;
      if (blockStarts && !lower(least_[block])) {
        highest = std::max(highest, greatest_[block]);
        i = leftwards ? block * kBlock : std::min(values_.size(), (block + 1) * kBlock) - 1;
      } else {
        i = next;
        if (lower(values_[i])) return highest;
        highest = std::max(highest, values_[i]);
      }
      if (highest - v > enough) return kInfinity;
    }
  }

 private:
  std::span<const double> values_;
  std::vector<double> least_, greatest_;
};

}  // namespace

double dipThreshold(double dsp, double degreesOfFreedom) {
  const double roughness = 16.0 * std::ldexp(std::abs(dsp), -23);
  if (!(degreesOfFreedom > 0)) return std::max(roughness, 1e-4 * std::abs(dsp));
  return std::max(roughness, std::abs(dsp) * (std::sqrt(1.0 + 1.0 / degreesOfFreedom) - 1.0));
}

std::vector<Dip> findDipsOfValues(std::span<const double> values, double degreesOfFreedom, std::size_t maxCount) {
  // The local minima, deepest first (of equal ones the earlier), each tested only until enough
  // dips stand: on a scan of a million trials most of them lie deeper than no dip that counts.
  // The first point of a flat bottom stands for it.
  std::vector<std::pair<double, std::size_t>> minima;
  for (std::size_t k = 1; k + 1 < values.size(); ++k)
    if (values[k] < values[k - 1] && values[k] <= values[k + 1]) minima.emplace_back(values[k], k);
  const auto later = [](const auto& a, const auto& b) { return a > b; };
  std::make_heap(minima.begin(), minima.end(), later);
  const RidgeWalks walks(values);
  std::vector<Dip> dips;
  while (dips.size() < maxCount && !minima.empty()) {
    std::pop_heap(minima.begin(), minima.end(), later);
    const auto [v, k] = minima.back();
    minima.pop_back();
    // It stands when the scan rises by more than the threshold on both sides before any lower
    // point (prominence: the lower of the two ridges, less its DSP).
    const double threshold = dipThreshold(v, degreesOfFreedom);
    if (!(walks.ridge(k, true, threshold) - v > threshold) || !(walks.ridge(k, false, threshold) - v > threshold))
      continue;
    dips.push_back({k, std::min(walks.ridge(k, true), walks.ridge(k, false)) - v});
  }
  return dips;
}

std::vector<Dip> findDips(std::span<const ScanPoint> scan, double degreesOfFreedom, std::size_t maxCount) {
  std::vector<std::size_t> fitted;
  std::vector<double> values;
  fitted.reserve(scan.size());
  values.reserve(scan.size());
  for (std::size_t i = 0; i < scan.size(); ++i) {
    if (scan[i].fitted() && std::isfinite(scan[i].dsp)) {
      fitted.push_back(i);
      values.push_back(scan[i].dsp);
    }
  }
  std::vector<Dip> dips = findDipsOfValues(values, degreesOfFreedom, maxCount);
  for (Dip& dip : dips) dip.lowest = fitted[dip.lowest];
  return dips;
}

std::optional<Bottom> fitBottom(std::span<const ScanPoint> scan, std::size_t lowest, double degreesOfFreedom) {
  if (lowest >= scan.size() || !scan[lowest].fitted()) return std::nullopt;
  const double s0 = static_cast<double>(scan[lowest].dsp) * scan[lowest].dsp;
  const double band = degreesOfFreedom > 0 ? s0 * (1.0 + 4.0 / degreesOfFreedom) : s0;
  auto usable = [&](std::size_t i) { return scan[i].fitted() && std::isfinite(scan[i].dsp); };
  auto square = [&](std::size_t i) { return static_cast<double>(scan[i].dsp) * scan[i].dsp; };
  // The points on each side: at least the nearest fitted one, then all within the band.
  std::size_t first = lowest, last = lowest;
  bool leftNeighbour = false, rightNeighbour = false;
  for (std::size_t i = lowest; i-- > 0;) {
    if (!usable(i)) break;
    if (leftNeighbour && square(i) > band) break;
    first = i;
    leftNeighbour = true;
  }
  for (std::size_t i = lowest + 1; i < scan.size(); ++i) {
    if (!usable(i)) break;
    if (rightNeighbour && square(i) > band) break;
    last = i;
    rightNeighbour = true;
  }
  if (!leftNeighbour || !rightNeighbour) return std::nullopt;

  // Least squares of s = a + b x + c x^2 with x centred on the lowest point and scaled to the
  // span, so that the normal equations stay well conditioned.
  const double centre = scan[lowest].period;
  const double scale = std::max(scan[last].period - centre, centre - scan[first].period);
  double m[3][4] = {};
  for (std::size_t i = first; i <= last; ++i) {
    const double x = (scan[i].period - centre) / scale;
    const double powers[3] = {1.0, x, x * x};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += powers[r] * powers[c];
      m[r][3] += powers[r] * square(i);
    }
  }
  // Gaussian elimination with partial pivoting on the 3 x 3 system.
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
    if (m[pivot][col] == 0.0) return std::nullopt;
    std::swap(m[col], m[pivot]);
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const double factor = m[r][col] / m[col][col];
      for (int c = col; c < 4; ++c) m[r][c] -= factor * m[col][c];
    }
  }
  const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
  if (!(c > 0)) return std::nullopt;
  const double vertex = std::clamp(-b / (2 * c), (scan[first].period - centre) / scale,
                                   (scan[last].period - centre) / scale);
  Bottom bottom;
  bottom.period = centre + vertex * scale;
  bottom.dsp = std::sqrt(std::max(a + b * vertex + c * vertex * vertex, 0.0));
  bottom.curvature = c / (scale * scale);
  bottom.points = last - first + 1;
  return bottom;
}

std::optional<double> periodSigma(const Bottom& bottom, double degreesOfFreedom) {
  if (!(degreesOfFreedom > 0) || !(bottom.curvature > 0) || !(bottom.dsp > 0)) return std::nullopt;
  // dsp^2 + c sigma^2 = dsp^2 (1 + 1/nu)
  return std::sqrt(bottom.dsp * bottom.dsp / degreesOfFreedom / bottom.curvature);
}

}  // namespace lcfit::analysis
