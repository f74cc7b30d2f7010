#pragma once
// The console report of the most recent fit, shown when a letter is typed at the settings prompt.

#include <cstdint>

#include "fit/fit_settings.h"
#include "fit/fit_solution.h"
#include "input/observation_set.h"
#include "records/sink.h"

namespace lcfit {

// Steps back from the settings that the fit run left advanced and returns the period of the
// last fit (period - scanIncrement). With a zero increment (order stepping) the run advanced the
// order instead, so this lowers settings.fitOrder by one, for good: every display lowers it
// again, and the next run starts from the lowered order.
double stepBackToLastFit(FitSettings& settings);

// Writes the report: counts, fitOrder, T0, the period, DSP, PE and the coefficients in records
// of ten. A solution that does not describe a fit of the current observations is shown with DSP
// and PE of zero and no coefficients.
void writeSolutionReport(RecordSink& console, const ObservationSet& set, std::int32_t fitOrder,
                         double period, const FitSolution& solution);

}  // namespace lcfit
