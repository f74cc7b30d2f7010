#include "output/light_curve_summary.h"

#include <cmath>

#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& fileLayout() {
  static const RecordLayout layout = parseLayout(kSummaryFileLayout);
  return layout;
}

const RecordLayout& consoleLayout() {
  static const RecordLayout layout = parseLayout(kSummaryConsoleLayout);
  return layout;
}

}  // namespace

LightCurveScatter lightCurveScatter(const LightCurveSums& sums, std::int32_t count,
                                    float singleUncertainty, std::int32_t totalCount,
                                    float degreesOfFreedom) {
  if (count < 2) return LightCurveScatter{1.0f, singleUncertainty};
  const float radicand = static_cast<float>(static_cast<long double>(totalCount) *
                                            static_cast<long double>(sums.squaredResiduals) /
                                            static_cast<long double>(count - 1) /
                                            static_cast<long double>(degreesOfFreedom));
  LightCurveScatter scatter;
  scatter.DSP = static_cast<float>(std::sqrt(static_cast<long double>(radicand)));
  scatter.PE = static_cast<float>(static_cast<long double>(scatter.DSP) /
                                  std::sqrt(static_cast<long double>(sums.weights)));
  return scatter;
}

void writeLightCurveSummary(RecordSink& summaryFile, RecordSink& console, const LightCurve& curve,
                            float zeroPoint, LightCurveScatter scatter) {
  const Values fileValues{curve.phaseText, zeroPoint, scatter.PE, curve.label};
  writeRecords(summaryFile, fileLayout(), fileValues);
  const Values consoleValues{curve.phaseText, zeroPoint, scatter.DSP, scatter.PE, curve.label};
  writeRecords(console, consoleLayout(), consoleValues);
}

}  // namespace lcfit
