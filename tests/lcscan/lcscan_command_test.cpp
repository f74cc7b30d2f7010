// lcscan run as a user runs it, in a fresh folder: its numbers against lcfit's dialogue at the
// same period, CSV input against lcimport then lcscan, the published periods of real stars, and
// what it does with bad input, existing files, Ctrl-C and many objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "records/edit.h"
#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLcscan = LCSCAN_BINARY;
const std::string kLcimport = LCIMPORT_BINARY;
const std::string kLcfit = LCFIT_BINARY;

void copyRealData(const std::string& file, const fs::path& dir) {
  fs::copy_file(fs::path(LCFIT_REALDATA_DIR) / file, dir / file);
}

RunResult runIn(const fs::path& dir, const std::string& command) {
  return runCollecting("cd '" + dir.string() + "' && { " + command + "; }", dir / "io");
}

std::string lcscan(const std::string& arguments) { return "'" + kLcscan + "' " + arguments; }

// The value of the `occurrence`-th JSON member of that name in the document ("name": value).
std::string jsonValue(const std::string& json, const std::string& name, std::size_t occurrence = 0) {
  const std::string key = "\"" + name + "\": ";
  std::size_t at = json.find(key);
  for (std::size_t i = 0; i < occurrence && at != std::string::npos; ++i) at = json.find(key, at + 1);
  if (at == std::string::npos) return "";
  std::size_t start = at + key.size();
  if (start < json.size() && json[start] == '"') {
    std::string text;
    for (std::size_t i = start + 1; i < json.size() && json[i] != '"'; ++i) {
      if (json[i] == '\\') ++i;
      text += json[i];
    }
    return text;
  }
  return json.substr(start, json.find_first_of(",}]", start) - start);
}

double jsonNumber(const std::string& json, const std::string& name, std::size_t occurrence = 0) {
  const std::string text = jsonValue(json, name, occurrence);
  return text.empty() || text == "null" ? std::nan("") : std::stod(text);
}

struct StarCase {
  std::string name;
  std::string periods;  // a range around the published period
  double published;     // hours
  double tolerance;     // hours: the spread of published values, or the 1-sigma of these data
};
void PrintTo(const StarCase& c, std::ostream* out) { *out << c.name; }

const StarCase kStars[] = {
    {"EROS", "4:7", 5.270, 0.015},
    {"CEP0002", "70:80", 74.83488, 0.003},
    {"CEP0227", "88:94", 91.12903, 0.003},
    {"RRL21992", "14:16", 15.021129, 0.0002},
};

class RealStars : public ::testing::TestWithParam<StarCase> {};

// The best minimum's settings line, typed into lcfit's dialogue, gives the period lcscan fitted
// and the DSP and PE that lcscan reports, as the solution report prints them.
TEST_P(RealStars, TheDialogueFitsTheSettingsLineToTheSameFigures) {
  const StarCase& c = GetParam();
  TempDir temp;
  copyRealData(c.name + ".V", temp.path());
  const RunResult scan = runIn(temp.path(), lcscan(c.name + ".V --periods " + c.periods + " --json --minima 3"));
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const std::string line = jsonValue(scan.stdoutText, "settings_line");
  const double period = jsonNumber(scan.stdoutText, "period_h");
  const double dsp = jsonNumber(scan.stdoutText, "dsp");
  const double pe = jsonNumber(scan.stdoutText, "pe");
  ASSERT_EQ(line.size(), 30u) << scan.stdoutText;
  EXPECT_NEAR(period, c.published, c.tolerance);

  const RunResult dialogue = runLcfit(temp.path(), c.name + "\n" + line + "\nS\nX\n");
  ASSERT_EQ(dialogue.status, 0) << dialogue.stdoutText;
  const std::string report = "P =" + edit::formatReal(period, 10, 5) + "   DSP =" + edit::formatReal(dsp, 8, 5) +
                             "   PE =" + edit::formatReal(pe, 9, 7);
  EXPECT_NE(dialogue.stdoutText.find(report), std::string::npos) << report << "\n" << dialogue.stdoutText;
  // The one fit's progress line shows the same period and DSP.
  EXPECT_NE(dialogue.stdoutText.find(edit::formatReal(period, 10, 5) + edit::formatReal(dsp, 8, 5)), std::string::npos);
}

// With the default grid of 1 h to 300 h the published period is the best minimum.
TEST_P(RealStars, DefaultSettingsFindThePublishedPeriod) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "millions of fits: run in the release build";
#endif
  const StarCase& c = GetParam();
  TempDir temp;
  copyRealData(c.name + ".V", temp.path());
  const RunResult scan = runIn(temp.path(), lcscan(c.name + ".V --json"));
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  EXPECT_NEAR(jsonNumber(scan.stdoutText, "period_h"), c.published, c.tolerance) << scan.stdoutText.substr(0, 2000);
  EXPECT_EQ(jsonValue(scan.stdoutText, "alias"), "best");
}

INSTANTIATE_TEST_SUITE_P(Stars, RealStars, ::testing::ValuesIn(kStars), testing::CaseName());

// A plain period grid is the dialogue's plain scan: lcfit's scan records from --scn are the
// dialogue's scan file byte for byte.
TEST(Lcscan, StepGridWritesTheDialoguesScanFile) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const RunResult scan = runIn(temp.path(), lcscan("EROS.V --periods 5:5.5 --step 0.005 --scn STEP.SCN --no-compare"));
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const RunResult dialogue = runLcfit(temp.path(), "EROS\n    4   5.00000   0.00500  101\nS\nX\n");
  const std::string expected = readFile(temp.path() / "EROS.SCN");
  ASSERT_EQ(splitLines(expected).size(), 101u);
  EXPECT_EQ(readFile(temp.path() / "STEP.SCN"), expected);
  // The table has a header and one row per trial, the first at exactly 5 h.
  const std::vector<std::string> rows = splitLines(readFile(temp.path() / "EROS.scan.csv"));
  ASSERT_EQ(rows.size(), 102u);
  EXPECT_EQ(rows[0], "period_h,frequency_per_day,dsp,pe,exact");
  EXPECT_EQ(rows[1].substr(0, 6), "5,4.8,");
}

// The screened scan reports what --exact-scan reports, to the byte, and its table is the exact
// one's wherever it says a row is an exact fit; the exact table says so of every row. The grid
// (CEP0002 over 20-120 h, some 7,600 trials) is large enough to be screened.
TEST(Lcscan, ScreenedScanReportsWhatTheExactScanReports) {
  TempDir temp;
  copyRealData("CEP0002.V", temp.path());
  const std::string grid = "CEP0002.V --periods 20:120 --oversample 2 --json";
  const RunResult exact = runIn(temp.path(), lcscan(grid + " --exact-scan -o exact.csv"));
  const RunResult screened = runIn(temp.path(), lcscan(grid + " -o screened.csv"));
  ASSERT_EQ(exact.status, 0) << exact.stderrText;
  ASSERT_EQ(screened.status, 0) << screened.stderrText;
  EXPECT_EQ(screened.stdoutText, exact.stdoutText);
  const std::vector<std::string> exactRows = splitLines(readFile(temp.path() / "exact.csv"));
  const std::vector<std::string> screenedRows = splitLines(readFile(temp.path() / "screened.csv"));
  ASSERT_EQ(screenedRows.size(), exactRows.size());
  ASSERT_GT(exactRows.size(), 5000u);
  EXPECT_EQ(exactRows[0], "period_h,frequency_per_day,dsp,pe,exact");
  EXPECT_EQ(screenedRows[0], exactRows[0]);
  std::size_t screenedCount = 0;
  for (std::size_t i = 1; i < exactRows.size(); ++i) {
    ASSERT_TRUE(exactRows[i].ends_with(",1")) << i;
    if (screenedRows[i].ends_with(",1")) {
      ASSERT_EQ(screenedRows[i], exactRows[i]) << i;
    } else {
      ASSERT_TRUE(screenedRows[i].ends_with(",0")) << i;
      // The period columns are the grid's either way.
      const std::size_t periods = exactRows[i].find(',', exactRows[i].find(',') + 1);
      ASSERT_EQ(screenedRows[i].substr(0, periods), exactRows[i].substr(0, periods)) << i;
      ++screenedCount;
    }
  }
  // Most of the grid is screened, and the rows the minima rest on are exact.
  EXPECT_GT(screenedCount, exactRows.size() / 2);
}

// Every number of the table reads back as the value fitted: the DSP of each row, formatted as
// the scan record formats it, is the scan record.
TEST(Lcscan, TableNumbersGiveBackTheFittedValues) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  ASSERT_EQ(runIn(temp.path(), lcscan("EROS.V --periods 5:5.5 --step 0.01 --scn S.SCN --no-compare")).status, 0);
  const std::vector<std::string> rows = splitLines(readFile(temp.path() / "EROS.scan.csv"));
  const std::vector<std::string> records = splitLines(readFile(temp.path() / "S.SCN"));
  ASSERT_EQ(rows.size(), records.size() + 1);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::size_t a = rows[i].find(','), b = rows[i].find(',', a + 1), c = rows[i].find(',', b + 1);
    const double period = std::stod(rows[i].substr(0, a));
    const float dsp = std::stof(rows[i].substr(b + 1, c - b - 1));
    EXPECT_EQ(edit::formatReal(period, 9, 5) + edit::formatReal(dsp, 9, 5) + "\r", records[i - 1]);
  }
}

// A CSV read by lcscan gives the same table as lcimport's observation file read by lcscan.
TEST(Lcscan, CsvInputIsLcimportThenLcscan) {
  TempDir temp;
  copyRealData("RRL21992.raw.csv", temp.path());
  const std::string options = " --band band=u,g,r,i,z --skip-bad";
  ASSERT_EQ(runIn(temp.path(), "'" + kLcimport + "' RRL21992.raw.csv -o R.V" + options).status, 0);
  const RunResult fromV = runIn(temp.path(), lcscan("R.V --periods 14:16 -o V.csv --json"));
  const RunResult fromCsv = runIn(temp.path(), lcscan("RRL21992.raw.csv --periods 14:16 -o CSV.csv --json" + options));
  ASSERT_EQ(fromV.status, 0) << fromV.stderrText;
  ASSERT_EQ(fromCsv.status, 0) << fromCsv.stderrText;
  EXPECT_EQ(readFile(temp.path() / "V.csv"), readFile(temp.path() / "CSV.csv"));
  EXPECT_GT(splitLines(readFile(temp.path() / "V.csv")).size(), 1000u);
  EXPECT_EQ(jsonValue(fromV.stdoutText, "minima"), jsonValue(fromCsv.stdoutText, "minima"));
  EXPECT_EQ(jsonValue(fromV.stdoutText, "settings_line"), jsonValue(fromCsv.stdoutText, "settings_line"));
}

// A fine scan across the real dip of Eros gives one minimum, with the sigma of the coarse scan.
TEST(Lcscan, FineScanOfOneDipIsOneMinimumWithTheCoarseSigma) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const RunResult coarse = runIn(temp.path(), lcscan("EROS.V --periods 4:7 --json -o c.csv"));
  const RunResult fine =
      runIn(temp.path(), lcscan("EROS.V --periods 5.2:5.32 --step 0.00002 --no-refine --json -o f.csv"));
  ASSERT_EQ(coarse.status, 0) << coarse.stderrText;
  ASSERT_EQ(fine.status, 0) << fine.stderrText;
  EXPECT_EQ(jsonValue(fine.stdoutText, "trials"), "6001");
  EXPECT_EQ(jsonValue(fine.stdoutText, "rank", 1), "");  // one minimum only
  const double coarseSigma = jsonNumber(coarse.stdoutText, "sigma_h");
  const double fineSigma = jsonNumber(fine.stdoutText, "sigma_h");
  EXPECT_NEAR(fineSigma / coarseSigma, 1.0, 0.2) << coarseSigma << " " << fineSigma;
  EXPECT_NEAR(jsonNumber(fine.stdoutText, "period_h"), jsonNumber(coarse.stdoutText, "period_h"), coarseSigma / 4);
}

struct BadCase {
  std::string name;
  std::string arguments;
  int status;
  std::string message;  // part of the one line on standard error
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, OneLineExitStatusAndNoTable) {
  const BadCase& c = GetParam();
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  writeFile(temp.path() / "BAD.V", "STAR     NIGHT\nV         50000.3000x        9.1450.010\n*\n");
  const RunResult run = runIn(temp.path(), lcscan(c.arguments));
  EXPECT_EQ(run.status, c.status) << run.stderrText;
  EXPECT_NE(run.stderrText.find("lcscan: " + c.message), std::string::npos) << run.stderrText;
  EXPECT_EQ(run.stdoutText, "");
  for (const auto& entry : fs::directory_iterator(temp.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "EROS.V" || name == "BAD.V" || name == "io") << name << " left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(BadCase{"missing file", "NONE.V", 1, "NONE.V: cannot open"},
                      BadCase{"malformed time", "BAD.V", 1, "BAD.V: "},
                      BadCase{"malformed range", "EROS.V --periods 5-8", 2, "--periods takes PMIN:PMAX"},
                      BadCase{"range the wrong way", "EROS.V --periods 8:5", 2, "--periods: the first value must be below"},
                      BadCase{"unit unknown", "EROS.V --periods 5x:8", 2, "--periods takes PMIN:PMAX"},
                      // Eros spans 0.28868 d: (24/1 - 24/20) per day x 10 x 4 x 0.28868 d = 263.3 steps.
                      BadCase{"grid beyond max trials", "EROS.V --periods 1:20 --max-trials 100", 2,
                              "EROS.V: the grid holds 264 trial periods, above --max-trials 100"},
                      BadCase{"order too high", "EROS.V --order 200", 1,
                              "EROS.V: 215 observations are too few for 2 zero points and order 200"},
                      BadCase{"unknown option", "EROS.V --colour", 2, "unknown option --colour"},
                      BadCase{"no input", "--periods 1:2", 2, "no input file given"},
                      BadCase{"zero step", "EROS.V --step 0", 2, "--step takes a period step"}),
    testing::CaseName());

TEST(Lcscan, ExistingTableIsKeptUnlessForced) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  writeFile(temp.path() / "EROS.scan.csv", "earlier\n");
  const RunResult refused = runIn(temp.path(), lcscan("EROS.V --periods 4:7"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.stderrText.find("EROS.scan.csv exists"), std::string::npos) << refused.stderrText;
  EXPECT_EQ(readFile(temp.path() / "EROS.scan.csv"), "earlier\n");
  const RunResult forced = runIn(temp.path(), lcscan("EROS.V --periods 4:7 --force"));
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(readFile(temp.path() / "EROS.scan.csv~"), "earlier\n");
  EXPECT_EQ(splitLines(readFile(temp.path() / "EROS.scan.csv"))[0], "period_h,frequency_per_day,dsp,pe,exact");
}

// A device under the table's name is written into, never put aside: -o /dev/null discards the
// table, with or without --force. A link is replaced itself, never its target.
TEST(Lcscan, DevicesAreWrittenIntoAndLinksReplacedThemselves) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  for (const char* force : {"", " --force"}) {
    const RunResult run = runIn(temp.path(), lcscan("EROS.V --periods 4:7 --no-compare -o /dev/null") + force);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_FALSE(fs::exists("/dev/null~"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  writeFile(temp.path() / "target.csv", "kept\n");
  fs::create_symlink("target.csv", temp.path() / "EROS.scan.csv");
  ASSERT_EQ(runIn(temp.path(), lcscan("EROS.V --periods 4:7 --no-compare --force")).status, 0);
  EXPECT_EQ(readFile(temp.path() / "target.csv"), "kept\n");
  EXPECT_TRUE(fs::is_symlink(temp.path() / "EROS.scan.csv~"));
  EXPECT_FALSE(fs::is_symlink(temp.path() / "EROS.scan.csv"));
  EXPECT_EQ(splitLines(readFile(temp.path() / "EROS.scan.csv")).size(), 31u);
  // A dangling link under the summary's name is put aside with --force, not followed.
  fs::create_symlink("nowhere.csv", temp.path() / "S.csv");
  ASSERT_EQ(runIn(temp.path(), lcscan("EROS.V --periods 4:7 --no-compare --force --summary S.csv")).status, 0);
  EXPECT_TRUE(fs::is_symlink(temp.path() / "S.csv~"));
  EXPECT_FALSE(fs::exists(temp.path() / "nowhere.csv"));
  EXPECT_EQ(splitLines(readFile(temp.path() / "S.csv")).size(), 2u);
}

// Ctrl-C ends the scan at once: the table holds the rows scanned, each whole, and the minima of
// what was scanned are reported.
TEST(Lcscan, InterruptKeepsWhatWasScanned) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "timing of a long scan: run in the release build";
#endif
  TempDir temp;
  copyRealData("CEP0002.V", temp.path());
  // The exact scan: the screen of this grid ends within the two seconds.
  const RunResult run = runIn(temp.path(), lcscan("CEP0002.V --periods 1:300 --no-compare --exact-scan") +
                                               " & pid=$!; sleep 2; kill -INT $pid; wait $pid");
  EXPECT_EQ(run.status, 130) << run.stderrText;
  const std::vector<std::string> rows = splitLines(readFile(temp.path() / "CEP0002.scan.csv"));
  ASSERT_GT(rows.size(), 2u);
  EXPECT_LT(rows.size(), 2266333u);
  EXPECT_EQ(rows[0], "period_h,frequency_per_day,dsp,pe,exact");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 4) << i;
    ASSERT_TRUE(rows[i].ends_with(",1")) << i;
  }
  EXPECT_NE(run.stdoutText.find("scanned: " + std::to_string(rows.size() - 1) + " of 2266332 trial periods (stopped)"),
            std::string::npos)
      << run.stdoutText;
  EXPECT_NE(run.stdoutText.find(" rank "), std::string::npos);
  for (const auto& entry : fs::directory_iterator(temp.path()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary left: " << entry.path();
}

// A signal that ends the program during the scan (a termination, a hang-up, a second Ctrl-C
// while the first one's table is being written, or before) leaves the earlier table whole and
// no temporary behind; it once left the hidden temporary of the table in the folder.
TEST(Lcscan, EndingSignalsLeaveNoTemporary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "timing of a long scan: run in the release build";
#endif
  struct Case {
    std::string signals;  // what is sent, in order
    int status;           // the shell's status of a program ended by the last one
  };
  for (const Case& c : {Case{"kill -TERM $pid", 143}, Case{"kill -HUP $pid", 129},
                        Case{"kill -INT $pid; kill -INT $pid", 130}}) {
    SCOPED_TRACE(c.signals);
    TempDir temp;
    copyRealData("CEP0002.V", temp.path());
    writeFile(temp.path() / "CEP0002.scan.csv", "the earlier table\n");
    const RunResult run =
        runIn(temp.path(), lcscan("CEP0002.V --periods 1:300 --no-compare --force --exact-scan") +
                               " & pid=$!; sleep 2; " + c.signals + "; wait $pid");
    EXPECT_EQ(run.status, c.status) << run.stderrText;
    for (const auto& entry : fs::directory_iterator(temp.path()))
      EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary left: " << entry.path();
    // Two presses at once may come before or after the first one's table is renamed into place;
    // either way nothing is cut.
    if (fs::exists(temp.path() / "CEP0002.scan.csv~")) {
      EXPECT_EQ(readFile(temp.path() / "CEP0002.scan.csv~"), "the earlier table\n");
      EXPECT_EQ(splitLines(readFile(temp.path() / "CEP0002.scan.csv"))[0], "period_h,frequency_per_day,dsp,pe,exact");
    } else {
      EXPECT_EQ(readFile(temp.path() / "CEP0002.scan.csv"), "the earlier table\n");
    }
  }
}

// Several objects: one summary row each as it ends, a bad object on its own row, --resume runs
// nothing twice.
TEST(Lcscan, SummaryOfManyObjectsWithResume) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  copyRealData("CEP0002.V", temp.path());
  writeFile(temp.path() / "BAD.V", "STAR     NIGHT\nV         50000.3000x        9.1450.010\n*\n");
  const std::string grid = " --periods 4:80 --oversample 2 --summary S.csv";
  const RunResult first = runIn(temp.path(), lcscan("EROS.V BAD.V" + grid));
  EXPECT_EQ(first.status, 1);
  std::vector<std::string> rows = splitLines(readFile(temp.path() / "S.csv"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0],
            "object,input,observations,light_curves,baseline_days,best_period_h,sigma_h,dsp,pe,second_period_h,"
            "second_relation,settings_line,error");
  EXPECT_EQ(rows[1].substr(0, 22), "EROS,EROS.V,215,2,0.28");
  EXPECT_EQ(rows[1].back(), ',');  // no error
  EXPECT_EQ(rows[2].substr(0, 10), "BAD,BAD.V,");
  EXPECT_NE(rows[2].find("BAD.V: "), std::string::npos);
  EXPECT_TRUE(fs::exists(temp.path() / "EROS.scan.csv"));

  const RunResult again = runIn(temp.path(), lcscan("EROS.V BAD.V CEP0002.V --resume" + grid));
  EXPECT_EQ(again.status, 0) << again.stderrText;
  rows = splitLines(readFile(temp.path() / "S.csv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].substr(0, 25), "CEP0002,CEP0002.V,366,7,2");
  EXPECT_EQ(again.stderrText.find("EROS.V:"), std::string::npos) << "EROS was scanned again";
}

TEST(Lcscan, ProgressOnlyOnATerminal) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const RunResult run = runIn(temp.path(), lcscan("EROS.V --periods 4:7"));
  ASSERT_EQ(run.status, 0);
  // (6 - 3.4286) per day x 10 x 4 x 0.28868 d = 29.7 steps: 30 trials.
  EXPECT_EQ(run.stderrText.substr(0, 28), "EROS.V: 30 trial periods on ");
  EXPECT_EQ(run.stderrText.find('\r'), std::string::npos);
  EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1);
}

// The bootstrap's cost is said before it starts; a real period is never reached by the scans of
// resampled magnitudes.
TEST(Lcscan, BootstrapOfARealPeriod) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const RunResult run = runIn(temp.path(), lcscan("EROS.V --periods 4:7 --bootstrap 20 --no-compare --json"));
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_NE(run.stderrText.find("EROS.V: then 20 bootstrap scans of the same grid"), std::string::npos) << run.stderrText;
  EXPECT_EQ(jsonValue(run.stdoutText, "scans"), "20");
  EXPECT_EQ(jsonValue(run.stdoutText, "as_deep"), "0");
  EXPECT_EQ(jsonValue(run.stdoutText, "false_alarm_probability"), "0");
}

// Ctrl-C during the bootstrap ends it: the report gives the scans made and the probability from
// them, the run ends as a stopped scan does, and the object is not recorded as done.
TEST(Lcscan, InterruptEndsTheBootstrapWithTheScansMade) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const RunResult run = runIn(temp.path(), lcscan("EROS.V --periods 4:7 --bootstrap 100000 --no-compare --summary S.csv") +
                                               " & pid=$!; sleep 1; kill -INT $pid; wait $pid");
  EXPECT_EQ(run.status, 130) << run.stderrText;
  const std::string head = "bootstrap: 0 of ";
  const std::size_t at = run.stdoutText.find(head);
  ASSERT_NE(at, std::string::npos) << run.stdoutText;
  const long scans = std::stol(run.stdoutText.substr(at + head.size()));
  EXPECT_GT(scans, 0);
  EXPECT_LT(scans, 100000);
  char probability[32];
  std::snprintf(probability, sizeof probability, "%g", 1.0 / static_cast<double>(scans));
  EXPECT_NE(run.stdoutText.find(head + std::to_string(scans) + " resampled scans reach the best DSP: false alarm "
                                "probability < " + probability + " (stopped after " + std::to_string(scans) +
                                " of 100000 scans)\n"),
            std::string::npos)
      << run.stdoutText;
  EXPECT_NE(run.stdoutText.find(" rank "), std::string::npos);
  EXPECT_EQ(splitLines(readFile(temp.path() / "EROS.scan.csv")).size(), 31u);
  EXPECT_EQ(splitLines(readFile(temp.path() / "S.csv")).size(), 1u) << "an ended bootstrap recorded as done";
}

TEST(Lcscan, HelpVersionAndAFullStandardOutput) {
  TempDir temp;
  const RunResult help = runIn(temp.path(), lcscan("--help"));
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.stdoutText.rfind("Usage: lcscan INPUT... [options]\n", 0), 0u);
  const RunResult version = runIn(temp.path(), lcscan("--version"));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.stdoutText, std::string("lcscan ") + LCFIT_VERSION + "\n");
  copyRealData("EROS.V", temp.path());
  const RunResult full = runIn(temp.path(), lcscan("EROS.V --periods 4:7 > /dev/full"));
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.stderrText.find("lcscan: cannot write the standard output"), std::string::npos) << full.stderrText;
}

TEST(Lcscan, ProgressBarOnATerminal) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
  TempDir temp;
  copyRealData("CEP0002.V", temp.path());
  // script(1) gives lcscan a terminal for its standard error.
  const RunResult run =
      runIn(temp.path(), "script -qec \"" + lcscan("CEP0002.V --periods 70:80 --oversample 200 --no-compare") + "\" /dev/null");
  ASSERT_EQ(run.status, 0) << run.stdoutText;
  EXPECT_NE(run.stdoutText.find("fits/s"), std::string::npos);
  EXPECT_NE(run.stdoutText.find("100% [=============================="), std::string::npos);
  EXPECT_NE(run.stdoutText.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace lcfit::e2e
