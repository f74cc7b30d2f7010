/*
 * Checks that the set has enough observations for the order, fits it once at the given period, and
 * writes that fit as lcfit's records into memory sinks. The result and summary readers then parse
 * those records into the Fold, so a fresh fit is drawn from the same structures as a saved one.
 * Each stage relies on the one before it, and a failure found here leaves as an InputError
 * carrying the caller's name for the observations.
 */
#include "lcplot/fold.h"

#include <cstdio>

#include "analysis/grid.h"
#include "analysis/parameter_count.h"
#include "analysis/period_scan.h"
#include "fit/fit_once.h"
#include "lcplot/input_error.h"
#include "output/output_pass.h"
#include "records/sink.h"

namespace lcfit::lcplot {

Fold foldObservations(const std::string& name, const ObservationSet& set, double periodHours, std::int32_t order) {
  if (const auto few = analysis::tooFewObservations(set, order)) throw InputError(name, *few);
  const TrialFit fit = analysis::fitAt(set, periodHours, order);
  char period[64];
  std::snprintf(period, sizeof period, "%.10g h", periodHours);
  if (fit.tablesTooLarge) throw InputError(name, std::string("no fit at ") + period + ": the tables do not fit in memory");
  if (fit.status > 0) {
    // A rank: the observations cannot tell the parameters apart at this period in 32 bits.
    char span[64];
    std::snprintf(span, sizeof span, "%.4g h", analysis::baselineDays(set) * 24.0);
    throw InputError(name, std::string("no fit at ") + period + " (order " + std::to_string(order) +
                               "): not determined, the observations spanning " + span + " tell only " +
                               std::to_string(fit.status) + " of its " +
                               std::to_string(analysis::parameterCount(set.NLC(), order)) +
                               " parameters apart (a shorter period or a lower --order)");
  }
  // Positive values have already thrown above, so only a negative status gets here.
  if (fit.status != 0)
    throw InputError(name, std::string("no fit at ") + period + ": the solver failed (status " +
                               std::to_string(fit.status) + ")");
  FitSolution solution;
  keepFit(fit, solution);
  // The console text is collected and dropped; only the two record sinks are read back.
  MemorySink console, resultFile, summaryFile;
  writeOutputPass(console, resultFile, summaryFile, set, solution, ReportedFit{order, periodHours});
  // The records are this fit's, not the observation file's: a value too wide for them (say, the
  // coefficients of a period far beyond what the observations span) is said to be the fit's.
  Fold fold;
  try {
    // The result must be read first, because the summary reader takes it as an argument.
    fold.result = readResultRecords("result", std::move(resultFile.records));
    fold.summaries = readSummaryRecords("summary", summaryFile.records, fold.result);
  } catch (const InputError& error) {
    char span[64];
    std::snprintf(span, sizeof span, "%.4g h", analysis::baselineDays(set) * 24.0);
    // The reader's own message names only "result" or "summary", so it is wrapped with the user's
    // file, period and order.
    throw InputError(name, std::string("the fit at ") + period + " (order " + std::to_string(order) +
                               ") cannot be drawn from lcfit's records, the observations spanning " + span +
                               ": its " + error.what());
  }
  // Widened to 64 bits before doubling, so a huge order cannot overflow. Two zero points with
  // order 49 make 100 and pass silently; order 50 makes 102 and sets the note.
  const std::int64_t coefficients = std::int64_t{set.NLC()} + 2 * std::int64_t{order};
  if (coefficients > kDialogueCoefficients) {
    fold.note = "note: order " + std::to_string(order) + " with " + std::to_string(set.NLC()) +
                (set.NLC() == 1 ? " zero point" : " zero points") + " makes " + std::to_string(coefficients) +
                " coefficients, more than the " + std::to_string(kDialogueCoefficients) +
                " of lcfit's result records: drawn, but the dialogue cannot make this fit (no records are written)";
  }
  return fold;
}

}  // namespace lcfit::lcplot
