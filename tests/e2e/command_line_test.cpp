// The command line of the real binary: --help and --version answer and exit 0, every other
// argument is a usage error with status 2, and none of them reads the dialogue or touches a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_binary.h"
#include "tests/case_names.h"

namespace lcfit::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kUsage = "usage: lcfit [--help | --version]\n";

// A dialogue that would load STAR.V and so create STAR.SCN, if it were read.
const std::string kDialogue = "STAR\n\nA\nX\n";

struct ArgumentCase {
  std::string name;
  std::string arguments;  // as typed on a shell's command line
  int status;
  bool usageOnStderr;
};
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }


const ArgumentCase kArgumentCases[] = {
    {"Help", "--help", 0, false},
    {"Version", "--version", 0, false},
    {"ShortHelp", "-h", 2, true},
    {"MisspeltHelp", "--helpx", 2, true},
    {"HelpAndVersion", "--help --version", 2, true},
    {"HelpWithAnotherArgument", "--help STAR", 2, true},
    {"FileName", "STAR", 2, true},
    {"EmptyArgument", "''", 2, true},
    {"DoubleDash", "--", 2, true},
};

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, AnswerWithoutTheDialogue) {
  const ArgumentCase& c = GetParam();
  TempDir dir;
  writeFile(dir.path() / "STAR.V", "V         50000.30000        9.1450.010\r\n");
  const RunResult run = runLcfit(dir.path(), kDialogue, "", c.arguments);
  EXPECT_EQ(run.status, c.status);
  if (c.usageOnStderr) {
    EXPECT_EQ(run.stderrText, kUsage);
    EXPECT_EQ(run.stdoutText, "");
  } else {
    EXPECT_EQ(run.stderrText, "");
    EXPECT_FALSE(run.stdoutText.empty());
  }
  EXPECT_FALSE(fs::exists(dir.path() / "STAR.SCN")) << "the dialogue was read";
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Arguments, ::testing::ValuesIn(kArgumentCases),
                         ::lcfit::testing::CaseName());

TEST(CommandLine, VersionIsTheProjectVersion) {
  TempDir dir;
  EXPECT_EQ(runLcfit(dir.path(), "", "", "--version").stdoutText,
            std::string("lcfit ") + LCFIT_VERSION + "\n");
}

// The help text: the usage line first, then what the program does, that it is driven by the
// dialogue, the kinds of file, and where the full description is.
TEST(CommandLine, HelpDescribesTheProgram) {
  TempDir dir;
  const std::string help = runLcfit(dir.path(), "", "", "--help").stdoutText;
  EXPECT_EQ(help.substr(0, kUsage.size()), kUsage);
  for (const char* part : {"period of a periodic variable star", "dialogue", "NAME.V ",
                           "NAME.SCN ", "NAME.CMP ", "NAME.FAZ ", "NAME~", "docs/dialogue.md"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  // A console of 80 columns shows every line whole.
  for (const std::string& line : splitLines(help)) EXPECT_LE(line.size(), 80u) << line;
}

TEST(CommandLine, WithoutArgumentsTheDialogueRuns) {
  TempDir dir;
  const RunResult run = runLcfit(dir.path(), "\n");
  EXPECT_EQ(run.stdoutText, "Enter input file name (CR to stop): Stop - Program terminated.\n");
  EXPECT_EQ(run.stderrText, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace lcfit::e2e
