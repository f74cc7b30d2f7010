#pragma once
// Each light curve's own scatter about the fitted model, written to the summary file and the
// console.

#include <cstdint>

#include "input/observation_set.h"
#include "output/observation_lines.h"
#include "records/sink.h"

namespace lcfit {

struct LightCurveScatter {
  float DSP = 0.0f;
  float PE = 0.0f;
};

// With two or more observations: DSP = sqrt(NTOT x S / (n - 1) / degreesOfFreedom), the radicand
// rounded to 32 bits, and PE = DSP / sqrt(W). A single observation has no scatter of its own:
// DSP = 1 and PE = its uncertainty (singleUncertainty). Zero degrees of freedom give non-finite
// figures, which the records show as asterisks.
LightCurveScatter lightCurveScatter(const LightCurveSums& sums, std::int32_t count,
                                    float singleUncertainty, std::int32_t totalCount,
                                    float degreesOfFreedom);

// The summary line (phase text, zero point, PE, label) to the summary file, then the console
// line with the zero point shown as the mean magnitude, DSP and PE.
void writeLightCurveSummary(RecordSink& summaryFile, RecordSink& console, const LightCurve& curve,
                            float zeroPoint, LightCurveScatter scatter);

}  // namespace lcfit
