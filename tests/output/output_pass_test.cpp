#include "output/output_pass.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output_test_support.h"

namespace lcfit {
namespace {

using Lines = std::vector<std::string>;

// The two-curve fit of output_test_support.h, worked out by hand (P_d 1 day, H = .5 cos phi):
//   curve 1, sigma .25, Z 12:
//     tau 0     f 0   x 0   H  .5  model 12.5  m 12.75 r  .25 z  1 y  .75 (repeated at 24)
//     tau .5    f .5  x 12  H -.5  model 11.5  m 11.25 r -.25 z -1 y -.75
//     tau -.75  f .25 x 6   H  0   model 12    m 12    r 0    z 0  y 0
//     S 2, W 48: DSP sqrt(5 x 2 / 2 / 1) = 2.2360680, PE / sqrt 48 = .3227486
//   curve 2, sigma .5, Z 13:
//     tau .25   f .25 x 6   H  0   model 13    m 13.5  r  .5  z  1 y  .5
//     tau 2     f 0   x 0   H  .5  model 13.5  m 13    r -.5  z -1 y 0 (repeated at 24)
//     S 2, W 8: DSP sqrt(5 x 2 / 1 / 1) = 3.1622777, PE / sqrt 8 = 1.1180340
class OutputPassTest : public ::testing::Test {
 protected:
  OutputPassTest() {
    ConsoleSink consoleSink(consoleText);
    writeOutputPass(consoleSink, resultFile, summaryFile, data.set, data.solution, data.fit);
    console = testing::lines(consoleText.str());
  }

  testing::TwoCurveFit data = testing::twoCurveFit();
  std::ostringstream consoleText;
  MemorySink resultFile;
  MemorySink summaryFile;
  Lines console;
};

const Lines kSolutionRecord{"NLC =  2   NTOT =   5   NFIT =  1   T0 = 55000.5",
                            "P =  24.000000   DSP = 1.50000   PE = .2500000",
                            "F 12.0000 13.0000   .0000   .5000"};

TEST_F(OutputPassTest, ConsoleShowsTheSolutionThenTheLastLightCurveFirst) {
  const Lines expected{
      kSolutionRecord[0],
      kSolutionRecord[1],
      kSolutionRecord[2],
      "    6.0000   .5000  .500 55000.75000 13.500 13.000   .500 1.0000   .250",
      "     .0000   .0000  .500 55002.50000 13.000 13.500  -.500-1.0000   .000",
      "Phase =PH2     Mean Mag = 13.000  DSP = 3.16228  PE =1.1180340  SECOND      ",
      "     .0000   .7500  .250 55000.50000 12.750 12.500   .250 1.0000   .000",
      "   12.0000  -.7500  .250 55001.00000 11.250 11.500  -.250-1.0000   .500",
      "    6.0000   .0000  .250 54999.75000 12.000 12.000   .000  .0000   .250",
      "Phase =PH1     Mean Mag = 12.000  DSP = 2.23607  PE = .3227486  FIRST       "};
  EXPECT_EQ(console, expected);
}

TEST_F(OutputPassTest, SummaryFileHasOneLinePerLightCurveLastFirst) {
  const Lines expected{"PH2       13.000     1.118    SECOND      ",
                       "PH1       12.000      .323    FIRST       "};
  EXPECT_EQ(summaryFile.records, expected);
}

TEST_F(OutputPassTest, ResultFileHoldsTheBlocksInOrder) {
  const Lines& r = resultFile.records;
  // 3 solution lines, 15 header, 221 curve, 8 + 3 for curve 2, 8 + 4 for curve 1, 15 trailer.
  ASSERT_EQ(r.size(), 277u);
  EXPECT_EQ(Lines(r.begin(), r.begin() + 3), kSolutionRecord);
  EXPECT_EQ(r[3], "//pos 0 0 1 1");
  EXPECT_EQ(r[17], "//lt \" 1th Order Fit\" 2");
  EXPECT_EQ(r[18], "     .0000   .5000");  // model curve: H(0) = b1
  EXPECT_EQ(r[238].substr(0, 10), "   26.4001");  // its last phase time, 220 steps of .12 h

  const Lines secondBlock{"//nc",     "/sa m  2 2", "/sa n 1 2", "/sm ON",
                          "/sc OFF",  "/se y ON",   "/td \"xye\"", "//lt \"SECOND      \" 2",
                          "    6.0000   .5000  .500",
                          "     .0000   .0000  .500",
                          "   24.0000   .0000  .500"};
  EXPECT_EQ(Lines(r.begin() + 239, r.begin() + 250), secondBlock);

  const Lines thirdBlock{"//nc",     "/sa m  3 2", "/sa n 1 2", "/sm ON",
                         "/sc OFF",  "/se y ON",   "/td \"xye\"", "//lt \"FIRST       \" 2",
                         "     .0000   .7500  .250",
                         "   24.0000   .7500  .250",
                         "   12.0000  -.7500  .250",
                         "    6.0000   .0000  .250"};
  EXPECT_EQ(Lines(r.begin() + 250, r.begin() + 262), thirdBlock);

  EXPECT_EQ(r[262], "//nc");
  EXPECT_EQ(r[263], "/et x \"U. T.  Hours, 2455000.5\"");
  EXPECT_EQ(r[274], "/et g \"RR LYR      P = 24.00000 Hours\"");
  EXPECT_EQ(r[276], "/og OFF");
}

TEST(OutputPass, OneLightCurveShowsItsLinesInFileOrderThenOneSummary) {
  testing::TwoCurveFit data = testing::twoCurveFit();
  data.set.lightCurves.resize(1);
  data.set.lightCurves[0].count = 5;  // all five observations, zero point 12
  std::ostringstream text;
  ConsoleSink console(text);
  MemorySink resultFile;
  MemorySink summaryFile;
  writeOutputPass(console, resultFile, summaryFile, data.set, data.solution, data.fit);

  const Lines shown = testing::lines(text.str());
  ASSERT_EQ(shown.size(), 3u + 5u + 1u);
  EXPECT_EQ(shown[3].substr(24, 12), " 55000.50000");
  EXPECT_EQ(shown[7].substr(24, 12), " 55002.50000");
  EXPECT_EQ(shown[8].substr(0, 10), "Phase =PH1");
  EXPECT_EQ(summaryFile.records.size(), 1u);
  EXPECT_EQ(resultFile.records[240], "/sa m  2 2");
}

}  // namespace
}  // namespace lcfit
