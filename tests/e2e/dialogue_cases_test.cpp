// Every folder under tests/e2e/cases is one dialogue with the real binary:
//   input/            files copied into a fresh directory before the run
//   fixtures          names of shared files under tests/e2e/fixtures (or paths relative to it)
//                     to copy as well, one a line
//   dialogue          what is typed (standard input)
//   expected/stdout   the console transcript, byte for byte
//   expected/stderr   the error report (empty when absent)
//   expected/status   the exit status (0 when absent)
//   expected/files/   every file the directory must hold afterwards besides the unchanged
//                     input files, byte for byte; no other file may appear
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kCases = fs::path(LCFIT_SOURCE_DIR) / "tests/e2e/cases";
const fs::path kFixtures = fs::path(LCFIT_SOURCE_DIR) / "tests/e2e/fixtures";

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kCases)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readIfPresent(const fs::path& path, const std::string& otherwise) {
  return fs::exists(path) ? readFile(path) : otherwise;
}

// Shows where two texts first differ, with line ends visible.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  const std::size_t at = static_cast<std::size_t>(mismatch.first - expected.begin());
  const std::size_t from = at > 80 ? at - 80 : 0;
  auto visible = [](std::string text) {
    std::string out;
    for (char c : text) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n\n") : std::string(1, c);
    return out;
  };
  return "first difference at byte " + std::to_string(at) + "\n--- expected:\n" +
         visible(expected.substr(from, 200)) + "\n--- actual:\n" + visible(actual.substr(from, 200));
}

// Runs case `name`, the binary started through `launcher` (see runLcfit).
void checkCase(const std::string& name, const std::string& launcher) {
  const fs::path caseDir = kCases / name;
  TempDir dir;
  std::map<std::string, fs::path> inputs;  // name in the run directory -> original
  if (fs::exists(caseDir / "input")) {
    for (const auto& entry : fs::directory_iterator(caseDir / "input")) {
      inputs[entry.path().filename().string()] = entry.path();
    }
  }
  if (fs::exists(caseDir / "fixtures")) {
    std::istringstream names(readFile(caseDir / "fixtures"));
    for (std::string name; std::getline(names, name);) {
      // A fixture may also name a real data file relative to the fixtures folder.
      if (!name.empty()) inputs[fs::path(name).filename().string()] = kFixtures / name;
    }
  }
  for (const auto& [name, original] : inputs) fs::copy(original, dir.path() / name);
  const RunResult run = runLcfit(dir.path(), readFile(caseDir / "dialogue"), launcher);

  const fs::path expected = caseDir / "expected";
  const std::string expectedStdout = readFile(expected / "stdout");
  EXPECT_EQ(run.stdoutText, expectedStdout) << firstDifference(expectedStdout, run.stdoutText);
  EXPECT_EQ(run.stderrText, readIfPresent(expected / "stderr", ""));
  EXPECT_EQ(run.status, std::stoi(readIfPresent(expected / "status", "0")));

  std::set<std::string> expectedFiles;
  if (fs::exists(expected / "files")) {
    for (const auto& entry : fs::directory_iterator(expected / "files")) {
      const std::string name = entry.path().filename().string();
      expectedFiles.insert(name);
      ASSERT_TRUE(fs::exists(dir.path() / name)) << name << " was not written";
      const std::string want = readFile(entry.path());
      const std::string got = readFile(dir.path() / name);
      EXPECT_EQ(got, want) << name << ": " << firstDifference(want, got);
    }
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (expectedFiles.count(name)) continue;
    ASSERT_TRUE(inputs.count(name)) << "unexpected file " << name;
    EXPECT_EQ(readFile(entry.path()), readFile(inputs[name])) << name << " changed";
  }
}

class DialogueCase : public ::testing::TestWithParam<std::string> {};

TEST_P(DialogueCase, TranscriptAndFilesMatch) { checkCase(GetParam(), ""); }

INSTANTIATE_TEST_SUITE_P(Cases, DialogueCase, ::testing::ValuesIn(caseNames()),
                         ::lcfit::testing::CaseName());

// The same dialogues with the fast arithmetic switched off: both paths give every byte.
class DialogueCaseOnReferencePath : public ::testing::TestWithParam<std::string> {};

TEST_P(DialogueCaseOnReferencePath, TranscriptAndFilesMatch) {
  checkCase(GetParam(), "env LCFIT_REFERENCE_PATH=1");
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueCaseOnReferencePath, ::testing::ValuesIn(caseNames()),
                         ::lcfit::testing::CaseName());

// The switch reaches the program: with LCFIT_FAST_PATH_STATS the program reports at its end how
// many values its fast path computed; none on the reference path.
TEST(ReferencePathSwitch, TurnsTheFastPathOff) {
  const std::string dialogue = readFile(kCases / "load_and_default_fit_run" / "dialogue");
  const auto statsLine = [&](const std::string& launcher) {
    TempDir dir;
    fs::copy(kFixtures / "ROAD.V", dir.path() / "ROAD.V");
    return runLcfit(dir.path(), dialogue, launcher).stderrText;
  };
  const std::string reference = statsLine("env LCFIT_FAST_PATH_STATS=1 LCFIT_REFERENCE_PATH=1");
  EXPECT_NE(reference.find("sine/cosine 0 values"), std::string::npos) << reference;
  EXPECT_NE(reference.find("arithmetic 0 values"), std::string::npos) << reference;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    const std::string fast = statsLine("env LCFIT_FAST_PATH_STATS=1");
    EXPECT_NE(fast.find("fast path: sine/cosine "), std::string::npos) << fast;
    EXPECT_EQ(fast.find("sine/cosine 0 values"), std::string::npos) << fast;
  }
}

}  // namespace
}  // namespace lcfit::e2e
