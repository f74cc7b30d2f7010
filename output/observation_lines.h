#pragma once
// Every observation phased with the reported period: its residual line on the console, its data
// line in the result file, and a second data line one period later for the first tenth of a cycle.

#include "input/observation_set.h"
#include "output/fitted_model.h"
#include "records/sink.h"

namespace lcfit {

struct ObservationPhase {
  float phase = 0.0f;      // f, cycles since the last phase zero, 0..1
  float phaseAngle = 0.0f; // phi = f x 2 pi, radians
  float phaseTime = 0.0f;  // x = f x P_h, hours
};

// The phase of an observation centredTime days after T0. The fraction is formed in 64 bits
// before it is rounded, and a negative one (before T0) is brought into 0..1.
ObservationPhase observationPhase(const FittedModel& model, double centredTime);

// Running sums of one light curve, for its own scatter figures.
struct LightCurveSums {
  float squaredResiduals = 0.0f;  // S: sum of z^2
  float weights = 0.0f;           // W: sum of 1/sigma^2
};

// Writes the residual line (x, y, sigma, t, m, model, r, z, f) to the console, the data line
// (x, y, sigma) to the result file and, for f <= 0.1, the data line again at x + P_h; adds the
// observation to `sums`. zeroPoint is c(L) of the observation's light curve.
void writeObservationLines(RecordSink& console, RecordSink& resultFile, const FittedModel& model,
                           const Observation& observation, float zeroPoint, LightCurveSums& sums);

}  // namespace lcfit
