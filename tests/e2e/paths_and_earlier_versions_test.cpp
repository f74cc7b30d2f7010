// Names typed with a directory, at the file-name prompt and at the post-fit menu, and output
// names that meet an existing file. The typical ROAD session is run with its answers moved into
// other folders: its transcript and files must be those of that dialogue case, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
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
// An earlier file that cannot be put aside as NAME~, or a folder under an output name, ends the
// run with the file error report before anything is renamed or created: both names and both
// earlier versions stay as they were.

struct RenameFailure {
  std::string name;
  std::string menuAnswer;
  std::vector<std::string> earlierFiles;  // in "work", each holding its own name
  std::string blockedBackup;              // a folder with a file inside (an output name or
                                          // its NAME~); empty: none
  std::string readOnlyFolder;             // empty: none
  bool stickyFolder = false;              // readOnlyFolder is open to all, with the sticky bit
                                          // (as /tmp): the earlier files are another user's
  std::string message;
  std::map<std::string, std::string> left;  // where the earlier contents are afterwards
};
void PrintTo(const RenameFailure& c, std::ostream* os) { *os << c.name; }


const RenameFailure kRenameFailures[] = {
    {"BackupIsAFolder", "ROADFIT", {"ROADFIT.CMP"}, "ROADFIT.CMP~", "", false,
     "Protected file error in file ROADFIT.CMP", {{"ROADFIT.CMP", "ROADFIT.CMP"}}},
    // Found before the result file is touched.
    {"SummaryBackupIsAFolder", "ROADFIT", {"ROADFIT.CMP", "ROADFIT.FAZ", "ROADFIT.CMP~"},
     "ROADFIT.FAZ~", "", false, "Protected file error in file ROADFIT.FAZ",
     {{"ROADFIT.CMP", "ROADFIT.CMP"}, {"ROADFIT.FAZ", "ROADFIT.FAZ"},
      {"ROADFIT.CMP~", "ROADFIT.CMP~"}}},
    {"SummaryIsAFolder", "ROADFIT", {"ROADFIT.CMP", "ROADFIT.CMP~"}, "ROADFIT.FAZ", "", false,
     "Protected file error in file ROADFIT.FAZ",
     {{"ROADFIT.CMP", "ROADFIT.CMP"}, {"ROADFIT.CMP~", "ROADFIT.CMP~"}}},
    // The earlier file itself may be written, but the folder refuses the rename.
    {"ReadOnlyFolder", "ro/ROADFIT", {"ro/ROADFIT.CMP"}, "", "ro", false,
     "Protected file error in file ro/ROADFIT.CMP", {{"ro/ROADFIT.CMP", "ro/ROADFIT.CMP"}}},
    // The program's user may create files there, but not rename another user's: found before
    // the pass is written.
    {"StickyFolderOfAnotherUser", "st/ROADFIT", {"st/ROADFIT.CMP"}, "", "st", true,
     "Protected file error in file st/ROADFIT.CMP", {{"st/ROADFIT.CMP", "st/ROADFIT.CMP"}}},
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
  if (c.stickyFolder) {
    if (!runningAsRoot()) GTEST_SKIP() << "needs root to make files of another user";
    fs::permissions(work / c.readOnlyFolder, fs::perms::all | fs::perms::sticky_bit);
    for (const std::string& name : c.earlierFiles)
      fs::permissions(work / name, fs::perms::owner_all | fs::perms::others_read);
  } else if (!c.readOnlyFolder.empty()) {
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

namespace lcfit::e2e {
namespace {

// ---------------------------------------------------------------------------------------------
// Whatever stands under an output name (the scan file, the result and summary files) is put
// aside as NAME~ itself: a link is renamed, never written through, and its target, or the file
// a dangling link names, stays as it was. The run's own files are those of the dialogue case.

struct LinkCase {
  std::string name;
  std::string linkName;  // in "work"
  std::string target;    // what the link holds
  bool targetExists;     // a file "mine" of the user's, holding "mine"
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

const LinkCase kLinkCases[] = {
    {"ScanFileToAFile", "ROAD.SCN", "../mine", true},
    {"ScanFileDangling", "ROAD.SCN", "../missing/scan", false},
    {"ResultFileToAFile", "ROADFIT.CMP", "../mine", true},
    {"SummaryFileDangling", "ROADFIT.FAZ", "../missing/summary", false},
    // Written through, every record would fail for lack of space.
    {"SummaryFileToTheFullDevice", "ROADFIT.FAZ", "/dev/full", false},
};

class OutputNameLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutputNameLinks, AreRenamedThemselvesAndNotFollowed) {
  const LinkCase& c = GetParam();
  TempDir temp;
  const fs::path work = temp.path() / "work";
  fs::create_directory(work);
  fs::copy_file(kRoad, work / "ROAD.V");
  if (c.targetExists) writeFile(temp.path() / "mine", "mine");
  fs::create_symlink(c.target, work / c.linkName);

  const RunResult run = runLcfit(work, typicalDialogue("ROAD", "ROADFIT"));
  EXPECT_EQ(run.stdoutText, readFile(kTypical / "expected/stdout"));
  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);

  const fs::path earlier = work / (c.linkName + "~");
  ASSERT_TRUE(fs::is_symlink(earlier));
  EXPECT_EQ(fs::read_symlink(earlier), c.target);
  for (const char* name : {"ROAD.SCN", "ROADFIT.CMP", "ROADFIT.FAZ"}) {
    EXPECT_FALSE(fs::is_symlink(work / name)) << name;
    EXPECT_EQ(readFile(work / name), expectedFile(name)) << name;
  }
  if (c.targetExists) {
    EXPECT_EQ(readFile(temp.path() / "mine"), "mine");
  }
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(work)) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> expected = {"ROAD.SCN", "ROAD.V", "ROADFIT.CMP", "ROADFIT.FAZ",
                                       c.linkName + "~"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Links, OutputNameLinks, ::testing::ValuesIn(kLinkCases),
                         ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// The scan file of an earlier session is kept as NAME.SCN~ when the star is loaded again, and a
// folder under either name ends the run before anything is renamed or created.

TEST(EarlierScanFile, IsKeptWhenTheStarIsLoadedAgain) {
  TempDir temp;
  fs::copy_file(kRoad, temp.path() / "ROAD.V");
  writeFile(temp.path() / "ROAD.SCN", "  8.40000  1.50000\r\n");
  writeFile(temp.path() / "ROAD.SCN~", "an older scan\r\n");
  const RunResult run = runLcfit(temp.path(), typicalDialogue("ROAD", "ROADFIT"));
  EXPECT_EQ(run.stdoutText, readFile(kTypical / "expected/stdout"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(filesUnder(temp.path()),
            (std::map<std::string, std::string>{{"ROAD.V", readFile(kRoad)},
                                                {"ROAD.SCN", expectedFile("ROAD.SCN")},
                                                {"ROAD.SCN~", "  8.40000  1.50000\r\n"},
                                                {"ROADFIT.CMP", expectedFile("ROADFIT.CMP")},
                                                {"ROADFIT.FAZ", expectedFile("ROADFIT.FAZ")}}));
}

struct ScanFolder {
  std::string name;
  std::string folder;
};
void PrintTo(const ScanFolder& c, std::ostream* os) { *os << c.name; }

class ScanFileFolders : public ::testing::TestWithParam<ScanFolder> {};

TEST_P(ScanFileFolders, EndTheRunWithNothingRenamed) {
  const ScanFolder& c = GetParam();
  TempDir temp;
  fs::copy_file(kRoad, temp.path() / "ROAD.V");
  if (c.folder != "ROAD.SCN") writeFile(temp.path() / "ROAD.SCN", "kept\r\n");
  fs::create_directory(temp.path() / c.folder);
  writeFile(temp.path() / c.folder / "inside", "inside");
  const RunResult run = runLcfit(temp.path(), "ROAD\n");
  EXPECT_EQ(run.stdoutText, "Enter input file name (CR to stop): ");
  EXPECT_EQ(run.stderrText,
            "? Error: Protected file error in file ROAD.SCN\n  Error Code 1011, Status  000B\n");
  EXPECT_EQ(run.status, 1);
  std::map<std::string, std::string> expected = {{"ROAD.V", readFile(kRoad)},
                                                 {c.folder + "/inside", "inside"}};
  if (c.folder != "ROAD.SCN") expected["ROAD.SCN"] = "kept\r\n";
  EXPECT_EQ(filesUnder(temp.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ScanFileFolders,
                         ::testing::Values(ScanFolder{"ScanFile", "ROAD.SCN"},
                                           ScanFolder{"EarlierScanFile", "ROAD.SCN~"}),
                         ::lcfit::testing::CaseName());

}  // namespace
}  // namespace lcfit::e2e
