// lcscan's summary of many objects and --resume, run as a user runs them in a fresh folder: a
// cut last row, a file that is not a summary, two runs at once, inputs named three ways, other
// options, Ctrl-C, the project's own files among the inputs, and the tables a survey writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "records/csv_row.h"
#include "run_binary.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kLcscan = LCSCAN_BINARY;
const std::string kHeader =
    "object,input,observations,light_curves,baseline_days,best_period_h,sigma_h,dsp,pe,second_period_h,"
    "second_relation,settings_line,adopted_period_h,adopted_sigma_h,adopted_order,adopted_reason,error,path,options";

RunResult runIn(const fs::path& dir, const std::string& command) {
  return runCollecting("cd '" + dir.string() + "' && { " + command + "; }", dir / "io");
}

std::string lcscan(const std::string& arguments) { return "'" + kLcscan + "' " + arguments; }

// EROS's observations under each name (A.V, B.V, ...): objects that differ only by name.
std::string starsNamed(const fs::path& dir, const std::string& letters) {
  std::string inputs;
  for (const char letter : letters) {
    const std::string name = std::string(1, letter) + ".V";
    fs::copy_file(fs::path(LCFIT_REALDATA_DIR) / "EROS.V", dir / name);
    inputs += " " + name;
  }
  return inputs;
}

// The rows of a summary by object, after checking that the header is the first line and that
// every row is whole (the header's fields, a line end); only whole rows are returned.
std::map<std::string, std::vector<std::vector<std::string>>> rowsOf(const fs::path& summary) {
  const std::string text = readFile(summary);
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "a cut last row:\n" << text;
  const std::vector<std::string> lines = splitLines(text);
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  if (lines.empty()) return rows;
  EXPECT_EQ(lines[0], kHeader);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields = csvFieldsOf(lines[i]);
    EXPECT_EQ(fields.size(), 19u) << "line " << i + 1 << ": " << lines[i];
    // A row of the wrong shape has failed the test already; the others are looked into.
    if (fields.size() == 19u) rows[fields[0]].push_back(std::move(fields));
  }
  return rows;
}

void expectEachOnceWithoutError(const fs::path& summary, const std::string& letters) {
  const auto rows = rowsOf(summary);
  EXPECT_EQ(rows.size(), letters.size());
  for (const char letter : letters) {
    const auto found = rows.find(std::string(1, letter));
    ASSERT_NE(found, rows.end()) << letter << " has no row";
    ASSERT_EQ(found->second.size(), 1u) << letter << " has " << found->second.size() << " rows";
    EXPECT_EQ(found->second[0][16], "") << letter;
    EXPECT_EQ(found->second[0][17], (fs::canonical(summary.parent_path()) / (std::string(1, letter) + ".V")).string());
  }
}

const std::string kGrid = " --periods 4:7 --oversample 2";

// A row cut by a full file (ulimit -f) or a killed run is dropped on --resume and its object
// searched again; it was counted done, and the next row was glued onto it.
TEST(LcscanSummary, CutLastRowIsDroppedAndItsObjectRunAgain) {
  TempDir temp;
  const std::string letters = "ABCDEFGHIJ";
  const std::string inputs = starsNamed(temp.path(), letters);
  // Two blocks of 512 bytes in dash, of 1024 in bash: either way a few rows, then one cut.
  const RunResult limited = runIn(temp.path(), "ulimit -f 2 && " + lcscan(inputs + kGrid + " --summary S.csv"));
  EXPECT_EQ(limited.status, 1) << limited.stderrText;
  EXPECT_NE(limited.stderrText.find("cannot write S.csv: File too large"), std::string::npos) << limited.stderrText;
  const std::size_t written = rowsOf(temp.path() / "S.csv").size();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, letters.size());

  const RunResult resumed = runIn(temp.path(), lcscan(inputs + kGrid + " --summary S.csv --resume"));
  EXPECT_EQ(resumed.status, 0) << resumed.stderrText;
  expectEachOnceWithoutError(temp.path() / "S.csv", letters);

  // A run killed in the middle of a row: the cut row goes, and its object is searched again.
  const std::string whole = readFile(temp.path() / "S.csv");
  writeFile(temp.path() / "S.csv", whole.substr(0, whole.size() - 25));
  const RunResult again = runIn(temp.path(), lcscan(inputs + kGrid + " --summary S.csv --resume"));
  EXPECT_EQ(again.status, 0) << again.stderrText;
  EXPECT_NE(again.stderrText.find("J.V: "), std::string::npos) << again.stderrText;
  EXPECT_EQ(again.stderrText.find("I.V: "), std::string::npos) << again.stderrText;
  EXPECT_EQ(readFile(temp.path() / "S.csv"), whole);
}

// A file that is not a whole summary of these options is refused by --resume, and left as it
// was (no row added, no cut last line dropped).
TEST(LcscanSummary, ResumeRefusesAFileThatIsNotASummaryAndLeavesItUntouched) {
  struct Case {
    std::string content;
    std::string message;
  };
  const std::string earlierHeader = kHeader.substr(0, kHeader.find(",path"));
  // The header of a summary before the adopted period's columns.
  const std::string withoutAdopted =
      kHeader.substr(0, kHeader.find(",adopted_period_h")) + kHeader.substr(kHeader.find(",error"));
  for (const Case& c : std::vector<Case>{
           {"id,jd,mag\n1,50000.1,12.0\n2,50000.2,12", "S.csv: not a summary (its first line is not the header"},
           {earlierHeader + "\nA,A.V,215,2\n", "S.csv: a summary without the path and options columns"},
           {withoutAdopted + "\nA,A.V,,,,,,,,,,,,/x/A.V,--periods 4:7 --order 3\n",
            "S.csv: a summary of an earlier version, without the columns adopted_period_h,adopted_sigma_h,"
            "adopted_order,adopted_reason: give a new summary (rows with and without them would not line up)\n"},
           {kHeader + "\nA,A.V,215,2\nB,B.V,21", "S.csv line 2: 4 fields where the header has 19"},
           {kHeader + "\nA,A.V,,,,,,,,,,,,,,,,/x/A.V,--periods 4:7 --order 3\nB", "S.csv line 2: made with other search options"},
       }) {
    SCOPED_TRACE(c.content);
    TempDir temp;
    const std::string inputs = starsNamed(temp.path(), "AB");
    writeFile(temp.path() / "S.csv", c.content);
    const RunResult run = runIn(temp.path(), lcscan(inputs + kGrid + " --summary S.csv --resume"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.stderrText.find("lcscan: " + c.message), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("trial periods"), std::string::npos) << "searched: " << run.stderrText;
    EXPECT_EQ(readFile(temp.path() / "S.csv"), c.content);
  }
}

// Rows are keyed by the input resolved: the same file typed three ways is one object, and a
// resume with other search options is refused, the summary as it was. Each once gave a row.
TEST(LcscanSummary, OneObjectHoweverItsPathIsTypedAndOtherOptionsRefused) {
  TempDir temp;
  starsNamed(temp.path(), "AB");
  const std::string folder = fs::canonical(temp.path()).string();
  for (const std::string& typed : std::vector<std::string>{"A.V", "./A.V", "'" + folder + "/A.V'",
                                                           "../" + fs::path(folder).filename().string() + "/A.V"}) {
    const RunResult run = runIn(temp.path(), lcscan(typed + kGrid + " -o /dev/null --summary S.csv --resume"));
    EXPECT_EQ(run.status, 0) << typed << ": " << run.stderrText;
  }
  expectEachOnceWithoutError(temp.path() / "S.csv", "A");
  const std::string before = readFile(temp.path() / "S.csv");
  EXPECT_NE(before.find(",--periods 4:7 --order 4 --oversample 2 --max-trials 10000000 --zero-points curves "
                        "--minima 10\n"),
            std::string::npos)
      << before;
  for (const std::string other : {" --order 3", " --oversample 3", " --zero-points one", " --minima 2", " --no-refine"}) {
    const RunResult refused = runIn(temp.path(), lcscan("A.V B.V" + kGrid + other + " --summary S.csv --resume"));
    EXPECT_EQ(refused.status, 1) << other;
    EXPECT_NE(refused.stderrText.find("S.csv line 2: made with other search options"), std::string::npos)
        << other << ": " << refused.stderrText;
    EXPECT_EQ(readFile(temp.path() / "S.csv"), before) << other;
  }
}

// Two runs on one summary at once: the second is refused while the first holds it, and every
// object has one row. The first is held stopped (SIGSTOP) once its summary exists, so the second
// surely runs while the first has the file; both once wrote every object.
TEST(LcscanSummary, TwoResumeRunsAtOnceWriteEachObjectOnce) {
  TempDir temp;
  const std::string letters = "ABCD";
  const std::string inputs = starsNamed(temp.path(), letters);
  // Long enough per object (150,000 trials) that the first is surely still at it when stopped.
  const std::string run = lcscan(inputs + " --periods 4:7 --step 0.00002 --summary S.csv --resume");
  const RunResult both = runIn(temp.path(), run + " > first.out 2> first.err & first=$!; "
                                                  "while [ ! -s S.csv ]; do sleep 0.01; done; kill -STOP $first; " +
                                                  run + "; echo \"second: $?\"; kill -CONT $first; wait $first; "
                                                        "echo \"first: $?\"");
  EXPECT_NE(both.stdoutText.find("second: 1\n"), std::string::npos) << both.stdoutText << both.stderrText;
  EXPECT_NE(both.stdoutText.find("first: 0\n"), std::string::npos) << both.stdoutText << readFile(temp.path() / "first.err");
  EXPECT_NE(both.stderrText.find("lcscan: S.csv is in use by another run"), std::string::npos) << both.stderrText;
  expectEachOnceWithoutError(temp.path() / "S.csv", letters);
}

// Ctrl-C in an object's scan or a closed pipe, then --resume: the object is searched again and
// its table replaced (the broken-off one kept as NAME~); it was refused ("exists ... nothing
// scanned"), and the refusal became its row. An output refusal is this run's, not the object's:
// no row.
TEST(LcscanSummary, ResumeAfterCtrlCOrAClosedPipeSearchesTheObjectAgain) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a scan long enough to be interrupted: run in the release build";
#endif
  TempDir temp;
  fs::copy_file(fs::path(LCFIT_REALDATA_DIR) / "CEP0002.V", temp.path() / "CEP0002.V");
  const std::string run = lcscan("CEP0002.V --periods 2:300 --oversample 4 --no-compare --summary S.csv --resume");
  // Ctrl-C once the scan has begun (its estimate is said just before).
  const RunResult stopped = runIn(temp.path(), run + " 2> err & pid=$!; "
                                                     "until grep -q 'trial periods' err; do sleep 0.01; done; "
                                                     "kill -INT $pid; wait $pid; echo \"status: $?\"");
  EXPECT_NE(stopped.stdoutText.find("(stopped)"), std::string::npos) << stopped.stdoutText;
  EXPECT_NE(stopped.stdoutText.find("status: 130"), std::string::npos) << stopped.stdoutText;
  EXPECT_TRUE(rowsOf(temp.path() / "S.csv").empty());
  const std::size_t partial = splitLines(readFile(temp.path() / "CEP0002.scan.csv")).size();

  const RunResult resumed = runIn(temp.path(), run);
  EXPECT_EQ(resumed.status, 0) << resumed.stderrText;
  auto rows = rowsOf(temp.path() / "S.csv");
  ASSERT_EQ(rows["CEP0002"].size(), 1u);
  EXPECT_EQ(rows["CEP0002"][0][16], "");
  EXPECT_EQ(splitLines(readFile(temp.path() / "CEP0002.scan.csv~")).size(), partial);
  const std::vector<std::string> table = splitLines(readFile(temp.path() / "CEP0002.scan.csv"));
  EXPECT_GT(table.size(), partial);
  // The table: lcscan's record, the header, a row per trial.
  EXPECT_NE(resumed.stderrText.find("CEP0002.V: " + std::to_string(table.size() - 2) + " trial periods"),
            std::string::npos)
      << resumed.stderrText;

  // A closed pipe ends the run while the report is written, after the table and before the row:
  // the next resume searches the object again and replaces its table.
  fs::remove(temp.path() / "S.csv");
  const RunResult piped = runIn(temp.path(), "{ " + run + "; echo $? > status; } | exit 0");
  EXPECT_EQ(readFile(temp.path() / "status"), "141\n") << piped.stderrText;
  EXPECT_TRUE(rowsOf(temp.path() / "S.csv").empty());
  const RunResult afterPipe = runIn(temp.path(), run);
  EXPECT_EQ(afterPipe.status, 0) << afterPipe.stderrText;
  rows = rowsOf(temp.path() / "S.csv");
  ASSERT_EQ(rows["CEP0002"].size(), 1u);
  EXPECT_EQ(rows["CEP0002"][0][16], "");
  EXPECT_EQ(readFile(temp.path() / "CEP0002.scan.csv~"), readFile(temp.path() / "CEP0002.scan.csv"));

  // A file of the user's under the table's name is not replaced, and not recorded either.
  TempDir other;
  fs::copy_file(fs::path(LCFIT_REALDATA_DIR) / "EROS.V", other.path() / "EROS.V");
  writeFile(other.path() / "EROS.scan.csv", "mine\n");
  const std::string eros = lcscan("EROS.V" + kGrid + " --summary S.csv --resume");
  const RunResult refused = runIn(other.path(), eros);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.stderrText.find("EROS.scan.csv exists"), std::string::npos) << refused.stderrText;
  EXPECT_EQ(readFile(other.path() / "EROS.scan.csv"), "mine\n");
  EXPECT_TRUE(rowsOf(other.path() / "S.csv").empty());
  fs::remove(other.path() / "EROS.scan.csv");
  EXPECT_EQ(runIn(other.path(), eros).status, 0);
  EXPECT_EQ(rowsOf(other.path() / "S.csv").at("EROS").size(), 1u);
}

// The project's own files among the inputs (a glob over a folder after a run) are skipped with a
// note, never searched as stars; two inputs of one object name are refused before anything runs.
TEST(LcscanSummary, ProjectFilesAreNotObservationsAndOneObjectNameIsOneInput) {
  TempDir temp;
  starsNamed(temp.path(), "AB");
  ASSERT_EQ(runIn(temp.path(), lcscan("A.V" + kGrid + " --no-compare --summary S.csv --json > A.json")).status, 0);
  ASSERT_TRUE(fs::exists(temp.path() / "A.scan.csv"));
  writeFile(temp.path() / "A-scan.png", "\x89PNG\r\n\x1a\n....");
  const RunResult run =
      runIn(temp.path(), lcscan("A.V A.scan.csv S.csv A.json A-scan.png B.V" + kGrid + " --summary T.csv"));
  EXPECT_EQ(run.status, 0) << run.stderrText;
  for (const std::string note : {"lcscan: A.scan.csv: lcscan's scan table, not observations; skipped\n",
                                  "lcscan: S.csv: a summary of many objects, not observations; skipped\n",
                                  "lcscan: A.json: a JSON document (lcscan's --json report), not observations; skipped\n",
                                  "lcscan: A-scan.png: a PNG picture, not observations; skipped\n"})
    EXPECT_NE(run.stderrText.find(note), std::string::npos) << note << run.stderrText;
  const auto rows = rowsOf(temp.path() / "T.csv");
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at("A").size(), 1u);
  EXPECT_EQ(rows.at("A")[0][2], "215");

  fs::create_directory(temp.path() / "again");
  fs::copy_file(temp.path() / "A.V", temp.path() / "again" / "A.V");
  const RunResult twice = runIn(temp.path(), lcscan("A.V B.V again/A.V" + kGrid + " --summary U.csv"));
  EXPECT_EQ(twice.status, 2);
  EXPECT_NE(twice.stderrText.find("lcscan: A.V and again/A.V are both the object A"), std::string::npos)
      << twice.stderrText;
  EXPECT_FALSE(fs::exists(temp.path() / "U.csv"));
  EXPECT_EQ(twice.stderrText.find("trial periods"), std::string::npos);
}

// Tables: --no-table writes none; under --summary with several inputs none are written unless
// --table asks; the estimate says how large the table will be.
TEST(LcscanSummary, TablesAreAskedForAndTheirSizeSaid) {
  TempDir temp;
  const std::string inputs = starsNamed(temp.path(), "AB");
  const RunResult none = runIn(temp.path(), lcscan("A.V" + kGrid + " --no-table"));
  EXPECT_EQ(none.status, 0) << none.stderrText;
  EXPECT_FALSE(fs::exists(temp.path() / "A.scan.csv"));
  EXPECT_EQ(none.stderrText.find("a table of"), std::string::npos) << none.stderrText;

  const RunResult survey = runIn(temp.path(), lcscan(inputs + kGrid + " --summary S.csv"));
  EXPECT_EQ(survey.status, 0) << survey.stderrText;
  EXPECT_FALSE(fs::exists(temp.path() / "A.scan.csv"));
  EXPECT_FALSE(fs::exists(temp.path() / "B.scan.csv"));

  const RunResult asked = runIn(temp.path(), lcscan(inputs + " --periods 4:70 --summary T.csv --table"));
  EXPECT_EQ(asked.status, 0) << asked.stderrText;
  for (const char* name : {"A", "B"}) {
    const std::uintmax_t size = fs::file_size(temp.path() / (std::string(name) + ".scan.csv"));
    const std::string said = "; a table of about ";
    const std::size_t at = asked.stderrText.find(std::string(name) + ".V: ");
    ASSERT_NE(at, std::string::npos) << asked.stderrText;
    const std::size_t claim = asked.stderrText.find(said, at);
    ASSERT_NE(claim, std::string::npos) << asked.stderrText;
    const double kilobytes = std::stod(asked.stderrText.substr(claim + said.size()));
    EXPECT_EQ(asked.stderrText.substr(asked.stderrText.find(' ', claim + said.size()), 15),
              " kB (" + std::string(name) + ".scan.csv")
        << asked.stderrText;
    EXPECT_NEAR(kilobytes, static_cast<double>(size) / 1e3, 0.15 * static_cast<double>(size) / 1e3);
  }
  const RunResult help = runIn(temp.path(), lcscan("--help"));
  EXPECT_NE(help.stdoutText.find("--no-table"), std::string::npos);
  EXPECT_NE(help.stdoutText.find("none under --summary with several inputs"), std::string::npos);
  EXPECT_EQ(runIn(temp.path(), lcscan("A.V -o X.csv --no-table")).status, 2);
}

}  // namespace
}  // namespace lcfit::e2e
