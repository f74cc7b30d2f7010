#include "output/model_curve.h"

#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& curveLayout() {
  static const RecordLayout layout = parseLayout(kModelCurveLayout);
  return layout;
}

constexpr float kTimeStepCycles = 0.005f;
constexpr float kAngleStep = 0.031415928f;  // 2 pi / 200

}  // namespace

void writeModelCurve(RecordSink& resultFile, const FittedModel& model) {
  const float timeStep = static_cast<float>(static_cast<long double>(kTimeStepCycles) *
                                            static_cast<long double>(model.periodHours));
  float phaseTime = 0.0f;
  float phaseAngle = 0.0f;
  for (int line = 0; line < kModelCurveLines; ++line) {
    const Values values{phaseTime, fourierSum(model, phaseAngle)};
    writeRecords(resultFile, curveLayout(), values);
    phaseTime = static_cast<float>(static_cast<long double>(phaseTime) +
                                   static_cast<long double>(timeStep));
    phaseAngle = static_cast<float>(static_cast<long double>(phaseAngle) +
                                    static_cast<long double>(kAngleStep));
  }
}

}  // namespace lcfit
