#include "output/solution_report.h"

#include "output/coefficient_list.h"
#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& reportLayout() {
  static const RecordLayout layout = parseLayout(kSolutionReportLayout);
  return layout;
}

}  // namespace

double showSolutionReport(RecordSink& console, const ObservationSet& set, FitSettings& settings,
                          const FitSolution& solution) {
  const double reportedPeriod = static_cast<double>(static_cast<long double>(settings.period) -
                                                    static_cast<long double>(settings.scanIncrement));
  // Order stepping advanced the order instead of the period; every display steps it back.
  if (settings.scanIncrement == 0.0) settings.fitOrder -= 1;

  const float dsp = solution.valid ? solution.DSP : 0.0f;
  const float pe = solution.valid ? solution.PE : 0.0f;
  Values values{set.NLC(), set.NTOT(), settings.fitOrder, set.T0, reportedPeriod, dsp, pe};
  if (solution.valid) appendCoefficients(values, solution);
  writeRecords(console, reportLayout(), values);
  return reportedPeriod;
}

}  // namespace lcfit
