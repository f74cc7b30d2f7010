#include "output/output_names.h"

#include <gtest/gtest.h>

#include <string>

#include "input/file_names.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

// The post-fit menu reads the typed line into 12 characters of the 16-character field.
std::string menuField(const std::string& typed) {
  std::string field = typed.substr(0, 12);
  field.resize(kNameFieldLength, ' ');
  return field;
}

struct NamingCase {
  std::string typed;
  std::string resultFile;
  std::string summaryFile;
};
void PrintTo(const NamingCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class OutputNamesTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(OutputNamesTest, NamesResultAndSummaryFiles) {
  const NamingCase& c = GetParam();
  const OutputNames names = makeOutputNames(menuField(c.typed));
  EXPECT_EQ(names.resultFile, c.resultFile);
  EXPECT_EQ(names.summaryFile, c.summaryFile);
}

INSTANTIATE_TEST_SUITE_P(
    NamingTable, OutputNamesTest,
    ::testing::Values(NamingCase{"STAR", "STAR.CMP", "STAR.FAZ"},
                      NamingCase{"STAR.DAT", "STAR.DAT", "STAR.FAZ"},
                      NamingCase{"STAR.AB", "STAR.AB", "STAR.FAZ"},
                      NamingCase{"STAR.", "STAR.", "STAR.FAZ"},
                      NamingCase{"ABCDEFGHIJKL", "ABCDEFGHIJKL.CMP", "ABCDEFGHIJKL.FAZ"},
                      NamingCase{"STAR.LONGX", "STAR.LONGX", "STAR.FAZGX"},
                      NamingCase{"AB CD", "AB.CMP", "AB.FAZ"},
                      NamingCase{"AB CDEFG", "AB.CMPFG", "AB.FAZFG"},
                      // 14 characters typed: the menu keeps the first 12.
                      NamingCase{"ABCDEFGHIJKLMN", "ABCDEFGHIJKL.CMP", "ABCDEFGHIJKL.FAZ"},
                      // The same name twice: the caller refuses it.
                      NamingCase{"STAR.FAZ", "STAR.FAZ", "STAR.FAZ"},
                      // A leading blank stops the search at once.
                      NamingCase{" X", ".CMP", ".FAZ"}),
    ::lcfit::testing::CaseName());

// Only the part after the last "/" is named; the directory part stays as typed, dots and all.
TEST(OutputNames, KeepTheDirectoryPartAsTyped) {
  struct PathCase {
    std::string typed, resultFile, summaryFile;
  };
  const PathCase cases[] = {
      {"../OUT", "../OUT.CMP", "../OUT.FAZ"},
      {"./OUT", "./OUT.CMP", "./OUT.FAZ"},
      {"A.B/STAR", "A.B/STAR.CMP", "A.B/STAR.FAZ"},
      {"../o/FIT.DAT", "../o/FIT.DAT", "../o/FIT.FAZ"},
      {"d/STAR.LONGX", "d/STAR.LONGX", "d/STAR.FAZGX"},
      {"d/AB CD", "d/AB.CMP", "d/AB.FAZ"},
      {"../abcdefghi", "../abcdefghi.CMP", "../abcdefghi.FAZ"},
      // Only 12 characters are read, so the name after the directory is cut.
      {"../o/ROADFITXYZ", "../o/ROADFIT.CMP", "../o/ROADFIT.FAZ"},
      {"abcdefghijk/", "abcdefghijk/.CMP", "abcdefghijk/.FAZ"},
  };
  for (const PathCase& c : cases) {
    const OutputNames names = makeOutputNames(menuField(c.typed));
    EXPECT_EQ(names.resultFile, c.resultFile) << c.typed;
    EXPECT_EQ(names.summaryFile, c.summaryFile) << c.typed;
  }
}

}  // namespace
}  // namespace lcfit
