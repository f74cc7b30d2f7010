#pragma once
// A run of fits: scanLength fits with the period (or the order) advanced between them, one
// progress line on the console and one scan-file record per successful fit.

#include <cstdint>
#include <string>

#include "fit/fit_settings.h"
#include "fit/fit_solution.h"
#include "fit/fit_tables.h"
#include "input/observation_set.h"
#include "records/sink.h"

namespace lcfit {

void runFits(ConsoleSink& console, RecordSink& scanFile, const ObservationSet& set,
             FitSettings& settings, FitSolution& solution, FitTables& tables);

// The 30-column scatter bar with "+" where the DSP falls on the plot scale (no mark for a
// position of 0 or a DSP that is not finite).
std::string scatterBar(float barFactor, float dsp);

// Position of the "+" (0 = none), clamped to 0..30.
std::int32_t barPosition(float barFactor, float dsp);

// The settings after one successful step: the order (zero increment), the increment (ratio
// scan) and the period, in this order.
void advanceSettings(FitSettings& settings);

}  // namespace lcfit
