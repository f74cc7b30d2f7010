#include "output/observation_lines.h"

#include <cmath>

#include "fit/harmonic.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

const RecordLayout& residualLayout() {
  static const RecordLayout layout = parseLayout("(1X,F10.4,F8.4,F6.3,F12.5,3F7.3,F7.4,F7.3)");
  return layout;
}

const RecordLayout& dataLayout() {
  static const RecordLayout layout = parseLayout("(F10.4,F8.4,F6.3)");
  return layout;
}

// Observations up to this phase are repeated one period later, where the model curve runs on.
constexpr float kRepeatedPhase = 0.1f;

}  // namespace

ObservationPhase observationPhase(const FittedModel& model, double centredTime) {
  const double cycles = rounded::quotient<double>(centredTime, model.periodDays);
  ObservationPhase result;
  result.phase = rounded::difference(cycles, std::trunc(cycles));
  if (result.phase < 0.0f) result.phase = rounded::sum(result.phase, 1.0L);
  // The fit's own 2 pi, so that the phases agree with it.
  result.phaseAngle = rounded::product(result.phase, kTwoPi);
  result.phaseTime = rounded::product(result.phase, model.periodHours);
  return result;
}

void writeObservationLines(RecordSink& console, RecordSink& resultFile, const FittedModel& model,
                           const Observation& observation, float zeroPoint, LightCurveSums& sums) {
  const ObservationPhase phase = observationPhase(model, observation.centredTime);
  const float magnitude = observation.magnitude;
  const float sigma = observation.uncertainty;

  const float modelMagnitude = rounded::sum(zeroPoint, fourierSum(model, phase.phaseAngle));
  const float residual = rounded::difference(magnitude, modelMagnitude);
  const float normalised = rounded::quotient(residual, sigma);
  sums.squaredResiduals = rounded::plusProduct(sums.squaredResiduals, normalised, normalised);
  sums.weights = rounded::plusReciprocalOfProduct(sums.weights, sigma, sigma);
  const float relative = rounded::difference(magnitude, zeroPoint);

  const Values residualValues{phase.phaseTime, relative,  sigma,    observation.time, magnitude,
                              modelMagnitude,  residual,  normalised, phase.phase};
  writeRecords(console, residualLayout(), residualValues);

  const Values dataValues{phase.phaseTime, relative, sigma};
  writeRecords(resultFile, dataLayout(), dataValues);
  if (phase.phase <= kRepeatedPhase) {
    const float oneCycleLater = rounded::sum(phase.phaseTime, model.periodHours);
    const Values repeatedValues{oneCycleLater, relative, sigma};
    writeRecords(resultFile, dataLayout(), repeatedValues);
  }
}

}  // namespace lcfit
