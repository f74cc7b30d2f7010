#pragma once
// The periodogram picture: DSP against trial period (or frequency, either on a logarithmic
// axis), one line per run, order stepping as points, the deepest minima marked and labelled,
// the aliases of the best period marked.

#include <optional>
#include <span>
#include <string>

#include "analysis/aliases.h"
#include "analysis/search.h"
#include "lcplot/command_line.h"
#include "lcplot/periodogram.h"
#include "lcplot/picture.h"

namespace lcfit::lcplot {

struct PeriodogramView {
  bool frequency = false;    // x in cycles per day
  bool logarithmic = false;
  std::optional<AxisLimits> range;  // in the axis's unit
};

// Where a period lies on the x axis (before the logarithm).
inline double axisValue(const PeriodogramView& view, double periodHours) {
  return view.frequency ? 24.0 / periodHours : periodHours;
}

// The periods (hours) that the view's range covers; everything without a range.
AxisLimits periodLimits(const PeriodogramView& view);

// `title` stands over the plot ("Periodogram of STAR.scan.csv", or the user's).
void drawPeriodogram(Picture& picture, const std::string& title, const Periodogram& periodogram,
                     std::span<const analysis::FoundMinimum> minima, const PeriodogramView& view,
                     std::span<const analysis::AliasPosition> aliases);

}  // namespace lcfit::lcplot
