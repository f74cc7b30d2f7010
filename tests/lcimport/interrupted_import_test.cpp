// Ctrl-C, typed in a real terminal while lcimport writes: the file in progress is a temporary
// that is removed, and an earlier file under the name (kept with --force) stays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.h"
#include "terminal_session.h"

namespace lcfit::import {
namespace {

namespace fs = std::filesystem;
using e2e::readFile;
using e2e::shellQuote;
using e2e::TempDir;
using e2e::TerminalSession;
using e2e::waitUntil;
using e2e::writeFile;

// rfind with start position 0 can only match at the front of the name, so this is a prefix test;
// whatever follows the prefix may differ from run to run.
bool temporaryExists(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".BIG.V.", 0) == 0) return true;
  return false;
}

TEST(CtrlCWhileImporting, LeavesNoTemporaryAndTheEarlierFileWhole) {
  if (!e2e::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TempDir temp;
  const fs::path work = temp.path() / "work";
  fs::create_directory(work);
  std::string csv;
  char line[64];
  // At 24 bytes a line this makes 36 MB, enough work to leave time for the key press. The time
  // step is the last digit %.5f prints, so no two times are equal.
  for (int i = 0; i < 1500000; ++i) {
    std::snprintf(line, sizeof line, "%.5f,%.3f,0.010\n", 50000.0 + 0.00001 * i, 9.0 + (i % 100) * 0.001);
    csv += line;
  }
  writeFile(work / "BIG.csv", csv);
  writeFile(work / "BIG.V", "earlier\r\n");
  // Kept outside the work directory, so that the listing below holds just the import's own files.
  const fs::path statusFile = temp.path() / "status";
  TerminalSession terminal(work, statusFile, shellQuote(LCIMPORT_BINARY) + " BIG.csv --force > /dev/null");
  ASSERT_EQ(terminal.started().status, 0) << terminal.started().output;
  // The status file also ends the wait, in case the import finishes before a temporary is seen.
  ASSERT_TRUE(waitUntil([&] { return temporaryExists(work) || fs::exists(statusFile); }));
  terminal.interrupt();
  // The file can exist before the exit status is written into it, hence the check for content.
  ASSERT_TRUE(waitUntil([&] { return fs::exists(statusFile) && readFile(statusFile) != ""; }));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  if (readFile(statusFile) == "0\n") GTEST_SKIP() << "the import was done before Ctrl-C came";
  // 130 is 128 plus 2, the number of SIGINT.
  EXPECT_EQ(readFile(statusFile), "130\n");
  // 'V' sorts before 'c' in byte order; a leftover temporary would be an extra name here.
  EXPECT_EQ(names, (std::vector<std::string>{"BIG.V", "BIG.csv"}));
  EXPECT_EQ(readFile(work / "BIG.V"), "earlier\r\n");
}

}  // namespace
}  // namespace lcfit::import
