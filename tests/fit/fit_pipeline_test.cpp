// The fits of a run on several workers must reach the writing stage exactly as the plain order
// makes them: the same trials, in step order, bit for bit, and none past the point where the
// run ends. These tests also run under ThreadSanitizer (make test-tsan).
#include "fit/fit_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "dialogue/fit_run.h"
#include "fit/split_pool.h"
#include "fit_fixture.h"

namespace lcfit {
namespace {

using testing::syntheticSet;

// What the writing stage sees of one trial, with the floats as bits.
struct Taken {
  std::int32_t step;
  std::int32_t order;
  double period;
  std::int32_t status;
  std::uint32_t dsp;
  std::uint32_t scaledPE;
  std::vector<std::uint32_t> coefficients;
  std::vector<std::string> texts;  // the rendered scan record and progress line, file style
  bool operator==(const Taken&) const = default;
};

std::vector<std::string> textsOf(const FitText& text) {
  if (!text.rendered) return {};
  MemorySink sink;
  text.scanRecord.putInto(sink);
  text.progressLine.putInto(sink);
  return sink.records;
}

Taken taken(const Trial& trial, const TrialFit& fit, const FitText& text) {
  Taken t{trial.step, trial.fitOrder, trial.period, fit.status, 0, 0, {}, textsOf(text)};
  if (fit.status == 0) {
    t.dsp = std::bit_cast<std::uint32_t>(fit.DSP);
    t.scaledPE = std::bit_cast<std::uint32_t>(fit.scaledPE);
    for (std::int32_t j = 0; j < fit.parameterCount; ++j)
      t.coefficients.push_back(std::bit_cast<std::uint32_t>(fit.coefficients[j]));
  }
  return t;
}

FitSettings scanSettings(std::int32_t order, double period, double increment, std::int32_t length) {
  FitSettings s;
  s.fitOrder = order;
  s.orderEntry = order;
  s.period = period;
  s.scanIncrement = increment;
  s.scanLength = length;
  return s;
}

// Every trial of a whole run in the plain order, fitted and rendered one by one.
std::vector<Taken> plainOrder(const ObservationSet& set, const FitSettings& settings, const RunFigures& figures) {
  std::vector<Taken> expected;
  FitPlan plan = planRun(settings);
  FitTables tables;
  TrialFit fit;
  FitText text;
  while (const auto trial = nextTrial(plan)) {
    fitTrial(set, *trial, tables, fit);
    renderFitText(*trial, fit, figures, text);
    expected.push_back(taken(*trial, fit, text));
  }
  return expected;
}

// How the writing stage ends the run in each scenario.
struct Scenario {
  std::string name;
  FitSettings settings;
  std::int32_t stopAfterStep;  // take returns false after this step (0: only on a failed fit)
  std::int32_t throwAtStep;    // take throws at this step (0: never)
  std::int32_t expectedSteps;  // steps taken, the last one included
};

class Pipeline : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(Pipeline, HandsOnTheTrialsOfThePlainOrderAndStopsWhereTheRunEnds) {
  const ObservationSet set = syntheticSet({{25, 10.0f}, {20, 11.5f}}, 10.0, 0.3f, -0.2f);
  const std::vector<Scenario> scenarios = {
      {"whole scan", scanSettings(4, 9.5, 0.025, 40), 0, 0, 40},
      // 2 + 2 x 22 = 46 parameters for 45 observations: order 22, step 21, fails with -2.
      {"order stepping to a failure", scanSettings(2, 10.0, 0.0, 60), 0, 0, 21},
      {"ended by the writer", scanSettings(3, 9.0, 0.01, 50), 5, 0, 5},
      {"writer fails", scanSettings(3, 9.0, 0.01, 50), 0, 7, 7},
      {"single step", scanSettings(4, 10.0, 0.01, 1), 0, 0, 1},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    const RunFigures figures{.barFactor = 3.0f, .scanLength = scenario.settings.scanLength};
    const RenderFit render = [&](const Trial& trial, const TrialFit& fit, FitText& text) {
      renderFitText(trial, fit, figures, text);
    };
    // The plain order, written out here: fit, render, take, stop at a failure.
    std::vector<Taken> expected;
    {
      FitPlan plan = planRun(scenario.settings);
      FitTables tables;
      TrialFit fit;
      FitText text;
      while (const auto trial = nextTrial(plan)) {
        fitTrial(set, *trial, tables, fit);
        renderFitText(*trial, fit, figures, text);
        ASSERT_EQ(text.rendered, fit.status == 0);
        expected.push_back(taken(*trial, fit, text));
        if (fit.status != 0 || trial->step == scenario.stopAfterStep ||
            trial->step == scenario.throwAtStep)
          break;
      }
    }
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(scenario.expectedSteps));

    std::vector<Taken> seen;
    FitTables tables;
    auto take = [&](const Trial& trial, const TrialFit& fit, const FitText& text) {
      seen.push_back(taken(trial, fit, text));
      if (trial.step == scenario.throwAtStep) throw std::runtime_error("disk full");
      return fit.status == 0 && trial.step != scenario.stopAfterStep;
    };
    if (scenario.throwAtStep != 0) {
      EXPECT_THROW(runPipeline(set, planRun(scenario.settings), GetParam(), tables, render, take),
                   std::runtime_error);
    } else {
      runPipeline(set, planRun(scenario.settings), GetParam(), tables, render, take);
    }
    EXPECT_EQ(seen, expected);
  }
}

// A writing stage slower than the fits: the workers fill every slot and wait, and are woken
// again only once half the slots are free. Every trial must still come, once, in order.
TEST_P(Pipeline, KeepsTheWorkersGoingBehindASlowWriter) {
  const ObservationSet set = syntheticSet({{12, 10.0f}}, 10.0, 0.3f, -0.2f);
  const FitSettings settings = scanSettings(1, 9.0, 0.001, 400);
  const RunFigures figures{.barFactor = 3.0f, .scanLength = settings.scanLength};
  const RenderFit render = [&](const Trial& trial, const TrialFit& fit, FitText& text) {
    renderFitText(trial, fit, figures, text);
  };
  const std::vector<Taken> expected = plainOrder(set, settings, figures);
  std::vector<Taken> seen;
  FitTables tables;
  runPipeline(set, planRun(settings), GetParam(), tables, render,
              [&](const Trial& trial, const TrialFit& fit, const FitText& text) {
                seen.push_back(taken(trial, fit, text));
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                return true;
              });
  EXPECT_EQ(seen, expected);
}

// The writing stage may take the trials in runs: each run holds consecutive trials that follow
// the last run, never more than half the slots (four per worker), a single one with one worker.
TEST_P(Pipeline, HandsOnRunsOfConsecutiveTrialsBehindASlowWriter) {
  const ObservationSet set = syntheticSet({{12, 10.0f}}, 10.0, 0.3f, -0.2f);
  const FitSettings settings = scanSettings(1, 9.0, 0.001, 400);
  const RunFigures figures{.barFactor = 3.0f, .scanLength = settings.scanLength};
  const RenderFit render = [&](const Trial& trial, const TrialFit& fit, FitText& text) {
    renderFitText(trial, fit, figures, text);
  };
  const std::vector<Taken> expected = plainOrder(set, settings, figures);
  const std::size_t longestRun = GetParam() == 1 ? 1 : 4 * static_cast<std::size_t>(GetParam());
  std::vector<Taken> seen;
  std::vector<std::size_t> runs;
  FitTables tables;
  runPipelineInRuns(set, planRun(settings), GetParam(), tables, render,
                    [&](std::span<const ComputedTrial> run) {
                      runs.push_back(run.size());
                      for (const ComputedTrial& c : run) seen.push_back(taken(*c.trial, *c.fit, *c.text));
                      std::this_thread::sleep_for(std::chrono::microseconds(100));
                      return true;
                    });
  EXPECT_EQ(seen, expected);
  for (const std::size_t run : runs) {
    EXPECT_GE(run, 1u);
    EXPECT_LE(run, longestRun);
  }
}

// Runs take the threads kept from earlier runs and scans; a run that finds them busy with
// another's job (here: two runs at once, and one inside a job that holds them) starts threads
// of its own. Either way the same trials come, in order.
TEST_P(Pipeline, RunsOnTheKeptThreadsOrOnItsOwnWhenTheyAreBusy) {
  const ObservationSet set = syntheticSet({{40, 10.0f}, {30, 11.0f}}, 10.0, 0.3f, -0.2f);
  const FitSettings settings = scanSettings(3, 9.0, 0.002, 300);
  const RunFigures figures{.barFactor = 3.0f, .scanLength = settings.scanLength};
  const RenderFit render = [&](const Trial& trial, const TrialFit& fit, FitText& text) {
    renderFitText(trial, fit, figures, text);
  };
  const std::vector<Taken> expected = plainOrder(set, settings, figures);
  const auto runOnce = [&] {
    std::vector<Taken> seen;
    FitTables tables;
    runPipeline(set, planRun(settings), GetParam(), tables, render,
                [&](const Trial& trial, const TrialFit& fit, const FitText& text) {
                  seen.push_back(taken(trial, fit, text));
                  return true;
                });
    return seen;
  };
  std::vector<Taken> first, second, inside;
  {
    std::jthread other([&] { second = runOnce(); });
    first = runOnce();
  }
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  ASSERT_TRUE(runBeside(1, [](std::size_t) {}, [&] { inside = runOnce(); }));
  EXPECT_EQ(inside, expected);
  EXPECT_EQ(runOnce(), expected);
}

INSTANTIATE_TEST_SUITE_P(Workers, Pipeline, ::testing::Values(1, 2, 3, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

// A whole run through runFits: console, scan file, settings and solution as with one worker.
struct RunOutcome {
  std::string console;
  std::vector<std::string> scanRecords;
  FitSettings settings;
  FitSolution solution;
};

RunOutcome runWith(const ObservationSet& set, const FitSettings& start, const RunControl& control) {
  RunOutcome out;
  out.settings = start;
  std::ostringstream screen;
  ConsoleSink console(screen);
  MemorySink scanFile;
  FitTables tables;
  runFits(console, scanFile, set, out.settings, out.solution, tables, control);
  out.console = screen.str();
  out.scanRecords = scanFile.records;
  return out;
}

void expectSameRun(const RunOutcome& a, const RunOutcome& b) {
  EXPECT_EQ(a.console, b.console);
  EXPECT_EQ(a.scanRecords, b.scanRecords);
  EXPECT_EQ(a.settings.period, b.settings.period);
  EXPECT_EQ(a.settings.fitOrder, b.settings.fitOrder);
  EXPECT_EQ(a.settings.scanIncrement, b.settings.scanIncrement);
  EXPECT_EQ(a.solution.valid, b.solution.valid);
  EXPECT_EQ(a.solution.parameterCount, b.solution.parameterCount);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.solution.DSP), std::bit_cast<std::uint32_t>(b.solution.DSP));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.solution.PE), std::bit_cast<std::uint32_t>(b.solution.PE));
  EXPECT_EQ(a.solution.coefficients, b.solution.coefficients);
}

TEST(ThreadedRun, WritesWhatOneWorkerWritesAndEndsAtTheSameStep) {
  const ObservationSet set = syntheticSet({{25, 10.0f}, {20, 11.5f}}, 10.0, 0.3f, -0.2f);
  FitSettings pastZero = scanSettings(4, 0.25, -0.0625, 40);  // exactly 0 at step 5
  pastZero.orderEntry = -4;
  pastZero.scanRatio = 1.0;
  const struct {
    const char* name;
    FitSettings settings;
    std::size_t records;
    const char* lastLine;
  } cases[] = {
      {"linear scan", scanSettings(4, 9.5, 0.025, 40), 40, nullptr},
      {"order stepping to a failure", scanSettings(2, 10.0, 0.0, 60), 20, "INVERSION ERROR = -2"},
      {"period past zero", pastZero, 4, "Period must be positive - fit run ended."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome one = runWith(set, c.settings, RunControl{.workers = 1});
    const RunOutcome many = runWith(set, c.settings, RunControl{.workers = 6});
    EXPECT_EQ(one.scanRecords.size(), c.records);
    if (c.lastLine != nullptr) {
      EXPECT_TRUE(one.console.ends_with(std::string(c.lastLine) + "\n")) << one.console;
    }
    expectSameRun(one, many);
    // The run of the dialogue, which Ctrl-C may break off, writes the fits in batches.
    const std::atomic<bool> notInterrupted{false};
    for (const std::int32_t workers : {1, 6}) {
      SCOPED_TRACE(workers);
      expectSameRun(one, runWith(set, c.settings, RunControl{.workers = workers, .interrupted = &notInterrupted}));
    }
  }
}

TEST(ThreadedRun, AnInterruptEndsTheRunAfterTheFitBeingWritten) {
  const ObservationSet set = syntheticSet({{25, 10.0f}, {20, 11.5f}}, 10.0, 0.3f, -0.2f);
  const FitSettings start = scanSettings(4, 9.5, 0.25, 40);
  const std::atomic<bool> interrupted{true};
  for (const std::int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    const RunOutcome run =
        runWith(set, start, RunControl{.workers = workers, .interrupted = &interrupted});
    ASSERT_EQ(run.scanRecords.size(), 1u);
    EXPECT_EQ(run.scanRecords[0].substr(0, 9), "  9.50000");
    EXPECT_EQ(run.console.substr(0, 12), " 4   9.50000");
    EXPECT_TRUE(run.console.ends_with("   1 of  40\n")) << run.console;
    EXPECT_EQ(run.settings.period, 9.75);
    EXPECT_TRUE(run.solution.valid);
  }
}

// A console that takes its time over each line, so that the workers get ahead and the fits are
// written in batches; it can press Ctrl-C when a given line is out, and refuse all bytes past
// a given number (a full disk).
class ScriptedScreen final : public std::streambuf {
 public:
  std::string text;
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  std::int32_t interruptAtLine = 0;
  std::atomic<bool> interrupted{false};

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (text.size() >= capacity) return traits_type::eof();
    text.push_back(traits_type::to_char_type(c));
    if (c == '\n') {
      if (++lines_ == interruptAtLine) interrupted.store(true);
      std::this_thread::sleep_for(std::chrono::microseconds(40));
    }
    return c;
  }

 private:
  std::int32_t lines_ = 0;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start + 1));
  return lines;
}

struct ScriptedRun {
  ScriptedScreen screen;
  MemorySink scanFile;
  FitSettings settings;
  FitSolution solution;

  void run(const ObservationSet& set, const FitSettings& start, std::int32_t workers) {
    settings = start;
    std::ostream stream(&screen);
    ConsoleSink console(stream);
    FitTables tables;
    runFits(console, scanFile, set, settings, solution, tables,
            RunControl{.workers = workers, .interrupted = &screen.interrupted});
  }
};

// Ctrl-C while a batch is being written: the run ends after that batch, every line shown has
// its record and nothing else is recorded, and the settings stand one step past the last line,
// exactly as the same number of fits leave them on one worker.
TEST(ThreadedRun, CtrlCInABatchEndsTheRunAfterItWithARecordForEveryLine) {
  const ObservationSet set = syntheticSet({{12, 10.0f}}, 10.0, 0.3f, -0.2f);
  const FitSettings start = scanSettings(1, 9.0, 0.001, 600);
  const RunOutcome whole = runWith(set, start, RunControl{.workers = 1});
  const std::vector<std::string> allLines = linesOf(whole.console);
  ASSERT_EQ(allLines.size(), 600u);
  for (const std::int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    ScriptedRun run;
    run.screen.interruptAtLine = 50;
    run.run(set, start, workers);
    const std::vector<std::string> lines = linesOf(run.screen.text);
    EXPECT_EQ(run.screen.text.size(), lines.size() * 80);
    ASSERT_GE(lines.size(), 50u);
    // The batch it came in, at most four fits per worker, and no more.
    EXPECT_LT(lines.size(), workers == 1 ? 51u : 50u + 4 * 6);
    EXPECT_EQ(lines, std::vector<std::string>(allLines.begin(), allLines.begin() + lines.size()));
    EXPECT_EQ(run.scanFile.records,
              std::vector<std::string>(whole.scanRecords.begin(), whole.scanRecords.begin() + lines.size()));
    FitSettings advanced = start;
    for (std::size_t i = 0; i < lines.size(); ++i) advanceSettings(advanced);
    EXPECT_EQ(run.settings.period, advanced.period);
    EXPECT_TRUE(run.solution.valid);
  }
}

// A console that refuses the rest of a batch part way through a line: the run ends with the
// console's error, and the scan file keeps the records of the whole lines shown, no more.
TEST(ThreadedRun, AConsoleThatFillsInABatchTakesBackTheRecordsOfTheLinesNotShown) {
  const ObservationSet set = syntheticSet({{12, 10.0f}}, 10.0, 0.3f, -0.2f);
  const FitSettings start = scanSettings(1, 9.0, 0.001, 600);
  const RunOutcome whole = runWith(set, start, RunControl{.workers = 1});
  for (const std::int32_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    ScriptedRun run;
    run.screen.capacity = 80 * 60 + 33;
    EXPECT_THROW(run.run(set, start, workers), ConsoleWriteError);
    EXPECT_EQ(run.screen.text, whole.console.substr(0, 80 * 60 + 33));
    EXPECT_EQ(run.scanFile.records,
              std::vector<std::string>(whole.scanRecords.begin(), whole.scanRecords.begin() + 60));
  }
}

TEST(WorkerCount, ComesFromTheEnvironmentOrTheCpusThisProcessMayUse) {
  const char* saved = std::getenv("LCFIT_THREADS");
  const std::string savedValue = saved ? saved : "";
  ::unsetenv("LCFIT_THREADS");
  const std::int32_t cpus = fitWorkerCount();
  EXPECT_GE(cpus, 1);
  const struct {
    const char* value;
    std::int32_t workers;
  } cases[] = {{"1", 1}, {"3", 3}, {"64", 64}, {"100000", 1024}, {"0", cpus}, {"-2", cpus}, {"two", cpus},
               {"4x", cpus}, {"", cpus}};
  for (const auto& c : cases) {
    ::setenv("LCFIT_THREADS", c.value, 1);
    EXPECT_EQ(fitWorkerCount(), c.workers) << '"' << c.value << '"';
  }
  if (saved) {
    ::setenv("LCFIT_THREADS", savedValue.c_str(), 1);
  } else {
    ::unsetenv("LCFIT_THREADS");
  }
}

TEST(WorkerCount, NoMoreWorkersThanTheRunHasSteps) {
  const ObservationSet set = syntheticSet({{25, 10.0f}}, 10.0, 0.3f, -0.2f);
  EXPECT_EQ(workersForRun(8, set, planRun(scanSettings(4, 10.0, 0.01, 3))), 3);
  EXPECT_EQ(workersForRun(8, set, planRun(scanSettings(4, 10.0, 0.01, 0))), 1);
  EXPECT_EQ(workersForRun(1, set, planRun(scanSettings(4, 10.0, 0.01, 50))), 1);
  EXPECT_EQ(workersForRun(8, set, planRun(scanSettings(4, 10.0, 0.01, 50))), 8);
}

}  // namespace
}  // namespace lcfit
