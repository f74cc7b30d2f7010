// What lcplot reads besides its input, and where it may write: an observation file beside the
// scan that cannot be read takes only the 1-sigma column away, with a note; a picture that would
// replace a file lcplot reads is refused before anything is read or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lcplot_runner.h"
#include "tests/case_names.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::runLcfit;
using lcfit::e2e::TempDir;
using lcfit::e2e::writeFile;

// A scan of the Eros data around its minimum and the result and summary files of one fit.
struct EroSFiles {
  std::string observations, scan, result, summary;
};

const EroSFiles& erosFiles() {
  static const EroSFiles files = [] {
    TempDir dir;
    fs::copy_file(fs::path(LCFIT_REALDATA_DIR) / "EROS.V", dir.path() / "EROS.V");
    const auto run = runLcfit(dir.path(), "EROS\n4,5.2,0.01,10\nA\nFIT\nA\nX\n");
    EXPECT_EQ(run.status, 0);
    return EroSFiles{readFile(dir.path() / "EROS.V"), readFile(dir.path() / "EROS.SCN"),
                     readFile(dir.path() / "FIT.CMP"), readFile(dir.path() / "FIT.FAZ")};
  }();
  return files;
}

// The console of lcplot on the scan alone, the table without its 1-sigma column.
std::string consoleWithoutObservations() {
  TempDir dir;
  writeFile(dir.path() / "S.SCN", erosFiles().scan);
  const RunResult run = runLcplot(dir.path(), {"S", "-o", "p.svg"});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.stdoutText.find("1-sigma"), std::string::npos) << run.stdoutText;
  return run.stdoutText;
}

struct Unreadable {
  std::string name;
  std::string note;  // after "note: "
};
void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

const Unreadable kUnreadable[] = {
    {"MalformedRecord", "S.V: record 3: Operation error in runtime"},
    {"Folder", "cannot read S.V: Is a directory"},
    {"NoPermission", "cannot open S.V: Permission denied"},
};

class UnreadableObservationFile : public ::testing::TestWithParam<Unreadable> {};

TEST_P(UnreadableObservationFile, DrawsThePeriodogramWithoutTheSigmaColumnAndANote) {
  const Unreadable& c = GetParam();
  TempDir temp;
  const fs::path dir = lcfit::e2e::openWorkDir(temp);
  fs::permissions(dir, fs::perms::all);  // the unprivileged user writes the picture here
  writeFile(dir / "S.SCN", erosFiles().scan);
  std::string launcher;
  if (c.name == "MalformedRecord") {
    writeFile(dir / "S.V",
              "STAR     NIGHT-ONE\r\nV         50000.30000        9.1450.010\r\n"
              "V         5000x.36200        8.8200.010\r\n");
  } else if (c.name == "Folder") {
    fs::create_directory(dir / "S.V");
  } else {
    writeFile(dir / "S.V", erosFiles().observations);
    fs::permissions(dir / "S.V", fs::perms::none);
    if (lcfit::e2e::runningAsRoot()) launcher = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const RunResult run = lcfit::e2e::runCollecting(
      "cd '" + dir.string() + "' && LSAN_OPTIONS=suppressions='" LCFIT_SOURCE_DIR
      "/tests/lcplot/lsan.supp':print_suppressions=0 " + launcher + "'" LCPLOT_BINARY "' S -o p.svg < /dev/null",
      temp.path() / "io");
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.stderrText, "");
  // The console without the observations, its reason the file that could not be read.
  std::string expected = consoleWithoutObservations();
  const std::string missing = "no S.V beside the scan, and no --observations";
  ASSERT_NE(expected.find(missing), std::string::npos) << expected;
  expected.replace(expected.find(missing), missing.size(), "S.V cannot be read");
  EXPECT_EQ(run.stdoutText, "note: " + c.note + "; the table has no 1-sigma column\n" + expected);
  EXPECT_TRUE(fs::is_regular_file(dir / "p.svg"));
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableObservationFile, ::testing::ValuesIn(kUnreadable),
                         ::lcfit::testing::CaseName());

struct Overwrite {
  std::string name;
  std::vector<std::string> arguments;
  std::string message;  // after "lcplot: "
};
void PrintTo(const Overwrite& c, std::ostream* os) { *os << c.name; }

const Overwrite kOverwrites[] = {
    // A result file may carry any extension, a picture's included.
    {"ResultFileItself", {"R.png", "-o", "R.png"}, "-o R.png would replace R.png, which lcplot reads"},
    {"ResultFileUnderAnotherName", {"R.png", "-o", "./R.png"}, "-o ./R.png would replace R.png, which lcplot reads"},
    // R.CMP.svg's summary is R.FAZ.svg: the three characters after the first dot become FAZ.
    {"SummaryBesideTheResult", {"R.CMP.svg", "-o", "R.FAZ.svg"},
     "-o R.FAZ.svg would replace R.FAZ.svg, which lcplot reads"},
    {"ScanFileThroughALink", {"S", "-o", "scan.svg"}, "-o scan.svg would replace S.SCN, which lcplot reads"},
    {"ObservationFileThroughALink", {"S", "-o", "obs.svg"}, "-o obs.svg would replace S.V, which lcplot reads"},
};

class OutputOverAnInput : public ::testing::TestWithParam<Overwrite> {};

TEST_P(OutputOverAnInput, IsRefusedAndEveryFileStaysAsItWas) {
  const Overwrite& c = GetParam();
  TempDir temp;
  const fs::path& dir = temp.path();
  const EroSFiles& eros = erosFiles();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"R.png", eros.result}, {"R.CMP.svg", eros.result}, {"R.FAZ.svg", eros.summary},
      {"S.SCN", eros.scan},   {"S.V", eros.observations}};
  for (const auto& [name, text] : files) writeFile(dir / name, text);
  fs::create_symlink("S.SCN", dir / "scan.svg");
  fs::create_symlink("S.V", dir / "obs.svg");
  const std::vector<std::string> before = directoryNames(dir);

  const RunResult run = runLcplot(dir, c.arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.stderrText, "lcplot: " + c.message + " (lcplot --help shows the options)\n");
  EXPECT_EQ(run.stdoutText, "");
  EXPECT_EQ(directoryNames(dir), before);
  for (const auto& [name, text] : files) EXPECT_EQ(readFile(dir / name), text) << name;
  EXPECT_TRUE(fs::is_symlink(dir / "scan.svg"));
  EXPECT_TRUE(fs::is_symlink(dir / "obs.svg"));
}

INSTANTIATE_TEST_SUITE_P(Names, OutputOverAnInput, ::testing::ValuesIn(kOverwrites),
                         ::lcfit::testing::CaseName());

}  // namespace
}  // namespace lcfit::lcplot::e2e
