// Pictures fit for a paper, drawn from real stars: a logarithmic period axis by default where
// the scan spans more than a decade, a title of the user's, alias names that neither overlap nor
// stand on the curve, every light curve named in both legends, and phase 0 where the user puts
// it (minimum light, maximum light, a Julian date).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "lcplot/draw_phase.h"
#include "lcplot/picture.h"
#include "lcplot/result_file.h"
#include "lcplot_runner.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::runLcfit;
using lcfit::e2e::splitLines;
using lcfit::e2e::TempDir;

const fs::path kRealData = LCFIT_REALDATA_DIR;

void copyRealData(const TempDir& dir, const std::string& name) {
  fs::copy_file(kRealData / name, dir.path() / name);
}

bool hasTextStarting(const std::vector<SvgText>& texts, const std::string& start) {
  return std::any_of(texts.begin(), texts.end(), [&](const SvgText& t) { return t.text.rfind(start, 0) == 0; });
}

// A number alone (a tick label), with its value.
bool tickValue(const SvgText& text, double& value) {
  if (text.text.empty() || text.text.find_first_not_of("0123456789.-") != std::string::npos) return false;
  value = std::stod(text.text);
  return true;
}

TEST(PeriodAxis, LogarithmicByDefaultOverADecade) {
  TempDir dir;
  copyRealData(dir, "EROS.V");
  ASSERT_EQ(runLcscan(dir.path(), {"EROS.V", "--periods", "1:100", "--no-compare"}).status, 0);
  struct Case {
    std::vector<std::string> options;
    bool logarithmic;
  };
  for (const Case& c : {Case{{}, true}, Case{{"--linear"}, false}, Case{{"--log"}, true},
                        Case{{"--range", "2:6"}, false}, Case{{"--range", "2:60"}, true},
                        Case{{"--frequency"}, true}, Case{{"--frequency", "--linear"}, false}}) {
    std::vector<std::string> arguments{"EROS.scan.csv", "-o", "p.svg"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options.empty() ? "default" : c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
    const RunResult plot = runLcplot(dir.path(), arguments);
    ASSERT_EQ(plot.status, 0) << plot.stderrText;
    const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "p.svg"));
    const bool frequency = c.options.size() > 0 && c.options[0] == "--frequency";
    const std::string axis = frequency ? "frequency (cycles per day)" : "trial period (h)";
    EXPECT_TRUE(hasText(texts, c.logarithmic ? axis + ", logarithmic" : axis));
    if (!c.logarithmic) continue;
    // The ticks of a logarithmic period axis: 1, 2, 5 and their decades.
    std::set<std::string> ticks;
    for (const SvgText& text : texts) {
      double value = 0;
      if (text.anchor == "middle" && tickValue(text, value)) ticks.insert(text.text);
    }
    if (!frequency) {
      // The fits are determined up to 16.6 h (two nights of 0.29 days): the curve spans 1 to 16.6 h.
      for (const char* tick : {"2", "5", "10"}) EXPECT_TRUE(ticks.count(tick)) << tick;
    }
  }
  const RunResult both = runLcplot(dir.path(), {"EROS.scan.csv", "--log", "--linear"});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.stderrText, "lcplot: --log and --linear: one axis or the other (lcplot --help shows the options)\n");
}

TEST(Title, TheUsersOnBothPictures) {
  TempDir dir;
  copyRealData(dir, "EROS.V");
  ASSERT_EQ(runLcscan(dir.path(), {"EROS.V", "--periods", "4:7", "--no-compare"}).status, 0);
  const RunResult scan = runLcplot(dir.path(), {"EROS.scan.csv", "--title", "(433) Eros, 2019 January 12", "-o", "s.svg"});
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const std::vector<SvgText> scanTexts = svgTexts(readFile(dir.path() / "s.svg"));
  EXPECT_TRUE(hasText(scanTexts, "(433) Eros, 2019 January 12"));
  EXPECT_FALSE(hasTextStarting(scanTexts, "Periodogram of"));
  const RunResult fold =
      runLcplot(dir.path(), {"EROS.V", "--fold", "5.25811", "--title", "Eros at 5.25811 h #1", "-o", "f.svg"});
  ASSERT_EQ(fold.status, 0) << fold.stderrText;
  const std::vector<SvgText> foldTexts = svgTexts(readFile(dir.path() / "f.svg"));
  EXPECT_TRUE(hasText(foldTexts, "Eros at 5.25811 h #1"));
  for (const SvgText& text : foldTexts) EXPECT_EQ(text.text.find("   P = "), std::string::npos) << text.text;
}

TEST(AliasNames, NeitherOverEachOtherNorOverTheCurve) {
  // Seven seasons of a Cepheid (74.83 h) from 5 to 300 h: its 1-year aliases lie a hair's
  // breadth from each other and from the best period; on a frequency axis they once printed
  // over each other and over the curve.
  TempDir dir;
  copyRealData(dir, "CEP0002.V");
  ASSERT_EQ(runLcscan(dir.path(), {"CEP0002.V", "--periods", "5:300", "--no-compare"}).status, 0);
  double highest = 0;
  for (const std::string& row : splitLines(readFile(dir.path() / "CEP0002.scan.csv"))) {
    if (row.empty() || !std::isdigit(static_cast<unsigned char>(row[0]))) continue;
    const std::size_t b = row.find(',', row.find(',') + 1);
    highest = std::max(highest, std::stod(row.substr(b + 1)));
  }
  ASSERT_GT(highest, 10.0);
  for (const std::vector<std::string>& view :
       {std::vector<std::string>{"--frequency"}, {"--linear"}, {}, {"--frequency", "--linear"}}) {
    SCOPED_TRACE(view.empty() ? "default" : view[0] + (view.size() > 1 ? " " + view[1] : ""));
    std::vector<std::string> arguments{"CEP0002.scan.csv", "-o", "p.svg"};
    arguments.insert(arguments.end(), view.begin(), view.end());
    const RunResult plot = runLcplot(dir.path(), arguments);
    ASSERT_EQ(plot.status, 0) << plot.stderrText;
    const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "p.svg"));
    // Where DSPs stand on the page: from two labels of the DSP axis (right-aligned numbers).
    std::vector<std::pair<double, double>> dspTicks;
    for (const SvgText& text : texts) {
      double value = 0;
      if (text.anchor == "end" && tickValue(text, value)) dspTicks.emplace_back(value, text.y);
    }
    ASSERT_GE(dspTicks.size(), 2u);
    const auto [v0, y0] = dspTicks.front();
    const auto [v1, y1] = dspTicks.back();
    const double pagePerDsp = (y1 - y0) / (v1 - v0);
    const double curveTop = y0 + (highest - v0) * pagePerDsp;

    std::vector<SvgText> names;
    for (const SvgText& text : texts) {
      const std::string& t = text.text;
      if (t == "2P" || t == "P/2" || t.rfind("1-day", 0) == 0 || t.rfind("1-year", 0) == 0) names.push_back(text);
    }
    ASSERT_GE(names.size(), 3u);
    // The two yearly aliases and the best period share one line's width: one name.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const SvgText& t) { return t.text == "1-year \u00B11"; }));
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Its baseline's descenders (a fifth of the size) clear of the highest DSP.
      EXPECT_GT(names[i].y - 0.2 * names[i].fontSize, curveTop) << names[i].text;
      const double width = 0.55 * names[i].fontSize * static_cast<double>(names[i].text.size());
      for (std::size_t k = 0; k < i; ++k) {
        const double otherWidth = 0.55 * names[k].fontSize * static_cast<double>(names[k].text.size());
        const bool apart = std::abs(names[i].y - names[k].y) >= 0.7 * names[i].fontSize ||
                           std::abs(names[i].x - names[k].x) >= (width + otherWidth) / 2;
        EXPECT_TRUE(apart) << names[i].text << " over " << names[k].text;
      }
    }
  }
}

TEST(LightCurveNames, AStarFromADelimitedFileIsNamedInBothLegends) {
  // RRL21992.raw.csv without a band column: one light curve with no name of its own. Its
  // legend entry was empty and its residuals read ", PE 0.022".
  TempDir dir;
  copyRealData(dir, "RRL21992.raw.csv");
  const RunResult one = runLcplot(dir.path(), {"RRL21992.raw.csv", "--fold", "15.02113", "--skip-bad", "-o", "one.svg"});
  ASSERT_EQ(one.status, 0) << one.stderrText;
  const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "one.svg"));
  EXPECT_TRUE(hasText(texts, "RRL21992"));
  EXPECT_TRUE(hasTextStarting(texts, "RRL21992, PE 0.0"));
  for (const SvgText& text : texts) EXPECT_NE(text.text.rfind(", PE", 0), 0u) << text.text;

  // Its nights, each a zero point: each named, none twice in a legend.
  const RunResult nights = runLcplot(
      dir.path(), {"RRL21992.raw.csv", "--fold", "15.02113", "--skip-bad", "--zero-points", "nights", "-o", "n.svg"});
  ASSERT_EQ(nights.status, 0) << nights.stderrText;
  std::set<std::string> legend, residuals;
  for (const SvgText& text : svgTexts(readFile(dir.path() / "n.svg"))) {
    if (text.text.rfind("night ", 0) != 0) continue;
    const bool residual = text.text.find(", PE ") != std::string::npos;
    EXPECT_TRUE((residual ? residuals : legend).insert(text.text.substr(0, text.text.find(','))).second) << text.text;
  }
  // (The residual panel's legend, shorter, is cut at its end.)
  EXPECT_GE(legend.size(), 3u);
  EXPECT_GE(residuals.size(), 3u);
  EXPECT_TRUE(std::includes(legend.begin(), legend.end(), residuals.begin(), residuals.end()));

  // With the band column, the bands' names.
  const RunResult bands = runLcplot(
      dir.path(), {"RRL21992.raw.csv", "--fold", "15.02113", "--skip-bad", "--band", "band", "-o", "b.svg"});
  ASSERT_EQ(bands.status, 0) << bands.stderrText;
  const std::vector<SvgText> bandTexts = svgTexts(readFile(dir.path() / "b.svg"));
  for (const char* band : {"u", "g", "r", "i", "z"}) {
    EXPECT_TRUE(hasText(bandTexts, band)) << band;
    EXPECT_TRUE(hasTextStarting(bandTexts, std::string(band) + ", PE 0.")) << band;
  }
}

// The symbols of the observations in a phased picture: their phase (from the phase axis's
// labels) and height on the page.
struct Symbol {
  double phase, y;
};
std::vector<Symbol> symbolsOf(const std::string& svg) {
  const std::vector<SvgText> texts = svgTexts(svg);
  double x0 = NAN, x1 = NAN;
  for (const SvgText& text : texts) {
    if (text.anchor != "middle") continue;
    if (text.text == "0.0") x0 = text.x;
    if (text.text == "1.0") x1 = text.x;
  }
  std::vector<Symbol> symbols;
  if (!(x1 > x0)) return symbols;
  std::set<std::string> marks;
  for (std::size_t s = 0; s < 8; ++s) marks.insert(seriesSymbol(s));
  // A legend's symbols stand right of the plot (beyond phase 1.1).
  for (const SvgText& text : texts)
    if (marks.count(text.text) && (text.x - x0) / (x1 - x0) < 1.12) symbols.push_back({(text.x - x0) / (x1 - x0), text.y});
  return symbols;
}

// Every symbol of `moved` has one of `original` at the same height and at its phase plus
// `shift` (modulo 1): the same observations, phase 0 elsewhere.
void expectShifted(const std::vector<Symbol>& original, const std::vector<Symbol>& moved, double shift) {
  ASSERT_GT(moved.size(), 100u);
  int unmatched = 0;
  for (const Symbol& m : moved) {
    const bool found = std::any_of(original.begin(), original.end(), [&](const Symbol& o) {
      double d = std::fmod(m.phase + shift - o.phase, 1.0);
      if (d < 0) d += 1.0;
      return std::min(d, 1.0 - d) < 0.003 && std::abs(m.y - o.y) < 0.01;
    });
    if (!found) ++unmatched;
  }
  EXPECT_EQ(unmatched, 0);
}

TEST(Epoch, PhaseZeroAtMinimumOrMaximumLightOrAJulianDate) {
  TempDir dir;
  copyRealData(dir, "EROS.V");
  ASSERT_EQ(runLcfit(dir.path(), "EROS\n4,5.25811,0.01,1\nA\nFIT\nA\nX\n").status, 0);
  const ResultFile result = readResultFile((dir.path() / "FIT.CMP").string());
  ASSERT_EQ(runLcplot(dir.path(), {"FIT.CMP", "-o", "t0.svg"}).status, 0);
  const std::vector<Symbol> atT0 = symbolsOf(readFile(dir.path() / "t0.svg"));

  // A full Julian date 0.3 periods after T0 (which the file holds less 2,400,000), and the same
  // date less 2,400,000: the observations at their phase less 0.3.
  char jd[64], reduced[64];
  std::snprintf(jd, sizeof jd, "%.6f", 2400000.0 + result.T0 + 0.3 * result.period / 24.0);
  std::snprintf(reduced, sizeof reduced, "%.6f", result.T0 + 0.3 * result.period / 24.0);
  for (const char* epoch : {jd, reduced}) {
    SCOPED_TRACE(epoch);
    const RunResult plot = runLcplot(dir.path(), {"FIT.CMP", "--epoch", epoch, "-o", "jd.svg"});
    ASSERT_EQ(plot.status, 0) << plot.stderrText;
    const std::string svg = readFile(dir.path() / "jd.svg");
    char label[96];
    std::snprintf(label, sizeof label, "phase (0 at JD %.5f)", 2400000.0 + result.T0 + 0.3 * result.period / 24.0);
    EXPECT_TRUE(hasText(svgTexts(svg), label)) << label;
    expectShifted(atT0, symbolsOf(svg), 0.3);
  }

  // Minimum light: the model at phase 0 is its faintest (largest magnitude) anywhere; maximum
  // light its brightest.
  for (const Epoch::Kind kind : {Epoch::Kind::MinimumLight, Epoch::Kind::MaximumLight}) {
    const bool minimum = kind == Epoch::Kind::MinimumLight;
    SCOPED_TRACE(minimum ? "min" : "max");
    const double phase = epochPhase(result, Epoch{kind, 0.0});
    ASSERT_GE(phase, 0.0);
    ASSERT_LT(phase, 1.0);
    const double at = modelMagnitude(result, 2 * std::numbers::pi * phase);
    for (int i = 0; i < 10000; ++i) {
      const double other = modelMagnitude(result, 2 * std::numbers::pi * i / 10000.0);
      if (minimum)
        ASSERT_GE(at, other - 1e-9) << i;
      else
        ASSERT_LE(at, other + 1e-9) << i;
    }
    const RunResult plot = runLcplot(dir.path(), {"FIT.CMP", "--epoch", minimum ? "min" : "max", "-o", "e.svg"});
    ASSERT_EQ(plot.status, 0) << plot.stderrText;
    const std::string svg = readFile(dir.path() / "e.svg");
    EXPECT_TRUE(hasText(svgTexts(svg), minimum ? "phase (0 at minimum light)" : "phase (0 at maximum light)"));
    expectShifted(atT0, symbolsOf(svg), phase);
  }

  for (const auto& [arguments, message] :
       {std::pair<std::vector<std::string>, std::string>{{"FIT.CMP", "--epoch", "noon"},
                                                         "--epoch takes min, max or a Julian date, not 'noon'"},
        {{"EROS.SCN", "--epoch", "min"},
         "--epoch sets the phase of a phased light curve (FIT.CMP, or --fold), not of a scan"}}) {
    const RunResult refused = runLcplot(dir.path(), arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.stderrText, "lcplot: " + message + " (lcplot --help shows the options)\n");
  }
}

}  // namespace
}  // namespace lcfit::lcplot::e2e
