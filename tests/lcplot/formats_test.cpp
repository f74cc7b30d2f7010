// The formats the output name chooses, read back as files of that format; the text periodogram
// on the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "lcplot_runner.h"

namespace lcfit::lcplot::e2e {
namespace {

namespace fs = std::filesystem;
using lcfit::e2e::readFile;
using lcfit::e2e::runLcfit;
using lcfit::e2e::splitLines;
using lcfit::e2e::TempDir;

// Reads four bytes, most significant first, as PNG stores its numbers: 00 00 04 B0 gives 4 x 256 +
// 176 = 1200. The cast to unsigned char keeps a byte from 0x80 up from being sign-extended over
// the higher bits. The caller must make sure that at + 4 lies within the text.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A PNG: the signature, an IHDR chunk first, an IEND chunk last.
void expectPng(const std::string& png, std::uint32_t width, std::uint32_t height) {
  // Ends this helper early on a short file, so the fixed offsets below and the subtraction from
  // size() stay in range.
  ASSERT_GT(png.size(), 64u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // The signature takes 8 bytes, the chunk length 4 and the type "IHDR" 4, which puts the width at
  // byte 16 and the height at 20.
  EXPECT_EQ(bigEndian(png, 16), width);
  EXPECT_EQ(bigEndian(png, 20), height);
  // IEND carries no data, so its type is followed only by the 4-byte checksum and begins 8 bytes
  // before the end.
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

// A PDF: the header, one page, the end-of-file marker.
void expectPdf(const std::string& pdf) {
  ASSERT_GT(pdf.size(), 64u);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("/Type /Page"), std::string::npos);
  // The search starts 16 bytes before the end: a line end after the marker is accepted, a marker
  // further up is not.
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
}

// GoogleTest builds a new fixture for each test, so every test has its own directory and its own
// lcfit run and may delete or add files freely.
class EroSFiles : public ::testing::Test {
 protected:
  EroSFiles() {
    fs::copy_file(fs::path(LCFIT_REALDATA_DIR) / "EROS.V", dir.path() / "EROS.V");
    // The first scan runs from 4.80 to 5.79 h. The single trial at 5.26 h comes second because the
    // result is saved for the last fit, which would otherwise be the one at 5.79 h.
    const auto run = runLcfit(dir.path(), "EROS\n4,4.8,0.01,100\n4,5.26,0.01,1\nA\nFIT\nA\nX\n");
    EXPECT_EQ(run.status, 0);
  }
  // Members are initialised before the constructor's body, so the directory exists when the files
  // are copied into it.
  TempDir dir;
};

TEST_F(EroSFiles, DefaultNamesArePngAndOtherExtensionsChooseTheirFormat) {
  const RunResult scan = runLcplot(dir.path(), {"EROS"});
  ASSERT_EQ(scan.status, 0) << scan.stderrText;
  EXPECT_NE(scan.stdoutText.find("Periodogram written to EROS-scan.png"), std::string::npos);
  expectPng(readFile(dir.path() / "EROS-scan.png"), 1200, 800);

  const RunResult phase = runLcplot(dir.path(), {"FIT.CMP"});
  ASSERT_EQ(phase.status, 0) << phase.stderrText;
  expectPng(readFile(dir.path() / "FIT-phase.png"), 1200, 800);

  // The second name checks that the extension is recognised in capitals too.
  for (const char* name : {"scan.pdf", "SCAN.PDF"}) {
    ASSERT_EQ(runLcplot(dir.path(), {"EROS.SCN", "-o", name}).status, 0);
    expectPdf(readFile(dir.path() / name));
  }
  ASSERT_EQ(runLcplot(dir.path(), {"FIT.CMP", "-o", "phase.pdf"}).status, 0);
  expectPdf(readFile(dir.path() / "phase.pdf"));
  ASSERT_EQ(runLcplot(dir.path(), {"FIT.CMP", "-o", "phase.svg"}).status, 0);
  const std::string svg = readFile(dir.path() / "phase.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<svg"), std::string::npos);

  // Nothing else: lcfit's files unchanged in number, no temporary file left.
  EXPECT_EQ(
      directoryNames(dir.path()),
      (std::vector<std::string>{"EROS-scan.png", "EROS.SCN", "EROS.V", "FIT-phase.png", "FIT.CMP",
                                "FIT.FAZ", "SCAN.PDF", "phase.pdf", "phase.svg", "scan.pdf"}));
}

TEST_F(EroSFiles, TerminalPeriodogramIsAsciiInSeventyTwoColumns) {
  const std::string scanBefore = readFile(dir.path() / "EROS.SCN");
  const RunResult run = runLcplot(dir.path(), {"EROS", "--term"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(directoryNames(dir.path()),
            (std::vector<std::string>{"EROS.SCN", "EROS.V", "FIT.CMP", "FIT.FAZ"}))
      << "--term alone draws no picture";
  EXPECT_EQ(readFile(dir.path() / "EROS.SCN"), scanBefore);
  const std::vector<std::string> lines = splitLines(run.stdoutText);
  int chartRows = 0;
  bool minimumShown = false;
  // Turns true at the heading of the minima table and stays so; from that line on the width limit
  // no longer applies, while the ASCII check continues.
  bool table = false;
  for (const std::string& line : lines) {
    // The chart in 72 columns of ASCII; the minima table after it is lcscan's.
    if (line.rfind(" rank    period (h)", 0) == 0) table = true;
    if (!table) {
      EXPECT_LE(line.size(), 72u) << line;
    }
    // A byte of a UTF-8 sequence fails whichever sign char has: it is negative or at least 128.
    // Tabs fail too.
    for (const char c : line) ASSERT_TRUE(c >= 32 && c < 127) << line;
    // A chart row has its first " |" after a label of exactly ten characters. The search for the
    // mark '1' starts at column 12, behind that border, so digits of the axis label don't count.
    if (line.find(" |") == 10) {
      ++chartRows;
      if (line.find('1', 12) != std::string::npos) minimumShown = true;
    }
  }
  EXPECT_EQ(chartRows, 20);
  EXPECT_TRUE(minimumShown);
  EXPECT_TRUE(table) << run.stdoutText;
}

// A standard output that refuses the text (a full disk) is a failure, not a success; a pipe
// whose reader has gone ends the command quietly.
TEST_F(EroSFiles, AStandardOutputThatRefusesTheTextIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  const std::string command = "cd '" + dir.path().string() + "' && '" LCPLOT_BINARY "' EROS --term";
  // Only the inner command writes to /dev/full. The echo of its exit status stays outside that
  // redirection and reaches the collected output, so "1" there is lcplot's status.
  const RunResult full = lcfit::e2e::runCollecting("(" + command + " > /dev/full; echo $?)",
                                                   dir.path().parent_path() / "full-io");
  EXPECT_EQ(full.stderrText, "lcplot: standard output: cannot be written: No space left on device\n");
  EXPECT_EQ(full.stdoutText, "1\n");
  // PIPESTATUS is a bash feature, hence the explicit bash; its element 0 is the status of lcplot
  // and not that of head.
  const RunResult gone = lcfit::e2e::runCollecting(
      "bash -c '" + command + " | head -n 1 > /dev/null; echo ${PIPESTATUS[0]}'",
      dir.path().parent_path() / "gone-io");
  EXPECT_EQ(gone.stderrText, "");
  // Timing decides between the two: 0 when all the text went into the pipe before head left, 141 =
  // 128 + 13 when SIGPIPE ended the command.
  EXPECT_TRUE(gone.stdoutText == "0\n" || gone.stdoutText == "141\n") << gone.stdoutText;
}

TEST_F(EroSFiles, TheOrderSetsTheSettingsLinesAndTheDegreesOfFreedom) {
  const RunResult run = runLcplot(dir.path(), {"EROS", "--order", "6", "-o", "scan.svg"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // 215 observations, 2 light curves, 2 x 6 sine and cosine terms.
  EXPECT_NE(run.stdoutText.find("at order 6, best first"), std::string::npos) << run.stdoutText;
  // 215 - 2 - 12 = 201. The order 4 of the scan itself would give 205, so the figure shows that
  // --order was used.
  EXPECT_NE(run.stdoutText.find("215 observations, 2 zero points (curves),\n201 degrees of freedom."),
            std::string::npos)
      << run.stdoutText;
  // The order fills five columns and the period follows without a blank: "    65.2" is order 6 and
  // 5.2 h, not 65.2. The next check makes sure that no settings line still starts with order 4.
  EXPECT_NE(run.stdoutText.find("best      \"    65.2"), std::string::npos) << run.stdoutText;
  EXPECT_EQ(run.stdoutText.find("\"    4"), std::string::npos);
}

TEST_F(EroSFiles, WithoutTheObservationFileTheTableHasNoUncertaintyNorPe) {
  // The fixture has already run lcfit, so the scan file stays and only the observations are gone.
  fs::remove(dir.path() / "EROS.V");
  const RunResult run = runLcplot(dir.path(), {"EROS", "-o", "scan.svg"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_NE(run.stdoutText.find("from the scan's own points"), std::string::npos) << run.stdoutText;
  bool best = false;
  for (const std::string& line : splitLines(run.stdoutText)) {
    if (line.rfind("    1    5.2", 0) != 0) continue;
    best = true;
    // rank, period, 13 blanks for sigma, DSP, 11 blanks for PE, relation, settings line.
    EXPECT_EQ(line.substr(19, 14), std::string(14, ' ')) << line;
    // "be" begins the word "best" in the relation column, so the check also proves that the blank
    // columns kept their width.
    EXPECT_EQ(line.substr(45, 16), std::string(14, ' ') + "be") << line;
  }
  // Fails when no row matched, in which case the checks in the loop never ran.
  EXPECT_TRUE(best) << run.stdoutText;
}

}  // namespace
}  // namespace lcfit::lcplot::e2e
