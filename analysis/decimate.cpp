/*
 * Walks the line once, tracking four indices for the current pixel column, and writes them out
 * when the column changes and once at the end.
 */
#include "analysis/decimate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lcfit::analysis {

LinePoints decimateLine(std::span<const double> x, std::span<const double> y, double low, double high, int columns) {
  LinePoints out;
  const std::size_t n = std::min(x.size(), y.size());
  if (n == 0) return out;
  // An empty or reversed range gives scale 0, which puts finite points in column 0.
  const double scale = high > low ? columns / (high - low) : 0.0;
  auto columnOf = [&](double value) {
    const double at = std::floor((value - low) * scale);
    // Clamped while still a double, so that a far-off value cannot overflow the cast; columns must
    // be at least 1.
    return static_cast<long>(std::clamp(at, 0.0, static_cast<double>(columns - 1)));
  };
  std::size_t first = 0, lowest = 0, highest = 0;
  long column = columnOf(x[0]);
  auto flush = [&](std::size_t last) {
    std::array<std::size_t, 4> keep{first, lowest, highest, last};
    // Sorting brings repeated indices together: 0, 2, 0, 3 yields 0, 2, 3.
    std::sort(keep.begin(), keep.end());
    for (std::size_t k = 0; k < keep.size(); ++k) {
      if (k > 0 && keep[k] == keep[k - 1]) continue;
      out.x.push_back(x[keep[k]]);
      out.y.push_back(y[keep[k]]);
    }
  };
  for (std::size_t i = 1; i < n; ++i) {
    const long c = columnOf(x[i]);
    if (c != column) {
      flush(i - 1);
      first = lowest = highest = i;
      column = c;
      continue;
    }
    if (y[i] < y[lowest]) lowest = i;
    if (y[i] > y[highest]) highest = i;
  }
  flush(n - 1);
  return out;
}

}  // namespace lcfit::analysis
