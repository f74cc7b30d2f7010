#pragma once
// The phased light curve: every light curve's observations folded on the fitted period with
// the model through them; with the summaries, a second panel of residuals.

#include <optional>
#include <span>
#include <vector>

#include "lcplot/picture.h"
#include "lcplot/result_file.h"

namespace lcfit::lcplot {

void drawPhasedLightCurve(Picture& picture, const ResultFile& result,
                          const std::optional<std::vector<CurveSummary>>& summaries);

// max - min of the model curve, magnitudes.
double peakToPeak(const ResultFile& result);

}  // namespace lcfit::lcplot
