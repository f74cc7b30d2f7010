// Cost of the in-order writing stage per fit: the direct path (formatting both texts on the
// writer) against putting out texts the workers rendered, and what the scan file's write per
// record, the console's flush per fit and holding Ctrl-C add on top.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogue/fit_run.h"

namespace {

using namespace lcfit;

struct Writer {
  std::ofstream screenFile{"/dev/null"};
  ConsoleSink console{screenFile};
  std::unique_ptr<RecordSink> scanFile;
  FitSettings settings;
  FitSolution solution;
  RunOutput out{console, *scanFile, settings, solution, 3.0f};
  TrialFit fit;
  FitText text;

  explicit Writer(std::unique_ptr<RecordSink> scan) : scanFile(std::move(scan)) {
    settings.scanLength = 1000000000;
    fit.parameterCount = 9;
    fit.degreesOfFreedom = 991.0f;
    fit.reachedSolver = true;
    fit.coefficients.assign(9, 0.25f);
    fit.DSP = 0.0123456f;
    fit.PE = 0.00123f;
    fit.scaledPE = 0.001231f;
  }
  Trial next(std::int32_t step) const {
    return Trial{.step = step, .fitOrder = settings.fitOrder, .period = settings.period};
  }
};

std::unique_ptr<RecordSink> scanFileFor(bool realFile) {
  if (!realFile) return std::make_unique<MemorySink>();
  return FileSink::create(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          "/lcfit_emit_bench.scn");
}

// range(0): 1 = texts rendered ahead (as by the workers, in batches outside the timing);
// range(1): 1 = scan file on disk (else in memory); range(2): 1 = console flushed per fit,
// 2 = flushed with Ctrl-C held around the fit's writes, as in the program.
void BM_EmitFit(benchmark::State& state) {
  const bool rendered = state.range(0) != 0;
  const bool realFile = state.range(1) != 0;
  const bool flushed = state.range(2) != 0;
  const bool interruptible = state.range(2) == 2;
  Writer w(scanFileFor(realFile));
  auto* memory = dynamic_cast<MemorySink*>(w.scanFile.get());
  const RunFigures figures{.barFactor = 3.0f, .scanLength = w.settings.scanLength};
  FitPlan plan = planRun(w.settings);
  constexpr std::size_t kBatch = 4096;
  std::vector<Trial> trials(kBatch);
  std::vector<FitText> texts(kBatch);
  std::size_t next = kBatch;
  for (auto _ : state) {
    if (next == kBatch) {
      state.PauseTiming();
      for (std::size_t i = 0; i < kBatch; ++i) {
        trials[i] = *nextTrial(plan);
        if (rendered) renderFitText(trials[i], w.fit, figures, texts[i]);
      }
      next = 0;
      state.ResumeTiming();
    }
    const Trial& trial = trials[next];
    const FitText* text = rendered ? &texts[next] : nullptr;
    ++next;
    if (interruptible) {
      sigset_t interrupt;
      sigset_t previous;
      sigemptyset(&interrupt);
      sigaddset(&interrupt, SIGINT);
      pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
      emitFit(w.out, trial, w.fit, text);
      w.console.flush();
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    } else {
      emitFit(w.out, trial, w.fit, text);
      if (flushed) w.console.flush();
    }
    if (memory != nullptr) memory->records.clear();
  }
}

BENCHMARK(BM_EmitFit)
    ->ArgNames({"rendered", "file", "flush"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({1, 1, 2})
    ->Args({0, 1, 2});

}  // namespace
