// lcscan run as a user runs it, in a fresh folder: its numbers against lcfit's dialogue at the
// same period, CSV input against lcimport then lcscan, the published periods of real stars, and
// what it does with bad input, existing files, Ctrl-C and many objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/csv_row.h"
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
// The record of a table less its adopted period ("adopted-h=P adopted-order=K "), which the
// tests of the adopted period check.
std::string withoutAdopted(std::string record) {
  const std::size_t at = record.find(" adopted-h=");
  if (at == std::string::npos) return record;
  const std::size_t order = record.find(" adopted-order=", at);
  const std::size_t end = order == std::string::npos ? std::string::npos : record.find(' ', order + 1);
  return record.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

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

// The "adopted" member of a search's document.
std::string adoptedOf(const std::string& json) {
  const std::size_t at = json.find("\"adopted\": {");
  if (at == std::string::npos) return "";
  return json.substr(at, json.find('}', at) - at + 1);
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
  // The published period is adopted too: neither its double nor its half is supported.
  const std::string adopted = adoptedOf(scan.stdoutText);
  EXPECT_NEAR(jsonNumber(adopted, "period_h"), c.published, c.tolerance) << adopted;
  EXPECT_EQ(jsonValue(adopted, "relation"), "P") << adopted;
}

// --window writes the window's scan beside the scan table, a row for each trial, and like the
// scan table is never overwritten without --force.
TEST(Lcscan, WindowTableBesideTheScanTable) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const RunResult scan = runIn(temp.path(), lcscan("EROS.V --periods 2:8 --window -o s.scan.csv --json"));
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  const std::vector<std::string> rows = splitLines(readFile(temp.path() / "s.window.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "period_h,frequency_per_day,dsp,power");
  EXPECT_EQ(std::to_string(rows.size() - 1), jsonValue(scan.stdoutText, "trials"));
  // The scan table has lcscan's record line besides its header.
  EXPECT_EQ(splitLines(readFile(temp.path() / "s.scan.csv")).size(), rows.size() + 1);
  EXPECT_NE(scan.stdoutText.find("\"window\": {\"period_h\": "), std::string::npos);
  fs::remove(temp.path() / "s.scan.csv");
  const RunResult again = runIn(temp.path(), lcscan("EROS.V --periods 2:8 --window -o s.scan.csv"));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.stderrText.find("s.window.csv exists"), std::string::npos) << again.stderrText;
  EXPECT_FALSE(fs::exists(temp.path() / "s.scan.csv"));
}

// EROS with three minima refined has its half period deepest (one night of 1.3 rotations); the
// odd harmonics of the double are significant, and the published period is adopted, at order 8.
TEST(Lcscan, TheFullPeriodIsAdoptedWhereItsHalfIsDeepest) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const RunResult scan = runIn(temp.path(), lcscan("EROS.V --json --minima 3"));
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  EXPECT_NEAR(jsonNumber(scan.stdoutText, "period_h"), 5.27 / 2, 0.01);
  const std::string adopted = adoptedOf(scan.stdoutText);
  EXPECT_NEAR(jsonNumber(adopted, "period_h"), 5.270, 0.015) << adopted;
  EXPECT_EQ(jsonValue(adopted, "relation"), "2P");
  EXPECT_EQ(jsonValue(adopted, "order"), "8");
  EXPECT_GT(jsonNumber(adopted, "sigma_h"), 0.0);
  EXPECT_EQ(jsonValue(adopted, "settings_line").substr(0, 5), "    8");
  EXPECT_EQ(jsonValue(adopted, "reason").rfind("the odd harmonics of 2P are significant (F-test p = ", 0), 0u);
  // The table says the same.
  const RunResult table = runIn(temp.path(), lcscan("EROS.V --minima 3 --force"));
  EXPECT_NE(table.stdoutText.find("adopted: " + jsonValue(adopted, "settings_line").substr(5, 10) + " h +- "),
            std::string::npos)
      << table.stdoutText;
  EXPECT_NE(table.stdoutText.find("  reason: " + jsonValue(adopted, "reason") + "\n"), std::string::npos);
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
  // The table has lcscan's record of what it scanned (a comment line), a header and one row per
  // trial, the first at exactly 5 h.
  const std::vector<std::string> rows = splitLines(readFile(temp.path() / "EROS.scan.csv"));
  ASSERT_EQ(rows.size(), 103u);
  EXPECT_EQ(withoutAdopted(rows[0]), "# lcscan order=4 zero-points=curves night-gap-h=8 input=EROS.V");
  EXPECT_EQ(rows[1], "period_h,frequency_per_day,dsp,pe,status,exact");
  EXPECT_EQ(rows[2].substr(0, 6), "5,4.8,");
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
  // lcscan's record line, the header, then the rows.
  EXPECT_EQ(exactRows[1], "period_h,frequency_per_day,dsp,pe,status,exact");
  EXPECT_EQ(screenedRows[0], exactRows[0]);
  EXPECT_EQ(screenedRows[1], exactRows[1]);
  std::size_t screenedCount = 0;
  for (std::size_t i = 2; i < exactRows.size(); ++i) {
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
  ASSERT_EQ(rows.size(), records.size() + 2);
  for (std::size_t i = 2; i < rows.size(); ++i) {
    const std::size_t a = rows[i].find(','), b = rows[i].find(',', a + 1), c = rows[i].find(',', b + 1);
    const double period = std::stod(rows[i].substr(0, a));
    const float dsp = std::stof(rows[i].substr(b + 1, c - b - 1));
    EXPECT_EQ(edit::formatReal(period, 9, 5) + edit::formatReal(dsp, 9, 5) + "\r", records[i - 2]);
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
  // The same rows; the records of the scans differ in the input and how it was read.
  std::vector<std::string> fromVRows = splitLines(readFile(temp.path() / "V.csv"));
  std::vector<std::string> fromCsvRows = splitLines(readFile(temp.path() / "CSV.csv"));
  ASSERT_GT(fromVRows.size(), 1000u);
  ASSERT_FALSE(fromCsvRows.empty());
  EXPECT_EQ(withoutAdopted(fromVRows[0]), "# lcscan order=4 zero-points=curves night-gap-h=8 input=R.V");
  EXPECT_EQ(withoutAdopted(fromCsvRows[0]),
            "# lcscan order=4 zero-points=curves night-gap-h=8 read=--band=band=u,g,r,i,z read=--skip-bad "
            "input=RRL21992.raw.csv");
  fromVRows.erase(fromVRows.begin());
  fromCsvRows.erase(fromCsvRows.begin());
  EXPECT_EQ(fromVRows, fromCsvRows);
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
    ::testing::Values(BadCase{"missing file", "NONE.V", 1, "cannot open NONE.V: No such file or directory"},
                      BadCase{"malformed time", "BAD.V", 1, "BAD.V: "},
                      BadCase{"malformed range", "EROS.V --periods 5-8", 2, "--periods takes PMIN:PMAX"},
                      BadCase{"range the wrong way", "EROS.V --periods 8:5", 2, "--periods: the first value must be below"},
                      BadCase{"unit unknown", "EROS.V --periods 5x:8", 2, "--periods takes PMIN:PMAX"},
                      // Eros spans 0.28868 d: (24/1 - 24/20) per day x 10 x 4 x 0.28868 d = 263.3 steps.
                      BadCase{"grid beyond max trials", "EROS.V --periods 1:20 --max-trials 100", 2,
                              "EROS.V: the grid holds 264 trial periods, above --max-trials 100"},
                      // Counts beyond 64 bits, once negative and so under any limit: 24/1e-300 per day
                      // by steps of 1/(10 x 4 x 0.28868 d) are 2.8e302 trials; 3 h by 1e-300 h,
                      // 3e300; (24 - 1.2) per day x 1e300 x 4 x 0.28868 d, 2.6e301.
                      BadCase{"count beyond 64 bits from the range", "EROS.V --periods 1e-300:1", 2,
                              "EROS.V: the grid holds about 2.8e+302 trial periods, above --max-trials 10000000"},
                      BadCase{"count beyond 64 bits from the step", "EROS.V --periods 1:4 --step 1e-300", 2,
                              "EROS.V: the grid holds about 3e+300 trial periods, above --max-trials 10000000"},
                      BadCase{"count beyond 64 bits from the oversampling", "EROS.V --periods 1:20 --oversample 1e300", 2,
                              "EROS.V: the grid holds about 2.6e+301 trial periods, above --max-trials 10000000"},
                      BadCase{"step too small for a double", "EROS.V --periods 1:20 --oversample 1e308", 2,
                              "EROS.V: the grid holds more than 10^308 trial periods"},
                      BadCase{"order too high", "EROS.V --order 200", 1,
                              "EROS.V: 215 observations are too few for 2 zero points and order 200"},
                      BadCase{"unknown option", "EROS.V --colour", 2, "unknown option --colour"},
                      BadCase{"no input", "--periods 1:2", 2, "no input file given"},
                      BadCase{"zero step", "EROS.V --step 0", 2, "--step takes a period step"}),
    testing::CaseName());

// With several inputs a grid of too many trials is each object's refusal, row by row, and a grid
// under --max-trials that no memory holds (10^14 trials: 800 TB) is a one-line error, never an
// abort.
TEST(Lcscan, GridsTooLargeAreRefusedForEveryInputAndForTheMemory) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  fs::copy_file(temp.path() / "EROS.V", temp.path() / "TWO.V");
  const RunResult several = runIn(temp.path(), lcscan("EROS.V TWO.V --periods 1:4 --step 1e-300 --summary S.csv"));
  EXPECT_EQ(several.status, 2) << several.stderrText;
  const std::string refusal = " the grid holds about 3e+300 trial periods, above --max-trials 10000000 (narrow "
                              "--periods, lower --oversample or raise --max-trials)";
  EXPECT_EQ(several.stderrText, "lcscan: EROS.V:" + refusal + "\nlcscan: TWO.V:" + refusal + "\n");
  const std::vector<std::string> rows = splitLines(readFile(temp.path() / "S.csv"));
  ASSERT_EQ(rows.size(), 3u);
  // Each row ends with the summary's own columns: the input's full path and the options.
  const std::string options = ",--periods 1:4 --order 4 --step 1e-300 --max-trials 10000000 --zero-points curves --minima 10";
  const std::string folder = fs::canonical(temp.path()).string();
  EXPECT_EQ(rows[1], "EROS,EROS.V,,,,,,,,,,,,,,,\"EROS.V:" + refusal + "\"," + folder + "/EROS.V" + options);
  EXPECT_EQ(rows[2], "TWO,TWO.V,,,,,,,,,,,,,,,\"TWO.V:" + refusal + "\"," + folder + "/TWO.V" + options);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators end the program on a request beyond their limit";
#endif
  // 1 h to 100001 h by 1e-9 h; the limit on the address space keeps the request from any machine's
  // memory whatever its overcommitting.
  const RunResult memory = runIn(
      temp.path(), "ulimit -v 4000000 && " + lcscan("EROS.V --periods 1:100001 --step 1e-9 --max-trials 1000000000000000 -o G.csv"));
  EXPECT_EQ(memory.status, 1) << memory.stderrText;
  EXPECT_EQ(memory.stderrText.rfind("lcscan: EROS.V: not enough memory for a grid of 1000000000", 0), 0u) << memory.stderrText;
  EXPECT_EQ(splitLines(memory.stderrText).size(), 1u) << memory.stderrText;
  EXPECT_FALSE(fs::exists(temp.path() / "G.csv"));
}

// Every option that reads an observer's file is in the help, --error-floor among them, and
// lcscan takes it as lcimport does.
TEST(Lcscan, HelpListsEveryReadingOptionAndTheFloorIsTaken) {
  TempDir temp;
  const RunResult help = runIn(temp.path(), lcscan("--help"));
  ASSERT_EQ(help.status, 0);
  for (const char* option : {"--columns", "--band", "--group-by", "--blocks", "--time-offset", "--night-gap",
                             "--error-floor", "--skip-bad"})
    EXPECT_NE(help.stdoutText.find(option), std::string::npos) << option;
  std::string csv = "t,m,e\n";
  for (int i = 0; i < 40; ++i) csv += std::to_string(50000.0 + i * 0.01) + ",10." + std::to_string(i % 7) + "," + (i ? "0.01" : "0.0001") + "\n";
  writeFile(temp.path() / "F.csv", csv);
  EXPECT_EQ(runIn(temp.path(), lcscan("F.csv --periods 4:7 --order 2 --no-compare")).status, 1);
  const RunResult floored = runIn(temp.path(), lcscan("F.csv --periods 4:7 --order 2 --no-compare --error-floor 0.005"));
  EXPECT_EQ(floored.status, 0) << floored.stderrText;
}

// Messages that say what happened: a limit on the size of files is not a full disk; a grid that
// the scan record's F9.5 period field cannot write is refused for --scn; observations that span
// no time are a fault of the data (1), not of the command line (2); a title beyond its field is
// refused rather than cut.
TEST(Lcscan, MessagesSayWhatHappened) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  // Eight objects of one file (no scan tables): 1 kB holds the summary's header and a few rows,
  // and the row cut short says why.
  std::string many = "object,t,m,e\n";
  for (int object = 0; object < 8; ++object) {
    for (int i = 0; i < 30; ++i) {
      char row[80];
      std::snprintf(row, sizeof row, "S%d,%.5f,%.3f,0.01\n", object, 50000.0 + i * 0.013,
                    10.0 + 0.1 * std::sin(i * 0.7 + object));
      many += row;
    }
  }
  writeFile(temp.path() / "MANY.csv", many);
  const RunResult limited = runIn(temp.path(), "ulimit -f 1 && " + lcscan("MANY.csv --object-column object "
                                                                           "--columns t,m,e --periods 4:7 --order 2 "
                                                                           "--summary S.csv 2>&1 >/dev/null"));
  EXPECT_NE(limited.stdoutText.find("lcscan: cannot write S.csv: File too large"), std::string::npos) << limited.stdoutText;
  EXPECT_EQ(limited.stdoutText.find("No space left"), std::string::npos) << limited.stdoutText;

  const RunResult scn = runIn(temp.path(), lcscan("EROS.V --periods 900:1001 --step 0.5 --no-compare --scn E.SCN"));
  EXPECT_EQ(scn.status, 2);
  EXPECT_NE(scn.stderrText.find("lcscan: EROS.V: --scn records hold periods up to 999.99999 h, and the grid reaches "
                                "1001 h (keep --periods below 1000 h, or leave out --scn)"),
            std::string::npos)
      << scn.stderrText;
  EXPECT_FALSE(fs::exists(temp.path() / "E.SCN"));
  EXPECT_FALSE(fs::exists(temp.path() / "EROS.scan.csv"));
  EXPECT_EQ(runIn(temp.path(), lcscan("EROS.V --periods 900:999.99 --step 0.5 --no-compare --scn E.SCN")).status, 0);

  writeFile(temp.path() / "SAME.csv", "t,m,e\n50000.1,10.1,0.01\n50000.1,10.2,0.01\n50000.1,10.3,0.01\n"
                                      "50000.1,10.2,0.01\n");
  const RunResult same = runIn(temp.path(), lcscan("SAME.csv --periods 4:7 --order 1 --no-compare"));
  EXPECT_EQ(same.status, 1) << same.stderrText;
  EXPECT_NE(same.stderrText.find("the observations span no time"), std::string::npos) << same.stderrText;

  const RunResult title = runIn(temp.path(), "'" + kLcimport + "' SAME.csv --title 'CSS J1234+5678' -o T.V");
  EXPECT_EQ(title.status, 2);
  EXPECT_NE(title.stderrText.find("--title holds at most 9 characters (8 when it starts with V, X or *), not "
                                  "'CSS J1234+5678' (14)"),
            std::string::npos)
      << title.stderrText;
  EXPECT_FALSE(fs::exists(temp.path() / "T.V"));
  EXPECT_EQ(runIn(temp.path(), "'" + kLcimport + "' SAME.csv --title 'CSS J1234' -o T.V").status, 0);
}

// Input is read as a stream and refused at its first bad line, never read whole first: a pipe
// that gives a block of NUL bytes and stays open (as /dev/zero, which never ends) is refused
// after that block, where it was once read to its end (or to the memory's: 4 GB for a 2 GB
// file). The pipe's writer is this shell, open until the program has answered; `timeout` only
// ends the program on the fault.
TEST(Lcscan, EndlessAndBinaryInputsAreRefusedAtTheirFirstLine) {
  TempDir temp;
  const std::string binary = ", line 1, column 1: a control character: neither an ALCDEF file nor delimited text";
  const struct {
    std::string command, message;
  } cases[] = {
      {lcscan("P.csv"), "lcscan: P.csv" + binary},
      {"'" + kLcimport + "' P.csv -o Z.V", "lcimport: P.csv" + binary},
  };
  for (const auto& c : cases) {
    const RunResult run = runIn(temp.path(), "rm -f P.csv && mkfifo P.csv && exec 3<>P.csv && head -c 4096 /dev/zero >&3 && "
                                             "timeout 120 " + c.command + "; status=$?; exec 3>&-; exit $status");
    EXPECT_EQ(run.status, 1) << c.command << ": " << run.stderrText;
    EXPECT_EQ(run.stderrText, c.message + "\n") << c.command;
  }
  EXPECT_FALSE(fs::exists(temp.path() / "Z.V"));
  // /dev/zero itself, and lcplot's tables likewise.
  writeFile(temp.path() / "NUL.csv", std::string(1 << 20, '\0'));
  const RunResult zero = runIn(temp.path(), "timeout 120 " + lcscan("/dev/zero"));
  EXPECT_EQ(zero.stderrText, "lcscan: /dev/zero" + binary + "\n");
  // An observation file of NUL bytes, and a link of that name to /dev/zero, likewise (lcfit's
  // loader would take such a file for one record, read whole).
  writeFile(temp.path() / "NUL.V", std::string(1 << 20, '\0'));
  fs::create_symlink("/dev/zero", temp.path() / "ZERO.V");
  for (const char* name : {"NUL.V", "ZERO.V"}) {
    const RunResult observations = runIn(temp.path(), "timeout 120 " + lcscan(name));
    EXPECT_EQ(observations.status, 1) << name;
    EXPECT_EQ(observations.stderrText,
              "lcscan: " + std::string(name) + ", line 1, column 1: a control character: not an observation file\n");
  }
  const std::string lcplot = "'" LCPLOT_BINARY "'";
  const RunResult table = runIn(temp.path(), lcplot + " NUL.csv");
  EXPECT_EQ(table.status, 1);
  EXPECT_EQ(table.stderrText.rfind("lcplot: NUL.csv: record 1: not a scan table of lcscan", 0), 0u) << table.stderrText;
}

// The instruction sets the system says the processor has (/proc/cpuinfo's flags).
bool cpuinfoHas(const std::vector<std::string>& flags) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    for (const std::string& flag : flags) {
      if ((line + " ").find(" " + flag + " ") == std::string::npos) return false;
    }
    return true;
  }
  return false;
}

// Every value of an LCFIT_* variable is used or refused naming the values it takes (avx512 was
// once ignored, and any other value too); unset, the vector target is the widest the processor
// runs, and the target asked for is the one that runs (the run's own account of its path).
TEST(Lcscan, EnvironmentValuesAreUsedOrRefused) {
  TempDir temp;
  copyRealData("EROS.V", temp.path());
  const std::string run = lcscan("EROS.V --periods 4:7 --no-compare -o /dev/null");
  const struct {
    std::string variable, message;
  } refused[] = {
      {"LCFIT_VECTOR_TARGET=avx-512", "LCFIT_VECTOR_TARGET=avx-512: takes avx2 or avx512, or empty for the widest this processor runs"},
      {"LCFIT_THREADS=two", "LCFIT_THREADS=two: takes a number of fit workers from 1 up"},
      {"LCFIT_THREADS=0", "LCFIT_THREADS=0: takes a number of fit workers from 1 up"},
      {"LCFIT_REFERENCE_PATH=yes", "LCFIT_REFERENCE_PATH=yes: takes 1 (on), 0 or empty (off)"},
      {"LCFIT_FAST_PATH_STATS=on", "LCFIT_FAST_PATH_STATS=on: takes 1 (on), 0 or empty (off)"},
  };
  for (const auto& c : refused) {
    const RunResult result = runIn(temp.path(), "env " + c.variable + " " + run);
    EXPECT_EQ(result.status, 2) << c.variable;
    EXPECT_EQ(result.stderrText.rfind("lcscan: " + c.message, 0), 0u) << result.stderrText;
  }
  const bool avx512 = cpuinfoHas({"avx512f", "avx512dq", "avx512bw", "avx512vl"});
  const bool avx2 = cpuinfoHas({"avx2", "fma", "bmi2", "f16c"});
  if (!avx2) GTEST_SKIP() << "no vector target on this processor";
  const auto pathOf = [&](const std::string& variables) {
    const RunResult result = runIn(temp.path(), "env LCFIT_FAST_PATH_STATS=1 " + variables + " " + run);
    EXPECT_EQ(result.status, avx512 || variables.find("avx512") == std::string::npos ? 0 : 2) << result.stderrText;
    const std::size_t at = result.stderrText.find("vector target ");
    return at == std::string::npos ? result.stderrText : result.stderrText.substr(at, result.stderrText.find('\n', at) - at);
  };
  EXPECT_EQ(pathOf(""), avx512 ? "vector target AVX-512" : "vector target AVX2");
  EXPECT_EQ(pathOf("LCFIT_VECTOR_TARGET="), avx512 ? "vector target AVX-512" : "vector target AVX2");
  EXPECT_EQ(pathOf("LCFIT_VECTOR_TARGET=avx2"), "vector target AVX2");
  if (avx512) {
    EXPECT_EQ(pathOf("LCFIT_VECTOR_TARGET=avx512"), "vector target AVX-512");
  } else {
    EXPECT_NE(pathOf("LCFIT_VECTOR_TARGET=avx512").find("this processor does not run AVX-512"), std::string::npos);
  }
  EXPECT_EQ(pathOf("LCFIT_REFERENCE_PATH=1"), "vector target none (reference path)");
}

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
  EXPECT_EQ(splitLines(readFile(temp.path() / "EROS.scan.csv"))[1], "period_h,frequency_per_day,dsp,pe,status,exact");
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
  EXPECT_EQ(splitLines(readFile(temp.path() / "EROS.scan.csv")).size(), 32u);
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
  ASSERT_GT(rows.size(), 3u);
  EXPECT_LT(rows.size(), 2266334u);
  EXPECT_EQ(rows[1], "period_h,frequency_per_day,dsp,pe,status,exact");
  for (std::size_t i = 2; i < rows.size(); ++i) {
    ASSERT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 5) << i;
    ASSERT_TRUE(rows[i].ends_with(",1")) << i;
  }
  EXPECT_NE(run.stdoutText.find("scanned: " + std::to_string(rows.size() - 2) + " of 2266332 trial periods (stopped)"),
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
      EXPECT_EQ(splitLines(readFile(temp.path() / "CEP0002.scan.csv"))[1], "period_h,frequency_per_day,dsp,pe,status,exact");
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
            "second_relation,settings_line,adopted_period_h,adopted_sigma_h,adopted_order,adopted_reason,error,path,options");
  EXPECT_EQ(rows[1].substr(0, 22), "EROS,EROS.V,215,2,0.28");
  EXPECT_EQ(csvFieldsOf(rows[1]).size(), 19u);
  EXPECT_EQ(csvFieldsOf(rows[1])[16], "");  // no error
  EXPECT_EQ(rows[2].substr(0, 10), "BAD,BAD.V,");
  EXPECT_NE(rows[2].find("BAD.V: "), std::string::npos);
  // Several inputs under --summary write no tables unless asked (--table).
  EXPECT_FALSE(fs::exists(temp.path() / "EROS.scan.csv"));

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
  EXPECT_EQ(splitLines(readFile(temp.path() / "EROS.scan.csv")).size(), 32u);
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
