// What an observer's mistakes and damaged files do to the real program: every one ends with a
// clear message or the error report, never with a crash, and nothing written before is lost.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "run_binary.h"
#include "scan_records.h"
#include "tests/case_names.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kFileNamePrompt = "Enter input file name (CR to stop): ";
const std::string kPostFitPrompt =
    "Enter CR to continue, N for new input file, X to stop, or file name to\nwrite output files: ";
const std::string kStop = "Stop - Program terminated.\n";
const std::string kSettingsPrompt =
    "\nEnter fit order, period, scan increment, scan length, and plot scale below\n"
    "current values (No entry to leave unchanged, negative fit order for period\n"
    "scan, letter entry to display solution):\n";

// An observation record from its three fields as typed: time in columns 11-21, magnitude in
// 29-34, uncertainty in 35-39.
std::string rawRecord(const std::string& time, const std::string& magnitude,
                      const std::string& error) {
  EXPECT_EQ(time.size(), 11u);
  EXPECT_EQ(magnitude.size(), 6u);
  EXPECT_EQ(error.size(), 5u);
  return "V         " + time + "       " + magnitude + error;
}

std::string observationRecord(double time, double magnitude, double error) {
  char line[96];
  std::snprintf(line, sizeof line, "V         %11.5f       %6.3f%5.3f", time, magnitude, error);
  return line;
}

// Two light curves of twelve observations of a star with an 8.51 h period, with a scatter of
// about one uncertainty.
std::string starFile() {
  const double periodDays = 8.51 / 24.0;
  std::string text = "STAR     NIGHT-ONE                 PH 0.1\r\n";
  int count = 0;
  auto add = [&](double time, double zeroPoint, double error) {
    const double golden = 0.6180339887498949 * ++count;
    const double scatter = 3.4 * error * (golden - std::floor(golden) - 0.5);
    const double magnitude =
        zeroPoint + 0.3 * std::sin(6.283185307179586 * time / periodDays) + scatter;
    text += observationRecord(time, magnitude, error) + "\r\n";
  };
  for (int i = 0; i < 12; ++i) add(50000.30 + 0.031 * i, 9.0, 0.010);
  text += "STAR     NIGHT-TWO                 PH 0.5\r\n";
  for (int i = 0; i < 12; ++i) add(50001.31 + 0.029 * i, 9.4, 0.012);
  return text + "*\r\n";
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Progress lines of the transcript ("... s of n" at their end), as the console shows them.
std::vector<std::string> progressLines(const std::string& transcript) {
  std::vector<std::string> found;
  for (const std::string& line : splitLines(transcript)) {
    if (line.size() == 79 && line.compare(72, 3, " of") == 0) found.push_back(line);
  }
  return found;
}

// The current-values line of every settings prompt in the transcript.
std::vector<std::string> currentValueLines(const std::string& transcript) {
  std::vector<std::string> found;
  const std::vector<std::string> lines = splitLines(transcript);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == "scan, letter entry to display solution):") found.push_back(lines[i + 1]);
  return found;
}

// Every scan record is 18 characters and CR LF; each must agree with one progress line (the
// scan file has one more column for DSP than the console).
void expectScanFileHoldsEveryFit(const fs::path& scanFile, const std::string& transcript,
                                 std::size_t fits) {
  ASSERT_TRUE(fs::exists(scanFile)) << scanFile;
  const std::vector<ScanRecord> scan = readScanRecords(scanFile);
  ASSERT_EQ(scan.size(), fits);
  const std::vector<std::string> progress = progressLines(transcript);
  ASSERT_EQ(progress.size(), fits) << transcript;
  for (std::size_t i = 0; i < fits; ++i) {
    EXPECT_EQ(trim(scan[i].periodText), trim(progress[i].substr(2, 10))) << scan[i].periodText;
    EXPECT_EQ(trim(scan[i].dspText), trim(progress[i].substr(12, 8))) << scan[i].dspText;
  }
}

// ---------------------------------------------------------------------------------------------
// Files that cannot be opened or created.

struct OpenFailure {
  std::string name;
  void (*prepare)(const fs::path& work);
  std::string answer;
  std::string message;  // after "? Error: "
  std::string codeLine;
  std::vector<std::string> mustNotExist;
};
void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }


void nothing(const fs::path&) {}
void directoryNamedLikeTheFile(const fs::path& work) { fs::create_directory(work / "D.V"); }
void plainFile(const fs::path& work) { writeFile(work / "F.V", starFile()); }
void unreadableFile(const fs::path& work) {
  writeFile(work / "NOREAD.V", starFile());
  fs::permissions(work / "NOREAD.V", fs::perms::none);
}
void readOnlyDirectory(const fs::path& work) {
  writeFile(work / "STAR.V", starFile());
  fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
}

// Error numbers are 1000 plus the failure category, the status shows the category.
const OpenFailure kOpenFailures[] = {
    {"MissingFile",
     nothing,
     "NOSUCH",
     "File not found error in file NOSUCH.V",
     "  Error Code 1010, Status  000A",
     {"NOSUCH.SCN"}},
    {"DirectoryAsFileName",
     directoryNamedLikeTheFile,
     "D",
     "Protected file error in file D.V",
     "  Error Code 1011, Status  000B",
     {"D.SCN"}},
    {"PathThroughAFile",
     plainFile,
     "F.V/STAR",
     "File not found error in file F.V/STAR.V",
     "  Error Code 1010, Status  000A",
     {"F.SCN"}},
    {"NoReadPermission",
     unreadableFile,
     "NOREAD",
     "Protected file error in file NOREAD.V",
     "  Error Code 1011, Status  000B",
     {"NOREAD.SCN"}},
    {"ScanFileInReadOnlyDirectory",
     readOnlyDirectory,
     "STAR",
     "Protected file error in file STAR.SCN",
     "  Error Code 1011, Status  000B",
     {"STAR.SCN"}},
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailureTest, EndsWithTheFileErrorReport) {
  const OpenFailure& failure = GetParam();
  if (runningAsRoot()) {
    ASSERT_EQ(std::system("command -v setpriv >/dev/null"), 0)
        << "setpriv (util-linux) is needed to test permissions as root";
  }
  TempDir temp;
  const fs::path work = openWorkDir(temp);
  failure.prepare(work);

  const RunResult run = runUnprivileged(work, failure.answer + "\n");
  EXPECT_EQ(run.stdoutText, kFileNamePrompt);
  EXPECT_EQ(run.stderrText, "? Error: " + failure.message + "\n" + failure.codeLine + "\n");
  EXPECT_EQ(run.status, 1);
  for (const std::string& name : failure.mustNotExist)
    EXPECT_FALSE(fs::exists(work / name)) << name;
}

TEST(OpenFailure, PermissionsReallyStopTheProgramsUser) {
  // Guards the tests above against a run in which the permissions would not count.
  TempDir temp;
  const fs::path work = openWorkDir(temp);
  unreadableFile(work);
  fs::create_directory(work / "ro");
  fs::permissions(work / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const std::string asUser =
      runningAsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string probe = "cd '" + work.string() + "' && " + asUser +
                            "sh -c '! cat NOREAD.V >/dev/null 2>&1 && ! touch ro/new 2>/dev/null'";
  EXPECT_EQ(std::system(probe.c_str()), 0)
      << "the program's user can read a protected file or write in a read-only directory";
}

INSTANTIATE_TEST_SUITE_P(Files, OpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// A full disk. The file size limit stands for it (bash's ulimit, in blocks of 1024 bytes; the
// console goes through pipes, so that the limit meets only the files): the program itself
// must turn the signal of the limit aside, and the report names the file. The scan file keeps
// what was written before; an output file is written whole or not at all, so earlier files
// under the output names stay as they were, with no temporary left behind.

struct FullDisk {
  std::string name;
  int limitBlocks;
  std::string message;
  std::size_t fitsKept;  // records in STAR.SCN afterwards
  std::string stdoutTail;
};
void PrintTo(const FullDisk& c, std::ostream* os) { *os << c.name; }


// Both the console and the error report go through pipes (a limit of 0 would keep the report
// from a file too); the exit status is the program's.
std::string underFileSizeLimit(int blocks) {
  return "bash -c 'set -o pipefail; ( (ulimit -f " + std::to_string(blocks) +
         "; exec \"$0\") 2>&1 >&3 3>&- | cat >&2 ) 3>&1 | cat'";
}

// Every entry of a folder, hidden ones and links included.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const FullDisk kFullDisks[] = {
    // The scan record of the first fit is written before its progress line.
    {"ScanFile", 0, "Device full error in file STAR.SCN", 0,
     "    4  10.00000    .01000   10     10.00\n"},
    // The result file fails in its model curve, after the console copy of the solution record.
    {"ResultFile", 1, "Device full error in file FULL.CMP", 2,
     "write output files: NLC =  2   NTOT =  24   NFIT =  4   T0 = 50000.5\n"},
};

class FullDiskTest : public ::testing::TestWithParam<FullDisk> {};

TEST_P(FullDiskTest, EndsWithTheDeviceFullReport) {
  const FullDisk& full = GetParam();
  TempDir dir;
  writeFile(dir.path() / "STAR.V", starFile());
  writeFile(dir.path() / "FULL.CMP", "earlier result");
  writeFile(dir.path() / "FULL.FAZ", "earlier summary");
  const RunResult run = runLcfit(dir.path(), "STAR\n4,8.5,0.001,2\nA\nFULL\n",
                                 underFileSizeLimit(full.limitBlocks));
  EXPECT_EQ(run.stderrText, "? Error: " + full.message + "\n  Error Code 1008, Status  0008\n");
  EXPECT_EQ(run.status, 1);
  const std::size_t tail = run.stdoutText.rfind(full.stdoutTail);
  ASSERT_NE(tail, std::string::npos) << run.stdoutText;
  // No residual line (71 columns, the observation's time in columns 26-36) and no summary.
  for (const std::string& line : splitLines(run.stdoutText))
    EXPECT_FALSE(line.size() == 71 && line.compare(25, 4, "5000") == 0) << line;
  EXPECT_EQ(run.stdoutText.find("Phase ="), std::string::npos);
  if (full.fitsKept > 0) {
    expectScanFileHoldsEveryFit(dir.path() / "STAR.SCN", run.stdoutText, full.fitsKept);
  } else {
    EXPECT_EQ(readFile(dir.path() / "STAR.SCN"), "");
  }
  EXPECT_EQ(readFile(dir.path() / "FULL.CMP"), "earlier result");
  EXPECT_EQ(readFile(dir.path() / "FULL.FAZ"), "earlier summary");
  EXPECT_EQ(entriesOf(dir.path()),
            (std::vector<std::string>{"FULL.CMP", "FULL.FAZ", "STAR.SCN", "STAR.V"}));
}

INSTANTIATE_TEST_SUITE_P(Files, FullDiskTest, ::testing::ValuesIn(kFullDisks),
                         ::lcfit::testing::CaseName());

// The disk fills in the middle of a long scan: the system takes only part of a scan record.
// The program ends with the report, and the scan file holds exactly the fits whose progress
// lines were shown, the cut record taken back; the same with the fits on eight workers. The
// file size limit (1024 bytes: 51 records and 4 bytes of the 52nd) stands for the full disk.
class FullDiskMidScanTest : public ::testing::TestWithParam<int> {};

TEST_P(FullDiskMidScanTest, KeepsExactlyTheRecordsOfTheLinesShown) {
  TempDir dir;
  writeFile(dir.path() / "STAR.V", starFile());
  const std::string launcher =
      "env LCFIT_THREADS=" + std::to_string(GetParam()) + " " + underFileSizeLimit(1);
  const RunResult run = runLcfit(dir.path(), "STAR\n4,8.5,0.001,400\n", launcher);
  EXPECT_EQ(run.stderrText, "? Error: Device full error in file STAR.SCN\n  Error Code 1008, Status  0008\n");
  EXPECT_EQ(run.status, 1);
  expectScanFileHoldsEveryFit(dir.path() / "STAR.SCN", run.stdoutText, 51);
}

INSTANTIATE_TEST_SUITE_P(Workers, FullDiskMidScanTest, ::testing::Values(1, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

// ---------------------------------------------------------------------------------------------
// Binary and damaged observation files.

const std::string kMalformedReport = "? Error: Operation error in runtime\n  Error Code 1236\n";

TEST(BinaryFile, NulBytesAreHeadersAndTheFileHasNoObservation) {
  TempDir dir;
  const std::string nuls(100, '\0');
  writeFile(dir.path() / "NULS.V", nuls + "\r\n" + nuls + "\n" + nuls);
  const RunResult run = runLcfit(dir.path(), "NULS\n");
  // Each record is cut to 80 columns and echoed behind the spacing-control blank.
  const std::string echo = std::string(80, '\0') + "\n";
  EXPECT_EQ(run.stdoutText, kFileNamePrompt + echo + echo + echo +
                                "No observation records in file NULS.V\n" + kFileNamePrompt + "\n" +
                                kStop);
  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir.path() / "NULS.SCN"), "");
}

TEST(BinaryFile, NulBytesInAnObservationRecordAreMalformedNumbers) {
  TempDir dir;
  writeFile(dir.path() / "NULV.V",
            "HEADER\r\n" + observationRecord(50000.1, 9.0, 0.01) + "\r\nV" + std::string(60, '\0'));
  const RunResult run = runLcfit(dir.path(), "NULV\n");
  EXPECT_EQ(run.stderrText, kMalformedReport + "  at record 3 of file NULV.V\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.stdoutText,
            kFileNamePrompt + "HEADER" + std::string(74, ' ') + "\n" + "50000.10000  9.000 .010\n");
}

// Random bytes of a fixed seed, in lines that all make headers, then one observation record
// full of random bytes: loading must stop at that record with the report.
TEST(BinaryFile, RandomBytesThenAGarbledObservationRecord) {
  std::mt19937 random(20240601u);
  std::uniform_int_distribution<int> byte(0, 255);
  auto randomLine = [&](std::size_t length) {
    std::string line;
    while (line.size() < length) {
      const char c = static_cast<char>(byte(random));
      if (c == '\n' || c == '\r' || c == 26) continue;  // line ends and control-Z stay out
      line += c;
    }
    return line;
  };
  std::string text;
  const int headers = 40;
  for (int i = 0; i < headers; ++i) {
    std::string line = randomLine(1 + i * 7);
    if (line[0] == 'V' || line[0] == 'X' || line[0] == '*') line[0] = 'H';
    text += line + "\r\n";
  }
  std::string garbled = "V" + randomLine(79);
  garbled[10] = '#';  // the first column of the time field: never part of a number
  text += garbled + "\r\n" + starFile();

  TempDir dir;
  writeFile(dir.path() / "RAND.V", text);
  const RunResult run = runLcfit(dir.path(), "RAND\n");
  EXPECT_EQ(run.stderrText,
            kMalformedReport + "  at record " + std::to_string(headers + 1) + " of file RAND.V\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.stdoutText.begin(), run.stdoutText.end(), '\n'), headers);
  EXPECT_EQ(readFile(dir.path() / "RAND.SCN"), "");
}

// Wholly random bytes: whatever they hold, the program ends normally or with the report that
// names an observation record.
TEST(BinaryFile, WhollyRandomBytesNeverCrash) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text(16384, ' ');
    for (char& c : text) c = static_cast<char>(byte(random));
    TempDir dir;
    writeFile(dir.path() / "BLOB.V", text);
    // Without an observation the empty answer stops; with one it starts a run.
    const RunResult run = runLcfit(dir.path(), "BLOB\n\nA\nBLOBFIT\nA\nX\n");
    SCOPED_TRACE("seed " + std::to_string(seed));
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
    if (run.status == 0) {
      EXPECT_EQ(run.stderrText, "");
      EXPECT_TRUE(endsWith(run.stdoutText, kStop));
    } else {
      const std::vector<std::string> report = splitLines(run.stderrText);
      ASSERT_EQ(report.size(), 3u) << run.stderrText;
      EXPECT_EQ(report[0] + "\n" + report[1] + "\n", kMalformedReport);
      EXPECT_EQ(report[2].rfind("  at record ", 0), 0u) << report[2];
      EXPECT_TRUE(endsWith(report[2], " of file BLOB.V")) << report[2];
    }
  }
}

// Lines of 100 kB: an observation record is read from its first 80 columns, a header is echoed
// cut to 80 columns, and a console line counts for its first columns only.
TEST(BinaryFile, VeryLongLinesAreCutAndTheRestIgnored) {
  TempDir dir;
  const std::string junk(100000, 'J');
  std::string text = "LONG     HEADER" + junk + "\r\n";
  text += observationRecord(50000.1, 9.0, 0.01) + junk + "\r\n";
  text += observationRecord(50000.2, 9.1, 0.012) + std::string(100000, ' ') + "\r\n";
  text += observationRecord(50000.3, 9.2, 0.01) + junk + "\r\n";
  text += observationRecord(50000.4, 9.1, 0.01) + junk + "\r\n";
  text += observationRecord(50000.5, 9.0, 0.01) + junk + "\r\n*" + junk + "\r\n";
  writeFile(dir.path() / "LONG.V", text);

  // A settings line in its columns, then 100 kB that lie past every field.
  const std::string settings = "    1   8.50000    .00100    2     10.00" + junk;
  const RunResult run = runLcfit(dir.path(), "LONG\n" + settings + "\n");
  const std::string expectedHead = kFileNamePrompt + "LONG     HEADER" + junk.substr(0, 65) + "\n" +
                                   "50000.10000  9.000 .010\n50000.20000  9.100 .012\n" +
                                   "50000.30000  9.200 .010\n50000.40000  9.100 .010\n" +
                                   "50000.50000  9.000 .010\n" + "*" + junk.substr(0, 79) + "\n" +
                                   "\nNLC =  1   NTOT =   5\n" + kSettingsPrompt +
                                   "    4  10.00000    .01000   10     10.00\n";
  ASSERT_GE(run.stdoutText.size(), expectedHead.size());
  EXPECT_EQ(run.stdoutText.substr(0, expectedHead.size()), expectedHead);
  EXPECT_EQ(progressLines(run.stdoutText).size(), 2u) << run.stdoutText;
  EXPECT_EQ(currentValueLines(run.stdoutText).back(), "    1   8.50200    .00100    2     10.00");
  EXPECT_TRUE(endsWith(run.stdoutText, kStop));
  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);
}

// ---------------------------------------------------------------------------------------------
// A malformed number: the report names the record that holds it.

struct MalformedCase {
  std::string name;
  std::vector<std::string> records;
  int badRecord;  // 0: the file loads
};
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }


const MalformedCase kMalformed[] = {
    {"LetterInTime",
     {"HEAD", observationRecord(50000.1, 9.0, 0.01), observationRecord(50000.2, 9.1, 0.01),
      "X skip", rawRecord("5000O.30000", " 9.200", "0.010"), observationRecord(50000.4, 9.3, 0.01)},
     5},
    {"LetterInMagnitude",
     {observationRecord(50000.1, 9.0, 0.01), rawRecord("50000.20000", " 9.0x0", "0.010")},
     2},
    {"BadCharacterInUncertainty",
     {"", observationRecord(50000.1, 9.0, 0.01), "", observationRecord(50000.2, 9.0, 0.01),
      "HEADER", observationRecord(50000.3, 9.0, 0.01), rawRecord("50000.40000", " 9.000", "0.0!0")},
     7},
    {"TimeOutOfRange",
     {"HEAD", observationRecord(50000.1, 9.0, 0.01), rawRecord("    1.0D999", " 9.000", "0.010")},
     3},
    {"MagnitudeOutOfRange", {"HEAD", rawRecord("50000.10000", " 1.E99", "0.010")}, 2},
    {"AfterTheEndRecordNothingIsRead",
     {"HEAD", observationRecord(50000.1, 9.0, 0.01), "*",
      rawRecord("5000O.30000", " 9.200", "0.010")},
     0},
};

class MalformedNumber : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedNumber, ReportNamesTheRecord) {
  const MalformedCase& bad = GetParam();
  TempDir dir;
  std::string text;
  for (const std::string& record : bad.records) text += record + "\r\n";
  writeFile(dir.path() / "BAD.V", text);
  const RunResult run = runLcfit(dir.path(), "BAD\n");
  EXPECT_EQ(readFile(dir.path() / "BAD.SCN"), "");
  if (bad.badRecord == 0) {
    EXPECT_EQ(run.stderrText, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(endsWith(run.stdoutText, "    4  10.00000    .01000   10     10.00\n" + kStop));
    return;
  }
  EXPECT_EQ(run.stderrText,
            kMalformedReport + "  at record " + std::to_string(bad.badRecord) + " of file BAD.V\n");
  EXPECT_EQ(run.status, 1);
  // Every record before the bad one was echoed, one line each, behind the prompt.
  ASSERT_EQ(run.stdoutText.rfind(kFileNamePrompt, 0), 0u);
  EXPECT_EQ(std::count(run.stdoutText.begin(), run.stdoutText.end(), '\n'), bad.badRecord - 1)
      << run.stdoutText;
}

INSTANTIATE_TEST_SUITE_P(Records, MalformedNumber, ::testing::ValuesIn(kMalformed),
                         ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Settings lines with odd fields. Fields: order I5, period F10.5, increment F10.5, length I5,
// plot scale F10.2; a comma ends a field early. The defaults are order 4, 10 h, 0.01 h, 10
// fits, scale 10.

struct OddSettings {
  std::string name;
  std::string line;
  bool report;              // the line cannot be read as numbers: the solution report follows
  std::size_t fits;         // progress lines of the run the line starts
  bool failedFit;           // the run ends with the solver's message
  std::string valuesAfter;  // the current values at the next settings prompt
};
void PrintTo(const OddSettings& c, std::ostream* os) { *os << c.name; }


const std::string kDefaults = "    4  10.00000    .01000   10     10.00";

const OddSettings kOddSettings[] = {
    {"Letters", "ABC", true, 0, false, kDefaults},
    {"LetterAfterANegativeOrder", "-3,8.5,0.001,3,Q", true, 0, false,
     "   -3  10.00000    .01000   10     10.00"},
    {"PointInTheOrder", "1.5", true, 0, false, kDefaults},
    {"ExponentInTheOrder", "1E5", true, 0, false, kDefaults},
    {"PlusAlone", "+", false, 10, false, "    4  10.10000    .01000   10     10.00"},
    {"MinusAlone", "-", false, 10, false, "    4  10.10000    .01000   10     10.00"},
    {"SignsAloneInEveryField", "4,+,-,+,-", false, 10, false,
     "    4  10.10000    .01000   10     10.00"},
    {"PointAlone", "4,.,,1", false, 1, false, "    4  10.01000    .01000    1     10.00"},
    {"ExplicitSigns", "+4,+8.5,+.001,+2,+5.", false, 2, false,
     "    4   8.50200    .00100    2      5.00"},
    {"Exponents", "4,8.5E0,1.D-3,5", false, 5, false, "    4   8.50500    .00100    5     10.00"},
    // Without a decimal point the last five digits of the mantissa are the fraction: 1e-8 h.
    {"ExponentWithImpliedDecimals", "4,8.5E0,1D-3,5", false, 5, false,
     "    4   8.50000    .00000    5     10.00"},
    {"SignStartsTheExponent", "4,8.5-1,,2", false, 2, false,
     "    4    .87000    .01000    2     10.00"},
    {"ExponentLetterWithoutDigits", "4,8.5E,,1", false, 1, false,
     "    4   8.51000    .01000    1     10.00"},
    {"ExponentSignWithoutDigits", "4,8.5E+,,1", false, 1, false,
     "    4   8.51000    .01000    1     10.00"},
    {"BlanksAroundCommas", "  4, 8.5  ,,1", false, 1, false,
     "    4   8.51000    .01000    1     10.00"},
    {"PeriodOverflow", "4,1E999", true, 0, false, kDefaults},
    {"PlotScaleOverflow", "4,,,2,3.5E38", true, 0, false, kDefaults},
    // 1E39 without a point is 0.01 x 10^39: it fits a 32-bit real but not the F10.2 field.
    {"PlotScaleTooWideToShow", "4,,,2,1E39", false, 2, false,
     "    4  10.02000    .01000    2**********"},
    {"TabsBeforeTheDigits", "4,\t8.5,\t.001,\t3", false, 3, false,
     "    4   8.50300    .00100    3     10.00"},
    // Tabs after a digit count as zeros: order 40000, far more parameters than observations.
    {"TabsAfterTheDigits", "4\t\t\t\t", false, 0, true, "40000  10.00000    .01000   10     10.00"},
    {"TwoHundredCharacters", "    4   8.50000    .00100    3      5.00" + std::string(160, 'Q'),
     false, 3, false, "    4   8.50300    .00100    3      5.00"},
};

class OddSettingsLine : public ::testing::TestWithParam<OddSettings> {};

TEST_P(OddSettingsLine, ProgramKeepsGoing) {
  const OddSettings& odd = GetParam();
  TempDir dir;
  writeFile(dir.path() / "STAR.V", starFile());
  // After a report an empty answer leads back to the settings prompt; then a letter shows the
  // report and X stops.
  const std::string dialogue = "STAR\n" + odd.line + "\n" + (odd.report ? "\n" : "") + "A\nX\n";
  const RunResult run = runLcfit(dir.path(), dialogue);

  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(endsWith(run.stdoutText, "write output files: " + kStop)) << run.stdoutText;

  const std::vector<std::string> values = currentValueLines(run.stdoutText);
  ASSERT_EQ(values.size(), 2u) << run.stdoutText;
  EXPECT_EQ(values[0], kDefaults);
  EXPECT_EQ(values[1], odd.valuesAfter) << run.stdoutText;
  EXPECT_EQ(progressLines(run.stdoutText).size(), odd.fits) << run.stdoutText;
  EXPECT_EQ(run.stdoutText.find("INVERSION ERROR = -2\n") != std::string::npos, odd.failedFit)
      << run.stdoutText;

  // The report follows the entry directly when the line is not a number.
  const std::size_t entryPrompt = run.stdoutText.find(kDefaults + "\n");
  ASSERT_NE(entryPrompt, std::string::npos);
  const std::string afterEntry = run.stdoutText.substr(entryPrompt + kDefaults.size() + 1);
  EXPECT_EQ(afterEntry.rfind("\nNLC =  2   NTOT =  24   NFIT =", 0) == 0, odd.report) << afterEntry;
  EXPECT_EQ(readFile(dir.path() / "STAR.SCN").size(), 20 * odd.fits);
}

INSTANTIATE_TEST_SUITE_P(Lines, OddSettingsLine, ::testing::ValuesIn(kOddSettings),
                         ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// An output name that designates a file the program holds open.

struct InUseCase {
  std::string name;
  std::string observationAnswer;  // at the file-name prompt
  std::string observationFile;
  std::string outputAnswer;  // at the post-fit menu
  std::string shownName;
  bool linkSummaryToScanFile;
};
void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.name; }


const InUseCase kInUse[] = {
    {"ResultIsTheObservationFile", "STAR", "STAR.V", "STAR.V", "STAR.V", false},
    {"ResultIsTheScanFile", "STAR", "STAR.V", "STAR.SCN", "STAR.SCN", false},
    {"ResultIsTheObservationFileByAnotherName", "STAR", "STAR.V", "./STAR.V", "./STAR.V", false},
    {"SummaryIsTheObservationFile", "OBS.FAZ", "OBS.FAZ", "OBS", "OBS.FAZ", false},
    {"SummaryIsTheScanFileThroughALink", "STAR", "STAR.V", "LINK", "LINK.FAZ", true},
};

class OutputNameInUse : public ::testing::TestWithParam<InUseCase> {};

TEST_P(OutputNameInUse, NothingIsOverwritten) {
  const InUseCase& use = GetParam();
  TempDir dir;
  const std::string observations = starFile();
  writeFile(dir.path() / use.observationFile, observations);
  const std::string scanName =
      use.observationFile.substr(0, use.observationFile.find('.')) + ".SCN";
  // The link points at the scan file that the load creates.
  if (use.linkSummaryToScanFile) fs::create_symlink(scanName, dir.path() / "LINK.FAZ");

  const RunResult run = runLcfit(
      dir.path(), use.observationAnswer + "\n4,8.5,0.001,3\nA\n" + use.outputAnswer + "\nX\n");
  EXPECT_TRUE(endsWith(run.stdoutText, "write output files: File in use, not overwritten: " +
                                           use.shownName + "\n" + kPostFitPrompt + kStop))
      << run.stdoutText;
  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);

  EXPECT_EQ(readFile(dir.path() / use.observationFile), observations);
  expectScanFileHoldsEveryFit(dir.path() / scanName, run.stdoutText, 3);
  // Nothing else was created: no result file, no summary file.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {use.observationFile, scanName};
  if (use.linkSummaryToScanFile) expected.push_back("LINK.FAZ");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(Names, OutputNameInUse, ::testing::ValuesIn(kInUse),
                         ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Nothing is lost: however the run ends, every fit made so far is in the scan file.

struct RunEnd {
  std::string name;
  std::string afterFits;  // what is typed after the settings line
  int status;
  std::string stdoutTail;
  std::string stderrText;
};
void PrintTo(const RunEnd& c, std::ostream* os) { *os << c.name; }


const RunEnd kRunEnds[] = {
    {"StopWithX", "A\nX\n", 0, "write output files: " + kStop, ""},
    {"NewFileThenEmptyAnswer", "A\nN\n\n", 0, "write output files: " + kFileNamePrompt + kStop, ""},
    {"EndOfInputAtTheSettingsPrompt", "", 0, "    4   8.50500    .00100    5     10.00\n" + kStop,
     ""},
    {"EndOfInputAtThePostFitMenu", "A\n", 0, "write output files: \n" + kStop, ""},
    {"EndOfInputAtTheFileNamePrompt", "A\nN\n", 0,
     "write output files: " + kFileNamePrompt + "\n" + kStop, ""},
    {"ErrorReportForAMissingFile", "A\nN\nNOSUCH\n", 1, "write output files: " + kFileNamePrompt,
     "? Error: File not found error in file NOSUCH.V\n  Error Code 1010, Status  000A\n"},
    {"ErrorReportForAMalformedNumber", "A\nN\nBAD\n", 1,
     "write output files: " + kFileNamePrompt + "HEAD" + std::string(76, ' ') + "\n",
     kMalformedReport + "  at record 2 of file BAD.V\n"},
    {"ErrorReportForAResultFileThatCannotBeCreated", "A\nNODIR/OUT\n", 1, "write output files: ",
     "? Error: File not found error in file NODIR/OUT.CMP\n  Error Code 1010, Status  000A\n"},
};

class NothingLost : public ::testing::TestWithParam<RunEnd> {};

TEST_P(NothingLost, ScanFileHoldsEveryFit) {
  const RunEnd& end = GetParam();
  TempDir dir;
  writeFile(dir.path() / "STAR.V", starFile());
  writeFile(dir.path() / "BAD.V",
            "HEAD\r\n" + rawRecord("50000.1000x", " 9.000", "0.010") + "\r\n");
  const RunResult run = runLcfit(dir.path(), "STAR\n4,8.5,0.001,5\n" + end.afterFits);
  EXPECT_EQ(run.status, end.status);
  EXPECT_EQ(run.stderrText, end.stderrText);
  EXPECT_TRUE(endsWith(run.stdoutText, end.stdoutTail)) << run.stdoutText;
  expectScanFileHoldsEveryFit(dir.path() / "STAR.SCN", run.stdoutText, 5);
  // The five periods of the run, in the scan file's F9.5.
  const std::vector<ScanRecord> scan = readScanRecords(dir.path() / "STAR.SCN");
  ASSERT_EQ(scan.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    char period[16];
    std::snprintf(period, sizeof period, "%9.5f", 8.5 + 0.001 * static_cast<double>(i));
    EXPECT_EQ(scan[i].periodText, period);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, NothingLost, ::testing::ValuesIn(kRunEnds),
                         ::lcfit::testing::CaseName());

// ---------------------------------------------------------------------------------------------
// Two processes on one star: the second is refused with the file error report for the scan file,
// and the first one's scan file goes on undisturbed.

// A process of the program whose standard input stays open: it waits at a prompt until more is
// typed. Its console goes to files in `dir`'s sibling folder.
class WaitingRun {
 public:
  explicit WaitingRun(const fs::path& dir) : io_(dir.parent_path() / "first.io") {
    fs::create_directories(io_);
    const std::string command = "cd '" + dir.string() + "' && exec '" LCFIT_BINARY "' > '" +
                                (io_ / "stdout").string() + "' 2> '" + (io_ / "stderr").string() + "'";
    pipe_ = ::popen(command.c_str(), "w");
  }
  ~WaitingRun() {
    if (pipe_ != nullptr) ::pclose(pipe_);
  }
  bool started() const { return pipe_ != nullptr; }
  void type(const std::string& lines) {
    std::fputs(lines.c_str(), pipe_);
    std::fflush(pipe_);
  }
  // Waits until the console has shown `count` settings prompts (the sleep only paces the polls).
  bool waitForSettingsPrompts(std::size_t count) const {
    for (int i = 0; i < 3000; ++i) {
      if (currentValueLines(stdoutText()).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string stdoutText() const { return fs::exists(io_ / "stdout") ? readFile(io_ / "stdout") : ""; }
  std::string stderrText() const { return readFile(io_ / "stderr"); }
  int end() {
    const int raw = ::pclose(pipe_);
    pipe_ = nullptr;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

 private:
  fs::path io_;
  std::FILE* pipe_ = nullptr;
};

TEST(ScanFileInUse, ASecondProcessOnTheSameStarIsRefused) {
  TempDir temp;
  const fs::path dir = temp.path() / "work";
  fs::create_directory(dir);
  writeFile(dir / "STAR.V", starFile());
  WaitingRun first(dir);
  ASSERT_TRUE(first.started());
  first.type("STAR\n4,8.5,0.001,3\n");
  ASSERT_TRUE(first.waitForSettingsPrompts(2)) << first.stdoutText();

  const RunResult second = runLcfit(dir, "STAR\n4,9.5,0.001,2\nA\nX\n");
  EXPECT_EQ(second.stdoutText, kFileNamePrompt);
  EXPECT_EQ(second.stderrText,
            "? Error: File in use error in file STAR.SCN\n  Error Code 1012, Status  000C\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_FALSE(fs::exists(dir / "STAR.SCN~"));

  // The first run goes on writing its own scan file, and ends as usual.
  first.type("4,8.503,0.001,2\nA\nX\n");
  EXPECT_EQ(first.end(), 0);
  EXPECT_EQ(first.stderrText(), "");
  EXPECT_TRUE(endsWith(first.stdoutText(), kStop));
  expectScanFileHoldsEveryFit(dir / "STAR.SCN", first.stdoutText(), 5);

  // Once it has ended, the star may be loaded again; its scan is kept as STAR.SCN~.
  const std::string scan = readFile(dir / "STAR.SCN");
  const RunResult third = runLcfit(dir, "STAR\n4,9.5,0.001,2\nA\nX\n");
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(readFile(dir / "STAR.SCN~"), scan);
  expectScanFileHoldsEveryFit(dir / "STAR.SCN", third.stdoutText, 2);
}

// ---------------------------------------------------------------------------------------------
// Standard output. A console that refuses a write (a full disk) ends the run with the file error
// report for "standard output", and every scan record kept has its progress line on the
// console; a pipe whose reader has gone (`| head`) ends it quietly, the same way.

const std::string kConsoleFullReport =
    "? Error: Device full error in file standard output\n  Error Code 1008, Status  0008\n";

TEST(ConsoleFails, AFullDeviceEndsTheRunBeforeAnythingIsLoaded) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  TempDir dir;
  writeFile(dir.path() / "STAR.V", starFile());
  const RunResult run =
      runCollecting("(cd '" + dir.path().string() + "' && printf 'STAR\\n4,8.5,0.001,3\\nA\\nX\\n' | '" +
                        LCFIT_BINARY + "' > /dev/full; echo $? >&2)",
                    dir.path().parent_path() / (dir.path().filename().string() + ".io"));
  // The first prompt cannot be shown: nothing is read, nothing is created.
  EXPECT_EQ(run.stderrText, kConsoleFullReport + "1\n");
  EXPECT_FALSE(fs::exists(dir.path() / "STAR.SCN"));
  // The help text too.
  const RunResult help = runCollecting("('" LCFIT_BINARY "' --help > /dev/full; echo $? >&2)",
                                       dir.path() / "help-io");
  EXPECT_EQ(help.stderrText, kConsoleFullReport + "1\n");
}

TEST(ConsoleFails, AConsoleFileThatFillsMidScanKeepsTheRecordsOfTheLinesShown) {
  // The file size limit (2048 bytes) meets the console file during the scan; the scan file
  // stays far below it. The console's last line may be cut.
  TempDir temp;
  const fs::path dir = temp.path() / "work";
  fs::create_directory(dir);
  writeFile(dir / "STAR.V", starFile());
  writeFile(temp.path() / "dialogue", "STAR\n4,8.5,0.001,100\nA\nX\n");
  const fs::path console = temp.path() / "console";
  const RunResult run = runCollecting(
      "cd '" + dir.string() + "' && bash -c 'ulimit -f 2; exec \"$0\" < \"$1\" > \"$2\"' '" +
          LCFIT_BINARY + "' '" + (temp.path() / "dialogue").string() + "' '" + console.string() + "'",
      temp.path() / "io");
  EXPECT_EQ(run.stderrText, kConsoleFullReport);
  EXPECT_EQ(run.status, 1);
  const std::string shown = readFile(console);
  EXPECT_EQ(shown.size(), 2048u);
  const std::size_t fits = progressLines(shown).size();
  EXPECT_GT(fits, 5u);
  EXPECT_LT(fits, 100u);
  expectScanFileHoldsEveryFit(dir / "STAR.SCN", shown, fits);
}

class ReaderGone : public ::testing::TestWithParam<int> {};

TEST_P(ReaderGone, EndsQuietlyWithWholeRecordsOfTheFitsWritten) {
  TempDir temp;
  const fs::path dir = temp.path() / "work";
  fs::create_directory(dir);
  writeFile(dir / "STAR.V", starFile());
  const std::string dialogue = "STAR\n4,8.5,0.0001,20000\nA\nX\n";
  // The whole scan once, for the records the cut one must begin with.
  const fs::path whole = temp.path() / "whole";
  fs::create_directory(whole);
  writeFile(whole / "STAR.V", starFile());
  ASSERT_EQ(runLcfit(whole, dialogue).status, 0);
  const std::string allRecords = readFile(whole / "STAR.SCN");

  writeFile(temp.path() / "dialogue", dialogue);
  const RunResult run = runCollecting(
      "cd '" + dir.string() + "' && env LCFIT_THREADS=" + std::to_string(GetParam()) +
          " bash -c '\"$0\" < \"$1\" | head -n 60 > \"$2\"; echo ${PIPESTATUS[0]}' '" +
          LCFIT_BINARY + "' '" + (temp.path() / "dialogue").string() + "' '" +
          (temp.path() / "head").string() + "'",
      temp.path() / "io");
  // Ended as by the signal of the closed pipe, without a word.
  EXPECT_EQ(run.stdoutText, "141\n");
  EXPECT_EQ(run.stderrText, "");
  const std::string kept = readFile(dir / "STAR.SCN");
  EXPECT_EQ(kept.size() % 20, 0u);
  // Every line head showed has its record; the records after those are the next ones of the
  // whole scan, for lines that went into the pipe (at most 64 KiB) before its reader left.
  const std::size_t shown = progressLines(readFile(temp.path() / "head")).size();
  EXPECT_GT(shown, 20u);
  EXPECT_GE(kept.size() / 20, shown);
  EXPECT_LT(kept.size() / 20, 2000u);
  EXPECT_EQ(allRecords.compare(0, kept.size(), kept), 0);
}

INSTANTIATE_TEST_SUITE_P(Workers, ReaderGone, ::testing::Values(1, 8),
                         [](const auto& info) { return std::to_string(info.param) + "Workers"; });

}  // namespace
}  // namespace lcfit::e2e
