#include "fit/fit_run.h"

#include <pthread.h>
#include <signal.h>

#include <cmath>
#include <optional>

#include "fit/fit_layouts.h"
#include "fit/fit_once.h"
#include "fit/fit_pipeline.h"
#include "records/layout.h"
#include "records/rounding.h"

namespace lcfit {

namespace {

constexpr int kBarWidth = 30;

const RecordLayout& scanRecordLayout() {
  static const RecordLayout layout = parseLayout(kScanRecordLayout);
  return layout;
}
const RecordLayout& progressLayout() {
  static const RecordLayout layout = parseLayout(kProgressLineLayout);
  return layout;
}
const RecordLayout& failureLayout() {
  static const RecordLayout layout = parseLayout(kInversionErrorLayout);
  return layout;
}

void writeProgressLine(ConsoleSink& console, const FitSettings& settings, const FitSolution& solution,
                       float scaledPE, float barFactor, std::int32_t step) {
  const std::string bar = scatterBar(barFactor, solution.DSP);
  Values values{settings.fitOrder, settings.period, solution.DSP};
  for (char c : bar) values.emplace_back(std::string(1, c));
  values.insert(values.end(), {Value{solution.PE}, Value{scaledPE}, Value{step},
                               Value{settings.scanLength}});
  writeRecords(console, progressLayout(), values);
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

}  // namespace

std::int32_t barPosition(float barFactor, float dsp) {
  if (!std::isfinite(dsp)) return 0;
  // The product and the sum are 32-bit values, each rounded as it is formed.
  const float product = rounded::product(barFactor, dsp);
  const float position = rounded::sum(product, 0.5L);
  if (!(position >= 0.0f)) return 0;
  if (position >= kBarWidth) return kBarWidth;
  return static_cast<std::int32_t>(position);
}

std::string scatterBar(float barFactor, float dsp) {
  std::string bar(kBarWidth, ' ');
  const std::int32_t position = barPosition(barFactor, dsp);
  if (position >= 1) bar[static_cast<std::size_t>(position - 1)] = '+';
  return bar;
}

RunEnd emitFit(RunOutput& out, const Trial& trial, const TrialFit& fit) {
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
  const Value scanRecord[] = {out.settings.period, out.solution.DSP};
  writeRecords(out.scanFile, scanRecordLayout(), scanRecord);
  writeProgressLine(out.console, out.settings, out.solution, fit.scaledPE, out.barFactor, trial.step);
  advanceSettings(out.settings);
  return RunEnd::Continues;
}

void runFits(ConsoleSink& console, RecordSink& scanFile, const ObservationSet& set,
             FitSettings& settings, FitSolution& solution, FitTables& tables,
             const RunControl& control) {
  RunOutput out{console, scanFile, settings, solution, runBarFactor(settings)};
  FitPlan plan = planRun(settings);
  const std::int32_t workers = workersForRun(control.workers, set, plan);
  runPipeline(set, std::move(plan), workers, tables, [&](const Trial& trial, const TrialFit& fit) {
    if (control.interrupted == nullptr) return emitFit(out, trial, fit) == RunEnd::Continues;
    RunEnd end;
    {
      // The record and the line of one fit are shown together: held back, a second Ctrl-C
      // (which ends the program) takes effect only after both are out.
      const InterruptsHeld held;
      end = emitFit(out, trial, fit);
      console.flush();
    }
    return end == RunEnd::Continues && !control.interrupted->load();
  });
}

float runBarFactor(const FitSettings& settings) {
  return rounded::quotient(30.0L, settings.plotScale);
}

}  // namespace lcfit
