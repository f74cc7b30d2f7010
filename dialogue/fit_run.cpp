#include "dialogue/fit_run.h"

#include <pthread.h>
#include <signal.h>

#include <bit>
#include <cstdint>
#include <span>

#include "dialogue/fit_layouts.h"
#include "fit/fit_once.h"
#include "fit/fit_pipeline.h"
#include "output/scan_record.h"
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

// A fit that ends the run, with the message that says so: a period that is not positive, or a
// failed fit (the solution as it leaves it). Nothing is written for a successful fit.
RunEnd emitEnd(RunOutput& out, const Trial& trial, const TrialFit& fit) {
  if (!(trial.period > 0.0)) {
    out.solution.valid = false;
    writeMessage(out.console, "Period must be positive - fit run ended.");
    return RunEnd::Ended;
  }
  if (fit.tablesTooLarge || fit.status != 0) keepFit(fit, out.solution);
  if (fit.tablesTooLarge) {
    writeMessage(out.console, "Not enough memory for this fit - fit run ended.");
    return RunEnd::Ended;
  }
  if (fit.status != 0) {
    const Value status[] = {fit.status};
    writeRecords(out.console, failureLayout(), status);
    return RunEnd::Ended;
  }
  return RunEnd::Continues;
}

// The texts of a successful fit into the given sinks, and the settings advanced past it.
void emitSuccess(RunOutput& out, RecordSink& scanRecords, RecordSink& progressLines, const Trial& trial,
                 const TrialFit& fit, const FitText* text) {
  keepFit(fit, out.solution);
  if (text != nullptr && renderedFor(*text, out.settings)) {
    text->scanRecord.putInto(scanRecords);
    text->progressLine.putInto(progressLines);
  } else {
    writeScanRecord(scanRecords, out.settings.period, out.solution.DSP);
    writeProgressLine(progressLines,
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
}

// The writing stage of a run that Ctrl-C may break off: the fits ready together are written
// together, their scan records in one write and then their progress lines in one write, with
// Ctrl-C held back around both: a second Ctrl-C (which ends the program) takes effect only
// once both are out. A scan record stays only with its progress line: a console
// that refuses lines (a full disk, a closed pipe) takes their records back, and a scan file
// that fills takes only the lines of the records it kept.
class BatchWriter {
 public:
  BatchWriter(RunOutput& out, const std::atomic<bool>& interrupted) : out_(out), interrupted_(interrupted) {}

  bool take(std::span<const ComputedTrial> run) {
    // Once Ctrl-C was pressed, the next fit is the last one shown.
    const std::size_t count = interrupted_.load() ? 1 : run.size();
    scanRecords_.clear();
    progressLines_.clear();
    RunEnd end = RunEnd::Continues;
    std::size_t i = 0;
    for (; i < count; ++i) {
      const ComputedTrial& c = run[i];
      // A fit that ends the run is written after the ones before it are out.
      if (!(c.trial->period > 0.0) || c.fit->tablesTooLarge || c.fit->status != 0) break;
      emitSuccess(out_, scanRecords_, progressLines_, *c.trial, *c.fit, c.text);
      scanRecords_.endItem();
      progressLines_.endItem();
    }
    {
      const InterruptsHeld held;
      if (scanRecords_.items() > 0) writeBatch();
      if (i < count) end = emitEnd(out_, *run[i].trial, *run[i].fit);
      out_.console.flush();
    }
    return end == RunEnd::Continues && i == run.size() && !interrupted_.load();
  }

 private:
  void writeBatch() {
    const std::size_t items = scanRecords_.items();
    std::size_t recorded = 0;
    try {
      out_.scanFile.putItems(scanRecords_, items, recorded);
    } catch (const FatalError&) {
      // The scan file kept `recorded` records whole: their lines are shown, then its report.
      showLines(recorded);
      throw;
    }
    showLines(items);
  }

  void showLines(std::size_t items) {
    std::size_t shown = 0;
    try {
      out_.console.putItems(progressLines_, items, shown);
    } catch (const ConsoleWriteError&) {
      out_.scanFile.takeBackItems(scanRecords_, shown, items);
      throw;
    }
  }

  RunOutput& out_;
  const std::atomic<bool>& interrupted_;
  RecordBatch scanRecords_;
  RecordBatch progressLines_;
};

}  // namespace

RunEnd emitFit(RunOutput& out, const Trial& trial, const TrialFit& fit, const FitText* text) {
  if (emitEnd(out, trial, fit) == RunEnd::Ended) return RunEnd::Ended;
  emitSuccess(out, out.scanFile, out.console, trial, fit, text);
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
  if (control.interrupted == nullptr) {
    const TakeFit take = [&](const Trial& trial, const TrialFit& fit, const FitText& text) {
      return emitFit(out, trial, fit, &text) == RunEnd::Continues;
    };
    runPipeline(set, std::move(plan), workers, tables, render, take);
    return;
  }
  BatchWriter writer(out, *control.interrupted);
  runPipelineInRuns(set, std::move(plan), workers, tables, render,
                    [&writer](std::span<const ComputedTrial> run) { return writer.take(run); });
}

float runBarFactor(const FitSettings& settings) {
  return rounded::quotient(30.0L, settings.plotScale);
}

}  // namespace lcfit
