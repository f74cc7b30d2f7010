// The outputs of one run of lcscan or lcimport against its inputs and each other, run as a user
// runs them in a fresh folder: an output that is an input, two outputs under one name, two
// inputs with one table, a link to the standard output, a scan file a second process holds,
// and the temporaries a killed run left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = LCFIT_BUILD_DIR;
const fs::path kRealData = LCFIT_REALDATA_DIR;

// A small grid: every run here is about the files, not the search.
const std::string kGrid = " --periods 5:5.5 --step 0.01";

RunResult runIn(const fs::path& dir, const std::string& command) {
  return runCollecting("cd '" + dir.string() + "' && { " + command + "; }", dir.parent_path() / "io");
}

std::string lcscan(const std::string& arguments) { return "'" + kBuild + "/lcscan' " + arguments; }
std::string lcimport(const std::string& arguments) { return "'" + kBuild + "/lcimport' " + arguments; }

// The record of a table less its adopted period ("adopted-h=P adopted-order=K "), which the
// tests of the adopted period check.
std::string withoutAdopted(std::string record) {
  const std::size_t at = record.find(" adopted-h=");
  if (at == std::string::npos) return record;
  const std::size_t order = record.find(" adopted-order=", at);
  const std::size_t end = order == std::string::npos ? std::string::npos : record.find(' ', order + 1);
  return record.erase(at, end == std::string::npos ? std::string::npos : end - at);
}


// Every entry of the folder: a link by what it leads to, a file by its bytes.
std::map<std::string, std::string> folderState(const fs::path& dir) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    state[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : readFile(entry.path());
  }
  return state;
}

// Three observations in CSV, as lcimport takes them.
const std::string kCsv = "jd,mag,err\n2450123.31,12.433,0.010\n2450123.33,12.456,0.012\n2450123.35,12.469,0.014\n";

// A folder "run" with EROS.V, EROS.raw.txt, two copies of EROS.V sharing a stem, a CSV file,
// an earlier z.csv, c.dat with an earlier c.dat~ that is observations, and a link to EROS.V.
fs::path preparedFolder(const TempDir& temp) {
  const fs::path dir = temp.path() / "run";
  fs::create_directory(dir);
  fs::copy_file(kRealData / "EROS.V", dir / "EROS.V");
  fs::copy_file(kRealData / "EROS.raw.txt", dir / "EROS.raw.txt");
  fs::copy_file(kRealData / "EROS.V", dir / "obs.eros.V");
  fs::copy_file(kRealData / "EROS.V", dir / "obs.ceres.V");
  fs::copy_file(kRealData / "EROS.V", dir / "c.dat~");
  writeFile(dir / "c.dat", "old\n");
  writeFile(dir / "z.csv", "earlier\n");
  writeFile(dir / "in.csv", kCsv);
  writeFile(dir / "in.V", kCsv);
  fs::create_symlink("EROS.V", dir / "l.dat");
  return dir;
}

struct ClashCase {
  std::string name;
  std::string command;
  std::string message;  // the whole standard error
};
void PrintTo(const ClashCase& c, std::ostream* out) { *out << c.name; }

const ClashCase kClashes[] = {
    // An output that is an input, by name or by device and inode.
    {"SummaryIsTheInputUnderResume", lcscan("EROS.V --summary EROS.V --resume" + kGrid),
     "lcscan: --summary EROS.V would replace the input EROS.V; nothing read or written\n"},
    {"SummaryIsTheInputUnderForce", lcscan("EROS.V --summary ./EROS.V --force" + kGrid),
     "lcscan: --summary ./EROS.V would replace the input EROS.V; nothing read or written\n"},
    {"TableIsTheInput", lcscan("EROS.V -o EROS.V --force" + kGrid),
     "lcscan: -o EROS.V would replace the input EROS.V; nothing read or written\n"},
    {"TableIsALinkToTheInput", lcscan("EROS.V -o l.dat --force" + kGrid),
     "lcscan: -o l.dat would replace the input EROS.V; nothing read or written\n"},
    {"ScanFileIsTheInput", lcscan("EROS.V --scn EROS.V --force" + kGrid),
     "lcscan: --scn EROS.V would replace the input EROS.V; nothing read or written\n"},
    {"EarlierTableWouldReplaceTheInput", lcscan("c.dat~ -o c.dat --force" + kGrid),
     "lcscan: -o c.dat would keep its earlier file as c.dat~, replacing the input c.dat~; nothing read or written\n"},
    {"ImportOverItsInput", lcimport("in.csv -o in.csv --force"),
     "lcimport: -o in.csv would replace the input in.csv; nothing read or written\n"},
    {"ImportNamedByItsInput", lcimport("in.V --force"),
     "lcimport: the output in.V would replace the input in.V; nothing read or written\n"},
    // Two outputs under one name.
    {"TableAndSummaryOneName", lcscan("EROS.V -o z.csv --summary z.csv --force" + kGrid),
     "lcscan: -o and --summary name one file, z.csv; nothing read or written\n"},
    {"TableAndScanFileOneName", lcscan("EROS.V -o x.out --scn x.out" + kGrid),
     "lcscan: -o and --scn name one file, x.out; nothing read or written\n"},
    {"SummaryIsTheTableOfAnInput", lcscan("EROS.V --summary EROS.scan.csv" + kGrid),
     "lcscan: the table of EROS.V and --summary name one file, EROS.scan.csv; nothing read or written\n"},
    // Two inputs with one stem are one object (one table, one summary row): refused as such.
    {"InputsWithOneStem", lcscan("obs.eros.V obs.ceres.V --force" + kGrid),
     "lcscan: obs.eros.V and obs.ceres.V are both the object obs; give each object one input"
     " (lcscan --help shows the options)\n"},
    {"ObservationsAndTheirRawFile", lcscan("EROS.V EROS.raw.txt" + kGrid),
     "lcscan: EROS.V and EROS.raw.txt are both the object EROS; give each object one input"
     " (lcscan --help shows the options)\n"},
};

class OutputClashes : public ::testing::TestWithParam<ClashCase> {};

// Refused as a bad command line, before anything is read or written: every file as it was.
TEST_P(OutputClashes, AreRefusedBeforeAnythingIsReadOrWritten) {
  const ClashCase& c = GetParam();
  TempDir temp;
  const fs::path dir = preparedFolder(temp);
  const auto before = folderState(dir);
  const RunResult run = runIn(dir, c.command);
  EXPECT_EQ(run.stderrText, c.message);
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(folderState(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputClashes, ::testing::ValuesIn(kClashes), ::lcfit::testing::CaseName());

// A link to the standard output is written into, whether the standard output is a pipe or a
// file (where the records come before the summary, in order), and stays the link it was.
TEST(OutputIntoTheStandardOutput, ALinkToItIsWrittenIntoNeverRenamed) {
  TempDir temp;
  const fs::path dir = preparedFolder(temp);
  ASSERT_EQ(runIn(dir, lcimport("in.csv -o reference.V")).status, 0);
  const std::string records = readFile(dir / "reference.V");
  fs::create_symlink("/dev/stdout", dir / "out.V");
  const std::string summary =
      "in.csv: CSV -> out.V\n"
      "1 light curve, 3 observations; title 'in'\n"
      "   1                  3 observations, times 50123.31000 to 50123.35000, magnitudes 12.433 to 12.469\n"
      "time span 50123.31000 to 50123.35000 (0.04000 days)\n"
      "magnitude range 12.433 to 12.469\n";
  for (const std::string& pipe : {std::string(" | cat"), std::string()}) {
    const RunResult run = runIn(dir, lcimport("in.csv -o out.V --force") + pipe);
    EXPECT_EQ(run.stdoutText, records + summary) << pipe;
    EXPECT_EQ(run.stderrText, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::read_symlink(dir / "out.V"), "/dev/stdout");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.V~")));
  }
  // lcscan's table likewise.
  const RunResult scan = runIn(dir, lcscan("EROS.V -o out.V --no-compare" + kGrid) + " | head -2");
  EXPECT_EQ(withoutAdopted(scan.stdoutText), "# lcscan order=4 zero-points=curves night-gap-h=8 input=EROS.V\n"
                                             "period_h,frequency_per_day,dsp,pe,status,exact\n");
  EXPECT_NE(scan.stdoutText.find(" adopted-order=4 input=EROS.V\n"), std::string::npos) << scan.stdoutText;
  EXPECT_EQ(fs::read_symlink(dir / "out.V"), "/dev/stdout");
}

// A second process holds the scan file locked, as a running dialogue holds its own: lcscan
// refuses it before scanning, and leaves it, NAME~ and the folder as they were.
TEST(LcscanScanFile, IsRefusedWhileAnotherProcessHoldsIt) {
  TempDir temp;
  const fs::path dir = preparedFolder(temp);
  writeFile(dir / "S.SCN", "the dialogue's records\r\n");
  const auto before = folderState(dir);
  const RunResult run = runIn(dir, "flock S.SCN " + lcscan("EROS.V --scn S.SCN --force" + kGrid));
  const std::vector<std::string> lines = splitLines(run.stderrText);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "lcscan: S.SCN is in use by another program; nothing scanned");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(folderState(dir), before);

  // Free again, the same command replaces it and keeps the earlier file.
  const RunResult free = runIn(dir, lcscan("EROS.V --scn S.SCN --force --no-compare" + kGrid));
  EXPECT_EQ(free.status, 0) << free.stderrText;
  EXPECT_EQ(readFile(dir / "S.SCN~"), "the dialogue's records\r\n");
}

// The real holder: a dialogue that has loaded the star holds EROS.SCN while it waits at its
// prompt. lcscan waits for that prompt (the dialogue's own output), is refused, and the dialogue
// then ends as usual, its scan file untouched.
TEST(LcscanScanFile, IsRefusedWhileADialogueHoldsIt) {
  TempDir temp;
  const fs::path dir = preparedFolder(temp);
  ASSERT_EQ(::mkfifo((dir / "keys").c_str(), 0600), 0);
  const std::string script =
      "'" + kBuild + "/lcfit' < keys > console 2>&1 & dialogue=$!; exec 3> keys; echo EROS >&3; "
      "until grep -q 'Enter fit order' console || ! kill -0 $dialogue 2>/dev/null; do :; done; " +
      lcscan("EROS.V --scn EROS.SCN --force --no-compare -o t.csv" + kGrid) +
      "; echo \"lcscan $?\" > lcscan-status; echo X >&3; exec 3>&-; wait $dialogue";
  const RunResult run = runIn(dir, script);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(splitLines(run.stderrText).back(), "lcscan: EROS.SCN is in use by another program; nothing scanned");
  EXPECT_EQ(readFile(dir / "lcscan-status"), "lcscan 1\n");
  EXPECT_EQ(readFile(dir / "EROS.SCN"), "");
  EXPECT_FALSE(fs::exists(dir / "EROS.SCN~"));
  EXPECT_FALSE(fs::exists(dir / "t.csv"));
  const std::string console = readFile(dir / "console");
  EXPECT_TRUE(console.ends_with("Stop - Program terminated.\n")) << console;
}

// The temporaries a killed run left (SIGKILL gives it no chance to remove them) are removed by
// the next run of any command writing into that folder; a running process's are kept.
TEST(StaleTemporaries, AreRemovedByTheNextRunOfAnyCommand) {
  for (const std::string& command : {lcscan("EROS.V --no-compare" + kGrid), lcimport("in.csv -o new.V")}) {
    TempDir temp;
    const fs::path dir = preparedFolder(temp);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string gone = std::to_string(child);
    const std::string stale[] = {".EROS.scan.csv.tmp-" + gone + "-k3x9q2", ".new.V.tmp-" + gone + "-aaaaaa",
                                 ".other.csv.tmp-" + gone + "-000000"};
    for (const std::string& name : stale) writeFile(dir / name, "cut short");
    const std::string running = ".EROS.scan.csv.tmp-1-k3x9q2";
    writeFile(dir / running, "being written");
    auto expected = folderState(dir);
    for (const std::string& name : stale) expected.erase(name);

    const RunResult run = runIn(dir, command);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    auto after = folderState(dir);
    after.erase("EROS.scan.csv");
    after.erase("new.V");
    EXPECT_EQ(after, expected) << command;
  }
}

}  // namespace
}  // namespace lcfit::e2e
