/*
 * Writes the solution record to both the result file and the console, then the plot header, the
 * model curve and one block per light curve, with a summary line after each block. A single
 * FittedModel, built from the solution and the reported fit, supplies the curve, the zero points
 * and the period in the trailer. Observation ranges are worked out first to last, because each
 * start depends on the counts before it, and are then used last to first.
 */
#include "output/output_pass.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "output/fitted_model.h"
#include "output/light_curve_summary.h"
#include "output/model_curve.h"
#include "output/observation_lines.h"
#include "output/plot_scripts.h"
#include "output/solution_record.h"

namespace lcfit {

namespace {

// The observations of every light curve: each owns `count` consecutive ones after those of the
// curves before it.
std::vector<std::span<const Observation>> observationsByCurve(const ObservationSet& set) {
  std::vector<std::span<const Observation>> curves;
  const std::span<const Observation> all = set.observations;
  std::size_t first = 0;
  for (const LightCurve& curve : set.lightCurves) {
    // A negative count becomes 0 and a count past the end is cut to what is left, so subspan stays
    // in range: counts 3 and 5 over 6 observations give 0..2 and 3..5.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(curve.count, 0)), all.size() - first);
    curves.push_back(all.subspan(first, count));
    first += count;
  }
  return curves;
}

}  // namespace

void writeOutputPass(RecordSink& console, RecordSink& resultFile, RecordSink& summaryFile,
                     const ObservationSet& set, const FitSolution& solution, ReportedFit fit) {
  writeSolutionRecord(resultFile, SolutionRecordCopy::File, set, solution, fit);
  writeSolutionRecord(console, SolutionRecordCopy::Console, set, solution, fit);
  writePlotHeader(resultFile, fit.fitOrder);

  const FittedModel model = makeFittedModel(solution, set.NLC(), fit);
  writeModelCurve(resultFile, model);

  const auto curves = observationsByCurve(set);
  const std::int32_t curveCount = set.NLC();
  for (std::int32_t L = curveCount; L >= 1; --L) {
    const LightCurve& curve = set.lightCurves[static_cast<std::size_t>(L - 1)];
    const std::span<const Observation> observations = curves[static_cast<std::size_t>(L - 1)];
    const float zeroPoint = coefficientAt(model, L);

    // With 3 light curves, L = 3, 2, 1 gets the block numbers 2, 3, 4.
    writeBlockHeader(resultFile, curveCount - L + 2, curve.label);
    // Declared inside the loop so that one light curve's sums do not carry into the next.
    LightCurveSums sums;
    for (const Observation& observation : observations)
      writeObservationLines(console, resultFile, model, observation, zeroPoint, sums);

    // front() of an empty span is undefined, so a light curve without observations takes 0.
    const float singleUncertainty = observations.empty() ? 0.0f : observations.front().uncertainty;
    const LightCurveScatter scatter = lightCurveScatter(
        sums, curve.count, singleUncertainty, set.NTOT(), solution.degreesOfFreedom);
    writeLightCurveSummary(summaryFile, console, curve, zeroPoint, scatter);
  }

  writePlotTrailer(resultFile, set.T0, set.title, model.periodHours);
}

}  // namespace lcfit
