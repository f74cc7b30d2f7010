// Ctrl-C, typed in a real terminal while the output files are written: the earlier files under
// both output names and their earlier versions stay whole, and no temporary file is left. The
// pass over 200,000 observations takes long enough for the interrupt to land at several points
// of it; a pass that was over before its interrupt must have replaced both files whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_binary.h"
#include "terminal_session.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

std::string manyObservations(int count) {
  const double periodDays = 8.51 / 24.0;
  std::string text = "BIG      NIGHT-ONE                 PH 0.1\r\n";
  char line[96];
  for (int i = 0; i < count; ++i) {
    const double time = 50000.3 + 0.00013 * i;
    const double magnitude = 9.0 + 0.3 * std::sin(6.283185307179586 * time / periodDays);
    std::snprintf(line, sizeof line, "V         %11.5f       %6.3f%5.3f\r\n", time, magnitude, 0.01);
    text += line;
  }
  return text + "*\r\n";
}

std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name.rfind(".", 0) == 0) found.push_back(name);
  }
  return found;
}

// The size of the result file's temporary, 0 while there is none.
std::uintmax_t temporarySize(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    std::error_code ignored;
    if (name.rfind(".FIT.CMP.", 0) == 0) return fs::file_size(entry.path(), ignored);
  }
  return 0;
}

// How far the result file has come when Ctrl-C is typed: its temporary has just appeared, or
// holds that many bytes.
class CtrlCDuringTheOutputPass : public ::testing::TestWithParam<std::uintmax_t> {};

TEST_P(CtrlCDuringTheOutputPass, LeavesTheEarlierFilesWhole) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TempDir temp;
  const fs::path work = temp.path() / "work";
  fs::create_directory(work);
  writeFile(work / "BIG.V", manyObservations(200000));
  const std::map<std::string, std::string> earlier = {{"FIT.CMP", "earlier result\r\n"},
                                                      {"FIT.FAZ", "earlier summary\r\n"},
                                                      {"FIT.CMP~", "older result\r\n"}};
  for (const auto& [name, text] : earlier) writeFile(work / name, text);

  // The console goes to a file, the keyboard is the terminal's: the answers typed now wait in
  // the terminal until the program reads them.
  const fs::path statusFile = temp.path() / "status";
  TerminalSession terminal(work, statusFile,
                           shellQuote(LCFIT_BINARY) + " > " + shellQuote((temp.path() / "console").string()));
  ASSERT_EQ(terminal.started().status, 0) << terminal.started().output;
  for (const char* answer : {"BIG", "2,8.51,0.01,1", "A", "FIT"}) terminal.type(answer);
  ASSERT_TRUE(waitUntil([&] { return temporarySize(work) > GetParam() || fs::exists(work / "FIT.FAZ~"); }));
  terminal.interrupt();
  ASSERT_TRUE(waitUntil([&] { return fs::exists(statusFile) && readFile(statusFile) != ""; }));
  // A pass that was over meanwhile leaves the program at the settings prompt; Ctrl-C there ends
  // it the same way.
  EXPECT_EQ(readFile(statusFile), "130\n");

  EXPECT_EQ(temporaries(work), std::vector<std::string>{});
  EXPECT_EQ(readFile(work / "BIG.V"), manyObservations(200000));
  if (fs::exists(work / "FIT.FAZ~")) {
    // Both replaced whole, the earlier ones kept.
    EXPECT_EQ(readFile(work / "FIT.CMP~"), earlier.at("FIT.CMP"));
    EXPECT_EQ(readFile(work / "FIT.FAZ~"), earlier.at("FIT.FAZ"));
    EXPECT_EQ(splitLines(readFile(work / "FIT.FAZ")).size(), 1u);
    GTEST_SKIP() << "the pass was over before Ctrl-C came: this point was not reached";
  } else {
    for (const auto& [name, text] : earlier) EXPECT_EQ(readFile(work / name), text) << name;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BIG.SCN", "BIG.V", "FIT.CMP", "FIT.CMP~", "FIT.FAZ"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Points, CtrlCDuringTheOutputPass,
                         ::testing::Values(0u, 1000000u, 4000000u),
                         [](const auto& info) { return "After" + std::to_string(info.param) + "Bytes"; });

}  // namespace
}  // namespace lcfit::e2e
