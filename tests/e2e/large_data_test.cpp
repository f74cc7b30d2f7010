// Large observation files, generated here with fixed seeds: 200,000 observations in 20 light
// curves fitted at order 10, and 5,000 observations in 500 light curves fitted at order 2 and
// written out. The program must load them whole, fit them, write every line and stay within a
// generous memory bound.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"
#include "scan_records.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

constexpr double kPeriodHours = 10.0;
constexpr std::int64_t kT0Units = 5000050000;   // 50000.5 days in units of 1e-5 days
constexpr long kMemoryBoundKb = 1024L * 1024L;  // 1 GB

struct Generated {
  std::string text;
  std::vector<double> times;  // as written
};

// Observations in pairs placed symmetrically about 50000.5 with equal uncertainties, so that
// the weighted mean time is 50000.5 and T0 is 50000.5. Phases keep clear of 0 and 0.1 (the
// repeated data lines) by far more than the 1e-5 day rounding of the written times.
Generated generate(int lightCurves, int perCurve, unsigned seed) {
  std::mt19937 random(seed);
  auto uniform = [&] { return (static_cast<double>(random()) + 0.5) / 4294967296.0; };
  auto gauss = [&] {
    return std::sqrt(-2.0 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
  };
  const double periodDays = kPeriodHours / 24.0;
  Generated made;
  made.text.reserve(static_cast<std::size_t>(lightCurves) * (perCurve + 1) * 42);
  char line[96];
  for (int curve = 1; curve <= lightCurves; ++curve) {
    std::snprintf(line, sizeof line, "LARGE    CURVE %-6d              P%05d\r\n", curve, curve);
    made.text += line;
    const double zeroPoint = 10.0 + 5.0 * uniform();
    for (int pair = 0; pair < perCurve / 2; ++pair) {
      double phase = 0.0;
      do phase = 0.02 + 0.96 * uniform();
      while (std::fabs(phase - 0.1) < 0.01 || std::fabs(phase - 0.9) < 0.01);
      const double cycles = std::floor(60.0 * uniform()) + phase;
      const std::int64_t offset = std::llround(cycles * periodDays * 1e5);
      const double error = uniform() < 0.5 ? 0.010 : 0.020;
      for (std::int64_t units : {kT0Units + offset, kT0Units - offset}) {
        const double time = static_cast<double>(units) / 1e5;
        const double angle =
            6.283185307179586 * static_cast<double>(units - kT0Units) / 1e5 / periodDays;
        const double magnitude =
            zeroPoint + 0.3 * std::sin(angle) + 0.1 * std::cos(2.0 * angle) + error * gauss();
        std::snprintf(line, sizeof line, "V         %5lld.%05lld       %6.3f%5.3f\r\n",
                      static_cast<long long>(units / 100000),
                      static_cast<long long>(units % 100000), magnitude, error);
        made.text += line;
        made.times.push_back(time);
      }
    }
  }
  made.text += "*\r\n";
  return made;
}

std::size_t countLines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Lines of the load's echo of observation records: time F11.5, magnitude F7.3, error F5.3.
std::size_t countEchoedObservations(const std::string& transcript) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < transcript.size()) {
    std::size_t end = transcript.find('\n', start);
    if (end == std::string::npos) end = transcript.size();
    if (end - start == 23 && transcript.compare(start + 5, 1, ".") == 0 &&
        transcript.compare(start + 14, 1, ".") == 0 && transcript.compare(start + 19, 1, ".") == 0)
      ++count;
    start = end + 1;
  }
  return count;
}

std::string lineStartingWith(const std::string& transcript, const std::string& head) {
  const std::size_t at = transcript.find("\n" + head);
  if (at == std::string::npos) return {};
  return transcript.substr(at + 1, transcript.find('\n', at + 1) - at - 1);
}

// The scan file's DSP values.
std::vector<double> scanDsp(const fs::path& file) {
  std::vector<double> dsp;
  for (const ScanRecord& record : readScanRecords(file)) dsp.push_back(record.dsp);
  return dsp;
}

long peakChildMemoryKb() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

TEST(LargeData, TwoHundredThousandObservationsInTwentyCurvesAtOrderTen) {
  const Generated data = generate(20, 10000, 20240611u);
  TempDir dir;
  writeFile(dir.path() / "BIG.V", data.text);

  const RunResult run = runLcfit(dir.path(), "BIG\n10,10.0,,1\nA\nX\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stderrText, "");
  EXPECT_LT(peakChildMemoryKb(), kMemoryBoundKb);

  EXPECT_EQ(countEchoedObservations(run.stdoutText), 200000u);
  // More than the 16,384 observations that 32-bit sums fit well: said once, after the echo.
  const std::string note =
      "Note: 200000 observations, more than the 16384 that 32-bit sums fit well: a DSP may be off by 1% or more";
  EXPECT_EQ(lineStartingWith(run.stdoutText, "Note: "), note);
  EXPECT_EQ(run.stdoutText.find("Note: "), run.stdoutText.rfind("Note: "));
  // NTOT is written as I4: 200000 does not fit and shows as asterisks.
  EXPECT_EQ(lineStartingWith(run.stdoutText, "NLC ="), "NLC = 20   NTOT =****");
  const std::string report = lineStartingWith(run.stdoutText, "NLC = 20   NTOT =****   NFIT =");
  EXPECT_EQ(report.substr(0, 35), "NLC = 20   NTOT =****   NFIT = 10  ") << report;
  EXPECT_EQ(lineStartingWith(run.stdoutText, "P =").substr(0, 14), "P =  10.00000 ");

  // The fit succeeded and leaves the generated scatter. Solved exactly (a long-double
  // normal-equation solve of the same file) DSP is 1.0016; the 32-bit Householder sums over
  // 200,000 rows, with right-hand sides of about 1,000 (magnitudes 10 to 15 over uncertainties
  // of 0.01 and 0.02), inflate it by a few per cent, more the brighter the zero points.
  const std::vector<double> dsp = scanDsp(dir.path() / "BIG.SCN");
  ASSERT_EQ(dsp.size(), 1u);
  EXPECT_GT(dsp[0], 0.99);
  EXPECT_LT(dsp[0], 1.08);
}

TEST(LargeData, TheNoteStartsAboveSixteenThousandThreeHundredEightyFourObservations) {
  for (const int count : {16384, 16386}) {
    const Generated data = generate(1, count, 20240613u);
    TempDir dir;
    writeFile(dir.path() / "EDGE.V", data.text);
    const RunResult run = runLcfit(dir.path(), "EDGE\n1,10.0,,1\nA\nX\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(countEchoedObservations(run.stdoutText), static_cast<std::size_t>(count));
    const std::string note = lineStartingWith(run.stdoutText, "Note: ");
    if (count == 16384) {
      EXPECT_EQ(note, "") << "at the limit";
    } else {
      EXPECT_EQ(note, "Note: 16386 observations, more than the 16384 that 32-bit sums fit well: a DSP may be off by "
                      "1% or more");
    }
  }
}

TEST(LargeData, FiveThousandObservationsInFiveHundredCurvesWrittenOut) {
  const Generated data = generate(500, 10, 20240612u);
  TempDir dir;
  writeFile(dir.path() / "MANY.V", data.text);

  const RunResult run = runLcfit(dir.path(), "MANY\n2,10.0,,1\nA\nMANYFIT\nA\nX\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stderrText, "");
  EXPECT_LT(peakChildMemoryKb(), kMemoryBoundKb);

  EXPECT_EQ(countEchoedObservations(run.stdoutText), 5000u);
  // 5,000 observations: no note.
  EXPECT_EQ(run.stdoutText.find("Note: "), std::string::npos);
  EXPECT_EQ(lineStartingWith(run.stdoutText, "NLC ="), "NLC =500   NTOT =5000");
  EXPECT_EQ(lineStartingWith(run.stdoutText, "NLC =500   NTOT =5000   NFIT ="),
            "NLC =500   NTOT =5000   NFIT =  2   T0 = 50000.5");
  const std::vector<double> dsp = scanDsp(dir.path() / "MANY.SCN");
  ASSERT_EQ(dsp.size(), 1u);
  // 4,496 degrees of freedom. Solved exactly (a long-double normal-equation solve of the same
  // file) DSP is 0.99362; 32-bit arithmetic over 5,000 rows changes it only in the 4th digit.
  EXPECT_NEAR(dsp[0], 0.99362, 0.003);

  // Repeated data lines: observations whose phase, counted from T0 = 50000.5 in cycles of
  // 10 hours, lies within the first tenth of the cycle.
  std::size_t repeated = 0;
  for (double time : data.times) {
    const double cycles = (time - 50000.5) / (kPeriodHours / 24.0);
    double phase = cycles - std::trunc(cycles);
    if (phase < 0) phase += 1.0;
    if (phase <= 0.1) ++repeated;
  }
  EXPECT_GT(repeated, 250u);  // about a tenth of 5,000, so the rule is really exercised

  const std::size_t coefficients = 500 + 2 * 2;
  const std::size_t solutionRecord = 2 + (coefficients + 8) / 9;
  const std::size_t expectedLines = solutionRecord + 15 + 221 + 500 * 8 + 5000 + repeated + 15;
  const std::string result = readFile(dir.path() / "MANYFIT.CMP");
  EXPECT_EQ(countLines(result), expectedLines);
  EXPECT_EQ(result.substr(0, 48), "NLC =500   NTOT =5000   NFIT =  2   T0 = 50000.5");
  const std::string summary = readFile(dir.path() / "MANYFIT.FAZ");
  EXPECT_EQ(countLines(summary), 500u);
  // The summary file lists the light curves from the last to the first.
  EXPECT_EQ(summary.substr(0, 6), "P00500");

  // The console shows a residual line per observation and a summary line per light curve.
  std::size_t summaries = 0;
  for (std::size_t at = run.stdoutText.find("\nPhase ="); at != std::string::npos;
       at = run.stdoutText.find("\nPhase =", at + 1))
    ++summaries;
  EXPECT_EQ(summaries, 500u);
}

}  // namespace
}  // namespace lcfit::e2e
