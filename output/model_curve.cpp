/*
 * Tabulates the fitted curve line by line, advancing time and angle together.
 */
#include "output/model_curve.h"

#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

const RecordLayout& curveLayout() {
  static const RecordLayout layout = parseLayout(kModelCurveLayout);
  return layout;
}

// Both steps stand for the same 1/200 cycle, so one cannot change without the other.
constexpr float kTimeStepCycles = 0.005f;
constexpr float kAngleStep = 0.031415928f;  // 2 pi / 200

}  // namespace

void writeModelCurve(RecordSink& resultFile, const FittedModel& model) {
  // For a period of 8 hours the step is 0.04, and the last line lies near 8.8.
  const float timeStep = rounded::product(kTimeStepCycles, model.periodHours);
  float phaseTime = 0.0f;
  float phaseAngle = 0.0f;
  for (int line = 0; line < kModelCurveLines; ++line) {
    const Values values{phaseTime, fourierSum(model, phaseAngle)};
    writeRecords(resultFile, curveLayout(), values);
    phaseTime = rounded::sum(phaseTime, timeStep);
    phaseAngle = rounded::sum(phaseAngle, kAngleStep);
  }
}

}  // namespace lcfit
