#pragma once
// The search as people read it (a table) and as scripts read it (one JSON document).

#include <string>

#include "analysis/search.h"

namespace lcfit::analysis {

// The minima, one line each, best first: rank, period, sigma, DSP, PE, relation, settings line.
std::string minimaTable(const SearchResult& result);

// The model comparison at the best period, orders then groupings.
std::string comparisonTable(const Comparison& comparison);

// Counts, grid, minima, comparison and bootstrap.
std::string searchReport(const SearchResult& result);

// The same as JSON: "object", "observations", "light_curves", "baseline_days", "order",
// "zero_points", "grid" {"spacing", "trials", "scanned", "failed", "complete", ...}, "minima"
// [{"rank", "period_h", "frequency_per_day", "sigma_h", "dsp", "pe", "alias", "settings_line",
// ...}], "comparison" and "bootstrap" (null when not made).
std::string searchJson(const SearchResult& result);

}  // namespace lcfit::analysis
