#pragma once
// Which observations share a zero point: all of them, the light curves of the input, or the
// input's light curves split into nights wherever the times jump by more than a gap.

#include <string_view>

#include "input/observation_set.h"

namespace lcfit::analysis {

enum class Grouping { One, LightCurves, Nights };

std::string_view groupingName(Grouping grouping);  // "one", "curves", "nights"

// The same observations in the same order with other light curves; the times, T0 and the
// weighted mean error do not depend on the grouping and stay as they are.
ObservationSet regrouped(const ObservationSet& set, Grouping grouping, double nightGapHours);

}  // namespace lcfit::analysis
