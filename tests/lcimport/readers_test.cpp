// Reading ALCDEF blocks and delimited text into light curves, and arranging them as lcfit
// groups them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/alcdef_reader.h"
#include "import/delimited_reader.h"
#include "import/light_curves.h"
#include "lcimport/import_command_line.h"
#include "tests/case_names.h"

namespace lcfit::import {
namespace {

std::vector<std::string> linesOf(const std::string& text) { return splitInputLines(text); }

// "IN" takes the place of the input argument. If parseOptions returns anything but ImportOptions,
// std::get throws and the calling test fails.
ImportOptions withOptions(std::initializer_list<std::string> arguments) {
  std::vector<std::string> all = {"IN"};
  all.insert(all.end(), arguments);
  return std::get<ImportOptions>(parseOptions(all));
}

// Curve by curve: the label, then the times.
struct CurveShape {
  std::string label;
  std::vector<double> times;
  // Times are compared exactly, with no tolerance. Expected values are therefore written as the
  // subtraction, such as 2458495.70 - 2400000.0, to get the same rounding as the reader; a literal
  // 58495.70 could differ in the last bits.
  bool operator==(const CurveShape&) const = default;
};

// Leaves out magnitudes, uncertainties and line numbers, so a test that cares about those must
// check them on the set itself.
std::vector<CurveShape> shapeOf(const ImportedSet& set) {
  std::vector<CurveShape> shape;
  for (const ImportedCurve& curve : set.curves) {
    CurveShape one{curve.label, {}};
    for (const ImportedObservation& observation : curve.observations) one.times.push_back(observation.time);
    shape.push_back(one);
  }
  return shape;
}

// GoogleTest finds this by argument-dependent lookup and uses it to show curves when a comparison
// fails, so it must stay in the namespace of CurveShape.
void PrintTo(const CurveShape& shape, std::ostream* out) {
  *out << "'" << shape.label << "':";
  for (double time : shape.times) *out << " " << time;
}

// Three blocks from two sites; the second without ENDDATA (as the ALCDEF database writes them),
// the third with a tab delimiter and CR LF line ends.
const std::string kAlcdef =
    "STARTMETADATA\n"
    "OBJECTNUMBER=433\n"
    "OBJECTNAME=Eros\n"
    "MPCCODE=V38\n"
    "SESSIONDATE=2019-01-12\n"
    "SESSIONTIME=04:43:04\n"
    "PHASE=+5.49\n"
    "DELIMITER=PIPE\n"
    "ENDMETADATA\n"
    "DATA=2458495.70|+7.692|+0.004\n"
    "DATA=2458495.60|7.651|0.003|1.23\n"
    "ENDDATA\n"
    "\n"
    "STARTMETADATA\n"
    "OBJECTNAME=Other\n"
    "MPCCODE=T03\n"
    "SESSIONDATE=2019-01-12\n"
    "SESSIONTIME=05:28:31\n"
    "ENDMETADATA\n"
    "DATA=2458495.80|8.100|0.004\n"
    "STARTMETADATA\r\n"
    "mpccode=V38\r\n"
    "DELIMITER=TAB\r\n"
    "ENDMETADATA\r\n"
    "DATA=2458495.65\t7.700\t0.005\r\n"
    "ENDDATA\r\n";

// arrangeCurves is not called here, so times stay in file order, .70 before .60. The third block
// has no session date or time and gets an empty label; its observation is still read despite the
// CR LF line ends.
TEST(AlcdefReader, EveryBlockIsALightCurveByDefault) {
  std::vector<SkippedLine> skipped;
  BadLines bad("E.txt", skipped);
  const std::vector<std::string> lines = linesOf(kAlcdef);
  ASSERT_TRUE(looksLikeAlcdef(lines));
  const ImportedSet set = readAlcdef(lines, withOptions({}), bad);
  EXPECT_EQ(set.blocks, 3);
  EXPECT_EQ(set.title, "Eros");  // OBJECTNAME of the first block
  const std::vector<CurveShape> expected = {
      {"190112 04:43", {2458495.70 - 2400000.0, 2458495.60 - 2400000.0}},
      {"190112 05:28", {2458495.80 - 2400000.0}},
      {"", {2458495.65 - 2400000.0}},
  };
  EXPECT_EQ(shapeOf(set), expected);
  // The sign of +5.49 is dropped and the text padded on the left to six characters.
  EXPECT_EQ(set.curves[0].phaseText, "  5.49");
  EXPECT_EQ(set.curves[1].phaseText, "");
  EXPECT_EQ(set.curves[0].observations[0].magnitude, 7.692);
  EXPECT_EQ(set.curves[0].observations[1].uncertainty, 0.003);
  // Line numbers count from 1 through the whole input, blank line and metadata included, not from
  // the start of the block.
  EXPECT_EQ(set.curves[2].observations[0].line, 25);
}

TEST(AlcdefReader, GroupByMergesBlocksThatShareTheValueInOrderOfFirstAppearance) {
  std::vector<SkippedLine> skipped;
  BadLines bad("E.txt", skipped);
  // The option and the keys match in any case: blocks 1 and 3 spell the key MPCCODE and mpccode,
  // yet both go to V38. An explicit title wins over OBJECTNAME.
  ImportedSet set = readAlcdef(linesOf(kAlcdef), withOptions({"--group-by", "mpccode", "--title", "433 Eros"}), bad);
  EXPECT_EQ(set.title, "433 Eros");
  // Merging only appends block 3 after block 1; this sort puts its .65 between .60 and .70.
  arrangeCurves(set, std::nullopt);
  const std::vector<CurveShape> expected = {
      {"V38", {2458495.60 - 2400000.0, 2458495.65 - 2400000.0, 2458495.70 - 2400000.0}},
      {"T03", {2458495.80 - 2400000.0}},
  };
  EXPECT_EQ(shapeOf(set), expected);
}

TEST(AlcdefReader, BlocksSelectsBlocksByNumber) {
  std::vector<SkippedLine> skipped;
  BadLines bad("E.txt", skipped);
  // The numbers choose blocks but do not order them: "3,2" still gives block 2 first. The title
  // then comes from block 2, the first one selected.
  const ImportedSet set = readAlcdef(linesOf(kAlcdef), withOptions({"--blocks", "3,2"}), bad);
  const std::vector<CurveShape> expected = {
      {"190112 05:28", {2458495.80 - 2400000.0}},
      {"", {2458495.65 - 2400000.0}},
  };
  EXPECT_EQ(shapeOf(set), expected);
  EXPECT_EQ(set.title, "Other");
  // The text has three blocks, so number 4 is an error rather than an empty result.
  EXPECT_THROW(readAlcdef(linesOf(kAlcdef), withOptions({"--blocks", "4"}), bad), ImportError);
}

TEST(AlcdefReader, ListsBadDataLinesAndReadsOn) {
  const std::string text =
      "STARTMETADATA\nOBJECTNAME=Ceres\nENDMETADATA\n"
      "DATA=2455817.7|7.3|0.004\nDATA=2455817.8|x|0.004\nDATA=2455817.9|7.3\nDATA=2455818.0|7.4|0.004\nENDDATA\n";
  std::vector<SkippedLine> skipped;
  BadLines bad("C.txt", skipped);
  const ImportedSet set = readAlcdef(linesOf(text), withOptions({}), bad);
  ASSERT_EQ(set.curves.size(), 1u);
  EXPECT_EQ(set.curves[0].observations.size(), 2u);
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0].line, 5);
  EXPECT_EQ(skipped[0].reason, "column 2 (MAG): 'x' is not a number");
  EXPECT_EQ(skipped[1].line, 6);
  EXPECT_EQ(skipped[1].reason, "column 3 (MAGERR): missing value");
}

TEST(AlcdefReader, SessionLabelIsCompactDateAndTime) {
  EXPECT_EQ(sessionLabel("2011-09-13", "07:46:00"), "110913 07:46");
  EXPECT_EQ(sessionLabel("2011-09-13", ""), "110913");
  // A date in another form is passed through unchanged instead of being rejected.
  EXPECT_EQ(sessionLabel("13.9.2011", ""), "13.9.2011");
  EXPECT_EQ(sessionLabel("", "07:46"), "07:46");
}

struct SplitCase {
  std::string line;
  Separator separator;
  std::vector<std::string> fields;
};

// Comma and tab keep empty fields, so later columns do not shift, while whitespace treats a run of
// blanks as one separator and ignores those at the ends. In quoted fields a comma is plain text
// and a doubled quote stands for one.
TEST(DelimitedReader, SplitsFieldsBySeparator) {
  const SplitCase cases[] = {
      {"1.5,2.5, 3.5 ,u", Separator::Comma, {"1.5", "2.5", "3.5", "u"}},
      {"1.5,,3", Separator::Comma, {"1.5", "", "3"}},
      {"\"a,b\",\"say \"\"hi\"\"\",c", Separator::Comma, {"a,b", "say \"hi\"", "c"}},
      {"1.5\t2.5\t\t3", Separator::Tab, {"1.5", "2.5", "", "3"}},
      {"1,5;2,5", Separator::Semicolon, {"1,5", "2,5"}},
      {"  2171.85654 15.601\t 0.007  ", Separator::Whitespace, {"2171.85654", "15.601", "0.007"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(splitFields(c.line, c.separator), c.fields) << c.line;
  // When several separators occur, tab is taken before comma and comma before semicolon.
  EXPECT_EQ(separatorOf("a\tb,c"), Separator::Tab);
  EXPECT_EQ(separatorOf("a,b;c"), Separator::Comma);
  EXPECT_EQ(separatorOf("a;b"), Separator::Semicolon);
  EXPECT_EQ(separatorOf("a b"), Separator::Whitespace);
}

struct DelimitedCase {
  std::string name;
  std::string text;
  std::vector<std::string> options;
  std::vector<CurveShape> curves;
};

void PrintTo(const DelimitedCase& c, std::ostream* out) { *out << c.name; }

class DelimitedReading : public ::testing::TestWithParam<DelimitedCase> {};

TEST_P(DelimitedReading, GivesTheLightCurves) {
  const DelimitedCase& c = GetParam();
  std::vector<std::string> arguments = {"IN"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  std::vector<SkippedLine> skipped;
  BadLines bad("D.csv", skipped);
  // The set is not arranged afterwards, so the expected times are in file order, such as 1.5
  // before 0.5.
  ImportedSet set = readDelimited(linesOf(c.text), std::get<ImportOptions>(parseOptions(arguments)), bad);
  EXPECT_EQ(shapeOf(set), c.curves);
  // Comment lines, blank lines and the header must not count as bad lines.
  EXPECT_FALSE(bad.any());
}

// Columns are given as time, magnitude, uncertainty, so "3,4,1" takes 100.25 as the time. A band
// in the given list keeps its curve even with no observations, like u. Full Julian dates lose
// 2400000, but 52171.5 is already reduced and stays. The offset must come first: 2171.5 + 2450000
// is 2452171.5, which then reduces to 52171.5; the other way round it would stay at 2452171.5.
const DelimitedCase kDelimited[] = {
    {"NoHeaderFirstThreeColumns", "# a comment\n1.5 10.0 0.01\n\n  # another\n0.5 10.1 0.01\n", {},
     {{"", {1.5, 0.5}}}},
    {"HeaderColumnsByNameAnyCase", "err,flag,MJD,mag\n0.01,x,100.25,9.5\n", {"--columns", "mjd,Mag,ERR"},
     {{"", {100.25}}}},
    {"ColumnsByNumber", "0.01\t7\t100.25\t9.5\n", {"--columns", "3,4,1"}, {{"", {100.25}}}},
    {"BandsInOrderOfFirstAppearance", "t,m,e,b\n1,10,0.01,r\n2,11,0.01,g\n3,10,0.01,r\n", {"--band", "b"},
     {{"r", {1, 3}}, {"g", {2}}}},
    {"BandsInTheOrderGiven", "t,m,e,b\n1,10,0.01,r\n2,11,0.01,g\n", {"--band", "b=u,g,r"},
     {{"u", {}}, {"g", {2}}, {"r", {1}}}},
    {"BandColumnByNumberWithoutHeader", "1;10;0.01;V\n2;10;0.01;B\n", {"--band", "4"}, {{"V", {1}}, {"B", {2}}}},
    {"FullJulianDatesReduced", "2452171.85654 15.6 0.007\n52171.5 15.6 0.007\n", {},
     {{"", {2452171.85654 - 2400000.0, 52171.5}}}},
    {"OffsetAddedFirst", "2171.5 15.6 0.007\n", {"--time-offset", "2450000"}, {{"", {2171.5 + 2450000.0 - 2400000.0}}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DelimitedReading, ::testing::ValuesIn(kDelimited),
                         ::lcfit::testing::CaseName());

TEST(DelimitedReader, ABandOutsideTheListIsABadLine) {
  std::vector<SkippedLine> skipped;
  BadLines skipping("D.csv", skipped);
  const std::string text = "t,m,e,b\n1,10,0.01,r\n2,11,0.01,y\n";
  const ImportedSet set = readDelimited(linesOf(text), withOptions({"--band", "b=g,r"}), skipping);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].line, 3);
  EXPECT_EQ(skipped[0].reason, "column 4 (b): band 'y' is not among g,r");
  // The curve for g exists though it is empty, so r is at index 1.
  EXPECT_EQ(set.curves.size(), 2u);
  EXPECT_EQ(set.curves[1].observations.size(), 1u);
  ASSERT_TRUE(skipping.any());
  EXPECT_EQ(describeFault("D.csv", skipping.first()), "D.csv, line 3, column 4 (b): band 'y' is not among g,r");
}

// The gap is given in hours and times are in days. In the first curve the longest gap, 11.0 to
// 12.0, is exactly 24 hours and does not split; 20.0 to 21.5 is 36 hours and does. Each resulting
// curve has the whole day of its first time added to its label, even where nothing was split, and
// the empty curve is dropped.
TEST(ArrangeCurves, SortsByTimeKeepingTiesAndSplitsAtGapsLongerThanGiven) {
  ImportedSet set;
  set.curves = {{"I", "", {{10.9, 1, 0, 1}, {10.0, 2, 0, 2}, {10.9, 3, 0, 3}, {12.0, 4, 0, 4}, {11.0, 5, 0, 5}}},
                {"empty", "", {}},
                {"", "", {{20.0, 6, 0, 6}, {21.5, 7, 0, 7}}}};
  arrangeCurves(set, 24.0);  // a gap of exactly one day does not split
  const std::vector<CurveShape> expected = {
      {"I 10", {10.0, 10.9, 10.9, 11.0, 12.0}},
      {"20", {20.0}},
      {"21", {21.5}},
  };
  EXPECT_EQ(shapeOf(set), expected);
  EXPECT_EQ(set.curves[0].observations[1].line, 1);  // equal times keep their file order
  EXPECT_EQ(set.curves[0].observations[2].line, 3);

  ImportedSet unsplit;
  unsplit.curves = {{"I", "", {{3.0, 1, 0, 1}, {1.0, 2, 0, 2}}}};
  // Without a gap the curve is still sorted, but the two days between 1.0 and 3.0 do not split it
  // and the label gets no day.
  arrangeCurves(unsplit, std::nullopt);
  EXPECT_EQ(shapeOf(unsplit), (std::vector<CurveShape>{{"I", {1.0, 3.0}}}));
}

}  // namespace
}  // namespace lcfit::import
