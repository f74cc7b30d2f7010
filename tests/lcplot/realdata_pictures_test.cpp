// lcfit scans real photometry (tests/realdata) through its dialogue, lcplot draws the scan file;
// the settings line of the best minimum is typed back into lcfit, and lcplot draws the result
// file that fit wrote. The SVGs are checked for what they show, the console for the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "lcplot/picture.h"
#include "lcplot_runner.h"
#include "tests/case_names.h"
#include "realdata_scans.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::runLcfit;
using lcfit::e2e::splitLines;
using lcfit::e2e::TempDir;

const fs::path kRealData = LCFIT_REALDATA_DIR;

// The colour-blind-safe set (Okabe and Ito) without its yellow, in the order the light curves
// take them.
const char* const kSeriesFills[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                    "#E69F00", "#56B4E9", "#666666"};
const char* const kMinimumMark = "\u25BD";

struct Star {
  std::string name;       // the scan grid and the published period: tests/e2e/realdata_scans.h
  std::string runLegend;  // the legend line of the scan's run, worked out from the grid
  double toleranceHours;
};

void PrintTo(const Star& c, std::ostream* out) { *out << c.name; }

// 0.1 % of the published period for the pulsating stars; 0.1 h for the one night of Eros, whose
// note says the data fix the period only to that.
const Star kStars[] = {
    {"EROS", "run 1: 4.8-5.79 h, 100 fits", 0.1},
    {"CEP0002", "run 1: 74.7-74.967 h, 90 fits", 74.83488e-3},
    {"CEP0227", "run 1: 90.98-91.277 h, 100 fits", 91.12903e-3},
    {"RRL21992", "run 1: 15.0195-15.02277 h, 110 fits", 15.021129e-3},
};

// What the observation file holds, read by its columns: observation records ("V" in column 1)
// grouped into light curves by the header records between them.
struct LightCurveData {
  std::string label;  // columns 10-21, trailing blanks dropped
  std::vector<double> times;
};
struct ObservationData {
  std::string title;  // columns 1-9 of the last header
  std::vector<LightCurveData> curves;
  int observations = 0;
};

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

ObservationData readObservationFile(const fs::path& file) {
  ObservationData data;
  std::string label;
  bool open = false;
  for (std::string line : splitLines(readFile(file))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '*') break;
    if (!line.empty() && line[0] == 'X') continue;
    if (!line.empty() && line[0] == 'V') {
      if (!open) data.curves.push_back({trimmed(label), {}});
      open = true;
      data.curves.back().times.push_back(std::stod(line.substr(10, 11)));
      ++data.observations;
      continue;
    }
    line.resize(80, ' ');
    data.title = trimmed(line.substr(0, 9));
    label = line.substr(9, 12);
    open = false;
  }
  return data;
}

struct TableRow {
  int rank = 0;
  std::string periodText;
  double period = 0, sigma = 0, dsp = 0, pe = 0;
  std::string relation, settings;
};

// The rows of the minima table (the one lcscan prints): rank, period, sigma, DSP, PE,
// relation, the settings line in quotes.
std::vector<TableRow> tableRows(const std::string& console) {
  std::vector<TableRow> rows;
  bool inTable = false;
  for (const std::string& line : splitLines(console)) {
    if (line.find(" rank    period (h)     sigma (h)         DSP          PE  relation  settings line") == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    TableRow row;
    char period[32] = "", relation[32] = "";
    if (std::sscanf(line.c_str(), "%d %31s %lf %lf %lf %31s", &row.rank, period, &row.sigma, &row.dsp, &row.pe,
                    relation) != 6)
      break;
    row.periodText = period;
    row.period = std::stod(period);
    row.relation = relation;
    const std::size_t quote = line.find('"');
    row.settings = line.substr(quote + 1, line.rfind('"') - quote - 1);
    rows.push_back(row);
  }
  return rows;
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

class RealDataPictures : public ::testing::TestWithParam<Star> {};

TEST_P(RealDataPictures, PeriodogramAndPhasedLightCurve) {
  const Star& star = GetParam();
  const lcfit::e2e::RealStar& scanGrid = lcfit::e2e::realStar(star.name);
  const fs::path source = kRealData / (star.name + ".V");
  const ObservationData data = readObservationFile(source);
  ASSERT_GT(data.observations, 200);
  TempDir dir;
  fs::copy_file(source, dir.path() / (star.name + ".V"));

  // The scan, and its periodogram.
  const auto scan = runLcfit(dir.path(), star.name + "\n" + scanGrid.settings + "\n");
  ASSERT_EQ(scan.status, 0) << scan.stdoutText;
  const auto plotted = runLcplot(dir.path(), {star.name + ".SCN", "-o", "scan.svg"});
  ASSERT_EQ(plotted.status, 0) << plotted.stderrText;
  EXPECT_EQ(plotted.stderrText, "");

  const int nu = data.observations - static_cast<int>(data.curves.size()) - 2 * 4;
  EXPECT_NE(plotted.stdoutText.find("refined by fits to " + star.name + ".V: " + std::to_string(data.observations) +
                                    " observations, " + std::to_string(data.curves.size()) +
                                    " zero points (curves),\n" + std::to_string(nu) + " degrees of freedom."),
            std::string::npos)
      << plotted.stdoutText;
  const std::vector<TableRow> rows = tableRows(plotted.stdoutText);
  ASSERT_FALSE(rows.empty()) << plotted.stdoutText;
  ASSERT_LE(rows.size(), 5u);
  const TableRow& best = rows.front();
  EXPECT_NEAR(best.period, scanGrid.publishedHours, star.toleranceHours) << plotted.stdoutText;
  EXPECT_EQ(best.relation, "best");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rank, static_cast<int>(i + 1));
    EXPECT_GT(rows[i].sigma, 0.0);
    if (i > 0) {
      EXPECT_GE(rows[i].dsp, rows[i - 1].dsp) << "best first";
    }
  }
  // The uncertainty is far below the width of the scanned range.
  EXPECT_LT(best.sigma, star.toleranceHours);

  const std::vector<SvgText> scanTexts = svgTexts(readFile(dir.path() / "scan.svg"));
  EXPECT_TRUE(hasText(scanTexts, "Periodogram of " + star.name + ".SCN"));
  EXPECT_TRUE(hasText(scanTexts, star.runLegend));
  EXPECT_TRUE(hasText(scanTexts, "deepest minima, best first"));
  const auto scanCounts = countTexts(scanTexts);
  // One mark per minimum, one in the legend; the best labelled with its rank and period in full.
  EXPECT_EQ(
      scanCounts.count({"#000000", kMinimumMark}) ? scanCounts.at({"#000000", kMinimumMark}) : 0,
      static_cast<int>(rows.size()) + 1);
  EXPECT_TRUE(hasText(scanTexts, "1: " + best.periodText + " h"));
  for (const TableRow& row : rows) {
    if (row.rank == 1) continue;
    const std::string full = std::to_string(row.rank) + ": " + row.periodText + " h" +
                             (row.relation == "-" ? "" : " (" + row.relation + ")");
    EXPECT_TRUE(hasText(scanTexts, full) || hasText(scanTexts, std::to_string(row.rank))) << full;
  }

  // The settings line fits exactly that period once; its result file, drawn.
  char settings[64];
  std::snprintf(settings, sizeof settings, "%5d%10s%10s%5d", 4, best.periodText.c_str(), "0.00001", 1);
  EXPECT_EQ(best.settings, settings);
  const auto fit = runLcfit(dir.path(), star.name + "\n" + best.settings + "\nA\nFIT\nA\nX\n");
  ASSERT_EQ(fit.status, 0);
  const std::vector<std::string> result = splitLines(readFile(dir.path() / "FIT.CMP"));
  ASSERT_GT(result.size(), 2u);
  EXPECT_EQ(result[1].substr(3, 11),
            fixed(best.period, 6).insert(0, 11 - fixed(best.period, 6).size(), ' '));
  // The same fit as the table's: DSP and PE of the solution record.
  EXPECT_EQ(result[1].substr(22, 8), fixed(best.dsp, 5).insert(0, 8 - fixed(best.dsp, 5).size(), ' '));
  const std::vector<std::string> scanRecords =
      splitLines(readFile(dir.path() / (star.name + ".SCN")));
  EXPECT_EQ(scanRecords.size(), 1u) << "one fit";

  const auto phased = runLcplot(dir.path(), {"FIT.CMP", "-o", "phase.svg"});
  ASSERT_EQ(phased.status, 0) << phased.stderrText;
  EXPECT_EQ(phased.stderrText, "");
  const std::vector<SvgText> phaseTexts = svgTexts(readFile(dir.path() / "phase.svg"));
  EXPECT_TRUE(
      hasText(phaseTexts, data.title + "   P = " + fixed(best.period, 6) + " h, 4 harmonics"));
  EXPECT_TRUE(hasText(phaseTexts, "model, 4 harmonics"));

  // Every observation once, and again one period later when its phase is 0.1 or less; in the
  // light curve panel and in the residual panel, plus one symbol in each legend.
  const double T0 = std::stod(result[0].substr(40, 8));
  const double periodDays = best.period / 24.0;
  const auto phaseCounts = countTexts(phaseTexts);
  for (std::size_t L = 0; L < data.curves.size(); ++L) {
    const LightCurveData& curve = data.curves[L];
    EXPECT_TRUE(hasText(phaseTexts, curve.label)) << curve.label;
    int repeated = 0;
    for (const double t : curve.times) {
      const double q = (t - T0) / periodDays;
      float f = static_cast<float>(q - std::trunc(q));
      if (f < 0) f += 1;
      if (f <= 0.1f) ++repeated;
    }
    const int plotted = static_cast<int>(curve.times.size()) + repeated;
    const std::pair<std::string, std::string> key{kSeriesFills[L % 7], seriesSymbol(L)};
    ASSERT_TRUE(phaseCounts.count(key)) << curve.label;
    EXPECT_EQ(phaseCounts.at(key), 2 * plotted + 2) << curve.label;
  }

  // The amplitude printed is that of the model curve in the file (the 221 lines after the
  // plot header's 15, after the solution record's lines).
  std::size_t modelStart = 2;
  while (result[modelStart][0] == 'F') ++modelStart;
  modelStart += 15;
  double low = 1e9, high = -1e9;
  for (std::size_t i = modelStart; i < modelStart + 221; ++i) {
    const double h = std::stod(result[i].substr(10, 8));
    low = std::min(low, h);
    high = std::max(high, h);
  }
  EXPECT_NE(
      phased.stdoutText.find("Model peak-to-peak amplitude: " + fixed(high - low, 4) + " mag"),
      std::string::npos)
      << phased.stdoutText;
}

INSTANTIATE_TEST_SUITE_P(Stars, RealDataPictures, ::testing::ValuesIn(kStars),
                         ::lcfit::testing::CaseName());

}  // namespace
}  // namespace lcfit::lcplot::e2e
