// Names typed with a directory, at the file-name prompt and at the post-fit menu, and output
// names that meet an existing file. The typical ROAD session is run with its answers moved into
// other folders: its transcript and files must be those of that dialogue case, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kTypical = fs::path(LCFIT_SOURCE_DIR) / "tests/e2e/cases/typical_use_road";
const fs::path kRoad = fs::path(LCFIT_SOURCE_DIR) / "tests/e2e/fixtures/ROAD.V";

std::string typicalDialogue(const std::string& fileAnswer, const std::string& menuAnswer) {
  return fileAnswer + "\n    4    8.5       0.001   20\nA\n" + menuAnswer + "\nA\nX\n";
}

std::string expectedFile(const std::string& name) {
  return readFile(kTypical / "expected/files" / name);
}

// Every regular file under `root`, by its path relative to `root`, with its contents.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry);
  }
  return files;
}

TEST(TypicalDialogue, IsTheOneOfTheDialogueCase) {
  // Guards the cases below: they change only the two names of that dialogue.
  EXPECT_EQ(typicalDialogue("ROAD", "ROADFIT"), readFile(kTypical / "dialogue"));
}

// ---------------------------------------------------------------------------------------------
// Directories at both prompts. All paths are relative to a temporary folder in which the
// program runs in "work".

struct PathCase {
  std::string name;
  std::vector<std::string> folders;  // made before the run
  std::string observations;          // where ROAD.V is put
  std::string fileAnswer;
  std::string menuAnswer;
  std::string scanFile;
  std::string resultFile;
  std::string summaryFile;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }


const PathCase kPathCases[] = {
    {"DotSlash", {"work"}, "work/ROAD.V", "./ROAD", "./ROADFIT", "work/ROAD.SCN",
     "work/ROADFIT.CMP", "work/ROADFIT.FAZ"},
    {"DotSlashWithExtensions", {"work"}, "work/ROAD.V", "./ROAD.V", "./ROADFIT.C", "work/ROAD.SCN",
     "work/ROADFIT.C", "work/ROADFIT.FAZ"},
    {"ParentFolders", {"work", "obs", "o"}, "obs/ROAD.V", "../obs/ROAD", "../o/ROADFIT",
     "obs/ROAD.SCN", "o/ROADFIT.CMP", "o/ROADFIT.FAZ"},
    {"SubfoldersWithDots", {"work", "work/d.1", "work/r.2"}, "work/d.1/ROAD.V", "d.1/ROAD.V",
     "r.2/ROADFIT", "work/d.1/ROAD.SCN", "work/r.2/ROADFIT.CMP", "work/r.2/ROADFIT.FAZ"},
    // 16 characters at the file prompt, 12 at the menu (a longer answer with a folder is
    // refused, see menu_name_refusals_test.cpp).
    {"FullFields", {"work", "work/ab"}, "work/ab/R.VVV", "../work/ab/R.VVV", "../ROADFIT.C",
     "work/ab/R.SCN", "ROADFIT.C", "ROADFIT.FAZ"},
};

class PathAnswers : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathAnswers, NameTheFilesInTheTypedFolders) {
  const PathCase& c = GetParam();
  TempDir temp;
  for (const std::string& folder : c.folders) fs::create_directory(temp.path() / folder);
  fs::copy_file(kRoad, temp.path() / c.observations);

  const RunResult run = runLcfit(temp.path() / "work", typicalDialogue(c.fileAnswer, c.menuAnswer));
  EXPECT_EQ(run.stdoutText, readFile(kTypical / "expected/stdout"));
  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);

  const std::map<std::string, std::string> expected = {
      {c.observations, readFile(kRoad)},
      {c.scanFile, expectedFile("ROAD.SCN")},
      {c.resultFile, expectedFile("ROADFIT.CMP")},
      {c.summaryFile, expectedFile("ROADFIT.FAZ")},
  };
  const std::map<std::string, std::string> found = filesUnder(temp.path());
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(found.count(name)) << name << " was not written";
    EXPECT_EQ(found.at(name), text) << name;
  }
  for (const auto& [name, text] : found) EXPECT_TRUE(expected.count(name)) << "unexpected " << name;
}

INSTANTIATE_TEST_SUITE_P(Names, PathAnswers, ::testing::ValuesIn(kPathCases),
                         ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// An earlier file that cannot be put aside as NAME~ ends the run with the file error report
// before anything is written; the earlier contents stay.

struct RenameFailure {
  std::string name;
  std::string menuAnswer;
  std::vector<std::string> earlierFiles;  // in "work", each holding its own name
  std::string blockedBackup;              // a folder with a file inside; empty: none
  std::string readOnlyFolder;             // empty: none
  std::string message;
  std::map<std::string, std::string> left;  // where the earlier contents are afterwards
};
void PrintTo(const RenameFailure& c, std::ostream* os) { *os << c.name; }


const RenameFailure kRenameFailures[] = {
    {"BackupIsAFolder", "ROADFIT", {"ROADFIT.CMP"}, "ROADFIT.CMP~", "",
     "Protected file error in file ROADFIT.CMP", {{"ROADFIT.CMP", "ROADFIT.CMP"}}},
    // The result file is put aside already when the summary file's rename fails.
    {"SummaryBackupIsAFolder", "ROADFIT", {"ROADFIT.CMP", "ROADFIT.FAZ"}, "ROADFIT.FAZ~", "",
     "Protected file error in file ROADFIT.FAZ",
     {{"ROADFIT.CMP~", "ROADFIT.CMP"}, {"ROADFIT.FAZ", "ROADFIT.FAZ"}}},
    // The earlier file itself may be written, but the folder refuses the rename.
    {"ReadOnlyFolder", "ro/ROADFIT", {"ro/ROADFIT.CMP"}, "", "ro",
     "Protected file error in file ro/ROADFIT.CMP", {{"ro/ROADFIT.CMP", "ro/ROADFIT.CMP"}}},
};

class RenameFailures : public ::testing::TestWithParam<RenameFailure> {};

TEST_P(RenameFailures, EndTheRunBeforeAnythingIsWritten) {
  const RenameFailure& c = GetParam();
  if (runningAsRoot()) {
    ASSERT_EQ(std::system("command -v setpriv >/dev/null"), 0)
        << "setpriv (util-linux) is needed to test permissions as root";
  }
  TempDir temp;
  const fs::path work = openWorkDir(temp);
  fs::permissions(work, fs::perms::all);  // the program's user writes the scan file here
  fs::copy_file(kRoad, work / "ROAD.V");
  fs::permissions(work / "ROAD.V", fs::perms::others_read, fs::perm_options::add);
  if (!c.readOnlyFolder.empty()) fs::create_directory(work / c.readOnlyFolder);
  for (const std::string& name : c.earlierFiles) {
    writeFile(work / name, name);
    fs::permissions(work / name, fs::perms::all);
  }
  if (!c.blockedBackup.empty()) {
    fs::create_directory(work / c.blockedBackup);
    writeFile(work / c.blockedBackup / "inside", "inside");
  }
  if (!c.readOnlyFolder.empty()) {
    fs::permissions(work / c.readOnlyFolder, fs::perms::owner_all | fs::perms::others_read |
                                                 fs::perms::others_exec);
  }

  const RunResult run = runUnprivileged(work, typicalDialogue("ROAD", c.menuAnswer));
  const std::string typical = readFile(kTypical / "expected/stdout");
  const std::string menu = "write output files: ";
  EXPECT_EQ(run.stdoutText, typical.substr(0, typical.find(menu) + menu.size()));
  EXPECT_EQ(run.stderrText, "? Error: " + c.message + "\n  Error Code 1011, Status  000B\n");
  EXPECT_EQ(run.status, 1);

  std::map<std::string, std::string> expected = {{"ROAD.V", readFile(kRoad)},
                                                 {"ROAD.SCN", expectedFile("ROAD.SCN")}};
  for (const auto& [name, text] : c.left) expected[name] = text;
  if (!c.blockedBackup.empty()) expected[c.blockedBackup + "/inside"] = "inside";
  EXPECT_EQ(filesUnder(work), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, RenameFailures, ::testing::ValuesIn(kRenameFailures),
                         ::lcfit::testing::CaseName());

}  // namespace
}  // namespace lcfit::e2e
