// lcscan where the data or 32-bit sums cannot give an answer: constant magnitudes report no
// period, fits the observations cannot determine are "not determined" in the table, and a file
// too large for 32-bit sums reports its minimum from double-precision fits, saying so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

RunResult lcscanIn(const fs::path& dir, const std::string& arguments) {
  return runCollecting("cd '" + dir.string() + "' && '" LCSCAN_BINARY "' " + arguments, dir / "io");
}

// A CSV file of `count` observations at `times(i)` with magnitudes `magnitude(i, time)`.
template <class Time, class Magnitude>
void writeObservations(const fs::path& path, std::int64_t count, const Time& times, const Magnitude& magnitude,
                       double error) {
  std::string text = "jd,mag,err\n";
  char line[80];
  for (std::int64_t i = 0; i < count; ++i) {
    const double t = times(i);
    std::snprintf(line, sizeof line, "%.5f,%.3f,%.3f\n", t, magnitude(i, t), error);
    text += line;
  }
  writeFile(path, text);
}

// Uniform in (0, 1) from the 32-bit generator, the same on every platform.
double uniform(std::mt19937& random) { return (static_cast<double>(random()) + 0.5) / 4294967296.0; }

TEST(LcscanDegenerate, ConstantMagnitudesReportNoPeriod) {
  // Before: a "best period" of 3.42 h with DSP 0.000118 and a settings line, from rounding.
  TempDir temp;
  std::mt19937 random(4);
  std::vector<double> times(120);
  for (double& t : times) t = 2459000.0 + 3 * uniform(random);
  std::sort(times.begin(), times.end());
  writeObservations(temp.path() / "flat.csv", 120, [&](std::int64_t i) { return times[i]; },
                    [](std::int64_t, double) { return 12.345; }, 0.010);
  const RunResult run = lcscanIn(temp.path(), "flat.csv --periods 2:20 --no-compare");
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const std::vector<std::string> lines = splitLines(run.stdoutText);
  ASSERT_EQ(lines.size(), 5u) << run.stdoutText;
  EXPECT_EQ(lines[4],
            "no period: the magnitudes do not vary beyond their uncertainties (chi^2 = 0 for 119 degrees of freedom "
            "about the zero points, P = 1, at or above 0.001)");
  EXPECT_EQ(run.stdoutText.find("settings line"), std::string::npos);

  const RunResult json = lcscanIn(temp.path(), "flat.csv --periods 2:20 --no-compare --json --force");
  ASSERT_EQ(json.status, 0) << json.stderrText;
  EXPECT_NE(json.stdoutText.find("\"minima\": [], \"variability\": {\"chi_square\": 0, \"degrees_of_freedom\": 119, "
                                 "\"probability\": 1, \"varies\": false, \"reason\": \"the magnitudes do not vary"),
            std::string::npos)
      << json.stdoutText;
}

TEST(LcscanDegenerate, TwoDistinctTimesAreNotDeterminedAtEveryPeriod) {
  // Before: DSPs from rounding noise, a minimum and a settings line. Two times tell two of the
  // three parameters of order 1 apart, whatever the period.
  TempDir temp;
  std::mt19937 random(2);
  writeObservations(temp.path() / "two.csv", 40, [](std::int64_t i) { return 2459000.0 + 0.1 * (i % 2); },
                    [&](std::int64_t, double) { return 12.0 + 0.2 * uniform(random); }, 0.010);
  const RunResult run = lcscanIn(temp.path(), "two.csv --periods 2:5 --step 0.5 --order 1 --no-compare");
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const std::vector<std::string> rows = splitLines(readFile(temp.path() / "two.scan.csv"));
  // Every row an exact fit: a grid this small is not screened.
  const std::vector<std::string> expected = {
      "# lcscan order=1 zero-points=curves night-gap-h=8 input=two.csv",
      "period_h,frequency_per_day,dsp,pe,status,exact", "2,12,nan,nan,not determined,1",
      "2.5,9.6,nan,nan,not determined,1",           "3,8,nan,nan,not determined,1",
      "3.5,6.857142857142857,nan,nan,not determined,1", "4,6,nan,nan,not determined,1",
      "4.5,5.333333333333333,nan,nan,not determined,1", "5,4.8,nan,nan,not determined,1"};
  EXPECT_EQ(rows, expected);
  EXPECT_NE(run.stdoutText.find("scanned: 7 of 7 trial periods, 7 not determined in 32-bit arithmetic "
                                "(rank-deficient or condition above 4096)\n\nno minimum: no trial period's fit is determined\n"),
            std::string::npos)
      << run.stdoutText;
}

TEST(LcscanDegenerate, ManyObservationsGiveTheDoublePrecisionMinimum) {
  // A sinusoid of 0.1 mag whose noise (0.02 mag) equals its quoted errors: DSP 1. At 10^5
  // observations the 32-bit sums give 1.34 at the true period and the scan is rough across the
  // dip; the minimum is found and reported in double precision, marked so.
  TempDir temp;
  constexpr double kPeriodDays = 0.3123;
  std::mt19937 random(1);
  std::vector<double> times(100000);
  for (double& t : times) t = 2458000.0 + 30 * uniform(random);
  std::sort(times.begin(), times.end());
  writeObservations(
      temp.path() / "big.csv", 100000, [&](std::int64_t i) { return times[i]; },
      [&](std::int64_t, double t) {
        const double gauss = std::sqrt(-2 * std::log(uniform(random))) * std::cos(2 * M_PI * uniform(random));
        return 14.5 + 0.1 * std::sin(2 * M_PI * t / kPeriodDays) + 0.02 * gauss;
      },
      0.020);
  const RunResult run = lcscanIn(temp.path(), "big.csv --periods 7.45:7.55 --order 1 --no-compare --minima 1 --json");
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const std::string& json = run.stdoutText;
  EXPECT_NE(json.find("\"precision\": \"double\", \"precision_reason\": \"the 32-bit DSP "), std::string::npos) << json;
  EXPECT_NE(json.find("\"settings_line_reproduces\": false"), std::string::npos) << json;
  const auto number = [&](const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\": ", json.find("\"minima\""));
    return std::stod(json.substr(at + name.size() + 4));
  };
  EXPECT_NEAR(number("dsp"), 1.0, 0.01);
  EXPECT_LT(std::abs(number("period_h") - 24 * kPeriodDays), 3 * number("sigma_h") + 1e-8) << json;

  const RunResult table =
      lcscanIn(temp.path(), "big.csv --periods 7.45:7.55 --order 1 --no-compare --minima 1 --force --bootstrap 2");
  ASSERT_EQ(table.status, 0) << table.stderrText;
  EXPECT_NE(table.stdoutText.find("  (double precision)\nrank 1: period, sigma, DSP and PE from double-precision fits, "
                                  "which its settings line does not reproduce (lcfit fits in 32 bits): the 32-bit DSP "),
            std::string::npos)
      << table.stdoutText;
  // A bootstrap of 32-bit scans against a double-precision DSP would compare unlike figures.
  EXPECT_NE(table.stdoutText.find("\nbootstrap: not made: the best minimum's DSP is double precision"),
            std::string::npos)
      << table.stdoutText;
}

}  // namespace
}  // namespace lcfit::e2e
