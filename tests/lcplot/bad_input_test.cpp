// Files lcplot cannot use: one line naming the file and the record on the error output, exit
// status 1, and nothing left in the directory but what was there. Valid but odd input draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "lcplot_runner.h"
#include "tests/case_names.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::runLcfit;
using lcfit::e2e::splitLines;
using lcfit::e2e::TempDir;
using lcfit::e2e::writeFile;

// Good files written by the real lcfit from the Eros data: a scan of ten fits (5.20 to 5.29 h)
// and the result and summary files of the last one.
struct GoodFiles {
  // goodFiles() fills these by position. All four are strings, so the compiler would not notice if
  // the order here and the order of the braces there came apart.
  std::string observations, scan, result, summary;
};

// The first call runs lcfit and later calls return the same strings. That first call comes from
// badCases() while googletest is registering the parameterised tests, so lcfit runs before any
// test starts, even when a filter leaves all of BadInput out.
const GoodFiles& goodFiles() {
  // The files are read into strings before dir goes out of scope, so no test depends on this
  // directory and each one can write its own altered copies.
  static const GoodFiles files = [] {
    TempDir dir;
    fs::copy_file(fs::path(LCFIT_REALDATA_DIR) / "EROS.V", dir.path() / "EROS.V");
    // The second answer is the order of the fit, the first period in hours, the step and the
    // number of trials: 4, then 5.20 + 9 x 0.01 = 5.29 h for the tenth. FIT names the result
    // files.
    const auto run = runLcfit(dir.path(), "EROS\n4,5.2,0.01,10\nA\nFIT\nA\nX\n");
    // An ASSERT would not compile here, because it returns without a value and this lambda returns
    // GoodFiles. A failed run is therefore recorded and the reading goes on.
    EXPECT_EQ(run.status, 0);
    return GoodFiles{readFile(dir.path() / "EROS.V"), readFile(dir.path() / "EROS.SCN"),
                     readFile(dir.path() / "FIT.CMP"), readFile(dir.path() / "FIT.FAZ")};
  }();
  return files;
}

// Drops the carriage return of CR LF line ends, so that records can be compared with plain
// literals and joined() can put the same line end back on each.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string line : splitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The last record gets its CR LF too, so text appended to the result starts a new record. The
// truncated scan relies on this: two whole records, then a cut third one.
std::string joined(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += record + "\r\n";
  return text;
}

std::string firstLines(const std::string& text, std::size_t count) {
  std::vector<std::string> records = lines(text);
  // The min keeps resize() from padding a short text with empty records when count is larger than
  // the number there is.
  records.resize(std::min(count, records.size()));
  return joined(records);
}

// recordIndex counts from 0 but the messages of lcplot count from 1, so index 1 here is "record 2"
// in the expected text. An index past the end throws std::out_of_range instead of passing the file
// on unchanged.
std::string replaced(const std::string& text, std::size_t recordIndex, const std::string& record) {
  std::vector<std::string> records = lines(text);
  records.at(recordIndex) = record;
  return joined(records);
}

// Matches whole records only. If there is no match it returns the number of records, an index that
// replaced() then rejects.
std::size_t indexOf(const std::string& text, const std::string& record) {
  const std::vector<std::string> records = lines(text);
  return static_cast<std::size_t>(std::find(records.begin(), records.end(), record) -
                                  records.begin());
}

struct BadCase {
  std::string name;
  // File name to full contents, written into the fresh directory before lcplot runs.
  std::map<std::string, std::string> files;
  // Directories made beforehand, for the case where the output name is already taken by one.
  std::vector<std::string> directories;
  std::vector<std::string> arguments;
  std::string message;  // the whole error line starts with "lcplot: " followed by this
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

// Most cases spoil one spot of a good file, so the record number in the message can be worked out.
// trailerLine is the number of the "/oa g" line counted from 1: keeping trailerLine - 3 lines
// makes trailerLine - 2 the first one missing, and replacing index trailerLine - 1 damages exactly
// record trailerLine.
std::vector<BadCase> badCases() {
  const GoodFiles& good = goodFiles();
  // Lines of FIT.CMP: 1-2 the counts and the period, 3-4 the ten coefficients, 5-19 the plot
  // header, 20-240 the model curve.
  const std::size_t trailerLine = indexOf(good.result, "/oa g") + 1;
  // Both light curves are still there, only in the other order, so the count agrees with the
  // result file and only the comparison of labels can find the mismatch.
  std::vector<std::string> swappedSummary = lines(good.summary);
  std::swap(swappedSummary[0], swappedSummary[1]);
  return {
      {"missing scan file", {}, {}, {"NOPE"}, "NOPE.SCN: file not found error"},
      {"empty scan file", {{"S.SCN", ""}}, {}, {"S.SCN"}, "S.SCN: empty"},
      {"truncated scan file",
       {{"S.SCN", firstLines(good.scan, 2) + "  5.22000  8."}},
       {},
       {"S.SCN"},
       "S.SCN: record 3: truncated"},
      {"foreign scan file",
       {{"S.SCN", good.observations}},
       {},
       {"S.SCN"},
       "S.SCN: record 1: not a scan record"},
      {"asterisks in scan",
       {{"S.SCN", replaced(good.scan, 1, "*********  8.90014")}},
       {},
       {"S"},
       "S.SCN: record 2: a field full of asterisks"},
      {"not a number in scan",
       {{"S.SCN", replaced(good.scan, 2, "      NaN  8.34953")}},
       {},
       {"S"},
       "S.SCN: record 3: not a number"},
      {"infinite in scan",
       {{"S.SCN", replaced(good.scan, 4, "  5.24000     -inf")}},
       {},
       {"S"},
       "S.SCN: record 5: not a number"},
      {"scan of one record",
       {{"S.SCN", firstLines(good.scan, 1)}},
       {},
       {"S"},
       "S.SCN: record 1: a scan of one record"},
      // An observation file beside the scan that cannot be read only takes the 1-sigma column
      // away (observation_file_and_output_test.cpp).
      {"output in a missing directory",
       {{"S.SCN", good.scan}},
       {},
       {"S", "-o", "no/such/p.png"},
       "no/such/p.png: cannot be written"},
      {"output is a directory",
       {{"S.SCN", good.scan}},
       {"p.svg"},
       {"S", "-o", "p.svg"},
       "p.svg: is a directory"},
      {"unknown picture format",
       {{"S.SCN", good.scan}},
       {},
       {"S", "-o", "p.jpg"},
       "p.jpg: unknown picture format"},
      {"empty result file", {{"F.CMP", ""}}, {}, {"F.CMP"}, "F.CMP: empty"},
      {"foreign result file",
       {{"F.CMP", good.observations}},
       {},
       {"F.CMP"},
       "F.CMP: record 1: not a result file of lcfit"},
      {"result file cut in the model curve",
       {{"F.CMP", firstLines(good.result, 100)}},
       {},
       {"F.CMP"},
       "F.CMP: record 101: the model curve has 81 lines, not 221"},
      {"result file without its trailer",
       {{"F.CMP", firstLines(good.result, trailerLine - 3)}},
       {},
       {"F.CMP"},
       "F.CMP: record " + std::to_string(trailerLine - 2) +
           ": truncated: the file ends inside the plot trailer"},
      {"asterisks for a coefficient",
       {{"F.CMP", replaced(good.result, 2, "F********" + lines(good.result)[2].substr(9))}},
       {},
       {"F.CMP"},
       "F.CMP: record 3: a field full of asterisks"},
      {"damaged plot command",
       {{"F.CMP", replaced(good.result, trailerLine - 1, "/oa x")}},
       {},
       {"F.CMP"},
       "F.CMP: record " + std::to_string(trailerLine) +
           ": not a result file of lcfit: this line of the plot trailer should read \"/oa g\""},
      {"summary of another fit",
       {{"F.CMP", good.result}, {"F.FAZ", joined(swappedSummary)}},
       {},
       {"F.CMP"},
       "F.FAZ: record 1: the label \"20190112 V38\" is not that of the result file's block "
       "(\"20190112 T03\")"},
      {"foreign scan table",
       {{"S.scan.csv", "period,dsp\n5.2,7.1\n5.3,7.2\n"}},
       {},
       {"S.scan.csv"},
       "S.scan.csv: record 1: not a scan table of lcscan: the first line should read "
       "\"period_h,frequency_per_day,dsp,pe,status,exact\""},
      {"exact column neither 1 nor 0",
       {{"S.scan.csv", "period_h,frequency_per_day,dsp,pe,exact\n5.2,4.615,7.1,0.01,1\n5.3,4.528,7.2,0.01,yes\n"}},
       {},
       {"S.scan.csv"},
       "S.scan.csv: record 3: the exact column holds 1 or 0, not \"yes\""},
      {"short row in a scan table with the exact column",
       {{"S.scan.csv", "period_h,frequency_per_day,dsp,pe,exact\n5.2,4.615,7.1,0.01,1\n5.3,4.528,7.2,0.01\n"}},
       {},
       {"S.scan.csv"},
       "S.scan.csv: record 3: a row of 4 columns, 5 expected"},
      {"short row in a scan table",
       {{"S.scan.csv", "period_h,frequency_per_day,dsp,pe\n5.2,4.615,7.1,0.01\n5.3,4.528,7.2\n"}},
       {},
       {"S.scan.csv"},
       "S.scan.csv: record 3: a row of 3 columns, 4 expected"},
      {"not a number in a scan table",
       {{"S.scan.csv", "period_h,frequency_per_day,dsp,pe\n5.2,4.615,7.1,0.01\n5.3,4.528,seven,0.01\n"}},
       {},
       {"S.scan.csv"},
       "S.scan.csv: record 3: not a number where one is expected"},
      {"scan table without two fits",
       {{"S.scan.csv", "period_h,frequency_per_day,dsp,pe\n5.2,4.615,7.1,0.01\n5.3,4.528,nan,nan\n"}},
       {},
       {"S.scan.csv"},
       "S.scan.csv: record 3: a table of fewer than two fitted trials has no periodogram"},
      {"order of a table not whole",
       {{"S.scan.csv", "order,period_h,frequency_per_day,dsp,pe\n4,5.2,4.615,7.1,0.01\n4.5,5.3,4.528,7,0.01\n"}},
       {},
       {"S.scan.csv"},
       "S.scan.csv: record 3: the order is not a whole number: \"4.5\""},
      {"no trial inside the range",
       {{"S.SCN", good.scan}},
       {},
       {"S", "--range", "100:200"},
       "S.SCN: no trial period inside --range 100:200"},
      {"missing observations to fold", {}, {}, {"NOPE.V", "--fold", "5"}, "cannot open NOPE.V: No such file or directory"},
      {"too few observations to fold",
       {{"F.V", "T        X\r\nV         50000.30000        9.1450.010\r\n*\r\n"}},
       {},
       {"F.V", "--fold", "5"},
       "F.V: 1 observations are too few for 1 zero points and order 4"},
      {"bad record in the observations to fold",
       {{"S.V",
         "STAR     NIGHT-ONE\r\nV         50000.30000        9.1450.010\r\nV         5000x.36200   "
         "     8.8200.010\r\n"}},
       {},
       {"S.V", "--fold", "5"},
       "S.V: record 3: "},
      {"bad line of an observer's file to fold",
       {{"G.csv", "time,mag,err\n50000.3,9.1,0.01\nx,9.2,0.01\n"}},
       {},
       {"G.csv", "--fold", "5"},
       "G.csv, line 3, column 1 (time): "},
      {"summary cut short",
       {{"F.CMP", good.result}, {"F.FAZ", firstLines(good.summary, 1)}},
       {},
       {"F.CMP"},
       "F.FAZ: record 2: holds 1 light curves, the result file 2"},
  };
}

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, OneLineNamingTheFileAndRecordExitOneNoPicture) {
  const BadCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, text] : c.files) writeFile(dir.path() / name, text);
  for (const std::string& name : c.directories) fs::create_directory(dir.path() / name);
  // Taken after the inputs are in place and before the run, so that any difference afterwards is
  // the work of lcplot.
  const std::vector<std::string> before = directoryNames(dir.path());

  const RunResult run = runLcplot(dir.path(), c.arguments);
  // Status 1 is for files; a wrong command line gives 2 (see CommandLine below).
  EXPECT_EQ(run.status, 1);
  // rfind with position 0 can match only at the start, so this tests a prefix. A case may thus end
  // its message early, as "S.V: record 3: " does, and leave the rest of the wording open.
  EXPECT_EQ(run.stderrText.rfind("lcplot: " + c.message, 0), 0u) << run.stderrText;
  EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
  EXPECT_EQ(run.stdoutText.find("Enter"), std::string::npos) << "never prompts";
  EXPECT_EQ(directoryNames(dir.path()), before) << "no picture, no temporary file left";
}

// The case names contain spaces, which googletest does not allow in test names, so CaseName()
// supplies the names. They must also differ from one another, or googletest stops at registration.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(badCases()),
                         ::lcfit::testing::CaseName());

// Odd input that is still valid: one light curve of a single observation, another whose
// magnitudes are all equal, a label in Latin-1 with a "#"; and a scan of two fits (no period).
TEST(OddInput, StillDraws) {
  TempDir dir;
  // A hex escape takes in every hex digit that follows, so it is the space that ends \xE9. A
  // letter from a to f in that place would need the literal split in two.
  writeFile(dir.path() / "ODD.V",
            "ODD STAR Caf\xE9 #1\r\n"
            "V         50000.30000        9.1450.010\r\n"
            "ODD STAR FLAT\r\n"
            "V         50000.40000        9.5000.010\r\n"
            "V         50000.50000        9.5000.010\r\n"
            "V         50000.60000        9.5000.010\r\n"
            "V         50000.70000        9.5000.010\r\n"
            "*\r\n");
  // One harmonic and two trials, 10.00 and 10.01 h. The result file holds the last one, hence the
  // 10.010000 h in the title checked below.
  const auto fit = runLcfit(dir.path(), "ODD\n1,10.0,0.01,2\nA\nODDFIT\nA\nX\n");
  ASSERT_EQ(fit.status, 0) << fit.stdoutText;

  // The 3 degrees of freedom expected below are five observations less two zero points. Chi^2 is 0
  // because the single observation fixes its own zero point and the four equal magnitudes lie
  // exactly on theirs.
  const RunResult scan = runLcplot(dir.path(), {"ODD", "-o", "scan.svg"});
  EXPECT_EQ(scan.status, 0) << scan.stderrText;
  EXPECT_EQ(scan.stderrText, "") << "no warning of the plotting library either";
  // A single observation and four equal magnitudes: nothing varies about the zero points, so no
  // period (before the scan's two fits are even looked at).
  EXPECT_NE(scan.stdoutText.find("No period: the magnitudes do not vary beyond their uncertainties (chi^2 = 0 for 3 "
                                 "degrees of freedom"),
            std::string::npos)
      << scan.stdoutText;

  const RunResult phase = runLcplot(dir.path(), {"ODDFIT.CMP", "-o", "phase.svg"});
  // Fatal, unlike the check of the scan above, because the picture is read next.
  ASSERT_EQ(phase.status, 0) << phase.stderrText;
  EXPECT_EQ(phase.stderrText, "");
  const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "phase.svg"));
  // The Latin-1 e acute arrives as UTF-8, the "#" as itself.
  EXPECT_TRUE(hasText(texts, "Caf\xC3\xA9 #1")) << "label converted";
  EXPECT_TRUE(hasText(texts, "FLAT"));
  // The star name that opens both header records stands once in the title, and the light curves
  // are labelled with what follows it.
  EXPECT_TRUE(hasText(texts, "ODD STAR   P = 10.010000 h, 1 harmonic"));
}

TEST(Help, ExplainsEveryOptionAndEveryPicture) {
  TempDir dir;
  const RunResult run = runLcplot(dir.path(), {"--help"});
  EXPECT_EQ(run.status, 0);
  // The word is streamed into the failure text, since otherwise nothing would tell which entry of
  // the list is missing from the help.
  for (const char* word : {"-o, --output NAME", "--term", "--order K", "--help", "--version", ".png", ".svg", ".pdf",
                           "STAR.SCN", "STAR.scan.csv", "FIT.CMP", "FIT.FAZ", "1-sigma", "--frequency",
                           "--log", "--range A:B", "--minima N", "--observations", "--fold PERIOD",
                           "--zero-points one|curves|nights", "--columns", "--group-by", "Exit status"})
    EXPECT_NE(run.stdoutText.find(word), std::string::npos) << word;
  EXPECT_TRUE(directoryNames(dir.path()).empty());
  const RunResult version = runLcplot(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the start is compared, so a new version number does not break the test.
  EXPECT_EQ(version.stdoutText.rfind("lcplot ", 0), 0u);
}

// A wrong command line: one line naming the fault, exit status 2, nothing read or written.
TEST(CommandLine, WrongOptionsExitTwo) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--colour", "S.SCN"}, "unknown option --colour"},
      {{"S", "--range", "5"}, "--range takes two numbers A:B with 0 <= A < B, not '5'"},
      {{"S", "--range", "5:3"}, "--range takes two numbers A:B with 0 <= A < B, not '5:3'"},
      {{"S", "--range=a:b"}, "--range takes two numbers A:B with 0 <= A < B, not 'a:b'"},
      {{"S", "--log", "--range", "0:4"}, "--range of a logarithmic axis needs A above 0"},
      {{"S", "--minima", "x"}, "--minima takes a whole number from 1 to 1000, not 'x'"},
      {{"S", "--minima", "0"}, "--minima takes a whole number from 1 to 1000, not '0'"},
      {{"S", "--order", "0"}, "--order takes a whole number from 1 to 999, not '0'"},
      {{"S", "--zero-points", "two"}, "--zero-points takes one, curves or nights, not 'two'"},
      {{"S.V", "--fold", "0"}, "--fold takes a period in hours above 0 (or a list P1,P2,...), not '0'"},
      {{"S.V", "--fold", "5,"}, "--fold takes a period in hours above 0 (or a list P1,P2,...), not '5,'"},
      {{"S.csv", "--signals", "--fold", "5"}, "--signals folds a table's signals; --fold gives periods instead"},
      {{"S.csv", "--window", "W.csv", "--fold", "5"}, "--window draws under a periodogram, not under phased light curves"},
      {{"S.V", "--fold", "5", "--term"}, "--term draws periodograms only, not --fold"},
      {{"S.csv", "--fold", "5", "--columns", "a,b"}, "--columns takes three columns"},
      {{"S", "T"}, "one input file only (S and T)"},
      {{"S", "-o"}, "-o needs a value"},
      {{}, "no input file"},
  };
  TempDir dir;
  // S.V and S.SCN are good files, so those runs can fail only on their options. S.csv, W.csv and T
  // are not written: status 2 instead of 1 for them shows that the command line is judged before a
  // file is looked for.
  writeFile(dir.path() / "S.V", goodFiles().observations);
  writeFile(dir.path() / "S.SCN", goodFiles().scan);
  const std::vector<std::string> before = directoryNames(dir.path());
  for (const auto& [arguments, message] : cases) {
    const RunResult run = runLcplot(dir.path(), arguments);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.stderrText.rfind("lcplot: " + message, 0), 0u) << run.stderrText;
    EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
    EXPECT_EQ(run.stdoutText, "");
  }
  // Observations without --fold: a command line to mend, not a file.
  const RunResult observations = runLcplot(dir.path(), {"S.V"});
  EXPECT_EQ(observations.status, 2);
  EXPECT_EQ(observations.stderrText.rfind("lcplot: S.V holds observations: give --fold PERIOD", 0), 0u);
  EXPECT_EQ(directoryNames(dir.path()), before);
}

}  // namespace
}  // namespace lcfit::lcplot::e2e

namespace lcfit::lcplot::e2e {
namespace {

// Twenty light curves: the legend shows what fits beside the plot and counts the rest, so that
// every light curve is either named or counted, and the legend stays on the page.
TEST(ManyLightCurves, LegendNamesOrCountsEveryOne) {
  TempDir dir;
  std::string file;
  char line[96];
  for (int curve = 0; curve < 20; ++curve) {
    std::snprintf(line, sizeof line, "MANY     NIGHT-%02d\r\n", curve);
    file += line;
    for (int i = 0; i < 6; ++i) {
      // Each light curve starts a day after the one before, and its six points 0.05 d apart cover
      // 6 h of the 8.5 h period.
      const double t = 50000.3 + curve + i * 0.05;
      // The widths keep the fixed columns of the format: times up to 50019.55000 fill all 11
      // characters, and the magnitude runs straight into its uncertainty, as in " 9.1450.010".
      std::snprintf(line, sizeof line, "V         %11.5f       %6.3f0.010\r\n", t,
                    9.0 + 0.3 * std::sin(t * 24.0 / 8.5 * 6.283185307) + 0.01 * curve);
      file += line;
    }
  }
  writeFile(dir.path() / "MANY.V", file + "*\r\n");
  // Twenty trials from 8.40 to 8.59 h, a range that includes the 8.5 h built into the data.
  ASSERT_EQ(runLcfit(dir.path(), "MANY\n2,8.4,0.01,20\nA\nMFIT\nA\nX\n").status, 0);
  const RunResult run = runLcplot(dir.path(), {"MFIT.CMP", "-o", "phase.svg"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText, "");
  const std::vector<SvgText> texts = svgTexts(readFile(dir.path() / "phase.svg"));
  int named = 0;
  // Stays -1 if no "and N more" line turns up, which the ASSERT_GT below then reports.
  int counted = -1;
  std::vector<std::string> upper, residuals;
  for (const SvgText& text : texts) {
    if (text.text.rfind("NIGHT-", 0) != 0) continue;
    // The residual panel's legend names the light curves as the upper one does, with their PE.
    if (text.text.find(", PE ") != std::string::npos)
      residuals.push_back(text.text.substr(0, text.text.find(", PE ")));
    else
      upper.push_back(text.text);
  }
  // Without this check an empty list would let the loop below pass without comparing anything.
  EXPECT_FALSE(residuals.empty());
  for (const std::string& name : residuals)
    EXPECT_NE(std::find(upper.begin(), upper.end(), name), upper.end()) << name;
  for (const SvgText& text : texts) {
    if (text.text.rfind("NIGHT-", 0) == 0 && text.text.find(", PE ") == std::string::npos) ++named;
    // Only the first such line counts, so a second one further on cannot replace it. substr(4)
    // skips "and " and stoi stops at the space after the number: "and 7 more" gives 7, which would
    // call for 13 names.
    if (text.text.rfind("and ", 0) == 0 && text.text.find(" more") != std::string::npos &&
        counted < 0)
      counted = std::stoi(text.text.substr(4));
  }
  ASSERT_GT(counted, 0) << "the legend above is cut";
  EXPECT_GT(named, 3);
  // The model line comes first and is always shown; each light curve is named or counted.
  EXPECT_EQ(named + counted, 20);
}

}  // namespace
}  // namespace lcfit::lcplot::e2e
