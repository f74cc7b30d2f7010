/*
 * Drives runFits with synthetic observations and in-memory sinks, and checks the scan records, the
 * console text and the settings a run leaves behind. Each test changes some settings in a fresh
 * ScanRun, calls run(), then reads both outputs back. The settings are both input and result:
 * runFits advances them in place, so a second run continues where the first stopped. The last test
 * checks the bar arithmetic alone, without a run.
 */
#include "dialogue/fit_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "dialogue/settings_dialogue.h"
#include "tests/fit/fit_fixture.h"

namespace lcfit {
namespace {

using testing::syntheticSet;

struct ScanRun {
  ObservationSet set = syntheticSet({{40, 10.0f}, {30, 11.5f}}, 10.0, 0.3f, -0.2f);
  FitSettings settings;
  FitSolution solution;
  FitTables tables;
  MemorySink scanFile;
  std::ostringstream screen;

  // The console sink is new for each call, but screen and scanFile belong to the struct, so output
  // from repeated runs accumulates.
  void run() {
    ConsoleSink console(screen);
    runFits(console, scanFile, set, settings, solution, tables);
  }
  // Returns every console line, messages included, so the size checks in the tests also prove that
  // nothing else was printed.
  std::vector<std::string> progressLines() const {
    std::vector<std::string> lines;
    std::istringstream in(screen.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST(FitRun, LinearScanFitsTenPeriodsAndLeavesThePeriodAdvanced) {
  ScanRun r;
  r.run();
  ASSERT_EQ(r.scanFile.records.size(), 10u);
  const char* periods[] = {" 10.00000", " 10.01000", " 10.02000", " 10.03000", " 10.04000",
                           " 10.05000", " 10.06000", " 10.07000", " 10.08000", " 10.09000"};
  const auto lines = r.progressLines();
  ASSERT_EQ(lines.size(), 10u);
  for (int s = 0; s < 10; ++s) {
    EXPECT_EQ(r.scanFile.records[s].size(), 18u);
    EXPECT_EQ(r.scanFile.records[s].substr(0, 9), periods[s]);
    // The console drops the first column (spacing control): order in 1-2, period in 3-12.
    ASSERT_EQ(lines[s].size(), 79u);
    EXPECT_EQ(lines[s].substr(0, 2), " 4");
    EXPECT_EQ(lines[s].substr(2, 10), std::string(" ") + periods[s]);
    std::ostringstream count;
    count.width(4);
    count << (s + 1);
    // The count takes four columns and " of  10" seven, which fills columns 68 to 78 of the 79.
    EXPECT_EQ(lines[s].substr(68), count.str() + " of  10");
  }
  // Ten additions of the 32-bit 0.01 (0.009999999776482582), each exact in extended precision
  // and rounded to 64 bits.
  EXPECT_EQ(r.settings.period, 10.099999997764826);
  EXPECT_TRUE(r.solution.valid);
}

TEST(FitRun, RatioScanEnlargesTheIncrementBeforeAddingIt) {
  ScanRun r;
  r.settings.orderEntry = -4;
  r.settings.scanIncrement = 0.1;
  r.settings.scanRatio = 1.02;  // 1 + 2 x 0.1 / 10
  r.settings.scanLength = 3;
  r.run();
  ASSERT_EQ(r.scanFile.records.size(), 3u);
  EXPECT_EQ(r.scanFile.records[0].substr(0, 9), " 10.00000");
  // The increment grows first: 0.1 x 1.02 = 0.102 gives 10.102, then 0.10404 gives 10.20604.
  EXPECT_EQ(r.scanFile.records[1].substr(0, 9), " 10.10200");
  EXPECT_EQ(r.scanFile.records[2].substr(0, 9), " 10.20604");
  // 0.1 x 1.02 three times, each product rounded to 64 bits.
  EXPECT_EQ(r.settings.scanIncrement, 0.10612080000000002);
}

TEST(FitRun, ZeroIncrementStepsTheOrderAtAFixedPeriod) {
  ScanRun r;
  r.settings.fitOrder = 2;
  r.settings.orderEntry = 2;
  r.settings.scanIncrement = 0.0;
  r.settings.scanLength = 3;
  r.run();
  const auto lines = r.progressLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 12), " 2  10.00000");
  EXPECT_EQ(lines[1].substr(0, 12), " 3  10.00000");
  EXPECT_EQ(lines[2].substr(0, 12), " 4  10.00000");
  // The order also advances after the last fit: 2, 3 and 4 are fitted and 5 is left.
  EXPECT_EQ(r.settings.fitOrder, 5);
  EXPECT_EQ(r.settings.period, 10.0);
}

TEST(FitRun, AFailureAtTheFirstStepWritesOnlyTheInversionMessage) {
  ScanRun r;
  r.set = syntheticSet({{3, 10.0f}}, 10.0, 0.1f, 0.1f);
  r.run();
  EXPECT_EQ(r.screen.str(), "INVERSION ERROR = -2\n");
  EXPECT_TRUE(r.scanFile.records.empty());
  // A failed step must not advance the period.
  EXPECT_EQ(r.settings.period, 10.0);
  EXPECT_FALSE(r.solution.valid);
}

TEST(FitRun, APeriodThatRunsPastZeroEndsTheRun) {
  ScanRun r;
  r.settings.period = 0.02;
  r.settings.scanIncrement = -0.01;
  r.settings.orderEntry = -4;
  r.settings.scanRatio = 1.0;
  r.settings.scanLength = 5;
  r.run();
  // Periods 0.02 and 0.01 are fitted. The next subtraction gives exactly 0, so the third of five
  // steps ends the run.
  EXPECT_EQ(r.scanFile.records.size(), 2u);
  EXPECT_NE(r.screen.str().find("Period must be positive - fit run ended.\n"), std::string::npos);
  EXPECT_FALSE(r.solution.valid);
}

TEST(FitRun, TwoRunsAppendToTheSameScanFile) {
  ScanRun r;
  r.settings.scanLength = 2;
  r.run();
  r.run();
  ASSERT_EQ(r.scanFile.records.size(), 4u);
  // The first run fitted 10.00 and 10.01 and left the period at 10.02.
  EXPECT_EQ(r.scanFile.records[2].substr(0, 9), " 10.02000");
  EXPECT_EQ(r.scanFile.records[3].substr(0, 9), " 10.03000");
}

TEST(ScatterBar, MarksTheDspOnThePlotScale) {
  const float barFactor = 3.0f;  // plot scale 10
  EXPECT_EQ(barPosition(barFactor, 5.0f), 15);
  EXPECT_EQ(barPosition(barFactor, 9.84f), 30);
  EXPECT_EQ(barPosition(barFactor, 1000.0f), 30);
  // The position is factor x DSP + 0.5, truncated: 0.98 gives 0, meaning no mark, while 0.17 gives
  // 1.01 and so column 1.
  EXPECT_EQ(barPosition(barFactor, 0.16f), 0);
  EXPECT_EQ(barPosition(barFactor, 0.17f), 1);
  EXPECT_EQ(barPosition(barFactor, INFINITY), 0);
  EXPECT_EQ(barPosition(barFactor, NAN), 0);
  // 12 x 0.208333328 + 0.5 is 2.99999994 in extended precision, but 3 once the sum is rounded
  // to 32 bits as the bar position is computed.
  EXPECT_EQ(barPosition(12.0f, 0.208333328f), 3);
  // Position 15 counts from one: 14 blanks, the mark, then 15 blanks keep the bar 30 wide.
  EXPECT_EQ(scatterBar(barFactor, 5.0f), std::string(14, ' ') + "+" + std::string(15, ' '));
  EXPECT_EQ(scatterBar(barFactor, 0.1f), std::string(30, ' '));
}

}  // namespace
}  // namespace lcfit
