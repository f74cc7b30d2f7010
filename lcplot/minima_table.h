#pragma once
// The console table of the deepest minima of a periodogram.

#include <optional>
#include <span>
#include <string>

#include "lcplot/degrees_of_freedom.h"
#include "lcplot/periodogram.h"

namespace lcfit::lcplot {

// One line per minimum, best first: rank, refined period, the 1-sigma uncertainty when the
// observation counts are known, the refined DSP and the settings line for that period.
std::string minimaTable(const std::string& scanName, std::span<const Minimum> minima, int order,
                        std::optional<ObservationCounts> counts);

}  // namespace lcfit::lcplot
