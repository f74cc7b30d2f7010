#pragma once
// The same observations (times, uncertainties, light curves) with other magnitudes: a model taken
// out (prewhitening), or a model put in their place (the spectral window's sinusoid). The set is
// made again through the observation records, as every input is, so that its magnitudes are the
// 32-bit values any fit of an input sees.

#include <span>

#include "input/observation_set.h"

namespace lcfit::analysis {

// `magnitudes` holds one value for each observation of `set`, in its order.
ObservationSet withMagnitudes(const ObservationSet& set, std::span<const double> magnitudes);

}  // namespace lcfit::analysis
