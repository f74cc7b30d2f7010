#pragma once
// Small pieces shared by the pictures.

#include <plstream.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace lcfit::lcplot {

// The span of the values drawn on one axis, with a margin so no mark sits on the frame.
struct AxisRange {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  AxisRange padded(double fraction) const {
    double width = high - low;
    if (!(width > 0)) width = std::max(std::abs(low) * 0.02, 1e-3);
    return {low - width * fraction, high + width * fraction};
  }
};

// Character height of the plotted symbols, relative to the text.
inline constexpr double kSymbolScale = 0.6;

struct LegendEntry {
  std::string text;  // already made fit for PLplot
  int colour = 1;
  const char* symbol = nullptr;  // nothing: a line
};

// The page height one legend line takes.
inline constexpr double kLegendLineHeight = 0.042;

// A legend of lines and symbols in the strip right of the plots (page x from `left`, page y from
// `bottom` to `top`), so that it never hides a point; entries beyond the strip's height are
// counted on its last line (their light curves keep colour and symbol in the plot). Leaves that
// strip as the viewport.
void drawLegend(plstream& plot, std::span<const LegendEntry> entries, double left, double top,
                double bottom);

}  // namespace lcfit::lcplot
