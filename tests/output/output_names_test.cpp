#include "output/output_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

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
                      // A leading blank stops the search at once (the menu refuses it).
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
      // Only 12 characters are read, so the name after the directory is cut (the menu refuses
      // such an answer, see below).
      {"../o/ROADFITXYZ", "../o/ROADFIT.CMP", "../o/ROADFIT.FAZ"},
      {"abcdefghijk/", "abcdefghijk/.CMP", "abcdefghijk/.FAZ"},
  };
  for (const PathCase& c : cases) {
    const OutputNames names = makeOutputNames(menuField(c.typed));
    EXPECT_EQ(names.resultFile, c.resultFile) << c.typed;
    EXPECT_EQ(names.summaryFile, c.summaryFile) << c.typed;
  }
}

// The menu refuses a path longer than the 12 characters it reads (counted up to the first blank
// of the typed line), and a name that is only an extension or a folder.
TEST(OutputNameRefusal, PathsCutByTheFieldAndNamesWithoutAName) {
  const struct {
    std::string typed;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"STAR", std::nullopt},
      {"CEPHEIDFIT.DAT", std::nullopt},  // no folder: the documented cut
      {"ABCDEFGHIJKLMN", std::nullopt},
      {"../abcdefghi", std::nullopt},     // 12 characters with the folder
      {"sub/deep/FIT", std::nullopt},
      {"d/AB CD", std::nullopt},
      {"AB CD/EF", std::nullopt},
      {"/FIT", std::nullopt},
      {"results/deep/FIT", kNameTooLongMessage},
      {"../o/ROADFITXYZ", kNameTooLongMessage},
      {"sub/deep/FITX Y", kNameTooLongMessage},
      {"ABCDEFGHIJKLMN x/y", kNameTooLongMessage},  // the whole answer holds the "/"
      {" FIT", kNoFileNameMessage},
      {" X", kNoFileNameMessage},
      {"./", kNoFileNameMessage},
      {"..", kNoFileNameMessage},
      {".", kNoFileNameMessage},
      {".CMP", kNoFileNameMessage},
      {"sub/.x", kNoFileNameMessage},
      {"sub/", kNoFileNameMessage},
      {"/", kNoFileNameMessage},
      {"abcdefghijk/", kNoFileNameMessage},
      {"sub/ x", kNoFileNameMessage},
  };
  for (const auto& c : cases) EXPECT_EQ(outputNameRefusal(c.typed, menuField(c.typed)), c.refusal) << '"' << c.typed << '"';
}

}  // namespace
}  // namespace lcfit

namespace lcfit {
namespace {

// A name given whole (Python's Solution.write): the menu's names for every answer the menu takes
// whole, and the same rules, uncut, for a longer one.
TEST(OutputNamesOfAWholeName, AreTheMenusForWhatTheMenuTakesAndUncutBeyond) {
  for (const std::string typed : {"STAR", "STAR.DAT", "A.B.C", "STAR.", "STAR.LONGX", "AB CD", "AB CDEFG",
                                  "ABCDEFGHIJKL", "../OUT", "d/STAR.LONGX", "A.B/STAR"}) {
    const OutputNames menu = makeOutputNames(menuField(typed));
    const OutputNames whole = outputNamesOf(typed);
    EXPECT_EQ(whole.resultFile, menu.resultFile) << typed;
    EXPECT_EQ(whole.summaryFile, menu.summaryFile) << typed;
    EXPECT_EQ(wholeNameRefusal(typed), std::nullopt) << typed;
  }
  struct LongCase {
    std::string typed, resultFile, summaryFile;
  };
  const LongCase cases[] = {
      {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN.CMP", "ABCDEFGHIJKLMN.FAZ"},
      {"/home/observer/results/EROS-2027", "/home/observer/results/EROS-2027.CMP",
       "/home/observer/results/EROS-2027.FAZ"},
      {"results.d/EROS.fit.txt", "results.d/EROS.fit.txt", "results.d/EROS.FAZ.txt"},
  };
  for (const LongCase& c : cases) {
    const OutputNames names = outputNamesOf(c.typed);
    EXPECT_EQ(names.resultFile, c.resultFile) << c.typed;
    EXPECT_EQ(names.summaryFile, c.summaryFile) << c.typed;
  }
  for (const std::string typed : {".x", "sub/.x", "d/", " X"})
    EXPECT_EQ(wholeNameRefusal(typed), kNoFileNameMessage) << typed;
}

}  // namespace
}  // namespace lcfit
