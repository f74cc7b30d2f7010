#include "analysis/dips.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/split_pool.h"

namespace lcfit::analysis {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The highest DSP between each point and the nearest lower point on one side (infinite when
// there is none), by one pass with a stack of rising values. Of equal values the earlier one
// counts as the lower: DSPs rounded to a few decimals tie, and two tied points of one bottom
// must not both stand alone as the deepest.
std::vector<double> ridgesTowards(std::span<const double> values, bool leftwards) {
  const std::size_t n = values.size();
  std::vector<double> ridge(n, kInfinity);
  struct Entry {
    std::size_t index;
    double gap;  // highest value between the entry below it on the stack and this one
  };
  std::vector<Entry> stack;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = leftwards ? k : n - 1 - k;
    double highest = -kInfinity;
    while (!stack.empty() && (leftwards ? values[stack.back().index] > values[i]
                                        : values[stack.back().index] >= values[i])) {
      highest = std::max({highest, values[stack.back().index], stack.back().gap});
      stack.pop_back();
    }
    if (!stack.empty()) ridge[i] = std::max(highest, values[i]);
    stack.push_back({i, highest});
  }
  return ridge;
}

}  // namespace

double dipThreshold(double dsp, double degreesOfFreedom) {
  const double roughness = 16.0 * std::ldexp(std::abs(dsp), -23);
  if (!(degreesOfFreedom > 0)) return std::max(roughness, 1e-4 * std::abs(dsp));
  return std::max(roughness, std::abs(dsp) * (std::sqrt(1.0 + 1.0 / degreesOfFreedom) - 1.0));
}

std::vector<Dip> findDipsOfValues(std::span<const double> values, double degreesOfFreedom, std::size_t maxCount) {
  // The two sides' ridges side by side: on a scan of a million trials they are most of the time.
  std::vector<double> left, right;
  runInParts(2, [&](std::size_t part) { (part == 0 ? left : right) = ridgesTowards(values, part == 0); });
  std::vector<Dip> dips;
  for (std::size_t k = 1; k + 1 < values.size(); ++k) {
    // The first point of a flat bottom stands for it.
    if (!(values[k] < values[k - 1] && values[k] <= values[k + 1])) continue;
    const double col = std::min(left[k], right[k]);
    const double prominence = col - values[k];
    if (std::isfinite(prominence) && !(prominence > dipThreshold(values[k], degreesOfFreedom))) continue;
    dips.push_back({k, prominence});
  }
  // Deepest first, of equal ones the earlier: the order of a stable sort by DSP, without sorting
  // the many dips past the count.
  const auto deeper = [&](const Dip& a, const Dip& b) {
    return values[a.lowest] < values[b.lowest] || (values[a.lowest] == values[b.lowest] && a.lowest < b.lowest);
  };
  const std::size_t kept = std::min(maxCount, dips.size());
  std::partial_sort(dips.begin(), dips.begin() + static_cast<std::ptrdiff_t>(kept), dips.end(), deeper);
  dips.resize(kept);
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
