// Menu answers that cannot name the output files: a path longer than the 12 characters the
// menu reads (its cut would name another folder), and a name that is nothing but an extension
// or a folder. Each is refused with one console line and the menu again; the typical ROAD
// session then goes on as its dialogue case, byte for byte, and nothing else is written.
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

const std::string kTooLong = "File name too long: at most 12 characters, directory included";
const std::string kNoName = "No file name before the extension - not written.";

struct Refusal {
  std::string name;
  std::string answer;
  std::string message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal kRefusals[] = {
    // Cut to 12 characters, "results/deep/FIT" would write results/deep.CMP.
    {"PathCutInItsFolder", "results/deep/FIT", kTooLong},
    {"PathCutInItsName", "sub/deep/FITX", kTooLong},
    {"PathWithBlankAfterThirteen", "sub/deep/FITX Y", kTooLong},
    {"NameAfterFolderIsOnlyAnExtension", "sub/.x", kNoName},
    {"LeadingBlank", " FIT", kNoName},
    {"LeadingBlankBeforeALetter", " X", kNoName},
    {"DotSlash", "./", kNoName},
    {"ParentFolder", "..", kNoName},
    {"FolderOnly", "sub/", kNoName},
    {"Extension", ".CMP", kNoName},
    {"ParentOfSubfolder", "sub/..", kNoName},
};

// Every regular file under `root`, by its path relative to `root`, with its contents.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readFile(entry);
  }
  return files;
}

class MenuNameRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(MenuNameRefusals, ShowTheMessageAndTheMenuAgainAndWriteNothing) {
  const Refusal& c = GetParam();
  TempDir temp;
  // The folders the answers name exist, so a refusal is not a missing folder.
  fs::create_directories(temp.path() / "results/deep");
  fs::create_directories(temp.path() / "sub/deep");
  fs::copy_file(kRoad, temp.path() / "ROAD.V");

  const RunResult run =
      runLcfit(temp.path(), "ROAD\n    4    8.5       0.001   20\nA\n" + c.answer + "\nROADFIT\nA\nX\n");
  const std::string typical = readFile(kTypical / "expected/stdout");
  const std::string menu =
      "Enter CR to continue, N for new input file, X to stop, or file name to\nwrite output files: ";
  const std::size_t at = typical.find(menu) + menu.size();
  EXPECT_EQ(run.stdoutText, typical.substr(0, at) + c.message + "\n" + menu + typical.substr(at));
  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);

  const std::map<std::string, std::string> expected = {
      {"ROAD.V", readFile(kRoad)},
      {"ROAD.SCN", readFile(kTypical / "expected/files/ROAD.SCN")},
      {"ROADFIT.CMP", readFile(kTypical / "expected/files/ROADFIT.CMP")},
      {"ROADFIT.FAZ", readFile(kTypical / "expected/files/ROADFIT.FAZ")},
  };
  EXPECT_EQ(filesUnder(temp.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, MenuNameRefusals, ::testing::ValuesIn(kRefusals),
                         ::lcfit::testing::CaseName());

// Without a solution the missing fit is what the menu reports, whatever the name.
TEST(MenuNameRefusals, ComeAfterTheMissingSolution) {
  TempDir temp;
  fs::copy_file(kRoad, temp.path() / "ROAD.V");
  const RunResult run = runLcfit(temp.path(), "ROAD\nA\n FIT\nX\n");
  EXPECT_NE(run.stdoutText.find("write output files: No solution to write - make a fit first.\n"),
            std::string::npos)
      << run.stdoutText;
  EXPECT_EQ(run.stdoutText.find(kNoName), std::string::npos);
}

// Names up to 12 characters with a folder, and plain names cut to 12, are written.
TEST(MenuNameRefusals, LeaveNamesThatFitTheField) {
  TempDir temp;
  fs::create_directories(temp.path() / "sub/deep");
  fs::copy_file(kRoad, temp.path() / "ROAD.V");
  const RunResult run =
      runLcfit(temp.path(), "ROAD\n    4    8.5       0.001   20\nA\nsub/deep/FIT\nA\nCEPHEIDFIT.DAT\nA\nX\n");
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::map<std::string, std::string> found = filesUnder(temp.path());
  for (const std::string name : {"sub/deep/FIT.CMP", "sub/deep/FIT.FAZ", "CEPHEIDFIT.D", "CEPHEIDFIT.FAZ"}) {
    ASSERT_TRUE(found.count(name)) << name;
    EXPECT_EQ(found.at(name), readFile(kTypical / "expected/files" /
                                       (name.ends_with("FAZ") ? "ROADFIT.FAZ" : "ROADFIT.CMP")))
        << name;
  }
  EXPECT_EQ(found.size(), 6u);
}

}  // namespace
}  // namespace lcfit::e2e
