#pragma once
// Synthetic observation sets for the fit tests.

#include <cmath>
#include <vector>

#include "input/observation_set.h"

namespace lcfit::testing {

struct CurveSpec {
  int count;
  float zeroPoint;
};

// Observations every 0.037 days from day 1000.2 on, with magnitudes of zero point + a sine and
// cosine of the given period (hours) and amplitudes, and uncertainty sigma. T0 and the centred
// times are set as loading would.
inline ObservationSet syntheticSet(const std::vector<CurveSpec>& curves, double periodHours,
                                   float sineAmplitude, float cosineAmplitude, float sigma = 0.01f) {
  ObservationSet set;
  set.T0 = 1000.5;
  double time = 1000.2;
  double weightSum = 0.0;
  for (const CurveSpec& curve : curves) {
    LightCurve lc;
    lc.count = curve.count;
    set.lightCurves.push_back(lc);
    for (int n = 0; n < curve.count; ++n, time += 0.037) {
      const double phase = 2.0 * M_PI * (time - set.T0) / (periodHours / 24.0);
      Observation obs;
      obs.time = time;
      obs.centredTime = time - set.T0;
      obs.magnitude = static_cast<float>(curve.zeroPoint + sineAmplitude * std::sin(phase) +
                                         cosineAmplitude * std::cos(phase));
      obs.uncertainty = sigma;
      obs.weightedMagnitude = static_cast<float>(static_cast<long double>(obs.magnitude) / sigma);
      set.observations.push_back(obs);
      weightSum += 1.0 / (double(sigma) * sigma);
    }
  }
  set.weightedMeanError = static_cast<float>(std::sqrt(1.0 / weightSum));
  return set;
}

}  // namespace lcfit::testing
