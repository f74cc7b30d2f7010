/*
 * Builds one list of values and writes it through the file layout or the console layout, so both
 * copies carry the same numbers. The fixed values go in first and the coefficients are appended
 * after them, in the order the layouts are filled.
 */
#include "output/solution_record.h"

#include "output/coefficient_list.h"
#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& fileLayout() {
  static const RecordLayout layout = parseLayout(kSolutionRecordFileLayout);
  return layout;
}

const RecordLayout& consoleLayout() {
  static const RecordLayout layout = parseLayout(kSolutionRecordConsoleLayout);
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
