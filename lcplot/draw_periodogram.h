#pragma once
// The periodogram picture: DSP against trial period (or frequency, either on a logarithmic
// axis), one line per run, order stepping as points, the deepest minima marked and labelled,
// the aliases of the best period marked.

#include <optional>
#include <span>
#include <string>
#include <vector>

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

// What the search found beyond the minima: its spectral window (a panel under the periodogram,
// on the same period axis), its adopted period and its signals (lines across the plot, named at
// its top: "adopted", "f1", "f2", ...).
struct PeriodogramMarks {
  std::span<const WindowPoint> window;  // empty: no panel
  std::optional<MarkedPeriod> adopted;
  std::span<const MarkedPeriod> signals;
};

// What was drawn, on the axis's world values (log10 of the values on a logarithmic axis).
struct DrawnPeriodogram {
  std::vector<double> windowX, windowY;  // the window's line as drawn (decimated), power on y
  struct Mark {
    double x = 0;
    std::string name;   // "adopted", "f1", "f1 = adopted", ...
    bool named = false;  // its name stands at the top of the plot (else in the legend)
  };
  std::vector<Mark> marks;  // inside the plot, in the order adopted, f1, f2, ...
};

// `title` stands over the plot ("Periodogram of STAR.scan.csv", or the user's).
DrawnPeriodogram drawPeriodogram(Picture& picture, const std::string& title, const Periodogram& periodogram,
                                 std::span<const analysis::FoundMinimum> minima, const PeriodogramView& view,
                                 std::span<const analysis::AliasPosition> aliases, const PeriodogramMarks& marks = {});

}  // namespace lcfit::lcplot
