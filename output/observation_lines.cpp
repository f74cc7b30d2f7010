/*
 * Places one observation in the phase of the reported period, compares it with the model and
 * writes the outcome. writeObservationLines computes the phased values once, then feeds them to
 * the sums, the console line and the result-file lines in that order. The sums belong to the
 * caller and grow from call to call; only the parsed layouts are kept here between calls.
 */
#include "output/observation_lines.h"

#include <cmath>

#include "fit/harmonic.h"
#include "output/output_layouts.h"
#include "records/layout.h"
#include "records/rounding.h"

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

// Observations up to this phase are repeated one period later, where the model curve runs on.
constexpr float kRepeatedPhase = 0.1f;

}  // namespace

ObservationPhase observationPhase(const FittedModel& model, double centredTime) {
  const double cycles = rounded::quotient<double>(centredTime, model.periodDays);
  ObservationPhase result;
  // trunc cuts towards zero, so the fraction keeps the sign of cycles: -1.2 leaves -0.2, which the
  // next line turns into 0.8.
  result.phase = rounded::difference(cycles, std::trunc(cycles));
  if (result.phase < 0.0f) result.phase = rounded::sum(result.phase, 1.0L);
  // The fit's own 2 pi, so that the phases agree with it.
  result.phaseAngle = rounded::product(result.phase, kTwoPi);
  result.phaseTime = rounded::product(result.phase, model.periodHours);
  return result;
}

PhasedObservation phaseObservation(const FittedModel& model, const Observation& observation,
                                   float zeroPoint) {
  const float magnitude = observation.magnitude;
  PhasedObservation phased;
  phased.phase = observationPhase(model, observation.centredTime);
  // fourierSum needs the angle, so the phase has to be set before this.
  phased.modelMagnitude = rounded::sum(zeroPoint, fourierSum(model, phased.phase.phaseAngle));
  phased.residual = rounded::difference(magnitude, phased.modelMagnitude);
  phased.normalisedResidual = rounded::quotient(phased.residual, observation.uncertainty);
  phased.relativeMagnitude = rounded::difference(magnitude, zeroPoint);
  return phased;
}

void addToSums(LightCurveSums& sums, const PhasedObservation& phased, float sigma) {
  const float z = phased.normalisedResidual;
  sums.squaredResiduals = rounded::plusProduct(sums.squaredResiduals, z, z);
  // A residual of 0.03 with sigma 0.02 has z = 1.5, adding 2.25 to S and 2500 to W.
  sums.weights = rounded::plusReciprocalOfProduct(sums.weights, sigma, sigma);
}

void writeResidualLine(RecordSink& console, const Observation& observation,
                       const PhasedObservation& phased) {
  // The order matches the fields of kResidualLineLayout; its 3F7.3 takes magnitude, model
  // magnitude and residual.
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
  // With a period of 8 hours, phase 0.05 is written at 0.4 and again at 8.4 hours; phase 0.2 is
  // written once.
  if (phased.phase.phase <= kRepeatedPhase) {
    const float oneCycleLater = rounded::sum(phased.phase.phaseTime, model.periodHours);
    const Values repeatedValues{oneCycleLater, phased.relativeMagnitude, observation.uncertainty};
    writeRecords(resultFile, dataLayout(), repeatedValues);
  }
}

void writeObservationLines(RecordSink& console, RecordSink& resultFile, const FittedModel& model,
                           const Observation& observation, float zeroPoint, LightCurveSums& sums) {
  const PhasedObservation phased = phaseObservation(model, observation, zeroPoint);
  // sums must start at zero for each light curve and take in all its observations before
  // lightCurveScatter reads it.
  addToSums(sums, phased, observation.uncertainty);
  writeResidualLine(console, observation, phased);
  writeDataLines(resultFile, model, observation, phased);
}

}  // namespace lcfit
