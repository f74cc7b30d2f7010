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

// One observation against the fitted model: what its residual line and data lines show.
struct PhasedObservation {
  ObservationPhase phase;
  float relativeMagnitude = 0.0f;   // y = m - c(L), the zero point taken off
  float modelMagnitude = 0.0f;      // c(L) + H(phi)
  float residual = 0.0f;            // r = m - model magnitude
  float normalisedResidual = 0.0f;  // z = r / sigma
};

// zeroPoint is c(L) of the observation's light curve.
PhasedObservation phaseObservation(const FittedModel& model, const Observation& observation,
                                   float zeroPoint);

// Running sums of one light curve, for its own scatter figures.
struct LightCurveSums {
  float squaredResiduals = 0.0f;  // S: sum of z^2
  float weights = 0.0f;           // W: sum of 1/sigma^2
};

// S += z^2, W += 1/sigma^2, each rounded to 32 bits.
void addToSums(LightCurveSums& sums, const PhasedObservation& phased, float sigma);

// The residual line (x, y, sigma, t, m, model, r, z, f), console.
void writeResidualLine(RecordSink& console, const Observation& observation,
                       const PhasedObservation& phased);

// The data line (x, y, sigma) and, for f <= 0.1, the same line again at x + P_h, result file.
void writeDataLines(RecordSink& resultFile, const FittedModel& model,
                    const Observation& observation, const PhasedObservation& phased);

// All of the above for one observation, in the order of the output pass: residual line, data
// lines, and the observation added to `sums`.
void writeObservationLines(RecordSink& console, RecordSink& resultFile, const FittedModel& model,
                           const Observation& observation, float zeroPoint, LightCurveSums& sums);

}  // namespace lcfit
