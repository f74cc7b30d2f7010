#include "fit/fit_run.h"

#include <pthread.h>
#include <signal.h>

#include <bit>
#include <cstdint>

#include "fit/fit_layouts.h"
#include "fit/fit_once.h"
#include "fit/fit_pipeline.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

const RecordLayout& failureLayout() {
  static const RecordLayout layout = parseLayout(kInversionErrorLayout);
  return layout;
}

// Blocks Ctrl-C for the calling thread while it lives.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous_);
  }
  ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

// The texts were rendered from the trial; they stand for this step only if the settings the run
// has advanced to hold the same order and the same period, to the bit.
bool renderedFor(const FitText& text, const FitSettings& settings) {
  return text.rendered && text.fitOrder == settings.fitOrder &&
         std::bit_cast<std::uint64_t>(text.period) == std::bit_cast<std::uint64_t>(settings.period);
}

}  // namespace

RunEnd emitFit(RunOutput& out, const Trial& trial, const TrialFit& fit, const FitText* text) {
  if (!(trial.period > 0.0)) {
    out.solution.valid = false;
    writeMessage(out.console, "Period must be positive - fit run ended.");
    return RunEnd::Ended;
  }
  keepFit(fit, out.solution);
  if (fit.tablesTooLarge) {
    writeMessage(out.console, "Not enough memory for this fit - fit run ended.");
    return RunEnd::Ended;
  }
  if (fit.status != 0) {
    const Value status[] = {fit.status};
    writeRecords(out.console, failureLayout(), status);
    return RunEnd::Ended;
  }
  if (text != nullptr && renderedFor(*text, out.settings)) {
    text->scanRecord.putInto(out.scanFile);
    text->progressLine.putInto(out.console);
  } else {
    writeScanRecord(out.scanFile, out.settings.period, out.solution.DSP);
    writeProgressLine(out.console,
                      ProgressFigures{.fitOrder = out.settings.fitOrder,
                                      .period = out.settings.period,
                                      .DSP = out.solution.DSP,
                                      .PE = out.solution.PE,
                                      .scaledPE = fit.scaledPE,
                                      .step = trial.step,
                                      .run = {.barFactor = out.barFactor,
                                              .scanLength = out.settings.scanLength}});
  }
  advanceSettings(out.settings);
  return RunEnd::Continues;
}

void runFits(ConsoleSink& console, RecordSink& scanFile, const ObservationSet& set,
             FitSettings& settings, FitSolution& solution, FitTables& tables,
             const RunControl& control) {
  RunOutput out{console, scanFile, settings, solution, runBarFactor(settings)};
  const RunFigures figures{.barFactor = out.barFactor, .scanLength = settings.scanLength};
  FitPlan plan = planRun(settings);
  const std::int32_t workers = workersForRun(control.workers, set, plan);
  // Called on the workers, each with its own text: it only reads `figures`.
  const RenderFit render = [&figures](const Trial& trial, const TrialFit& fit, FitText& text) {
    renderFitText(trial, fit, figures, text);
  };
  const TakeFit take = [&](const Trial& trial, const TrialFit& fit, const FitText& text) {
    if (control.interrupted == nullptr) return emitFit(out, trial, fit, &text) == RunEnd::Continues;
    RunEnd end;
    {
      // The record and the line of one fit are shown together: held back, a second Ctrl-C
      // (which ends the program) takes effect only after both are out.
      const InterruptsHeld held;
      // A scan record stays only with its progress line: a line the console refuses (a full
      // disk, a closed pipe) takes its record back.
      const std::int64_t scanEnd = scanFile.recordsEnd();
      try {
        end = emitFit(out, trial, fit, &text);
        console.flush();
      } catch (const ConsoleWriteError&) {
        scanFile.takeBackTo(scanEnd);
        throw;
      }
    }
    return end == RunEnd::Continues && !control.interrupted->load();
  };
  runPipeline(set, std::move(plan), workers, tables, render, take);
}

float runBarFactor(const FitSettings& settings) {
  return rounded::quotient(30.0L, settings.plotScale);
}

}  // namespace lcfit
