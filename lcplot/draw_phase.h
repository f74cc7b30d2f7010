#pragma once
// The phased light curve: every light curve's observations folded on the fitted period with
// the model through them; with the summaries, a second panel of residuals.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lcplot/command_line.h"
#include "lcplot/picture.h"
#include "lcplot/result_file.h"

namespace lcfit::lcplot {

struct PhaseStyle {
  std::optional<std::string> title;  // instead of "TITLE   P = ... h, K harmonics"
  std::optional<Epoch> epoch;        // phase 0 there instead of at lcfit's T0
  std::string sourceName;            // names a light curve whose label is blank
};

void drawPhasedLightCurve(Picture& picture, const ResultFile& result,
                          const std::optional<std::vector<CurveSummary>>& summaries, const PhaseStyle& style = {});

// The phase (0 to 1) of the model's faintest (MinimumLight) or brightest point, or of a time;
// 0 without an epoch.
double epochPhase(const ResultFile& result, const std::optional<Epoch>& epoch);

// max - min of the model curve, magnitudes.
double peakToPeak(const ResultFile& result);

}  // namespace lcfit::lcplot
