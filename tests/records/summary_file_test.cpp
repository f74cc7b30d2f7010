// The append-only summary on real files: the lock between two openings, --force beside a held
// summary, and the keys of rows written and read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/summary_file.h"
#include "tests/records/record_test_support.h"

namespace lcfit {
namespace {

namespace fs = std::filesystem;
using lcfit::testing::ScratchDirectory;
using Opening = AppendOnlySummary::Opening;

const std::string kColumns = "object,input,result\n";
const std::string kOptions = "--order 4";

std::string refusalOf(const std::string& name, Opening opening, const std::string& options = kOptions) {
  try {
    AppendOnlySummary summary(name, kColumns, options, opening);
  } catch (const SummaryRefusal& refusal) {
    return refusal.what();
  }
  return "";
}

// A summary held by one opening (another run: flock locks conflict between open files, in one
// process too) is refused to every other, and --force does not put it aside.
TEST(AppendOnlySummary, OneOpeningAtATime) {
  ScratchDirectory directory;
  const std::string name = directory.file("S.csv");
  AppendOnlySummary held(name, kColumns, kOptions, Opening::Create);
  held.append("A,A.V,1\n", "A", directory.file("A.V"));
  for (const Opening opening : {Opening::Resume, Opening::Replace}) {
    EXPECT_EQ(refusalOf(name, opening), name + " is in use by another run (one run at a time goes on with a summary)");
  }
  EXPECT_FALSE(fs::exists(name + "~"));
  held.close();
  // Once it is let go, a resume finds the row under the input however it is named.
  AppendOnlySummary resumed(name, kColumns, kOptions, Opening::Resume);
  EXPECT_TRUE(resumed.done("A", directory.file("A.V")));
  EXPECT_TRUE(resumed.done("A", directory.file("./x/../A.V")));
  EXPECT_FALSE(resumed.done("B", directory.file("A.V")));
  EXPECT_FALSE(resumed.done("A", directory.file("B.V")));
  EXPECT_EQ(ScratchDirectory::contents(name),
            "object,input,result,path,options\nA,A.V,1," + fs::weakly_canonical(directory.file("A.V")).string() +
                ",--order 4\n");
}

TEST(AppendOnlySummary, CreateRefusesWhatExistsAndReplaceKeepsIt) {
  ScratchDirectory directory;
  const std::string name = directory.write("S.csv", "mine\n");
  EXPECT_EQ(refusalOf(name, Opening::Create),
            name + " exists: give --resume to go on with it, or --force to replace it (kept as " + name + "~)");
  EXPECT_EQ(ScratchDirectory::contents(name), "mine\n");
  {
    AppendOnlySummary replaced(name, kColumns, kOptions, Opening::Replace);
    EXPECT_FALSE(replaced.done("A", "A.V"));
  }
  EXPECT_EQ(ScratchDirectory::contents(name + "~"), "mine\n");
  EXPECT_EQ(ScratchDirectory::contents(name), "object,input,result,path,options\n");
  fs::create_directory(directory.file("D.csv"));
  EXPECT_EQ(refusalOf(directory.file("D.csv"), Opening::Resume), directory.file("D.csv") + " is a folder");
}

}  // namespace
}  // namespace lcfit
