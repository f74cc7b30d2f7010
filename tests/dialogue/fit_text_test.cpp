// The texts a worker renders for a fit must be the bytes the writing stage would write itself:
// the same scan record and the same console line, for every value a field can overflow with and
// for the bar at both of its ends.
#include "dialogue/fit_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue/fit_run.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

struct TextCase {
  std::string name;
  std::int32_t fitOrder;
  double period;
  float DSP;
  float PE;
  float scaledPE;
  std::int32_t step;
  std::int32_t scanLength;
  float plotScale;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// What emitFit writes for one successful fit, on the console and in the scan file.
struct Written {
  std::string console;
  std::vector<std::string> scanRecords;
  double periodAfter;
};

TrialFit successfulFit(const TextCase& c) {
  TrialFit fit;
  fit.parameterCount = 1 + 2 * c.fitOrder;
  fit.degreesOfFreedom = 10.0f;
  fit.reachedSolver = true;
  fit.coefficients.assign(static_cast<std::size_t>(fit.parameterCount), 0.5f);
  fit.DSP = c.DSP;
  fit.PE = c.PE;
  fit.scaledPE = c.scaledPE;
  return fit;
}

FitSettings settingsFor(const TextCase& c) {
  FitSettings settings;
  settings.fitOrder = c.fitOrder;
  settings.orderEntry = c.fitOrder;
  settings.period = c.period;
  settings.scanIncrement = 0.01;
  settings.scanLength = c.scanLength;
  settings.plotScale = c.plotScale;
  return settings;
}

Written emit(const TextCase& c, const Trial& trial, const TrialFit& fit, const FitText* text) {
  Written written;
  std::ostringstream screen;
  ConsoleSink console(screen);
  MemorySink scanFile;
  FitSettings settings = settingsFor(c);
  FitSolution solution;
  RunOutput out{console, scanFile, settings, solution, runBarFactor(settings)};
  EXPECT_EQ(emitFit(out, trial, fit, text), RunEnd::Continues);
  written.console = screen.str();
  written.scanRecords = scanFile.records;
  written.periodAfter = settings.period;
  return written;
}

class RenderedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RenderedText, IsWhatTheWritingStageWritesItself) {
  const TextCase& c = GetParam();
  const Trial trial{.step = c.step, .fitOrder = c.fitOrder, .period = c.period};
  const TrialFit fit = successfulFit(c);
  const Written direct = emit(c, trial, fit, nullptr);

  FitText text;
  // A text reused from an earlier trial must not carry anything of it.
  renderFitText(Trial{.step = 3, .fitOrder = 2, .period = 8.0}, successfulFit(c),
                RunFigures{.barFactor = 1.0f, .scanLength = 4}, text);
  const FitSettings settings = settingsFor(c);
  renderFitText(trial, fit, RunFigures{.barFactor = runBarFactor(settings), .scanLength = c.scanLength},
                text);
  ASSERT_TRUE(text.rendered);
  const Written rendered = emit(c, trial, fit, &text);

  EXPECT_EQ(rendered.console, direct.console);
  EXPECT_EQ(rendered.scanRecords, direct.scanRecords);
  EXPECT_EQ(rendered.periodAfter, direct.periodAfter);
  // One scan record of two F9.5 fields and one console line of 79 columns behind the spacing
  // control: an order from 100 to 199 puts a "1" there, a form feed.
  ASSERT_EQ(direct.scanRecords.size(), 1u);
  EXPECT_EQ(direct.scanRecords[0].size(), 18u);
  const bool formFeed = c.fitOrder >= 100 && c.fitOrder < 200;
  EXPECT_EQ(direct.console.size(), formFeed ? 81u : 80u) << direct.console;
  EXPECT_EQ(direct.console.front() == '\f', formFeed);
  EXPECT_TRUE(direct.console.ends_with("\n"));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Fits, RenderedText,
    ::testing::Values(
        TextCase{"plain", 4, 10.01, 0.0123f, 0.0011f, 0.00112f, 2, 10, 10.0f},
        // Bar edges with plot scale 10 (bar factor 3): no mark below 1/6, column 1 just above,
        // column 30 from 9.84 on and for anything larger; no mark for a DSP that is not finite.
        TextCase{"no mark", 4, 10.0, 0.16f, 0.5f, 0.5f, 1, 10, 10.0f},
        TextCase{"first column", 4, 10.0, 0.17f, 0.5f, 0.5f, 1, 10, 10.0f},
        TextCase{"column 29", 4, 10.0, 9.8f, 0.5f, 0.5f, 1, 10, 10.0f},
        TextCase{"last column", 4, 10.0, 9.84f, 0.5f, 0.5f, 1, 10, 10.0f},
        TextCase{"beyond the bar", 4, 10.0, 1.0e6f, 0.5f, 0.5f, 1, 10, 10.0f},
        TextCase{"nan", 4, 10.0, kNaN, kNaN, kNaN, 1, 10, 10.0f},
        TextCase{"infinite", 4, 10.0, kInf, kInf, kInf, 1, 10, 10.0f},
        TextCase{"negative", 4, 10.0, -0.5f, -0.25f, -0.3f, 1, 10, 10.0f},
        // 12 x 0.208333328 + 0.5 rounds to 3 only in 32 bits.
        TextCase{"rounded position", 4, 10.0, 0.208333328f, 0.5f, 0.5f, 1, 10, 2.5f},
        // Values too large for their fields come out as asterisks.
        TextCase{"period of 1000 hours", 4, 1000.0, 0.02f, 0.01f, 0.01f, 1, 10, 10.0f},
        TextCase{"period of 100000 hours", 4, 123456.5, 0.02f, 0.01f, 0.01f, 1, 10, 10.0f},
        TextCase{"dsp of 100", 4, 10.0, 123.0f, 0.01f, 0.01f, 1, 10, 10.0f},
        TextCase{"pe of 10", 4, 10.0, 0.02f, 10.0f, 12.5f, 1, 10, 10.0f},
        TextCase{"step of 10000", 4, 10.0, 0.02f, 0.01f, 0.01f, 10000, 30000, 10.0f},
        TextCase{"order of 100", 100, 10.0, 0.02f, 0.01f, 0.01f, 1, 10, 10.0f},
        TextCase{"order of 1000", 1000, 10.0, 0.02f, 0.01f, 0.01f, 1, 10, 10.0f},
        TextCase{"tiny period", 1, 4.9e-324, 0.02f, 0.01f, 0.01f, 1, 10, 10.0f},
        TextCase{"rounding half", 4, 10.000005, 0.000005f, 0.00000005f, 0.00000015f, 1, 10, 10.0f}),
    ::lcfit::testing::CaseName());

// A text rendered for another period than the one the settings stand at (one bit apart) is not
// used: the writing stage writes the step from its own settings, as it always has.
TEST(RenderedText, IsUsedOnlyForTheOrderAndPeriodTheSettingsHold) {
  const TextCase c{"plain", 4, 10.01, 0.0123f, 0.0011f, 0.00112f, 2, 10, 10.0f};
  const TrialFit fit = successfulFit(c);
  const Trial trial{.step = c.step, .fitOrder = c.fitOrder, .period = c.period};
  const Written direct = emit(c, trial, fit, nullptr);
  const RunFigures figures{.barFactor = 3.0f, .scanLength = c.scanLength};
  const Trial others[] = {
      {.step = c.step, .fitOrder = c.fitOrder, .period = std::nextafter(c.period, 11.0)},
      {.step = c.step, .fitOrder = c.fitOrder + 1, .period = c.period},
  };
  for (const Trial& other : others) {
    FitText text;
    renderFitText(other, fit, figures, text);
    ASSERT_TRUE(text.rendered);
    const Written written = emit(c, trial, fit, &text);
    EXPECT_EQ(written.console, direct.console);
    EXPECT_EQ(written.scanRecords, direct.scanRecords);
  }
}

// Only a successful fit of a positive period has texts.
TEST(RenderedText, NothingIsRenderedForAStepThatEndsTheRun) {
  const TextCase c{"plain", 4, 10.0, 0.0123f, 0.0011f, 0.00112f, 1, 10, 10.0f};
  const RunFigures figures{.barFactor = 3.0f, .scanLength = 10};
  TrialFit failed = successfulFit(c);
  failed.status = -2;
  TrialFit tooLarge = successfulFit(c);
  tooLarge.tablesTooLarge = true;
  const struct {
    const char* name;
    Trial trial;
    TrialFit fit;
  } cases[] = {
      {"failed fit", Trial{.step = 1, .fitOrder = 4, .period = 10.0}, failed},
      {"tables too large", Trial{.step = 1, .fitOrder = 4, .period = 10.0}, tooLarge},
      {"zero period", Trial{.step = 1, .fitOrder = 4, .period = 0.0}, successfulFit(c)},
      {"negative period", Trial{.step = 1, .fitOrder = 4, .period = -1.0}, successfulFit(c)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    FitText text;
    renderFitText(Trial{.step = 1, .fitOrder = 4, .period = 10.0}, successfulFit(c), figures, text);
    ASSERT_TRUE(text.rendered);
    renderFitText(k.trial, k.fit, figures, text);
    EXPECT_FALSE(text.rendered);
    EXPECT_TRUE(text.scanRecord.empty());
    EXPECT_TRUE(text.progressLine.empty());
  }
}

}  // namespace
}  // namespace lcfit
