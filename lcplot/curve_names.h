#pragma once
// Names for the light curves of a fold that their file leaves blank (a delimited file without a
// band column has one light curve and no name for it), and for the nights that --zero-points
// nights cuts a light curve into (each piece would carry the whole curve's name): so that every
// entry of the legends tells its light curve apart.

#include <string>

#include "analysis/grouping.h"
#include "input/observation_set.h"

namespace lcfit::lcplot {

// `stem`: the observation file's name up to its first "." (RRL21992.raw.csv -> RRL21992). A
// blank label becomes the stem (one light curve) or "STEM K" (light curve K of several); with
// the nights grouping light curve K is "LABEL nK", or "night K" for a blank label. Labels keep
// the 12 characters of lcfit's records, the name cut to leave room for the number.
void nameLightCurves(ObservationSet& set, const std::string& stem, analysis::Grouping grouping);

}  // namespace lcfit::lcplot
