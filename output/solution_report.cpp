#include "output/solution_report.h"

#include "output/coefficient_list.h"
#include "records/layout.h"

namespace lcfit {

namespace {

// The coefficient group starts with a blank of its own: on the console the first column of every
// record is spacing control, and without it a zero point of 14.5 would start a new page and show
// as 4.5000, a negative value would lose its sign.
const RecordLayout& reportLayout() {
  static const RecordLayout layout = parseLayout(
      "(6H0NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/4H P =, F10.5, 8H   DSP =, F8.5, 7H   PE =, F9.7/ (1X, 10F7.4))");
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
