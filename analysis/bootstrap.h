#pragma once
// The false alarm probability of the best minimum: scans of the same grid with the magnitudes
// (each with its uncertainty) drawn again, with replacement, within each light curve, so that any
// periodic signal is destroyed while the times and the light curves stay.

#include <cstdint>
#include <span>

#include "analysis/period_scan.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct BootstrapResult {
  std::int32_t requested = 0;
  std::int32_t scans = 0;   // made: all requested, or fewer where the work was ended
  // Scans whose lowest DSP reached the best minimum's, each relative to its own set's scatter
  // about the zero points (the resampled magnitudes scatter more or less than the data's).
  std::int32_t asDeep = 0;
  double falseAlarm() const { return scans > 0 ? static_cast<double>(asDeep) / scans : 0.0; }
};

// The resampled set of draw `draw` (the same seed and draw give the same set), its values going
// through the observation records as every input does.
ObservationSet resampledSet(const ObservationSet& set, std::uint64_t seed, std::int32_t draw);

// `scans` resampled scans, or those finished when `keepGoing` ends the work. Each is screened
// (screenedReaches), with exact fits wherever a trial could reach the best DSP, unless
// `exactScans`: the same counts either way.
BootstrapResult bootstrapFalseAlarm(const ObservationSet& set, std::span<const double> periods, std::int32_t order,
                                    float bestDsp, std::int32_t scans, std::uint64_t seed, std::int32_t workers,
                                    const KeepGoing& keepGoing = {}, bool exactScans = false);

}  // namespace lcfit::analysis
