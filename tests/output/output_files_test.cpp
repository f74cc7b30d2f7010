/*
 * Runs writeOutputFiles against real files in a temporary directory and checks the outcome, the
 * console text, the directory listing and the file contents. The fixture tests go through write(),
 * which turns a typed name into a name field and passes on the two-curve fit; entries() and
 * contents() then show what is left on disk. File names are relative, so SetUp has to move the
 * process into the new directory first. Refusals come back as an outcome with a console message,
 * while file errors end in a FatalError. Successful writes are also checked for what became of the
 * earlier files.
 */
#include "output/output_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "input/file_names.h"
#include "output/output_pass.h"
#include "output_test_support.h"
#include "records/fatal_error.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Names are typed at the post-fit menu, so the tests work in a directory of their own.
class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lcfit_output_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer; afterwards pattern holds
    // the path of the directory that was created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    previous = fs::current_path();
    fs::current_path(directory);
  }

  void TearDown() override {
    // Leave the directory before deleting it, or the process would be left with a working
    // directory that no longer exists.
    fs::current_path(previous);
    fs::remove_all(directory);
  }

  // Pads the typed name with blanks to kNameFieldLength; resize would also cut a longer one.
  // Console output collects in consoleText over several calls, so a test that compares it after
  // more than one write has to clear it in between.
  OutputOutcome write(const std::string& typed, const Names& filesInUse = {}) {
    std::string field = typed;
    field.resize(kNameFieldLength, ' ');
    ConsoleSink console(consoleText);
    return writeOutputFiles(field, console, data.set, data.solution, data.fit, filesInUse);
  }

  Names entries() const {
    Names names;
    for (const auto& entry : fs::directory_iterator(directory))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order. Sorting goes by character code, so capitals come
    // before small letters ("OUT.FAZ" before "obs.V") and a name comes before the same name with a
    // tilde.
    std::sort(names.begin(), names.end());
    return names;
  }

  static void createFile(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the next step. An existing file of that name is emptied first.
    std::ofstream(name, std::ios::binary) << text;
  }

  static std::string contents(const std::string& name) {
    // Binary mode keeps the "\r\n" line ends as they are. A file that cannot be opened reads as an
    // empty string, so a missing file shows up reliably only in entries().
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path directory;
  fs::path previous;
  testing::TwoCurveFit data = testing::twoCurveFit();
  std::ostringstream consoleText;
};

TEST_F(OutputFilesTest, WithoutASolutionNothingIsCreated) {
  data.solution.valid = false;
  // The missing solution is checked first, before the names.
  for (const char* typed : {"STAR", "STAR.FAZ"}) {
    consoleText.str("");
    EXPECT_EQ(write(typed), OutputOutcome::NoSolution);
    EXPECT_EQ(consoleText.str(), "No solution to write - make a fit first.\n");
  }
  EXPECT_TRUE(entries().empty());
}

TEST_F(OutputFilesTest, ResultAndSummaryOfOneNameAreRefused) {
  // Checked before the files in use, so STAR.FAZ in use still gets this message.
  EXPECT_EQ(write("STAR.FAZ", {"STAR.FAZ"}), OutputOutcome::Refused);
  EXPECT_EQ(consoleText.str(), "Result file and summary file would be the same: STAR.FAZ\n");
  EXPECT_TRUE(entries().empty());
}

TEST_F(OutputFilesTest, ResultAndSummaryOfOneFileOnDiskAreRefused) {
  createFile("R.DAT", "kept");
  // Typing R.DAT gives the summary name R.FAZ. The two names differ but lead to one file, so
  // comparing the names alone would not find the clash.
  fs::create_hard_link("R.DAT", "R.FAZ");
  EXPECT_EQ(write("R.DAT"), OutputOutcome::Refused);
  EXPECT_EQ(consoleText.str(), "Result file and summary file would be the same: R.DAT\n");
  EXPECT_EQ(contents("R.DAT"), "kept");
}

struct InUseCase {
  const char* name;
  const char* typed;
  Names filesInUse;
  // The output name expected in the message, which can differ from the typed one: X.SCN is
  // accepted as a result name, but its summary X.FAZ is in use.
  const char* refused;
};
void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.name; }


class OutputFilesInUse : public OutputFilesTest,
                         public ::testing::WithParamInterface<InUseCase> {};

TEST_P(OutputFilesInUse, AnOpenFileIsNotOverwritten) {
  createFile("STAR.V", "observations");
  createFile("STAR.SCN", "scan");
  const InUseCase& c = GetParam();
  EXPECT_EQ(write(c.typed, c.filesInUse), OutputOutcome::Refused);
  EXPECT_EQ(consoleText.str(), std::string("File in use, not overwritten: ") + c.refused + "\n");
  // The exact listing also proves that neither output was created, for example no STAR.FAZ beside
  // the refused STAR.SCN.
  EXPECT_EQ(entries(), (Names{"STAR.SCN", "STAR.V"}));
  EXPECT_EQ(contents("STAR.V"), "observations");
  EXPECT_EQ(contents("STAR.SCN"), "scan");
}

INSTANTIATE_TEST_SUITE_P(
    ByName, OutputFilesInUse,
    ::testing::Values(InUseCase{"ScanFile", "STAR.SCN", {"STAR.V", "STAR.SCN"}, "STAR.SCN"},
                      InUseCase{"ObservationFile", "STAR.V", {"STAR.V", "STAR.SCN"}, "STAR.V"},
                      // The driver's names may carry the blanks of their fields.
                      InUseCase{"NamesWithTheirBlanks", "STAR.SCN",
                                {"STAR.V          ", "STAR.SCN        "}, "STAR.SCN"},
                      // A summary name that is in use: the result file is not created either.
                      InUseCase{"SummaryFile", "X.SCN", {"X.FAZ"}, "X.FAZ"}),
    ::lcfit::testing::CaseName());

TEST_F(OutputFilesTest, AFileInUseUnderAnotherNameIsNotOverwritten) {
  createFile("obs.V", "observations");
  // OUT gives OUT.CMP and OUT.FAZ. OUT.FAZ is a second name of the open obs.V, so the match has to
  // be made on the file itself; the message shows the output name, not obs.V.
  fs::create_hard_link("obs.V", "OUT.FAZ");
  EXPECT_EQ(write("OUT", {"obs.V", "obs.SCN"}), OutputOutcome::Refused);
  EXPECT_EQ(consoleText.str(), "File in use, not overwritten: OUT.FAZ\n");
  EXPECT_EQ(entries(), (Names{"OUT.FAZ", "obs.V"}));
  EXPECT_EQ(contents("obs.V"), "observations");
}

std::string asFile(const std::vector<std::string>& records) {
  std::string text;
  // Each record ends in "\r\n", the last one included.
  for (const std::string& record : records) text += record + "\r\n";
  return text;
}

TEST_F(OutputFilesTest, WritesBothFilesReplacingOldContents) {
  createFile("STAR.CMP", "an older result file that is longer than nothing");
  EXPECT_EQ(write("STAR", {"STAR.V", "STAR.SCN"}), OutputOutcome::Written);
  // Only STAR.CMP existed before, so only it gets an earlier version; there is no STAR.FAZ~.
  EXPECT_EQ(entries(), (Names{"STAR.CMP", "STAR.CMP~", "STAR.FAZ"}));
  EXPECT_EQ(contents("STAR.CMP~"), "an older result file that is longer than nothing");

  // The same pass into memory gives the records the files must hold, line for line.
  std::ostringstream expectedConsole;
  ConsoleSink console(expectedConsole);
  MemorySink result;
  MemorySink summary;
  writeOutputPass(console, result, summary, data.set, data.solution, data.fit);
  ASSERT_EQ(result.records.size(), 277u);
  EXPECT_EQ(contents("STAR.CMP"), asFile(result.records));
  EXPECT_EQ(contents("STAR.FAZ"), asFile(summary.records));
  EXPECT_EQ(consoleText.str(), expectedConsole.str());
  // The first record has 48 characters, and its "\r\n" makes 50.
  EXPECT_EQ(contents("STAR.CMP").substr(0, 50),
            "NLC =  2   NTOT =   5   NFIT =  1   T0 = 55000.5\r\n");
  EXPECT_EQ(contents("STAR.FAZ"),
            "PH2       13.000     1.118    SECOND      \r\n"
            "PH1       12.000      .323    FIRST       \r\n");
}

TEST_F(OutputFilesTest, ATypedExtensionNamesTheResultFile) {
  EXPECT_EQ(write("STAR.DAT"), OutputOutcome::Written);
  EXPECT_EQ(entries(), (Names{"STAR.DAT", "STAR.FAZ"}));
}

TEST_F(OutputFilesTest, AFileThatCannotBeCreatedEndsTheRun) {
  EXPECT_THROW(write("NODIR/X"), FatalError);
  EXPECT_TRUE(entries().empty());
}

// The earlier contents under either name survive as NAME~, one generation deep.
TEST_F(OutputFilesTest, EarlierFilesAreKeptWithATilde) {
  createFile("STAR.CMP", "first result");
  createFile("STAR.FAZ", "first summary");
  // This oldest summary is lost: STAR.FAZ~ is replaced by "first summary" when STAR.FAZ is put
  // aside.
  createFile("STAR.FAZ~", "an older summary");
  ASSERT_EQ(write("STAR"), OutputOutcome::Written);
  EXPECT_EQ(entries(), (Names{"STAR.CMP", "STAR.CMP~", "STAR.FAZ", "STAR.FAZ~"}));
  EXPECT_EQ(contents("STAR.CMP~"), "first result");
  EXPECT_EQ(contents("STAR.FAZ~"), "first summary");

  // Both runs write the same data, so after the second one the earlier version and the new file
  // must both equal this text.
  const std::string written = contents("STAR.CMP");
  ASSERT_EQ(write("STAR"), OutputOutcome::Written);
  EXPECT_EQ(contents("STAR.CMP~"), written);
  EXPECT_EQ(contents("STAR.CMP"), written);
}

TEST_F(OutputFilesTest, ALinkIsPutAsideAndItsTargetKept) {
  createFile("real.txt", "the user's own file");
  fs::create_symlink("real.txt", "STAR.CMP");
  ASSERT_EQ(write("STAR"), OutputOutcome::Written);
  // The link itself is renamed and a regular file takes its place. Writing through the link would
  // have overwritten real.txt.
  EXPECT_TRUE(fs::is_symlink("STAR.CMP~"));
  EXPECT_FALSE(fs::is_symlink("STAR.CMP"));
  EXPECT_EQ(contents("real.txt"), "the user's own file");
}

TEST_F(OutputFilesTest, AnEarlierVersionNameInUseIsRefused) {
  createFile("OUT.V~", "observations");
  createFile("OUT.SCN", "scan");
  // Because OUT.V exists, it would have to be moved to OUT.V~, which is one of the open files.
  // That alone causes the refusal, as OUT.V itself is not in use.
  createFile("OUT.V", "old result");
  EXPECT_EQ(write("OUT.V", {"OUT.V~", "OUT.SCN"}), OutputOutcome::Refused);
  EXPECT_EQ(consoleText.str(), "File in use, not overwritten: OUT.V~\n");
  EXPECT_EQ(entries(), (Names{"OUT.SCN", "OUT.V", "OUT.V~"}));
  EXPECT_EQ(contents("OUT.V~"), "observations");
  EXPECT_EQ(contents("OUT.V"), "old result");

  // With no file to put aside, the name in use is not touched and the files are written.
  fs::remove("OUT.V");
  ASSERT_EQ(write("OUT.V", {"OUT.V~", "OUT.SCN"}), OutputOutcome::Written);
  EXPECT_EQ(contents("OUT.V~"), "observations");
}

struct BlockedName {
  const char* name;
  const char* folder;  // a non-empty folder under this name
  const char* message;
};
void PrintTo(const BlockedName& c, std::ostream* os) { *os << c.name; }


class OutputFilesBlockedName : public OutputFilesTest,
                               public ::testing::WithParamInterface<BlockedName> {};

// A folder under either name or its NAME~ is found before anything is renamed or created:
// both names and both earlier versions stay exactly as they were.
TEST_P(OutputFilesBlockedName, EndsTheRunBeforeAnythingIsRenamedOrCreated) {
  const BlockedName& c = GetParam();
  for (const char* name : {"STAR.CMP", "STAR.FAZ", "STAR.CMP~", "STAR.FAZ~"}) {
    // Each file holds its own name as its text, so a rename between any of the four would show up
    // as wrong contents.
    if (std::string(name) != c.folder) createFile(name, name);
  }
  fs::create_directory(c.folder);
  createFile(std::string(c.folder) + "/inside", "x");
  try {
    write("STAR");
    // Reached only when write returns normally; without it, a run that raised no error would pass
    // the test.
    ADD_FAILURE() << "no error";
  } catch (const FatalError& error) {
    // The message names the output file even when the folder stands under its earlier-version
    // name: a folder STAR.CMP~ is reported as STAR.CMP.
    EXPECT_EQ(std::string(error.what()), c.message);
    EXPECT_EQ(error.cause(), FileErrorCause::ProtectedFile);
  }
  EXPECT_EQ(entries(), (Names{"STAR.CMP", "STAR.CMP~", "STAR.FAZ", "STAR.FAZ~"}));
  EXPECT_TRUE(consoleText.str().empty());
  for (const char* name : {"STAR.CMP", "STAR.FAZ", "STAR.CMP~", "STAR.FAZ~"}) {
    if (std::string(name) != c.folder) {
      EXPECT_EQ(contents(name), name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OutputFilesBlockedName,
    ::testing::Values(
        BlockedName{"ResultBackup", "STAR.CMP~", "Protected file error in file STAR.CMP"},
        BlockedName{"SummaryBackup", "STAR.FAZ~", "Protected file error in file STAR.FAZ"},
        BlockedName{"Summary", "STAR.FAZ", "Protected file error in file STAR.FAZ"}),
    ::lcfit::testing::CaseName());

TEST_F(OutputFilesTest, ADanglingLinkIsPutAsideAndNothingIsCreatedThroughIt) {
  fs::create_symlink("elsewhere/target", "STAR.FAZ");
  ASSERT_EQ(write("STAR"), OutputOutcome::Written);
  EXPECT_EQ(entries(), (Names{"STAR.CMP", "STAR.FAZ", "STAR.FAZ~"}));
  // is_symlink looks at the link itself. fs::exists would follow it to the missing target and
  // report false.
  EXPECT_TRUE(fs::is_symlink("STAR.FAZ~"));
  EXPECT_EQ(fs::read_symlink("STAR.FAZ~"), "elsewhere/target");
  EXPECT_FALSE(fs::is_symlink("STAR.FAZ"));
  EXPECT_FALSE(fs::exists("elsewhere"));
}

// A write that fails half-way (the file size limit stands for a full disk) leaves both names
// and both earlier versions as they were, and no temporary behind.
TEST_F(OutputFilesTest, AFailedWriteReplacesNothing) {
  for (const char* name : {"STAR.CMP", "STAR.FAZ", "STAR.CMP~", "STAR.FAZ~"}) createFile(name, name);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond the
  // limit returns an error that the code under test can report.
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  // Only the soft limit is lowered; the hard limit stays, so the saved value can be set again
  // without special rights.
  limit.rlim_cur = 4096;  // the result file holds 277 records, far more
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  try {
    write("STAR");
    ADD_FAILURE() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.what()), "Device full error in file STAR.CMP");
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit and the signal action belong to the whole process, so both are restored before the
  // checks and before any later test writes a file.
  std::signal(SIGXFSZ, savedSignal);
  EXPECT_EQ(entries(), (Names{"STAR.CMP", "STAR.CMP~", "STAR.FAZ", "STAR.FAZ~"}));
  for (const char* name : {"STAR.CMP", "STAR.FAZ", "STAR.CMP~", "STAR.FAZ~"})
    EXPECT_EQ(contents(name), name);
}

TEST_F(OutputFilesTest, ADirectoryUnderTheNameIsNotPutAside) {
  // An empty folder could be renamed without an error, so the listing checks that it still stands
  // under its own name and that no STAR.CMP~ appeared.
  fs::create_directory("STAR.CMP");
  EXPECT_THROW(write("STAR"), FatalError);
  EXPECT_EQ(entries(), (Names{"STAR.CMP"}));
}

}  // namespace
}  // namespace lcfit
