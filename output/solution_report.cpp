/*
 * Finds the period and order of the last fit and writes the console report of a solution.
 */
#include "output/solution_report.h"

#include "output/coefficient_list.h"
#include "output/output_layouts.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

const RecordLayout& reportLayout() {
  static const RecordLayout layout = parseLayout(kSolutionReportLayout);
  return layout;
}

}  // namespace

double stepBackToLastFit(FitSettings& settings) {
  // With period 5.02 and increment 0.01 this gives 5.01; settings.period itself stays as it is.
  // With increment 0 the period comes back unchanged.
  const double lastPeriod = rounded::difference<double>(settings.period, settings.scanIncrement);
  if (settings.scanIncrement == 0.0) settings.fitOrder -= 1;
  return lastPeriod;
}

void writeSolutionReport(RecordSink& console, const ObservationSet& set, std::int32_t fitOrder,
                         double period, const FitSolution& solution) {
  const float dsp = solution.valid ? solution.DSP : 0.0f;
  const float pe = solution.valid ? solution.PE : 0.0f;
  // The list ends here for an invalid solution, so the report has no coefficients to show.
  Values values{set.NLC(), set.NTOT(), fitOrder, set.T0, period, dsp, pe};
  if (solution.valid) appendCoefficients(values, solution);
  writeRecords(console, reportLayout(), values);
}

}  // namespace lcfit
