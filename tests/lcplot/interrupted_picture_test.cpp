// Ctrl-C, typed in a real terminal while lcplot draws: the picture in progress is a temporary
// file that is removed, and an earlier picture under the output name stays whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lcplot_runner.h"
#include "terminal_session.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::shellQuote;
using lcfit::e2e::TempDir;
using lcfit::e2e::TerminalSession;
using lcfit::e2e::waitUntil;
using lcfit::e2e::writeFile;

// A long scan, so that drawing it takes a while.
std::string longScan(int records) {
  std::string text;
  text.reserve(static_cast<std::size_t>(records) * 20);
  char line[32];
  for (int i = 0; i < records; ++i) {
    const double period = 3.0 + 0.00001 * i;
    std::snprintf(line, sizeof line, "%9.5f%9.5f\r\n", period, 5.0 + std::sin(7.0 * period));
    text += line;
  }
  return text;
}

bool temporaryExists(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".big.", 0) == 0) return true;
  return false;
}

// A picture with its PDF dates blanked: cairo stamps each PDF with the time it was made, so the
// same picture drawn twice differs there and nowhere else.
std::string withoutDates(std::string picture) {
  for (const std::string key : {"/CreationDate (D:", "/ModDate (D:"}) {
    for (std::size_t at = picture.find(key); at != std::string::npos; at = picture.find(key, at + 1)) {
      const std::size_t end = picture.find(')', at + key.size());
      if (end == std::string::npos) break;
      for (std::size_t i = at + key.size(); i < end; ++i) picture[i] = '0';
    }
  }
  return picture;
}

class CtrlCWhileDrawing : public ::testing::TestWithParam<std::string> {};

TEST_P(CtrlCWhileDrawing, LeavesNoTemporaryAndTheEarlierPictureWhole) {
  if (!lcfit::e2e::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  TempDir temp;
  const fs::path work = temp.path() / "work";
  fs::create_directory(work);
  writeFile(work / "BIG.SCN", longScan(1500000));
  const std::string picture = "big." + GetParam();
  // The same picture drawn without Ctrl-C: a Ctrl-C that lands after the picture took its name
  // (while lcplot ends) finds the complete new picture there, never a part of one.
  const std::string reference = "reference." + GetParam();
  ASSERT_EQ(runLcplot(work, {"BIG.SCN", "-o", reference}).status, 0);
  const std::string complete = readFile(work / reference);
  fs::remove(work / reference);
  writeFile(work / picture, "earlier picture");
  const fs::path statusFile = temp.path() / "status";
  TerminalSession terminal(work, statusFile,
                           shellQuote(LCPLOT_BINARY) + " BIG.SCN -o " + picture + " > /dev/null");
  ASSERT_EQ(terminal.started().status, 0) << terminal.started().output;
  ASSERT_TRUE(waitUntil([&] { return temporaryExists(work) || fs::exists(statusFile); }));
  terminal.interrupt();
  ASSERT_TRUE(waitUntil([&] { return fs::exists(statusFile) && readFile(statusFile) != ""; }));
  EXPECT_EQ(directoryNames(work), (std::vector<std::string>{"BIG.SCN", picture}));
  if (readFile(statusFile) == "0\n") GTEST_SKIP() << "the picture was done before Ctrl-C came";
  EXPECT_EQ(readFile(statusFile), "130\n");
  const std::string left = readFile(work / picture);
  EXPECT_TRUE(left == "earlier picture" || withoutDates(left) == withoutDates(complete))
      << "a cut picture of " << left.size() << " bytes (a whole one has " << complete.size() << ")";
}

INSTANTIATE_TEST_SUITE_P(Formats, CtrlCWhileDrawing, ::testing::Values("png", "svg", "pdf"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace lcfit::lcplot::e2e
