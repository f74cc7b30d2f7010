#pragma once
// The console report of the most recent fit, shown when a letter is typed at the settings prompt.

#include "fit/fit_settings.h"
#include "fit/fit_solution.h"
#include "input/observation_set.h"
#include "records/sink.h"

namespace lcfit {

// Steps back from the settings that the fit run left advanced: returns the period of the last
// fit (period - scanIncrement), and with a zero increment (order stepping) lowers
// settings.fitOrder by one, for good. Then writes the report: counts, order, T0, period, DSP, PE
// and the coefficients in records of ten. A solution that does not describe a fit of the current
// observations is shown with DSP and PE of zero and no coefficients.
double showSolutionReport(RecordSink& console, const ObservationSet& set, FitSettings& settings,
                          const FitSolution& solution);

}  // namespace lcfit
