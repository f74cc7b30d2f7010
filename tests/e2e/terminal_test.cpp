// The road of a typical use, typed into the real program in a real terminal: tmux runs lcfit in
// a pane of fixed size, send-keys types the answers and capture-pane reads the screen. What a
// pipe cannot show is checked here: the prompts leave the cursor behind them, so that the typed
// answer stands on the prompt's line, and the screen reads as the records say.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "records/text.h"
#include "run_binary.h"
#include "terminal_session.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

std::string showScreen(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "|" + line + "\n";
  return text;
}

// The screen row that holds the cursor, and the one above it.
struct CursorRows {
  TerminalSession::Cursor cursor;
  std::string atCursor;
  std::string above;
};

CursorRows cursorRows(TerminalSession& terminal) {
  CursorRows rows;
  rows.cursor = terminal.cursor();
  const std::vector<std::string> screen = terminal.screen();
  const int y = rows.cursor.y;
  if (y >= 0 && y < static_cast<int>(screen.size())) rows.atCursor = screen[y];
  if (y >= 1 && y - 1 < static_cast<int>(screen.size())) rows.above = screen[y - 1];
  return rows;
}

// The cursor stands right behind a prompt that ends with a blank.
bool cursorBehindPrompt(TerminalSession& terminal, const std::string& prompt) {
  const CursorRows rows = cursorRows(terminal);
  return rows.cursor.x == static_cast<int>(prompt.size()) &&
         rows.atCursor == withoutTrailingBlanks(prompt);
}

// The cursor stands at the start of the empty line below the settings prompt's current values.
bool cursorBelowCurrentValues(TerminalSession& terminal, const std::string& currentValues) {
  const CursorRows rows = cursorRows(terminal);
  return rows.cursor.x == 0 && rows.atCursor.empty() && rows.above == currentValues;
}

// A small observation file of two light curves, written as an observer's program would.
std::string twoLightCurves() {
  const double periodDays = 8.51 / 24.0;
  const double twoPi = 6.283185307179586;
  std::string text;
  char line[96];
  int count = 0;
  auto observation = [&](double time, double zeroPoint, double error) {
    // Scatter of about one uncertainty, so that DSP is near 1 and the bar shows its mark.
    const double golden = 0.6180339887498949 * ++count;
    const double scatter = 3.4 * error * (golden - std::floor(golden) - 0.5);
    const double magnitude = zeroPoint + 0.3 * std::sin(twoPi * time / periodDays) + scatter;
    std::snprintf(line, sizeof line, "V         %11.5f       %6.3f%5.3f\r\n", time, magnitude,
                  error);
    text += line;
  };
  text += "STAR     NIGHT-ONE                 PH 0.1\r\n";
  for (int i = 0; i < 12; ++i) observation(50000.30 + 0.031 * i, 9.0, 0.010);
  text += "STAR     NIGHT-TWO                 PH 0.5\r\n";
  for (int i = 0; i < 12; ++i) observation(50001.31 + 0.029 * i, 9.4, 0.012);
  text += "*\r\n";
  return text;
}

std::size_t indexOf(const std::vector<std::string>& lines, const std::string& wanted,
                    std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == wanted) return i;
  return lines.size();
}

TEST(Terminal, RoadOfATypicalUseReadsAsTheRecordsSay) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";

  TempDir temp;
  const fs::path work = temp.path() / "work";
  fs::create_directory(work);
  writeFile(work / "STAR.V", twoLightCurves());
  const fs::path statusFile = temp.path() / "status";

  TerminalSession terminal(work, statusFile);
  ASSERT_EQ(terminal.started().status, 0) << terminal.started().output;

  const std::string fileNamePrompt = "Enter input file name (CR to stop): ";
  const std::string postFitPrompt = "write output files: ";
  const std::string firstValues = "    4  10.00000    .01000   10     10.00";
  // After 20 fits from 8.5 h in steps of 0.001 h the period has advanced to 8.52 h.
  const std::string laterValues = "    4   8.52000    .00100   20     10.00";

  ASSERT_TRUE(waitUntil([&] { return cursorBehindPrompt(terminal, fileNamePrompt); }))
      << showScreen(terminal.screen());
  terminal.type("STAR");
  ASSERT_TRUE(waitUntil([&] { return cursorBelowCurrentValues(terminal, firstValues); }))
      << showScreen(terminal.screen());
  terminal.type("4,8.5,0.001,20");
  ASSERT_TRUE(waitUntil([&] { return cursorBelowCurrentValues(terminal, laterValues); }))
      << showScreen(terminal.screen());
  terminal.type("A");
  ASSERT_TRUE(waitUntil([&] { return cursorBehindPrompt(terminal, postFitPrompt); }))
      << showScreen(terminal.screen());
  terminal.type("STARFIT");
  ASSERT_TRUE(waitUntil([&] { return cursorBelowCurrentValues(terminal, laterValues); }))
      << showScreen(terminal.screen());
  terminal.type("A");
  ASSERT_TRUE(waitUntil([&] { return cursorBehindPrompt(terminal, postFitPrompt); }))
      << showScreen(terminal.screen());
  terminal.type("X");
  ASSERT_TRUE(waitUntil([&] { return terminal.paneDead() && fs::exists(statusFile); }))
      << showScreen(terminal.screen());

  EXPECT_EQ(readFile(statusFile), "0\n");
  const std::vector<std::string> shown = terminal.history();
  const std::string transcript = showScreen(shown);

  // The answer typed at the file-name prompt stands on the prompt's line, and the echo of
  // the observation file follows below it.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "Enter input file name (CR to stop): STAR") << transcript;
  EXPECT_EQ(shown[1], "STAR     NIGHT-ONE                 PH 0.1") << transcript;

  // The settings prompt: an empty line, the counts, an empty line, the instructions and the
  // current values; the settings line is typed on the line below them.
  const std::vector<std::string> promptBlock = {
      "*",
      "",
      "NLC =  2   NTOT =  24",
      "",
      "Enter fit order, period, scan increment, scan length, and plot scale below",
      "current values (No entry to leave unchanged, negative fit order for period",
      "scan, letter entry to display solution):",
      firstValues,
      "4,8.5,0.001,20",
  };
  const std::size_t block = indexOf(shown, "*");
  ASSERT_LT(block + promptBlock.size(), shown.size()) << transcript;
  for (std::size_t i = 0; i < promptBlock.size(); ++i)
    EXPECT_EQ(shown[block + i], promptBlock[i]) << "line " << block + i << "\n" << transcript;

  // One progress line per fit: order, period, DSP, the scatter bar, PE, scaled PE, "s of 20".
  const std::size_t firstProgress = block + promptBlock.size();
  ASSERT_LT(firstProgress + 20, shown.size()) << transcript;
  for (int step = 1; step <= 20; ++step) {
    const std::string& line = shown[firstProgress + static_cast<std::size_t>(step) - 1];
    char head[32];
    char tail[32];
    std::snprintf(head, sizeof head, " 4%10.5f", 8.5 + 0.001 * (step - 1));
    std::snprintf(tail, sizeof tail, "%4d of  20", step);
    ASSERT_EQ(line.size(), 79u) << line;
    EXPECT_EQ(line.substr(0, 12), head) << line;
    EXPECT_EQ(line.substr(68), tail) << line;
    // The bar holds exactly one "+" (DSP is above half a bar column here).
    EXPECT_EQ(std::count(line.begin() + 20, line.begin() + 50, '+'), 1) << line;
  }
  EXPECT_EQ(shown[firstProgress + 20], "") << transcript;
  EXPECT_EQ(shown[firstProgress + 21], "NLC =  2   NTOT =  24") << transcript;

  // Both post-fit answers stand on the prompt's line.
  const std::size_t outputAnswer = indexOf(shown, "write output files: STARFIT");
  ASSERT_LT(outputAnswer, shown.size()) << transcript;
  EXPECT_EQ(shown[outputAnswer - 1],
            "Enter CR to continue, N for new input file, X to stop, or file name to");
  // The console copy of the solution record follows on the next line.
  EXPECT_EQ(shown[outputAnswer + 1], "NLC =  2   NTOT =  24   NFIT =  4   T0 = 50000.5")
      << transcript;
  EXPECT_EQ(shown[outputAnswer + 2].substr(0, 14), "P =   8.519000") << transcript;

  // The run ends with the stop message right below the answer X; after it the pane shows
  // only tmux's own note that the pane has ended.
  const std::size_t stop = indexOf(shown, "Stop - Program terminated.");
  ASSERT_LT(stop, shown.size()) << transcript;
  EXPECT_EQ(shown[stop - 1], "write output files: X") << transcript;
  for (std::size_t i = stop + 1; i < shown.size(); ++i)
    EXPECT_TRUE(shown[i].empty() || shown[i].rfind("Pane is dead", 0) == 0) << shown[i];

  // What the screen showed was also written: 20 scan records, two summary lines.
  const std::string scan = readFile(work / "STAR.SCN");
  EXPECT_EQ(scan.size(), 20u * 20u);
  EXPECT_EQ(scan.substr(0, 20), "  8.50000" + scan.substr(9, 9) + "\r\n");
  EXPECT_TRUE(fs::exists(work / "STARFIT.CMP"));
  const std::string summary = readFile(work / "STARFIT.FAZ");
  EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 2);
  EXPECT_EQ(summary.substr(0, 6), "PH 0.5");
}

// One light curve of `count` observations, irregularly spaced over some ten days.
std::string longLightCurve(int count) {
  const double periodDays = 8.51 / 24.0;
  std::string text = "STAR     NIGHT-ONE                 PH 0.1\r\n";
  char line[96];
  for (int i = 0; i < count; ++i) {
    const double golden = 0.6180339887498949 * (i + 1);
    const double time = 50000.3 + 0.0137 * i + 0.01 * (golden - std::floor(golden));
    const double magnitude = 9.0 + 0.3 * std::sin(6.283185307179586 * time / periodDays) +
                             0.02 * (golden - std::floor(golden) - 0.5);
    std::snprintf(line, sizeof line, "V         %11.5f       %6.3f%5.3f\r\n", time, magnitude, 0.01);
    text += line;
  }
  return text + "*\r\n";
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A scan of 9999 fits at order 30 on eight workers takes far longer than the test waits, so
// Ctrl-C always falls into the middle of it.
constexpr const char* kLongScan = "30,8.0,0.0001,9999";
constexpr const char* kLongScanValues = " 9999     10.00";

struct InterruptedScan {
  int workers = 8;
  TempDir temp;
  fs::path work = temp.path() / "work";
  fs::path statusFile = temp.path() / "status";
  std::unique_ptr<TerminalSession> terminal;

  // Loads the observations, starts the long scan and waits for its first progress lines.
  ::testing::AssertionResult start() {
    fs::create_directory(work);
    writeFile(work / "STAR.V", longLightCurve(600));
    terminal = std::make_unique<TerminalSession>(work, statusFile,
                                                 "LCFIT_THREADS=" + std::to_string(workers) + " " + shellQuote(LCFIT_BINARY));
    if (terminal->started().status != 0) return ::testing::AssertionFailure() << terminal->started().output;
    if (!waitUntil([&] { return cursorBehindPrompt(*terminal, "Enter input file name (CR to stop): "); }))
      return ::testing::AssertionFailure() << showScreen(terminal->screen());
    terminal->type("STAR");
    if (!waitUntil([&] { return cursorBelowCurrentValues(*terminal, "    4  10.00000    .01000   10     10.00"); }))
      return ::testing::AssertionFailure() << showScreen(terminal->screen());
    terminal->type(kLongScan);
    if (!waitUntil([&] { return progressLines().size() >= 3; }))
      return ::testing::AssertionFailure() << showScreen(terminal->screen());
    return ::testing::AssertionSuccess();
  }

  // The progress lines of the scan that the terminal has shown, in order.
  std::vector<std::string> progressLines() {
    std::vector<std::string> lines;
    for (const std::string& line : terminal->history()) {
      if (line.size() == 79 && line.substr(72) == " of9999") lines.push_back(line);
    }
    return lines;
  }

  // Every progress line shown has its scan record, in the same place, and the scan file holds
  // nothing else: one record per step up to the last line shown.
  void expectScanFileAsShown() {
    const std::vector<std::string> shown = progressLines();
    ASSERT_FALSE(shown.empty());
    const int lastStep = std::stoi(shown.back().substr(68, 4));
    const std::string scan = readFile(work / "STAR.SCN");
    ASSERT_EQ(scan.size() % 20, 0u) << "a record was cut short";
    ASSERT_EQ(scan.size() / 20, static_cast<std::size_t>(lastStep));
    int previousStep = std::stoi(shown.front().substr(68, 4)) - 1;
    for (const std::string& line : shown) {
      const int step = std::stoi(line.substr(68, 4));
      EXPECT_EQ(step, previousStep + 1) << line;
      previousStep = step;
      const std::string record = scan.substr(static_cast<std::size_t>(step - 1) * 20, 20);
      EXPECT_EQ(record.substr(18), "\r\n");
      EXPECT_EQ(line.substr(0, 2), "30") << line;
      EXPECT_EQ(trimmed(line.substr(2, 10)), trimmed(record.substr(0, 9))) << line << " / " << record;
      EXPECT_EQ(trimmed(line.substr(12, 8)), trimmed(record.substr(9, 9))) << line << " / " << record;
    }
  }
};

// With one worker, with eight, and with every CPU: the fits written in one batch are all shown,
// and none is recorded that is not.
class CtrlCInAScan : public ::testing::TestWithParam<int> {};

TEST_P(CtrlCInAScan, EndsTheScanAfterTheFitShownAndAnotherEndsTheProgram) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  InterruptedScan scan;
  scan.workers = GetParam() > 0 ? GetParam() : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  ASSERT_TRUE(scan.start());
  TerminalSession& terminal = *scan.terminal;
  terminal.interrupt();

  // Back at the settings prompt, as after a finished run: the current values show the period
  // one increment past the last fit shown.
  ASSERT_TRUE(waitUntil([&] {
    const CursorRows rows = cursorRows(terminal);
    return rows.cursor.x == 0 && rows.atCursor.empty() && rows.above.ends_with(kLongScanValues);
  })) << showScreen(terminal.screen());
  scan.expectScanFileAsShown();
  const std::vector<std::string> shown = scan.progressLines();
  EXPECT_LT(std::stoi(shown.back().substr(68, 4)), 9999) << "the run was not broken off";
  const std::string lastRecord = readFile(scan.work / "STAR.SCN").substr(
      static_cast<std::size_t>(std::stoi(shown.back().substr(68, 4)) - 1) * 20, 9);
  char advanced[16];
  std::snprintf(advanced, sizeof advanced, "%10.5f", std::stod(lastRecord) + 0.0001);
  EXPECT_EQ(cursorRows(terminal).above, std::string("   30") + advanced + "    .00010" + kLongScanValues);
  EXPECT_FALSE(terminal.paneDead());

  // The program is still there and answers: a letter shows the report of the last fit shown.
  terminal.type("A");
  ASSERT_TRUE(waitUntil([&] { return cursorBehindPrompt(terminal, "write output files: "); }))
      << showScreen(terminal.screen());
  const std::vector<std::string> screen = terminal.screen();
  const std::size_t report = indexOf(screen, "NLC =  1   NTOT = 600   NFIT = 30   T0 = 50004.5");
  ASSERT_LT(report + 1, screen.size()) << showScreen(screen);
  char reported[16];
  std::snprintf(reported, sizeof reported, "%10.5f", std::stod(lastRecord));
  EXPECT_EQ(screen[report + 1].substr(0, 13), std::string("P =") + reported) << showScreen(screen);

  // Ctrl-C at a prompt ends the program at once, as it always has.
  terminal.interrupt();
  ASSERT_TRUE(waitUntil([&] { return terminal.paneDead() && fs::exists(scan.statusFile); }))
      << showScreen(terminal.screen());
  EXPECT_EQ(readFile(scan.statusFile), "130\n");
}

// Whether the process catches SIGINT now (its SigCgt mask in /proc): the run's handler catches
// only the first Ctrl-C and then gives the signal its default action back.
bool catchesInterrupt(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
  }
  return false;
}

// The program: the pane shell's one child.
int programPid(TerminalSession& terminal) {
  const int shell = terminal.panePid();
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  int pid = 0;
  children >> pid;
  return pid;
}

// Signals of one kind do not queue: two Ctrl-Cs typed back to back, while the first is still
// pending (a loaded machine), merge into one, and the program rightly goes on at the prompt. So
// the second is typed once the program has taken the first: its run's handler is gone, or the
// run has ended and the settings prompt is back.
INSTANTIATE_TEST_SUITE_P(Workers, CtrlCInAScan, ::testing::Values(1, 8, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param > 0 ? std::to_string(info.param) : std::string("AllCpus");
                         });

TEST(Terminal, TwoCtrlCsInOneScanEndTheProgramWithEveryShownFitRecorded) {
  if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  InterruptedScan scan;
  ASSERT_TRUE(scan.start());
  TerminalSession& terminal = *scan.terminal;
  const int program = programPid(terminal);
  ASSERT_GT(program, 0);
  ASSERT_TRUE(catchesInterrupt(program));
  terminal.interrupt();
  ASSERT_TRUE(waitUntil([&] {
    if (!catchesInterrupt(program)) return true;
    const CursorRows rows = cursorRows(terminal);
    return rows.cursor.x == 0 && rows.atCursor.empty() && rows.above.ends_with(kLongScanValues);
  })) << showScreen(terminal.screen());
  terminal.interrupt();
  ASSERT_TRUE(waitUntil([&] { return terminal.paneDead() && fs::exists(scan.statusFile); }))
      << showScreen(terminal.screen());
  EXPECT_EQ(readFile(scan.statusFile), "130\n");
  scan.expectScanFileAsShown();
}

}  // namespace
}  // namespace lcfit::e2e
