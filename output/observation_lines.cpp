#include "output/observation_lines.h"

#include <cmath>

#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& residualLayout() {
  static const RecordLayout layout = parseLayout(kResidualLineLayout);
  return layout;
}

const RecordLayout& dataLayout() {
  static const RecordLayout layout = parseLayout(kDataLineLayout);
  return layout;
}

// 2 pi to ten digits, a 64-bit constant as in the fit, so that the phases agree with it.
constexpr double kTwoPi = 6.283185307;
// Observations up to this phase are repeated one period later, where the model curve runs on.
constexpr float kRepeatedPhase = 0.1f;

long double wide(float value) { return static_cast<long double>(value); }

}  // namespace

ObservationPhase observationPhase(const FittedModel& model, double centredTime) {
  const double cycles = static_cast<double>(static_cast<long double>(centredTime) /
                                            static_cast<long double>(model.periodDays));
  ObservationPhase result;
  result.phase = static_cast<float>(static_cast<long double>(cycles) -
                                    std::trunc(static_cast<long double>(cycles)));
  if (result.phase < 0.0f) result.phase = static_cast<float>(wide(result.phase) + 1.0L);
  result.phaseAngle = static_cast<float>(wide(result.phase) * static_cast<long double>(kTwoPi));
  result.phaseTime = static_cast<float>(wide(result.phase) * wide(model.periodHours));
  return result;
}

PhasedObservation phaseObservation(const FittedModel& model, const Observation& observation,
                                   float zeroPoint) {
  const float magnitude = observation.magnitude;
  PhasedObservation phased;
  phased.phase = observationPhase(model, observation.centredTime);
  phased.modelMagnitude =
      static_cast<float>(wide(zeroPoint) + wide(fourierSum(model, phased.phase.phaseAngle)));
  phased.residual = static_cast<float>(wide(magnitude) - wide(phased.modelMagnitude));
  phased.normalisedResidual =
      static_cast<float>(wide(phased.residual) / wide(observation.uncertainty));
  phased.relativeMagnitude = static_cast<float>(wide(magnitude) - wide(zeroPoint));
  return phased;
}

void addToSums(LightCurveSums& sums, const PhasedObservation& phased, float sigma) {
  const float z = phased.normalisedResidual;
  sums.squaredResiduals = static_cast<float>(wide(sums.squaredResiduals) + wide(z) * wide(z));
  sums.weights = static_cast<float>(wide(sums.weights) + 1.0L / (wide(sigma) * wide(sigma)));
}

void writeResidualLine(RecordSink& console, const Observation& observation,
                       const PhasedObservation& phased) {
  const Values values{phased.phase.phaseTime, phased.relativeMagnitude, observation.uncertainty,
                      observation.time,       observation.magnitude,    phased.modelMagnitude,
                      phased.residual,        phased.normalisedResidual, phased.phase.phase};
  writeRecords(console, residualLayout(), values);
}

void writeDataLines(RecordSink& resultFile, const FittedModel& model,
                    const Observation& observation, const PhasedObservation& phased) {
  const Values dataValues{phased.phase.phaseTime, phased.relativeMagnitude,
                          observation.uncertainty};
  writeRecords(resultFile, dataLayout(), dataValues);
  if (phased.phase.phase <= kRepeatedPhase) {
    const float oneCycleLater =
        static_cast<float>(wide(phased.phase.phaseTime) + wide(model.periodHours));
    const Values repeatedValues{oneCycleLater, phased.relativeMagnitude, observation.uncertainty};
    writeRecords(resultFile, dataLayout(), repeatedValues);
  }
}

void writeObservationLines(RecordSink& console, RecordSink& resultFile, const FittedModel& model,
                           const Observation& observation, float zeroPoint, LightCurveSums& sums) {
  const PhasedObservation phased = phaseObservation(model, observation, zeroPoint);
  addToSums(sums, phased, observation.uncertainty);
  writeResidualLine(console, observation, phased);
  writeDataLines(resultFile, model, observation, phased);
}

}  // namespace lcfit
