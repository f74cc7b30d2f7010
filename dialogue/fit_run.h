#pragma once
// A run of fits: scanLength fits with the period (or the order) advanced between them, one
// progress line on the console and one scan-file record per successful fit.

#include <atomic>
#include <cstdint>
#include <string>

#include "fit/fit_once.h"
#include "fit/fit_plan.h"
#include "fit/fit_settings.h"
#include "fit/fit_solution.h"
#include "fit/fit_tables.h"
#include "dialogue/fit_text.h"
#include "input/observation_set.h"
#include "records/sink.h"

namespace lcfit {

// A run in three stages: the plan (fit_plan.h) gives the trials in order, fitTrial computes each
// one on its own (and renderFitText its texts), and emitFit writes them in order and decides
// where the run ends.
struct RunControl {
  std::int32_t workers = 1;  // fits computed at the same time; 1 makes each right before it is written
  // Set (by a signal handler) to end the run after the fits being written; never when null.
  // Given, the fits ready together are written together, Ctrl-C held back around their writes.
  const std::atomic<bool>* interrupted = nullptr;
};

void runFits(ConsoleSink& console, RecordSink& scanFile, const ObservationSet& set,
             FitSettings& settings, FitSolution& solution, FitTables& tables,
             const RunControl& control = {});

// Where the results of a run go; `settings` and `solution` follow the fits as they are written.
struct RunOutput {
  ConsoleSink& console;
  RecordSink& scanFile;
  FitSettings& settings;
  FitSolution& solution;
  float barFactor;  // from runBarFactor at the start of the run
};

enum class RunEnd { Continues, Ended };

// Writes one computed trial, the next in order: its scan record and progress line, and the
// settings advanced past it; or the message that ends the run (a period that is not positive,
// a failed fit), with the solution as the failed fit leaves it. The texts come from `text` when
// it was rendered for the order and period the settings stand at (bit for bit), else they are
// written here from the settings and the solution.
RunEnd emitFit(RunOutput& out, const Trial& trial, const TrialFit& fit, const FitText* text = nullptr);

// 30 / plotScale, in 32 bits, fixed for the whole run.
float runBarFactor(const FitSettings& settings);

}  // namespace lcfit
