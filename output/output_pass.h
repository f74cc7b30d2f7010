#pragma once
// One pass over the solution and the observations that fills the result file, the summary file
// and the console, in the order the plotting program and the reader expect.

#include "fit/fit_solution.h"
#include "input/observation_set.h"
#include "output/reported_fit.h"
#include "records/sink.h"

namespace lcfit {

// Result file: solution record, plot header, model curve, then per light curve from the last to
// the first its block header and data lines, and at the end the plot trailer. Console: the
// solution record, then per light curve its residual lines and summary line. Summary file: one
// line per light curve, last light curve first. The fit state is not changed.
void writeOutputPass(RecordSink& console, RecordSink& resultFile, RecordSink& summaryFile,
                     const ObservationSet& set, const FitSolution& solution, ReportedFit fit);

}  // namespace lcfit
