#include "output/solution_record.h"

#include "output/coefficient_list.h"
#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& fileLayout() {
  static const RecordLayout layout = parseLayout(
      "(5HNLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,          7H   T0 =, F8.1/3HP =, F11.6, 8H   DSP =, F8.5, 7H   PE =, F9.7/  (1HF, 9F8.4))");
  return layout;
}

const RecordLayout& consoleLayout() {
  static const RecordLayout layout = parseLayout(
      "(6H NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/4H P =, F11.6, 8H   DSP =, F8.5, 7H   PE =, F9.7/ (2H F, 9F8.4))");
  return layout;
}

}  // namespace

void writeSolutionRecord(RecordSink& sink, SolutionRecordCopy copy, const ObservationSet& set,
                         const FitSolution& solution, ReportedFit fit) {
  Values values{set.NLC(), set.NTOT(), fit.fitOrder, set.T0, fit.period, solution.DSP, solution.PE};
  appendCoefficients(values, solution);
  writeRecords(sink, copy == SolutionRecordCopy::File ? fileLayout() : consoleLayout(), values);
}

}  // namespace lcfit
