// The result and summary files of the Eros dialogue case read back through the shared structure
// of the output pass: every block lands where lcplot needs it.
#include "lcplot/result_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "lcplot/draw_phase.h"
#include "lcplot/input_error.h"

namespace lcfit::lcplot {
namespace {

const std::string kFiles =
    LCFIT_SOURCE_DIR "/tests/e2e/cases/real_data_eros_scan_and_output/expected/files/";

TEST(ResultFile, EveryBlockOfTheErosResult) {
  const ResultFile result = readResultFile(kFiles + "EROSFIT.CMP");
  EXPECT_EQ(result.NLC, 2);
  EXPECT_EQ(result.NTOT, 215);
  EXPECT_EQ(result.fitOrder, 4);
  EXPECT_EQ(result.T0, 58495.5);
  EXPECT_EQ(result.period, 5.29);
  EXPECT_FLOAT_EQ(result.DSP, 8.01263f);
  ASSERT_EQ(result.coefficients.size(), 10u);
  EXPECT_FLOAT_EQ(result.coefficients[0], 7.9f);
  EXPECT_FLOAT_EQ(result.coefficients[1], 8.4307f);
  EXPECT_FLOAT_EQ(result.coefficients[9], -0.1195f);
  EXPECT_EQ(result.title, "433 Eros ");
  ASSERT_EQ(result.model.size(), 221u);
  EXPECT_FLOAT_EQ(result.model[0].magnitude, -0.1004f);
  EXPECT_FLOAT_EQ(result.model[220].phaseTime, 5.819f);
  // The last light curve's block first: lines 249-464 and 473-531 of the file.
  ASSERT_EQ(result.curves.size(), 2u);
  EXPECT_EQ(result.curves[0].label, "20190112 T03");
  EXPECT_EQ(result.curves[0].points.size(), 216u);
  EXPECT_FLOAT_EQ(result.curves[0].points[1].phaseTime, 5.3815f);
  EXPECT_FLOAT_EQ(result.curves[0].points[1].magnitude, -0.0067f);
  EXPECT_FLOAT_EQ(result.curves[0].points[1].uncertainty, 0.004f);
  EXPECT_EQ(result.curves[1].label, "20190112 V38");
  EXPECT_EQ(result.curves[1].points.size(), 59u);

  // The model from the coefficients is the model curve, to the four decimals it is written in.
  for (std::size_t i = 0; i < result.model.size(); i += 20) {
    const double angle = 2 * std::numbers::pi * result.model[i].phaseTime / result.period;
    EXPECT_NEAR(modelMagnitude(result, angle), result.model[i].magnitude, 1e-3) << i;
  }
  double low = 1e9, high = -1e9;
  for (const ModelPoint& point : result.model) {
    low = std::min(low, point.magnitude);
    high = std::max(high, point.magnitude);
  }
  EXPECT_DOUBLE_EQ(peakToPeak(result), high - low);
  EXPECT_GT(peakToPeak(result), 0.4);

  const std::vector<CurveSummary> summaries = readSummaryFile(kFiles + "EROSFIT.FAZ", result);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_FLOAT_EQ(summaries[0].zeroPoint, 8.431f);
  EXPECT_FLOAT_EQ(summaries[0].PE, 0.002f);
  EXPECT_EQ(summaries[1].label, "20190112 V38");
  EXPECT_FLOAT_EQ(summaries[1].zeroPoint, 7.9f);
}

TEST(ResultFile, TheSummaryOfAnotherResultIsRefused) {
  ResultFile other = readResultFile(kFiles + "EROSFIT.CMP");
  other.curves.pop_back();
  EXPECT_THROW(readSummaryFile(kFiles + "EROSFIT.FAZ", other), InputError);
}

}  // namespace
}  // namespace lcfit::lcplot
