#pragma once
// The loaded observations, grouped into light curves in file order.

#include <cstdint>
#include <string>
#include <vector>

namespace lcfit {

struct Observation {
  double time = 0.0;            // days, as read
  float magnitude = 0.0f;
  float uncertainty = 0.0f;     // as read, or 0.01 where the value read is 0 or negative
  float weightedMagnitude = 0.0f;  // magnitude / uncertainty
  double centredTime = 0.0;     // time - T0, days
};

struct LightCurve {
  std::int32_t count = 0;                // its observations, at least 1
  std::string label = std::string(12, ' ');
  std::string phaseText = std::string(6, ' ');
};

// Light curve k owns the `count` consecutive observations that follow those of curves 1..k-1.
struct ObservationSet {
  std::vector<Observation> observations;
  std::vector<LightCurve> lightCurves;
  std::string title = std::string(9, ' ');
  double T0 = 0.0;                 // days, always ending in .5
  float weightedMeanError = 0.0f;  // sqrt(1 / sum of 1/uncertainty^2)

  std::int32_t NTOT() const { return static_cast<std::int32_t>(observations.size()); }
  std::int32_t NLC() const { return static_cast<std::int32_t>(lightCurves.size()); }
};

}  // namespace lcfit
