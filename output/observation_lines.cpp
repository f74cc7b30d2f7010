#include "output/observation_lines.h"

#include <cmath>

#include "records/layout.h"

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

void writeObservationLines(RecordSink& console, RecordSink& resultFile, const FittedModel& model,
                           const Observation& observation, float zeroPoint, LightCurveSums& sums) {
  const ObservationPhase phase = observationPhase(model, observation.centredTime);
  const float magnitude = observation.magnitude;
  const float sigma = observation.uncertainty;

  const float modelMagnitude =
      static_cast<float>(wide(zeroPoint) + wide(fourierSum(model, phase.phaseAngle)));
  const float residual = static_cast<float>(wide(magnitude) - wide(modelMagnitude));
  const float normalised = static_cast<float>(wide(residual) / wide(sigma));
  sums.squaredResiduals =
      static_cast<float>(wide(sums.squaredResiduals) + wide(normalised) * wide(normalised));
  sums.weights = static_cast<float>(wide(sums.weights) + 1.0L / (wide(sigma) * wide(sigma)));
  const float relative = static_cast<float>(wide(magnitude) - wide(zeroPoint));

  const Values residualValues{phase.phaseTime, relative,  sigma,    observation.time, magnitude,
                              modelMagnitude,  residual,  normalised, phase.phase};
  writeRecords(console, residualLayout(), residualValues);

  const Values dataValues{phase.phaseTime, relative, sigma};
  writeRecords(resultFile, dataLayout(), dataValues);
  if (phase.phase <= kRepeatedPhase) {
    const float oneCycleLater =
        static_cast<float>(wide(phase.phaseTime) + wide(model.periodHours));
    const Values repeatedValues{oneCycleLater, relative, sigma};
    writeRecords(resultFile, dataLayout(), repeatedValues);
  }
}

}  // namespace lcfit
