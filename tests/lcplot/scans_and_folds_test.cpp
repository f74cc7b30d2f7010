// Real scans drawn as a user makes them: lcscan's table gives lcscan's own minima table; a fine
// scan of one dip gives one minimum with the coarse scan's uncertainty; scan records whose
// periods repeat at five decimals are one run; a fine range has tick labels all different;
// --fold draws the dialogue's picture straight from the observations; a result file of more
// than 9,999 observations draws.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lcplot/picture.h"
#include "lcplot_runner.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::runLcfit;
using lcfit::e2e::splitLines;
using lcfit::e2e::TempDir;
using lcfit::e2e::writeFile;

const fs::path kRealData = LCFIT_REALDATA_DIR;
constexpr const char* kTableHeading =
    " rank    period (h)     sigma (h)         DSP          PE  relation  settings line";

// The minima table: its heading and the rows under it.
std::vector<std::string> minimaTable(const std::string& console) {
  std::vector<std::string> table;
  for (const std::string& line : splitLines(console)) {
    if (line == kTableHeading || (!table.empty() && line.size() > 5 && line[4] != ' ' && line[5] == ' ' &&
                                  std::isdigit(static_cast<unsigned char>(line[4]))))
      table.push_back(line);
    else if (!table.empty())
      break;
  }
  return table;
}

struct Row {
  double period = 0, sigma = 0;
};
Row rowOf(const std::string& line) {
  Row row;
  int rank = 0;
  EXPECT_EQ(std::sscanf(line.c_str(), "%d %lf %lf", &rank, &row.period, &row.sigma), 3) << line;
  return row;
}

// The minima labels ("3: 10.3795333 h (2P)", or the rank alone) of a periodogram. Their extent
// is judged generously small (digits of sans-serif type are about 0.55 em wide, capitals 0.7 em
// high, from the baseline up), so that only a real overlap fails.
struct LabelExtent {
  double left, right, top, bottom;
  std::string text;
};
std::vector<LabelExtent> minimaLabels(const std::vector<SvgText>& texts) {
  std::vector<LabelExtent> labels;
  for (const SvgText& text : texts) {
    const std::size_t colon = text.text.find(": ");
    const bool rank = !text.text.empty() && text.text.find_first_not_of("0123456789") == std::string::npos;
    if (!rank && (colon == std::string::npos || text.text.find(" h") == std::string::npos ||
                  text.text.find_first_not_of("0123456789") != colon))
      continue;
    std::size_t characters = 0;
    for (const char c : text.text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const double width = static_cast<double>(characters) * 0.55 * text.fontSize;
    const double left = text.anchor == "middle" ? text.x - width / 2 : (text.anchor == "end" ? text.x - width : text.x);
    labels.push_back({left, left + width, text.y + 0.7 * text.fontSize, text.y, text.text});
  }
  return labels;
}

// The labels must not overlap each other, and must stay left of the legend.
void expectLabelsApart(const std::vector<SvgText>& texts) {
  const std::vector<LabelExtent> labels = minimaLabels(texts);
  double legendLeft = 1e9;
  for (const SvgText& text : texts) {
    if (text.text == "deepest minima, best first") legendLeft = std::min(legendLeft, text.x);
  }
  ASSERT_FALSE(labels.empty());
  ASSERT_LT(legendLeft, 1e9);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_LT(labels[i].right, legendLeft) << labels[i].text;
    for (std::size_t k = 0; k < i; ++k) {
      const bool apart = labels[i].right <= labels[k].left || labels[k].right <= labels[i].left ||
                         labels[i].top <= labels[k].bottom || labels[k].top <= labels[i].bottom;
      EXPECT_TRUE(apart) << labels[i].text << " over " << labels[k].text;
    }
  }
}

// The labels must stand inside the plot's frame and clear of its tick marks, with room under
// the baseline (a tenth of an em) so that no digit sits on a tick's tip.
void expectLabelsClearOfTheFrame(const std::string& svg) {
  const std::vector<SvgSegment> segments = svgSegments(svg);
  // The frame's sides are the long black upright lines; the legend's box is short.
  double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
  for (const SvgSegment& s : segments) {
    if (s.stroke != "#000000" || s.x0 != s.x1 || std::abs(s.y1 - s.y0) < 200) continue;
    left = std::min(left, s.x0);
    right = std::max(right, s.x0);
    bottom = std::min({bottom, s.y0, s.y1});
    top = std::max({top, s.y0, s.y1});
  }
  ASSERT_LT(left, right);
  std::vector<SvgSegment> ticks;
  for (const SvgSegment& s : segments) {
    const bool onSide = s.x0 == left || s.x0 == right || s.y0 == bottom || s.y0 == top;
    if (s.stroke == "#000000" && onSide && std::hypot(s.x1 - s.x0, s.y1 - s.y0) < 20) ticks.push_back(s);
  }
  ASSERT_GE(ticks.size(), 8u) << "ticks on four sides";
  for (const LabelExtent& label : minimaLabels(svgTexts(svg))) {
    // The axes' numbers stand outside the frame; a label of a rank alone is told from them by
    // standing (at least partly) inside it.
    const bool numberOnly = label.text.find(':') == std::string::npos;
    if (numberOnly && (label.right <= left || label.left >= right || label.top <= bottom || label.bottom >= top)) continue;
    const double lowest = label.bottom - 0.1 * (label.top - label.bottom) / 0.7;
    EXPECT_GT(label.left, left) << label.text;
    EXPECT_LT(label.right, right) << label.text;
    EXPECT_GT(lowest, bottom) << label.text;
    EXPECT_LT(label.top, top) << label.text;
    for (const SvgSegment& tick : ticks) {
      const bool apart = std::max(tick.x0, tick.x1) < label.left || std::min(tick.x0, tick.x1) > label.right ||
                         std::max(tick.y0, tick.y1) < lowest || std::min(tick.y0, tick.y1) > label.top;
      EXPECT_TRUE(apart) << label.text << " on the tick at (" << tick.x0 << ", " << tick.y0 << ")";
    }
  }
}

void copyRealData(const TempDir& dir, const std::string& name) {
  fs::copy_file(kRealData / name, dir.path() / name);
}

TEST(LcscanTable, DrawnWithTheMinimaTableLcscanPrints) {
  TempDir dir;
  copyRealData(dir, "EROS.V");
  const RunResult scan = runLcscan(dir.path(), {"EROS.V", "--periods", "2:20", "--no-compare", "--minima", "6"});
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const std::vector<std::string> expected = minimaTable(scan.stdoutText);
  ASSERT_EQ(expected.size(), 7u) << scan.stdoutText;

  const RunResult plot = runLcplot(dir.path(), {"EROS.scan.csv", "--minima", "6", "-o", "scan.svg"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  EXPECT_EQ(plot.stderrText, "");
  EXPECT_EQ(minimaTable(plot.stdoutText), expected) << plot.stdoutText;

  // The curve is the table's, named by its order; P/2 and 2P of the best period are marked.
  const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "scan.svg"));
  EXPECT_TRUE(hasText(texts, "Periodogram of EROS.scan.csv"));
  // The curve holds the fitted trials: beyond 16.61 h the two nights of 0.29 days no longer
  // determine the fit in 32 bits (status "not determined"). The table: lcscan's record, its
  // header, one row per trial.
  const std::vector<std::string> rows = splitLines(readFile(dir.path() / "EROS.scan.csv"));
  const auto trials = std::count_if(rows.begin(), rows.end(),
                                    [](const std::string& row) { return row.find(",fitted") != std::string::npos; });
  EXPECT_EQ(trials + 4, static_cast<std::ptrdiff_t>(rows.size())) << "two not determined";
  EXPECT_TRUE(hasText(texts, "order 4: 2-16.61 h, " + std::to_string(trials) + " trials"));
  EXPECT_TRUE(hasText(texts, "aliases of the best period"));
  EXPECT_TRUE(hasText(texts, "P/2"));
  EXPECT_TRUE(hasText(texts, "2P"));
  expectLabelsApart(texts);
  expectLabelsClearOfTheFrame(readFile(dir.path() / "scan.svg"));

  // The same table with the axis in frequency, on a logarithmic scale, over a range that holds
  // the two best minima only.
  const RunResult frequency = runLcplot(
      dir.path(), {"EROS.scan.csv", "--minima", "6", "--frequency", "--log", "--range", "3.5:10", "-o", "f.svg"});
  ASSERT_EQ(frequency.status, 0) << frequency.stderrText;
  // 3.5 to 10 cycles per day: 2.4 to 6.9 h, where lcscan found its minima 1, 2, 5 and 6.
  const std::vector<std::string> inRange = minimaTable(frequency.stdoutText);
  ASSERT_EQ(inRange.size(), 5u) << frequency.stdoutText;
  const std::size_t same[] = {1, 2, 5, 6};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(inRange[i + 1].substr(5), expected[same[i]].substr(5)) << i;
  EXPECT_TRUE(hasText(svgTexts(readFile(dir.path() / "f.svg")), "frequency (cycles per day), logarithmic"));
  expectLabelsApart(svgTexts(readFile(dir.path() / "f.svg")));

  // Twenty minima crowd the picture: the labels still keep apart (some only as their rank).
  ASSERT_EQ(runLcplot(dir.path(), {"EROS.scan.csv", "--minima", "20", "-o", "many.svg"}).status, 0);
  expectLabelsApart(svgTexts(readFile(dir.path() / "many.svg")));
  expectLabelsClearOfTheFrame(readFile(dir.path() / "many.svg"));
}

TEST(LcscanTable, TheBestMinimumNearTheAxisIsLabelledClearOfTheTicks) {
  // A 7-season Cepheid: the best minimum lies far below the others, near the period axis, and
  // its label (centred under it) spans two of the axis's ticks. It once stood on their tips.
  TempDir dir;
  copyRealData(dir, "CEP0002.V");
  const RunResult scan = runLcscan(dir.path(), {"CEP0002.V", "--periods", "24:200", "--no-compare"});
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const RunResult plot = runLcplot(dir.path(), {"CEP0002.scan.csv", "-o", "scan.svg"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  const std::string svg = readFile(dir.path() / "scan.svg");
  EXPECT_TRUE(hasText(svgTexts(svg), "1: 74.8349374 h"));
  expectLabelsApart(svgTexts(svg));
  expectLabelsClearOfTheFrame(svg);
}

TEST(LcscanTable, EachOrderACurveTheMinimaOfOne) {
  // Tables with an order column: orders 4 and 6 of the same trials, from two lcscan runs.
  TempDir dir;
  copyRealData(dir, "EROS.V");
  std::string table = "order,period_h,frequency_per_day,dsp,pe,status,exact\n";
  std::vector<std::string> consoles;
  for (const char* order : {"4", "6"}) {
    const RunResult scan = runLcscan(
        dir.path(), {"EROS.V", "--periods", "3:9", "--order", order, "--no-compare", "--minima", "3", "--force"});
    ASSERT_EQ(scan.status, 0) << scan.stderrText;
    consoles.push_back(scan.stdoutText);
    const std::vector<std::string> rows = splitLines(readFile(dir.path() / "EROS.scan.csv"));
    for (std::size_t i = 2; i < rows.size(); ++i) table += std::string(order) + "," + rows[i] + "\n";
  }
  writeFile(dir.path() / "BOTH.scan.csv", table);
  for (const std::size_t which : {0u, 1u}) {
    std::vector<std::string> arguments{"BOTH.scan.csv", "--observations", "EROS.V", "--minima", "3", "-o", "b.svg"};
    if (which == 1) arguments.insert(arguments.end(), {"--order", "6"});
    const RunResult plot = runLcplot(dir.path(), arguments);
    ASSERT_EQ(plot.status, 0) << plot.stderrText;
    EXPECT_EQ(minimaTable(plot.stdoutText), minimaTable(consoles[which])) << plot.stdoutText;
    const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "b.svg"));
    for (const char* name : {"order 4: 3-", "order 6: 3-"}) {
      bool found = false;
      for (const SvgText& text : texts) found = found || text.text.rfind(name, 0) == 0;
      EXPECT_TRUE(found) << name;
    }
  }
}

TEST(FineScan, OneMinimumWithTheCoarseScansSigma) {
  // The published example: Eros scanned at 0.01 h, then one dip at 0.00002 h.
  TempDir coarse, fine;
  copyRealData(coarse, "EROS.V");
  copyRealData(fine, "EROS.V");
  ASSERT_EQ(runLcfit(coarse.path(), "EROS\n4,4.8,0.01,100\n").status, 0);
  ASSERT_EQ(runLcfit(fine.path(), "EROS\n4,5.2,0.00002,6000\n").status, 0);
  const RunResult coarsePlot = runLcplot(coarse.path(), {"EROS", "-o", "p.svg"});
  const RunResult finePlot = runLcplot(fine.path(), {"EROS", "-o", "p.svg"});
  ASSERT_EQ(coarsePlot.status, 0) << coarsePlot.stderrText;
  ASSERT_EQ(finePlot.status, 0) << finePlot.stderrText;
  const std::vector<std::string> coarseTable = minimaTable(coarsePlot.stdoutText);
  const std::vector<std::string> fineTable = minimaTable(finePlot.stdoutText);
  ASSERT_GE(coarseTable.size(), 2u) << coarsePlot.stdoutText;
  ASSERT_EQ(fineTable.size(), 2u) << "one minimum in the one dip:\n" << finePlot.stdoutText;
  const Row c = rowOf(coarseTable[1]), f = rowOf(fineTable[1]);
  EXPECT_NEAR(f.sigma, c.sigma, 0.05 * c.sigma);
  EXPECT_NEAR(f.period, c.period, 0.1 * c.sigma);

  // Without the observations the fine scan still has one minimum.
  fs::remove(fine.path() / "EROS.V");
  const RunResult bare = runLcplot(fine.path(), {"EROS", "-o", "p.svg"});
  ASSERT_EQ(bare.status, 0) << bare.stderrText;
  EXPECT_EQ(minimaTable(bare.stdoutText).size(), 2u) << bare.stdoutText;
}

TEST(FineScan, PeriodsRepeatedByTheirFiveDecimalsAreOneRun) {
  TempDir dir;
  copyRealData(dir, "EROS.V");
  ASSERT_EQ(runLcfit(dir.path(), "EROS\n4,5.25,0.000002,300\n").status, 0);
  const std::vector<std::string> records = splitLines(readFile(dir.path() / "EROS.SCN"));
  ASSERT_EQ(records.size(), 300u);
  std::set<std::string> periods;
  for (const std::string& record : records) periods.insert(record.substr(0, 9));
  ASSERT_LT(periods.size(), 100u) << "the file repeats its periods";

  const RunResult plot = runLcplot(dir.path(), {"EROS", "-o", "p.svg", "--term"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "p.svg"));
  EXPECT_TRUE(hasText(texts, "run 1: 5.25-5.2506 h, 300 fits"));
  for (const SvgText& text : texts) {
    EXPECT_EQ(text.text.find("single periods"), std::string::npos);
    EXPECT_EQ(text.text.find("run 2"), std::string::npos);
  }
  for (const std::string& line : splitLines(plot.stdoutText)) {
    if (line.find(" |") == 10) {
      EXPECT_EQ(line.find('o'), std::string::npos) << "no point of its own: " << line;
    }
  }
}

TEST(FineScan, TickLabelsOfAFineRangeAllDifferent) {
  TempDir dir;
  copyRealData(dir, "EROS.V");
  ASSERT_EQ(runLcfit(dir.path(), "EROS\n4,5.2575,0.00001,150\n").status, 0);
  for (const std::vector<std::string>& view :
       {std::vector<std::string>{}, {"--range", "5.2578:5.2581"}, {"--frequency"}, {"--log"}}) {
    std::vector<std::string> arguments{"EROS", "-o", "p.svg"};
    arguments.insert(arguments.end(), view.begin(), view.end());
    const RunResult plot = runLcplot(dir.path(), arguments);
    ASSERT_EQ(plot.status, 0) << plot.stderrText;
    // The numbers alone on the picture are the tick labels: periods near 5.258 and DSPs near
    // 7.153 (frequencies near 4.564).
    std::set<std::string> xs, ys;
    for (const SvgText& text : svgTexts(readFile(dir.path() / "p.svg"))) {
      std::size_t used = 0;
      double value = 0;
      try {
        value = std::stod(text.text, &used);
      } catch (const std::exception&) {
        continue;
      }
      if (used != text.text.size()) continue;
      std::set<std::string>& axis = value > 7 ? ys : xs;
      EXPECT_TRUE(axis.insert(text.text).second) << text.text << " twice";
    }
    EXPECT_GE(xs.size(), 3u) << (view.empty() ? "" : view[0]);
    EXPECT_GE(ys.size(), 3u) << (view.empty() ? "" : view[0]);
  }
}

TEST(Fold, TheDialoguesPictureStraightFromTheObservations) {
  TempDir dir;
  copyRealData(dir, "EROS.V");
  ASSERT_EQ(runLcfit(dir.path(), "EROS\n4,5.25811,0.01,1\nA\nFIT\nA\nX\n").status, 0);
  const RunResult fromFile = runLcplot(dir.path(), {"FIT.CMP", "-o", "file.svg"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.stderrText;
  const RunResult folded = runLcplot(dir.path(), {"EROS.V", "--fold", "5.25811", "--order", "4", "-o", "fold.svg"});
  ASSERT_EQ(folded.status, 0) << folded.stderrText;
  EXPECT_EQ(folded.stderrText, "");
  // The same fit, phases and model: the same picture and the same amplitude.
  EXPECT_EQ(readFile(dir.path() / "fold.svg"), readFile(dir.path() / "file.svg"));
  EXPECT_EQ(splitLines(folded.stdoutText)[0], splitLines(fromFile.stdoutText)[0]);

  // From the observer's file, read as lcimport reads it, with the zero points one per site.
  TempDir raw;
  copyRealData(raw, "EROS.raw.txt");
  const RunResult fromRaw = runLcplot(raw.path(), {"EROS.raw.txt", "--fold", "5.25811", "--group-by", "MPCCODE"});
  ASSERT_EQ(fromRaw.status, 0) << fromRaw.stderrText;
  EXPECT_EQ(splitLines(fromRaw.stdoutText)[0], splitLines(fromFile.stdoutText)[0]);
  EXPECT_TRUE(fs::exists(raw.path() / "EROS-phase.png"));

  // One zero point for both sites: another fit, another amplitude.
  const RunResult one =
      runLcplot(dir.path(), {"EROS.V", "--fold", "5.25811", "--zero-points", "one", "-o", "one.svg"});
  ASSERT_EQ(one.status, 0) << one.stderrText;
  EXPECT_NE(splitLines(one.stdoutText)[0], splitLines(fromFile.stdoutText)[0]);
}

// The phased picture's title gives the period fitted.
std::string titleOf(const fs::path& svg) {
  for (const SvgText& text : svgTexts(readFile(svg)))
    if (text.text.find("   P = ") != std::string::npos) return text.text;
  return "";
}

TEST(Fold, ThePeriodIsInPlainHours) {
  // "75" is 75 h as lcscan and Python take it, not the dialogue's field with implied decimals
  // (0.00075 h); 74.83 h is the Cepheid's period.
  TempDir dir;
  copyRealData(dir, "CEP0002.V");
  copyRealData(dir, "EROS.V");
  for (const auto& [input, plain, decimal, shown] :
       {std::tuple{"CEP0002.V", "75", "75.0", "P = 75.000000 h"}, std::tuple{"EROS.V", "5", "5.000", "P = 5.000000 h"}}) {
    SCOPED_TRACE(plain);
    const RunResult a = runLcplot(dir.path(), {input, "--fold", plain, "-o", "a.svg"});
    ASSERT_EQ(a.status, 0) << a.stderrText;
    EXPECT_EQ(a.stderrText, "");
    const RunResult b = runLcplot(dir.path(), {input, "--fold", decimal, "-o", "b.svg"});
    ASSERT_EQ(b.status, 0) << b.stderrText;
    const std::string title = titleOf(dir.path() / "a.svg");
    EXPECT_NE(title.find(std::string(shown) + ", 4 harmonics"), std::string::npos) << title;
    EXPECT_EQ(readFile(dir.path() / "a.svg"), readFile(dir.path() / "b.svg"));
  }
}

TEST(Fold, AFitTooWideForTheRecordsBlamesTheFitNotTheFile) {
  // 100 h on one night of 6.9 h: in 32 bits the observations do not determine the fit (which
  // with no tolerance gave coefficients that overflow the result records' fields). EROS.V is a
  // good file: the message says what failed, and names no record of it.
  TempDir dir;
  copyRealData(dir, "EROS.V");
  const RunResult run = runLcplot(dir.path(), {"EROS.V", "--fold", "100", "-o", "p.svg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stderrText.rfind("lcplot: EROS.V: no fit at 100 h (order 4): not determined, the observations "
                                 "spanning 6.935 h tell only ",
                                 0),
            0u)
      << run.stderrText;
  EXPECT_EQ(run.stderrText.find("EROS.V: record"), std::string::npos) << run.stderrText;
  EXPECT_FALSE(fs::exists(dir.path() / "p.svg"));
}

TEST(LargeResultFile, TenThousandObservationsDraw) {
  // 10,200 observations of an 8.5 h sine in three nights' light curves: NTOT is too wide for its
  // four columns.
  TempDir dir;
  std::string file;
  char line[96];
  int observations = 0;
  for (int curve = 0; curve < 3; ++curve) {
    std::snprintf(line, sizeof line, "BIG      NIGHT-%d\r\n", curve + 1);
    file += line;
    for (int i = 0; i < 3400; ++i) {
      const double t = 50000.3 + curve * 3 + i * 0.0001;
      std::snprintf(line, sizeof line, "V         %11.5f       %6.3f0.010\r\n", t,
                    9.0 + 0.3 * std::sin(t * 24.0 / 8.5 * 6.283185307) + 0.005 * ((i * 7) % 5));
      file += line;
      ++observations;
    }
  }
  writeFile(dir.path() / "BIG.V", file + "*\r\n");
  ASSERT_EQ(runLcfit(dir.path(), "BIG\n2,8.5,0.01,1\nA\nBIGFIT\nA\nX\n").status, 0);
  const std::vector<std::string> result = splitLines(readFile(dir.path() / "BIGFIT.CMP"));
  ASSERT_NE(result[0].find("NTOT =****"), std::string::npos) << result[0];

  const RunResult plot = runLcplot(dir.path(), {"BIGFIT.CMP", "-o", "p.svg"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  EXPECT_EQ(plot.stderrText, "");
  // Every data line of the file is a symbol in both panels, and one in each legend per curve.
  std::size_t dataLines = 0;
  for (std::string record : result) {
    if (!record.empty() && record.back() == '\r') record.pop_back();
    if (record.size() == 24 && record[0] != '/') ++dataLines;
  }  // x, y, sigma: F10.4, F8.4, F6.3
  const auto counts = countTexts(svgTexts(readFile(dir.path() / "p.svg")));
  int symbols = 0;
  for (std::size_t series = 0; series < 3; ++series)
    for (const auto& [key, count] : counts)
      if (key.second == seriesSymbol(series)) symbols += count;
  EXPECT_GT(dataLines, static_cast<std::size_t>(observations));
  EXPECT_EQ(symbols, static_cast<int>(2 * dataLines + 2 * 3));
}

TEST(LcscanTable, ConstantMagnitudesBesideTheTableGiveNoPeriod) {
  // Before: minima of rounding noise (DSP 0.0001), each with a settings line.
  TempDir dir;
  std::string text = "jd,mag,err\n";
  for (int i = 0; i < 120; ++i) text += std::to_string(2459000.0 + 0.025 * i) + ",12.345,0.010\n";
  std::ofstream(dir.path() / "flat.csv") << text;
  ASSERT_EQ(runLcscan(dir.path(), {"flat.csv", "--periods", "2:20", "--no-compare"}).status, 0);
  const RunResult plot =
      runLcplot(dir.path(), {"flat.scan.csv", "--observations", "flat.csv", "--minima", "3", "-o", "scan.svg"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  EXPECT_EQ(plot.stdoutText,
            "No period: the magnitudes do not vary beyond their uncertainties (chi^2 = 0 for 119 degrees of freedom "
            "about the zero points, P = 1, at or above 0.001).\nPeriodogram written to scan.svg\n");
}

}  // namespace
}  // namespace lcfit::lcplot::e2e
