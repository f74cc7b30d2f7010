// The commands' command lines side by side: one range per option, one form of refusal, the
// reading options (--error-floor among them) wherever observations are read, --version and "--"
// in each, and a --help that lists every option it takes, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = LCFIT_BUILD_DIR;

// `command` is "lcscan", "lcplot" or "lcimport"; the arguments are quoted as given. (PLplot's own
// leaks are lcplot's suppressions in the sanitizer build.)
RunResult run(const TempDir& temp, const std::string& command, const std::vector<std::string>& arguments) {
  std::string line = "cd '" + (temp.path() / "work").string() + "' && LSAN_OPTIONS=suppressions='" LCFIT_SOURCE_DIR
                     "/tests/lcplot/lsan.supp':print_suppressions=0 '" + kBuild + "/" + command + "'";
  for (const std::string& argument : arguments) line += " '" + argument + "'";
  return runCollecting(line, temp.path() / "io");
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// 800 observations of a sinusoid of 6 h over 11 days: enough for a fit of high order.
std::string sinusoidCsv(double lastUncertainty = 0.01) {
  std::string text;
  char line[80];
  for (int i = 0; i < 800; ++i) {
    const double t = 2450000.0 + i * 0.0137;
    const double m = 12.0 + 0.3 * std::sin(2 * std::numbers::pi * t / 0.25) + 0.004 * std::sin(i * 1.7);
    std::snprintf(line, sizeof line, "%.5f,%.4f,%.4f\n", t, m, i == 799 ? lastUncertainty : 0.01);
    text += line;
  }
  return text;
}

TempDir& withWork(TempDir& temp) {
  fs::create_directory(temp.path() / "work");
  return temp;
}

std::string usageLine(const std::string& command, const std::string& message) {
  return command + ": " + message + " (" + command + " --help shows the options)\n";
}

// One --order range in every command that takes an order: the same refusal for a value outside
// it, and any order within it reaches the observations (which may then be too few for it).
TEST(OneCommandLine, OrderHasOneRangeInEveryCommand) {
  struct Case {
    std::string command;
    std::string order;
    int status;
    std::string stderrStart;  // "" for none
  };
  const std::string refusal = "--order takes a whole number from 1 to 999, not ";
  const std::vector<Case> cases = {
      {"lcscan", "0", 2, usageLine("lcscan", refusal + "'0'")},
      {"lcplot", "0", 2, usageLine("lcplot", refusal + "'0'")},
      {"lcscan", "1000", 2, usageLine("lcscan", refusal + "'1000'")},
      {"lcplot", "1000", 2, usageLine("lcplot", refusal + "'1000'")},
      {"lcscan", "4.5", 2, usageLine("lcscan", refusal + "'4.5'")},
      {"lcplot", "4.5", 2, usageLine("lcplot", refusal + "'4.5'")},
      // lcplot once stopped at 49, where lcfit's records of the fold run out.
      {"lcscan", "60", 0, ""},
      {"lcplot", "60", 0, ""},
      {"lcscan", "999", 1, "lcscan: S.csv: 800 observations are too few for 1 zero points and order 999"},
      {"lcplot", "999", 1, "lcplot: S.csv: 800 observations are too few for 1 zero points and order 999"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    withWork(temp);
    writeFile(temp.path() / "work" / "S.csv", sinusoidCsv());
    const std::vector<std::string> arguments =
        c.command == "lcscan"
            ? std::vector<std::string>{"S.csv", "--order", c.order, "--periods", "5.9:6.1", "--step", "0.1", "--no-compare"}
            : std::vector<std::string>{"S.csv", "--fold", "6", "--order", c.order, "-o", "S.svg"};
    const RunResult result = run(temp, c.command, arguments);
    const std::string label = c.command + " --order " + c.order;
    EXPECT_EQ(result.status, c.status) << label << ": " << result.stderrText;
    if (c.stderrStart.empty()) {
      EXPECT_EQ(result.stderrText.find("--order"), std::string::npos) << label << ": " << result.stderrText;
    } else {
      EXPECT_EQ(result.stderrText.rfind(c.stderrStart, 0), 0u) << label << ": " << result.stderrText;
    }
    if (c.status != 0) {
      EXPECT_EQ(filesIn(temp.path() / "work"), std::set<std::string>{"S.csv"}) << label;
    }
  }
}

// Past the 100 coefficients of lcfit's records the fold is drawn all the same, with one line
// that says the dialogue could not make it; at 49 (99 coefficients) no such line.
TEST(OneCommandLine, AFoldBeyondTheDialoguesRecordsIsDrawnAndSaidSo) {
  TempDir temp;
  withWork(temp);
  writeFile(temp.path() / "work" / "S.csv", sinusoidCsv());
  const RunResult at49 = run(temp, "lcplot", {"S.csv", "--fold", "6", "--order", "49", "-o", "a.svg"});
  ASSERT_EQ(at49.status, 0) << at49.stderrText;
  EXPECT_EQ(at49.stdoutText.find("note:"), std::string::npos) << at49.stdoutText;
  const RunResult at50 = run(temp, "lcplot", {"S.csv", "--fold", "6", "--order", "50", "-o", "b.svg"});
  ASSERT_EQ(at50.status, 0) << at50.stderrText;
  EXPECT_EQ(at50.stdoutText.rfind("note: order 50 with 1 zero point makes 101 coefficients, more than the 100 of "
                                  "lcfit's result records: drawn, but the dialogue cannot make this fit (no records "
                                  "are written)\n",
                                  0),
            0u)
      << at50.stdoutText;
  EXPECT_EQ(filesIn(temp.path() / "work"), (std::set<std::string>{"S.csv", "a.svg", "b.svg"}));
}

// Every refused command line: one line on standard error in one form, exit status 2, nothing
// on standard output and no file.
TEST(OneCommandLine, AUsageErrorIsOneLineAndExitTwoInEveryCommand) {
  struct Case {
    std::string command;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string floor = "--error-floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not '0.0001'";
  const std::vector<Case> cases = {
      {"lcscan", {"S.csv", "--bogus"}, "unknown option --bogus"},
      {"lcplot", {"S.csv", "--bogus"}, "unknown option --bogus"},
      {"lcimport", {"S.csv", "--bogus"}, "unknown option --bogus"},
      {"lcscan", {"S.csv", "--error-floor", "0.0001"}, floor},
      {"lcplot", {"S.csv", "--fold", "6", "--error-floor=0.0001"}, floor},
      {"lcimport", {"S.csv", "--error-floor", "0.0001"}, floor},
      {"lcscan", {"S.csv", "--minima", "0"}, "--minima takes a whole number from 1 to 1000, not '0'"},
      {"lcplot", {"S.csv", "--minima", "1001"}, "--minima takes a whole number from 1 to 1000, not '1001'"},
      {"lcscan", {"S.csv", "--zero-points", "two"}, "--zero-points takes one, curves or nights, not 'two'"},
      {"lcplot", {"S.csv", "--zero-points", "two"}, "--zero-points takes one, curves or nights, not 'two'"},
      {"lcscan", {"S.csv", "--night-gap"}, "--night-gap needs a value"},
      {"lcplot", {"S.csv", "--night-gap"}, "--night-gap needs a value"},
      {"lcimport", {"S.csv", "--night-gap"}, "--night-gap needs a value"},
      {"lcscan", {"S.csv", "--force=yes"}, "--force takes no value"},
      {"lcimport", {"S.csv", "--force=yes"}, "--force takes no value"},
      // A line end in a value would make a second line of the message.
      {"lcscan", {"S.csv", "--columns", "1\n2"}, "--columns takes three columns, time,mag,err, not '1?2'"},
      {"lcplot", {"S.csv", "--columns", "1\n2"}, "--columns takes three columns, time,mag,err, not '1?2'"},
      {"lcimport", {"S.csv", "--columns", "1\n2"}, "--columns takes three columns, time,mag,err, not '1?2'"},
      {"lcscan", {}, "no input file given"},
      {"lcimport", {}, "no input file given"},
      {"lcplot", {}, "no input file"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    withWork(temp);
    writeFile(temp.path() / "work" / "S.csv", sinusoidCsv());
    const RunResult result = run(temp, c.command, c.arguments);
    EXPECT_EQ(result.status, 2) << c.command << ": " << c.message;
    EXPECT_EQ(result.stderrText, usageLine(c.command, c.message));
    EXPECT_EQ(result.stdoutText, "") << c.command << ": " << c.message;
    EXPECT_EQ(filesIn(temp.path() / "work"), std::set<std::string>{"S.csv"}) << c.command << ": " << c.message;
  }
}

// The option lines of a --help: "  --name VALUE   help" (or "  -o, --output NAME"), each name.
std::vector<std::string> listedOptions(const std::string& help) {
  std::vector<std::string> names;
  for (const std::string& line : splitLines(help)) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word.rfind("-", 0) != 0) break;
      if (word.back() == ',') word.pop_back();
      names.push_back(word);
    }
  }
  return names;
}

// --help of each command lists each of its options once, every listed option is taken, the
// reading options (with --error-floor) are in every command that reads observations, and the
// order and minima show one range.
TEST(OneCommandLine, EveryHelpListsEachOptionOnceAndEachIsTaken) {
  const std::vector<std::string> reading = {"--columns", "--band",      "--group-by",    "--blocks",
                                            "--time-offset", "--night-gap", "--error-floor", "--skip-bad"};
  for (const std::string command : {"lcscan", "lcplot", "lcimport"}) {
    TempDir temp;
    withWork(temp);
    const RunResult help = run(temp, command, {"--help"});
    ASSERT_EQ(help.status, 0) << command;
    const std::vector<std::string> names = listedOptions(help.stdoutText);
    std::map<std::string, int> count;
    for (const std::string& name : names) ++count[name];
    for (const auto& [name, times] : count) EXPECT_EQ(times, 1) << command << " lists " << name << " " << times << " times";
    for (const std::string& option : reading) EXPECT_EQ(count[option], 1) << command << " " << option;
    for (const std::string option : {"--help", "--version"}) EXPECT_EQ(count[option], 1) << command << " " << option;
    if (command != "lcimport") {
      EXPECT_NE(help.stdoutText.find("  --order K             "), std::string::npos) << command;
      EXPECT_NE(help.stdoutText.find("(1 to 999, default 4)"), std::string::npos) << command;
      EXPECT_NE(help.stdoutText.find("(1 to 1000, default "), std::string::npos) << command;
    }
    // Each listed option is known: given alone, it is refused for what it lacks, never as unknown.
    for (const std::string& name : names) {
      if (name == "--help" || name == "-h" || name == "--version") continue;
      const RunResult alone = run(temp, command, {name});
      EXPECT_EQ(alone.status, 2) << command << " " << name;
      EXPECT_EQ(alone.stderrText.find("unknown option"), std::string::npos) << command << " " << name;
    }
    EXPECT_TRUE(filesIn(temp.path() / "work").empty()) << command;
  }
}

// --version in every command, lcimport's among them, and "--" before a file name that starts
// with "-".
TEST(OneCommandLine, VersionAndDoubleDashInEveryCommand) {
  for (const std::string command : {"lcscan", "lcplot", "lcimport"}) {
    TempDir temp;
    withWork(temp);
    const RunResult version = run(temp, command, {"--version"});
    EXPECT_EQ(version.status, 0) << command;
    EXPECT_EQ(version.stdoutText, command + " " LCFIT_VERSION "\n");
    EXPECT_EQ(version.stderrText, "");
  }
  TempDir temp;
  withWork(temp);
  writeFile(temp.path() / "work" / "-S.csv", sinusoidCsv());
  const RunResult imported = run(temp, "lcimport", {"-o", "S.V", "--", "-S.csv"});
  EXPECT_EQ(imported.status, 0) << imported.stderrText;
  const RunResult scanned = run(temp, "lcscan", {"--periods", "5.9:6.1", "--step", "0.1", "--no-table", "--", "-S.csv"});
  EXPECT_EQ(scanned.status, 0) << scanned.stderrText;
  const RunResult plotted = run(temp, "lcplot", {"--fold", "6", "-o", "S.svg", "--", "-S.csv"});
  EXPECT_EQ(plotted.status, 0) << plotted.stderrText;
  EXPECT_EQ(filesIn(temp.path() / "work"), (std::set<std::string>{"-S.csv", "S.V", "S.svg"}));
}

// --error-floor as lcimport takes it, in lcscan and lcplot: the observations read with it are
// those of lcimport's file, to the bit (the same report, the same picture); without it the
// uncertainty below 0.0005 is a bad line in each.
TEST(OneCommandLine, ErrorFloorInEveryCommandThatReadsObservations) {
  TempDir temp;
  withWork(temp);
  const fs::path work = temp.path() / "work";
  writeFile(work / "S.csv", sinusoidCsv(0.0003));
  const std::string badLine = "S.csv, line 800, column 3";
  const RunResult noFloor = run(temp, "lcscan", {"S.csv", "--periods", "5.9:6.1", "--step", "0.1", "--no-table"});
  EXPECT_EQ(noFloor.status, 1);
  EXPECT_NE(noFloor.stderrText.find(badLine), std::string::npos) << noFloor.stderrText;
  const RunResult noFloorPlot = run(temp, "lcplot", {"S.csv", "--fold", "6", "-o", "x.svg"});
  EXPECT_EQ(noFloorPlot.status, 1);
  EXPECT_NE(noFloorPlot.stderrText.find(badLine), std::string::npos) << noFloorPlot.stderrText;

  ASSERT_EQ(run(temp, "lcimport", {"S.csv", "--error-floor", "0.002"}).status, 0);
  EXPECT_NE(readFile(work / "S.V").find(" .002\r\n*\r\n"), std::string::npos);
  const std::vector<std::string> grid = {"--periods", "5.9:6.1", "--step", "0.1", "--no-table"};
  std::vector<std::string> fromCsv = {"S.csv", "--error-floor", "0.002"};
  std::vector<std::string> fromV = {"S.V"};
  fromCsv.insert(fromCsv.end(), grid.begin(), grid.end());
  fromV.insert(fromV.end(), grid.begin(), grid.end());
  const RunResult csvScan = run(temp, "lcscan", fromCsv);
  const RunResult vScan = run(temp, "lcscan", fromV);
  ASSERT_EQ(csvScan.status, 0) << csvScan.stderrText;
  ASSERT_EQ(vScan.status, 0) << vScan.stderrText;
  EXPECT_EQ(csvScan.stdoutText, vScan.stdoutText);

  fs::create_directory(work / "csv");
  fs::create_directory(work / "v");
  const RunResult csvPlot = run(temp, "lcplot", {"S.csv", "--fold", "6", "--error-floor=0.002", "-o", "csv/S.svg"});
  const RunResult vPlot = run(temp, "lcplot", {"S.V", "--fold", "6", "-o", "v/S.svg"});
  ASSERT_EQ(csvPlot.status, 0) << csvPlot.stderrText;
  ASSERT_EQ(vPlot.status, 0) << vPlot.stderrText;
  EXPECT_EQ(readFile(work / "csv" / "S.svg"), readFile(work / "v" / "S.svg"));
}

}  // namespace
}  // namespace lcfit::e2e
