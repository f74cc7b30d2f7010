/*
 * Checks that a fit solution is written as the same lines to a memory sink and to a console
 * stream. Each case supplies the number of light curves, the coefficients and the expected lines,
 * and the test body builds the remaining inputs from fixed values. The first two expected lines
 * therefore differ between cases only in NLC, while the coefficient lines show wrapping and
 * overflow.
 */
#include "output/solution_record.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output_test_support.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

struct RecordCase {
  const char* name;
  std::int32_t lightCurves;
  std::vector<float> coefficients;
  std::vector<std::string> expected;
};
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }


class SolutionRecordTest : public ::testing::TestWithParam<RecordCase> {};

// NTOT 20, order 4, T0 45000.5, period 8.519 h, DSP 1.25, PE 0.0125.
TEST_P(SolutionRecordTest, FileAndConsoleShowTheSameLines) {
  const RecordCase& c = GetParam();
  ObservationSet set;
  set.T0 = 45000.5;
  set.observations.resize(20);
  // 20 divides evenly by the one or two curves of the cases, so the curve sizes add up to the 20
  // observations. Three curves would give 6 each and only 18 in all.
  for (std::int32_t L = 0; L < c.lightCurves; ++L)
    set.lightCurves.push_back(testing::lightCurve(20 / c.lightCurves, "V", "0"));
  FitSolution solution;
  solution.coefficients = c.coefficients;
  // Derived from the vector so that the count and the stored coefficients agree in every case.
  solution.parameterCount = static_cast<std::int32_t>(c.coefficients.size());
  solution.DSP = 1.25f;
  solution.PE = 0.0125f;
  solution.valid = true;
  // Order and period are passed separately from the solution: 4 appears as NFIT and 8.519 as P.
  const ReportedFit fit{4, 8.519};

  MemorySink file;
  writeSolutionRecord(file, SolutionRecordCopy::File, set, solution, fit);
  EXPECT_EQ(file.records, c.expected);

  std::ostringstream out;
  ConsoleSink console(out);
  writeSolutionRecord(console, SolutionRecordCopy::Console, set, solution, fit);
  // The console text is one string, so it is split into lines before being compared with the same
  // expectation as the file records.
  EXPECT_EQ(testing::lines(out.str()), c.expected);
}

// F8.4: 1000 and -100 need nine columns; 12.5 " 12.5000", -0.25 "  -.2500", 0.125 "   .1250", 1.5 "  1.5000", -1 " -1.0000",
// 0 "   .0000", 2 "  2.0000", 0.5 "   .5000", -0.75 "  -.7500".
INSTANTIATE_TEST_SUITE_P(
    Coefficients, SolutionRecordTest,
    ::testing::Values(
        RecordCase{"NineFillOneLine",
                   1,
                   {12.5f, -0.25f, 0.125f, 1.5f, -1.0f, 0.0f, 2.0f, 0.5f, -0.75f},
                   {"NLC =  1   NTOT =  20   NFIT =  4   T0 = 45000.5",
                    "P =   8.519000   DSP = 1.25000   PE = .0125000",
                    "F 12.5000  -.2500   .1250  1.5000 -1.0000   .0000  2.0000   .5000  -.7500"}},
        RecordCase{"TenLeaveOneForASecondLine",
                   2,
                   {12.5f, -0.25f, 0.125f, 1.5f, -1.0f, 0.0f, 2.0f, 0.5f, -0.75f, 999.9999f},
                   {"NLC =  2   NTOT =  20   NFIT =  4   T0 = 45000.5",
                    "P =   8.519000   DSP = 1.25000   PE = .0125000",
                    "F 12.5000  -.2500   .1250  1.5000 -1.0000   .0000  2.0000   .5000  -.7500",
                    "F999.9999"}},
        RecordCase{"TooLargeForItsField",
                   1,
                   {1000.0f, -100.0f, -99.99f},
                   {"NLC =  1   NTOT =  20   NFIT =  4   T0 = 45000.5",
                    "P =   8.519000   DSP = 1.25000   PE = .0125000",
                    "F****************-99.9900"}}),
    ::lcfit::testing::CaseName());

}  // namespace
}  // namespace lcfit
