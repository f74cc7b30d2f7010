// What the search found beyond its minima, in pictures: the spectral window under the periodogram,
// the adopted period and the signals marked on it, and several signals folded one by one, each
// with the others taken out. The pictures are kept in build-test/test-artefacts/lcplot to be
// looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "lcplot/draw_periodogram.h"
#include "lcplot/draw_phase.h"
#include "lcplot/fold.h"
#include "lcplot/picture.h"
#include "lcplot/scan_file.h"
#include "lcplot/signal_folds.h"
#include "lcplot_runner.h"
#include "tests/analysis/synthetic_stars.h"

// These tests draw in this process, as lcplot does in its own: the libraries behind the cairo
// driver keep what tests/lcplot/lsan.supp names for the life of the process, by design.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libltdl.so\n";
}

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::splitLines;
using lcfit::e2e::TempDir;
using lcfit::e2e::writeFile;

const fs::path kRealData = LCFIT_REALDATA_DIR;

fs::path artefacts() {
  const fs::path folder = fs::path(LCPLOT_BINARY).parent_path() / "test-artefacts" / "lcplot";
  fs::create_directories(folder);
  return folder;
}

// The text of the first `name` after `after` in a JSON document lcscan wrote (numbers as written).
std::string jsonNumber(const std::string& json, const std::string& name, std::size_t& from) {
  const std::string key = "\"" + name + "\": ";
  const std::size_t at = json.find(key, from);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  const std::size_t end = json.find_first_of(",}", start);
  from = end;
  return json.substr(start, end - start);
}

// A scan of order 4 from 2 to 20 h (a dip at 5 h) and its window (a peak at 5 h, a trial without
// a fit at 9 h).
struct Drawn {
  Periodogram periodogram;
  std::vector<WindowPoint> window;
};
Drawn scanAndWindow() {
  Drawn drawn;
  Run run;
  run.order = 4;
  for (int i = 0; i <= 180; ++i) {
    const double period = 2.0 + 0.1 * i;
    run.records.push_back({period, 3.0 - 2.0 * std::exp(-(period - 5.0) * (period - 5.0))});
    const double power = i == 70 ? std::nan("") : 0.1 + 0.9 * std::exp(-4.0 * (period - 5.0) * (period - 5.0));
    drawn.window.push_back({period, power});
  }
  drawn.periodogram.runs.push_back(run);
  return drawn;
}

TEST(PeriodogramMarks, TheWindowStandsUnderThePeriodogramOnItsAxisAndTheSignalsAreNamed) {
  const Drawn scan = scanAndWindow();
  const std::vector<MarkedPeriod> signals = {{5.0, 4}, {8.0, 4}, {50.0, 4}};
  struct Case {
    bool logarithmic;
    std::optional<MarkedPeriod> adopted;
    std::vector<std::string> names;  // of the lines inside the plot, in the order drawn
    std::vector<double> periods;
  };
  for (const Case& c : std::vector<Case>{
           // The adopted period is f1 where the joint fit left it on the same line.
           {false, MarkedPeriod{5.0, 4}, {"f1 = adopted", "f2"}, {5.0, 8.0}},
           {true, MarkedPeriod{10.0, 8}, {"adopted", "f1", "f2"}, {10.0, 5.0, 8.0}},
       }) {
    SCOPED_TRACE(c.logarithmic ? "logarithmic" : "linear");
    const auto world = [&](double period) { return c.logarithmic ? std::log10(period) : period; };
    const std::string name = std::string("marks-") + (c.logarithmic ? "log" : "linear");
    PeriodogramMarks marks;
    marks.window = scan.window;
    marks.adopted = c.adopted;
    marks.signals = signals;
    for (const std::string extension : {".svg", ".png"}) {
      const fs::path output = artefacts() / (name + extension);
      Picture picture(output.string(), *formatFromName(output.string()));
      const DrawnPeriodogram drawn =
          drawPeriodogram(picture, "Marks", scan.periodogram, {}, PeriodogramView{false, c.logarithmic, {}}, {}, marks);
      picture.finish();
      // Every window point with a power is drawn where its period lies (fewer points than pixel
      // columns: none left out), and the trial without a fit breaks the line.
      std::vector<double> x, y;
      for (const WindowPoint& point : scan.window) {
        if (std::isnan(point.power)) continue;
        x.push_back(world(point.period));
        y.push_back(point.power);
      }
      EXPECT_EQ(drawn.windowX, x);
      EXPECT_EQ(drawn.windowY, y);
      // The lines inside the plot (50 h is not), each named at the top.
      ASSERT_EQ(drawn.marks.size(), c.names.size());
      for (std::size_t i = 0; i < c.names.size(); ++i) {
        EXPECT_EQ(drawn.marks[i].name, c.names[i]);
        EXPECT_DOUBLE_EQ(drawn.marks[i].x, world(c.periods[i]));
        EXPECT_TRUE(drawn.marks[i].named) << c.names[i];
      }
      if (extension == std::string(".svg")) {
        const std::vector<SvgText> texts = svgTexts(readFile(output));
        for (const std::string& mark : c.names) EXPECT_TRUE(hasText(texts, mark)) << mark;
        EXPECT_TRUE(hasText(texts, "spectral window at the best period"));
        EXPECT_TRUE(hasText(texts, "window"));
      }
    }
  }
  // Without a window, marks or signals the picture is the one it was: no panel, no line.
  Picture picture((artefacts() / "marks-none.png").string(), PictureFormat::Png);
  const DrawnPeriodogram none = drawPeriodogram(picture, "Marks", scan.periodogram, {}, PeriodogramView{}, {});
  picture.finish();
  EXPECT_TRUE(none.windowX.empty());
  EXPECT_TRUE(none.marks.empty());
}

// Two sinusoids, 0.6 and 0.2 mag peak to peak, with noise equal to the uncertainties: each folded
// with the other taken out has its own amplitude and a DSP near 1; folded with the other left in,
// the weaker one's DSP is many times that.
TEST(SignalFolds, EachSignalIsFoldedWithTheOthersTakenOut) {
  const double first = 2.0, second = 2.0 / 0.773;
  const auto cycles = [](double t, double period) { return (t - 55000.0) * 24.0 / period; };
  const auto secondPart = [&](double t) { return 0.10 * std::sin(2 * M_PI * cycles(t, second) + 1.0); };
  std::vector<double> times;
  for (int night = 0; night < 30; ++night)
    for (int k = 0; k < 25; ++k) times.push_back(55000.3 + night + 0.3 * k / 25.0 + 0.001 * ((k * 7) % 5));
  const ObservationSet set = analysis::testing::starAt(
      times, [&](double t) { return 12.0 + 0.30 * std::sin(2 * M_PI * cycles(t, first)) + secondPart(t); }, 0.01, 7);
  const std::vector<MarkedPeriod> signals = {{first, 1}, {second, 1}};
  const std::vector<SignalFold> folds = foldSignals("S.V", set, signals);
  ASSERT_EQ(folds.size(), 2u);
  EXPECT_NEAR(peakToPeak(folds[0].fold.result), 0.60, 0.006);
  EXPECT_NEAR(peakToPeak(folds[1].fold.result), 0.20, 0.006);
  for (const SignalFold& fold : folds) {
    EXPECT_GT(fold.fold.result.DSP, 0.85);
    EXPECT_LT(fold.fold.result.DSP, 1.15);
  }
  // The observations of the second signal's fold are the data less the first signal: what is
  // left about the second is the noise, and a zero point.
  double sum = 0, squares = 0;
  const std::size_t n = folds[1].observations.observations.size();
  for (const Observation& obs : folds[1].observations.observations) {
    const double left = obs.magnitude - secondPart(obs.time);
    sum += left;
    squares += left * left;
  }
  EXPECT_LT(std::sqrt(squares / n - (sum / n) * (sum / n)), 0.012);
  const Fold mixed = foldObservations("S.V", set, second, 1);
  EXPECT_GT(mixed.result.DSP, 10.0);

  for (const std::string extension : {".svg", ".png"}) {
    const fs::path output = artefacts() / ("signal-folds" + extension);
    drawSignalFolds(output.string(), *formatFromName(output.string()), folds, "SYNTH");
    if (extension == std::string(".svg")) {
      const std::vector<SvgText> texts = svgTexts(readFile(output));
      EXPECT_TRUE(hasText(texts, "SYNTH   f1 of 2: P = 2.000000 h, 1 harmonic, the other taken out"));
      EXPECT_TRUE(hasText(texts, "SYNTH   f2 of 2: P = 2.587322 h, 1 harmonic, the other taken out"));
    }
  }
}

// lcscan records the adopted period and the signals in its table's first line, as its JSON gives
// them; lcplot draws them with the window written beside the table, and folds the signals with
// the table's observations to the amplitudes lcscan found.
TEST(PeriodogramMarks, LcscansSignalsAndWindowAreDrawnFromTheTable) {
  TempDir dir;
  fs::copy_file(kRealData / "EROS.V", dir.path() / "EROS.V");
  const RunResult scan =
      runLcscan(dir.path(), {"EROS.V", "--periods", "2:20", "--signals", "2", "--window", "--no-compare", "--json"});
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const std::string& json = scan.stdoutText;
  std::size_t from = json.find("\"adopted\": {");
  ASSERT_NE(from, std::string::npos);
  const std::string adopted = jsonNumber(json, "period_h", from);
  const std::string adoptedOrder = jsonNumber(json, "order", from);
  from = json.find("\"signals\": [");
  ASSERT_NE(from, std::string::npos);
  std::vector<std::string> periods, orders, amplitudes;
  for (int s = 0; s < 2; ++s) {
    periods.push_back(jsonNumber(json, "period_h", from));
    orders.push_back(jsonNumber(json, "order", from));
    amplitudes.push_back(jsonNumber(json, "amplitude_mag", from));
  }
  const std::vector<std::string> table = splitLines(readFile(dir.path() / "EROS.scan.csv"));
  ASSERT_GE(table.size(), 3u);
  EXPECT_EQ(table[0], "# lcscan order=4 zero-points=curves night-gap-h=8 adopted-h=" + adopted + " adopted-order=" +
                          adoptedOrder + " signals-h=" + periods[0] + "," + periods[1] + " signals-order=" + orders[0] +
                          "," + orders[1] + " input=EROS.V");
  ASSERT_TRUE(fs::exists(dir.path() / "EROS.window.csv"));

  const RunResult plot = runLcplot(dir.path(), {"EROS.scan.csv", "-o", "scan.svg"});
  ASSERT_EQ(plot.status, 0) << plot.stderrText;
  const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "scan.svg"));
  EXPECT_TRUE(hasText(texts, "spectral window at the best period"));
  EXPECT_TRUE(hasText(texts, "f2"));
  EXPECT_TRUE(hasText(texts, "signals f1-f2, fitted together"));
  ASSERT_EQ(runLcplot(dir.path(), {"EROS.scan.csv", "-o", (artefacts() / "EROS-scan.png").string()}).status, 0);
  // The window named is drawn instead; one that is not lcscan's is refused.
  writeFile(dir.path() / "W.csv", "period_h,dsp\n");
  const RunResult bad = runLcplot(dir.path(), {"EROS.scan.csv", "--window", "W.csv", "-o", "x.svg"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.stderrText, "lcplot: W.csv: record 1: not a spectral window of lcscan: the first line should read "
                            "\"period_h,frequency_per_day,dsp,power\"\n");
  EXPECT_FALSE(fs::exists(dir.path() / "x.svg"));

  const RunResult folds =
      runLcplot(dir.path(), {"EROS.scan.csv", "--signals", "-o", (artefacts() / "EROS-signals.png").string()});
  ASSERT_EQ(folds.status, 0) << folds.stderrText;
  const std::vector<std::string> lines = splitLines(folds.stdoutText);
  ASSERT_EQ(lines.size(), 3u) << folds.stdoutText;
  for (std::size_t s = 0; s < 2; ++s) {
    const std::string start = "f" + std::to_string(s + 1) + ": ";
    ASSERT_EQ(lines[s].rfind(start, 0), 0u) << lines[s];
    EXPECT_NEAR(std::stod(lines[s].substr(start.size())), std::stod(periods[s]), 1e-8 * std::stod(periods[s]));
    const std::size_t at = lines[s].find("amplitude ");
    ASSERT_NE(at, std::string::npos);
    // The engine's 32-bit fit to the data less the other signal against the joint fit in double.
    EXPECT_NEAR(std::stod(lines[s].substr(at + 10)), std::stod(amplitudes[s]), 1e-3) << lines[s];
  }
  EXPECT_EQ(lines[2], "Phased light curves of 2 signals written to " + (artefacts() / "EROS-signals.png").string());
  // The same periods typed, each at the same order, are the same folds.
  const RunResult typed = runLcplot(dir.path(), {"EROS.V", "--fold", periods[0] + "," + periods[1], "--order", "4",
                                                 "-o", "typed.png"});
  ASSERT_EQ(typed.status, 0) << typed.stderrText;
  EXPECT_EQ(typed.stdoutText, lines[0] + "\n" + lines[1] + "\nPhased light curves of 2 signals written to typed.png\n");

  // A table of another grid beside the window an earlier run left: the window is not its scan's.
  ASSERT_EQ(runLcscan(dir.path(), {"EROS.V", "--periods", "3:10", "--no-compare", "--force"}).status, 0);
  const RunResult other = runLcplot(dir.path(), {"EROS.scan.csv", "-o", "other.svg"});
  ASSERT_EQ(other.status, 0) << other.stderrText;
  EXPECT_EQ(splitLines(other.stdoutText)[0],
            "note: EROS.window.csv is the window of other trial periods than EROS.scan.csv's; the periodogram is "
            "drawn without it");
  EXPECT_FALSE(hasText(svgTexts(readFile(dir.path() / "other.svg")), "spectral window at the best period"));
}

// A record that does not give each period its order is refused naming the line; a table without
// signals has none to fold.
TEST(PeriodogramMarks, ARecordOfSignalsWithoutTheirOrdersIsRefused) {
  TempDir dir;
  const std::string rows = "period_h,frequency_per_day,dsp,pe,status,exact\n4,6,2,0.1,fitted,1\n5,4.8,1,0.1,fitted,1\n"
                           "6,4,2,0.1,fitted,1\n";
  struct Case {
    std::string record;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"# lcscan order=4 signals-h=5,6 signals-order=4\n",
            "lcplot: T.scan.csv: record 1: lcscan's record of the scan: signals-h gives 2 periods, signals-order 1 "
            "orders\n"},
           {"# lcscan order=4 adopted-h=5 signals-h=5 signals-order=4\n",
            "lcplot: T.scan.csv: record 1: lcscan's record of the scan: adopted-h and adopted-order do not give one "
            "period with its order\n"},
           {"# lcscan order=4 signals-h=5,x signals-order=4,4\n",
            "lcplot: T.scan.csv: record 1: lcscan's record of the scan: signals-h: \"x\" is not a period above 0 "
            "hours\n"},
       }) {
    writeFile(dir.path() / "T.scan.csv", c.record + rows);
    const RunResult run = runLcplot(dir.path(), {"T.scan.csv", "-o", "t.svg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.stderrText, c.message);
  }
  writeFile(dir.path() / "T.scan.csv", "# lcscan order=4 input=T.V\n" + rows);
  const RunResult none = runLcplot(dir.path(), {"T.scan.csv", "--signals"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.stderrText, "lcplot: T.scan.csv: records no signals (lcscan --signals N writes them)\n");
  EXPECT_FALSE(fs::exists(dir.path() / "T-signals.png"));
}

}  // namespace
}  // namespace lcfit::lcplot::e2e
