/*
 * Turns one light curve's accumulated sums into its scatter figures and writes them to the summary
 * file and the console, each through a layout parsed once on first use.
 */
#include "output/light_curve_summary.h"


#include "output/output_layouts.h"
#include "records/layout.h"
#include "records/rounding.h"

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
  // Returning here also keeps the divisor count - 1 below from being zero.
  if (count < 2) return LightCurveScatter{1.0f, singleUncertainty};
  using rounded::widen;
  // One chain of three operations in extended, rounded once.
  const float radicand = static_cast<float>(widen(totalCount) * widen(sums.squaredResiduals) /
                                            widen(count - 1) / widen(degreesOfFreedom));
  // With totalCount 20, S = 8, count 5 and 10 degrees of freedom the radicand is 20 x 8 / 4 / 10 =
  // 4, so DSP = 2; W = 16 then gives PE = 0.5.
  LightCurveScatter scatter;
  scatter.DSP = rounded::squareRoot(radicand);
  scatter.PE = rounded::quotientByRoot(scatter.DSP, sums.weights);
  return scatter;
}

void writeLightCurveSummary(RecordSink& summaryFile, RecordSink& console, const LightCurve& curve,
                            float zeroPoint, LightCurveScatter scatter) {
  // Values must follow the field order of the layout, which has no place for DSP.
  const Values fileValues{curve.phaseText, zeroPoint, scatter.PE, curve.label};
  writeRecords(summaryFile, fileLayout(), fileValues);
  const Values consoleValues{curve.phaseText, zeroPoint, scatter.DSP, scatter.PE, curve.label};
  writeRecords(console, consoleLayout(), consoleValues);
}

}  // namespace lcfit
