#pragma once
// The periodogram as plain ASCII text for a terminal: 72 columns at most.

#include <optional>
#include <span>
#include <utility>
#include <string>

#include "analysis/search.h"
#include "lcplot/periodogram.h"

namespace lcfit::lcplot {

inline constexpr int kTextColumns = 72;

// "*" marks the fits of the runs, "o" the order-stepping points, the digits 1 to 9 the first
// nine minima in the order of `minima`. Lower DSP is lower on the chart. The period axis spans
// `periodRange` (hours) where given, else the scan's periods; both axes are labelled at round
// values (as the pictures' ticks), each under (or beside) the column (row) nearest to it.
std::string textPeriodogram(const std::string& scanName, const Periodogram& periodogram,
                            std::span<const analysis::FoundMinimum> minima, int rows = 20,
                            std::optional<std::pair<double, double>> periodRange = std::nullopt);

}  // namespace lcfit::lcplot
