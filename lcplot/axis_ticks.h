#pragma once
// Where an axis gets its ticks and what they read: round steps, and as many decimals as the
// range needs, so that no two labels of an axis are the same however narrow the range.

#include <string>
#include <vector>

namespace lcfit::lcplot {

struct Tick {
  double value = 0.0;
  std::string label;
};

// About `target` ticks (at least two where the range allows) at multiples of 1, 2, 2.5 or 5 x 10^k
// inside [low, high], low < high.
std::vector<Tick> linearTicks(double low, double high, int target);

// For a logarithmic axis over the values [low, high], 0 < low < high: 1, 2 and 5 x 10^k (or
// only the powers of ten on a range of many decades) where at least three of them fall inside,
// else linear ticks of the values.
std::vector<Tick> logTicks(double low, double high, int target);

// The labels with the fewest decimals (at least `decimals`) that tell every value apart.
std::vector<std::string> distinctLabels(const std::vector<double>& values, int decimals);

}  // namespace lcfit::lcplot
