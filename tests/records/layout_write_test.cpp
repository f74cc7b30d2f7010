// Writing record sets: item order, the stop at a value item without a value, reversion, the
// program's multi-record layouts.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogue/fit_layouts.h"
#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {
namespace {

using Lines = std::vector<std::string>;

// Runs one layout through the parser and the writer into memory and returns the finished records.
// Exceptions from either step pass straight through, which the refusal tests at the end rely on.
// The open flag is copied out only when the caller gives a pointer for it.
Lines write(std::string_view layout, const Values& values, bool* leftOpen = nullptr) {
  MemorySink sink;
  writeRecords(sink, parseLayout(layout), values);
  if (leftOpen) *leftOpen = sink.lastLeftOpen;
  return sink.records;
}

// Fw.d text of a value that has at most d decimals, so no rounding is involved: printf's digits
// with the zero before the point dropped.
std::string plainReal(double value, int width, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  // Once this has cut the zero, the text starts with the point, so the next test cannot match as
  // well: 0.25 with four decimals becomes .2500, and -0.25 becomes -.2500.
  if (text.rfind("0.", 0) == 0) text.erase(0, 1);
  if (text.rfind("-0.", 0) == 0) text.erase(1, 1);
  // The text must not be longer than the width, because the subtraction is unsigned. With width 7
  // and four decimals, -2.7500 fills the field exactly and gets no padding.
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// The program's own multi-record layouts: the solution report and the two copies of the solution
// record.
constexpr std::string_view kConsoleReport = kSolutionReportLayout;
constexpr std::string_view kFileReport = kSolutionRecordFileLayout;

// The seven leading values stand in the order and with the types the report layouts take them,
// then the coefficients follow. Coefficient k is -3 + 0.25k, so the first is -2.75 and the twelfth
// is zero. Multiples of a quarter are exact as float and as double, so the digits agree with those
// coefficientRecord builds from doubles.
Values reportValues(int coefficients) {
  Values values{std::int32_t{2}, std::int32_t{150}, std::int32_t{4}, 52171.5, 8.5, 0.03125f, 0.0078125f};
  for (int k = 1; k <= coefficients; ++k) values.emplace_back(static_cast<float>(-3.0 + 0.25 * k));
  return values;
}

// Builds the expected record for coefficients first to first + count - 1, counted from 1. It must
// use the same formula as reportValues.
std::string coefficientRecord(const char* prefix, int first, int count, int width) {
  std::string record = prefix;
  for (int k = first; k < first + count; ++k) record += plainReal(-3.0 + 0.25 * k, width, 4);
  return record;
}

TEST(WriteRecords, ReportWithTwentyFiveCoefficientsMakesRecordsOfTenTenAndFive) {
  const Lines lines = write(kConsoleReport, reportValues(25));
  ASSERT_EQ(lines.size(), 5u);
  // The memory sink keeps the leading 0 as an ordinary character of the record.
  EXPECT_EQ(lines[0], "0NLC =  2   NTOT = 150   NFIT =  4   T0 = 52171.5");
  EXPECT_EQ(lines[1], " P =   8.50000   DSP =  .03125   PE = .0078125");
  // Each coefficient record starts with the blank of the group's 1X, taken as spacing control.
  EXPECT_EQ(lines[2], coefficientRecord(" ", 1, 10, 7));
  EXPECT_EQ(lines[3], coefficientRecord(" ", 11, 10, 7));
  EXPECT_EQ(lines[4], coefficientRecord(" ", 21, 5, 7));
  // Literal digits check the start of the record independently of plainReal: one blank and two
  // fields of seven make 15 characters.
  EXPECT_EQ(lines[2].substr(0, 15), " -2.7500-2.5000");
  // One blank and five fields of seven: the record ends at its last value, with no padding for the
  // five unused fields.
  EXPECT_EQ(lines[4].size(), 36u);
}

TEST(WriteRecords, ReportWithoutCoefficientsEndsWithOneBlankRecord) {
  // The slash after PE is still processed, and the group's 1X; its F7.4 then finds no value.
  const Lines lines = write(kConsoleReport, reportValues(0));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], " P =   8.50000   DSP =  .03125   PE = .0078125");
  EXPECT_EQ(lines[2], " ");
}

TEST(WriteRecords, ExactlyFilledGroupAddsNoEmptyRecord) {
  const Lines lines = write(kConsoleReport, reportValues(20));
  // Two heading records and two of ten coefficients. The layout goes back to its group only while
  // values remain, so the twentieth ends the output.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], coefficientRecord(" ", 11, 10, 7));
}

TEST(WriteRecords, EveryRevertedRecordBeginsWithTheGroupText) {
  const Lines lines = write(kFileReport, reportValues(20));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "NLC =  2   NTOT = 150   NFIT =  4   T0 = 52171.5");
  EXPECT_EQ(lines[1], "P =   8.500000   DSP =  .03125   PE = .0078125");
  // Nine fields of eight go into a record here, so twenty coefficients split into 9, 9 and 2.
  EXPECT_EQ(lines[2], coefficientRecord("F", 1, 9, 8));
  EXPECT_EQ(lines[3], coefficientRecord("F", 10, 9, 8));
  EXPECT_EQ(lines[4], coefficientRecord("F", 19, 2, 8));

  const Lines console = write(kSolutionRecordConsoleLayout, reportValues(10));
  ASSERT_EQ(console.size(), 4u);
  EXPECT_EQ(console[2], coefficientRecord(" F", 1, 9, 8));
  EXPECT_EQ(console[3], coefficientRecord(" F", 10, 1, 8));
}

TEST(WriteRecords, StopsAtTheFirstValueItemWithoutAValue) {
  // Text after a satisfied item is still written; the second I3 finds nothing and stops the output
  // before 'def'.
  EXPECT_EQ(write("(I3, 'abc', I3, 'def')", {std::int32_t{1}}), Lines{"  1abc"});
  EXPECT_EQ(write("('head', I3, 'tail')", {}), Lines{"head"});
  // Even when the first item stops the output, one record results, and it is empty.
  EXPECT_EQ(write("(I3)", {}), Lines{""});
  // Without value items nothing stops the layout early, so it runs once to its end.
  EXPECT_EQ(write("('abc'/'def')", {}), (Lines{"abc", "def"}));
}

TEST(WriteRecords, ReversionRepeatsFromTheLastOuterGroupWithItsCount) {
  EXPECT_EQ(write("(I3)", {std::int32_t{1}, std::int32_t{2}, std::int32_t{3}}), (Lines{"  1", "  2", "  3"}));

  Values seven;
  for (std::int32_t v = 1; v <= 7; ++v) seven.emplace_back(v);
  // I2 takes 1 and the group takes 2 and 3. Later passes return to the group with its count of 2,
  // not to I2, so they take 4 and 5, then 6 and 7.
  EXPECT_EQ(write("(I2, 2(I3, 'x'))", seven), (Lines{" 1  2x  3x", "  4x  5x", "  6x  7x"}));
  const Values six(seven.begin(), seven.end() - 1);
  // After 6 the 'x' is written, then the group's second round finds no value.
  EXPECT_EQ(write("(I2, 2(I3, 'x'))", six), (Lines{" 1  2x  3x", "  4x  5x", "  6x"}));
  // Items after the last group are part of what repeats.
  EXPECT_EQ(write("('a', (I1), 'b')", {std::int32_t{1}, std::int32_t{2}}), (Lines{"a1b", "2b"}));
}

TEST(WriteRecords, NestedGroupsAndRepeatCounts) {
  Values seven;
  for (std::int32_t v = 1; v <= 7; ++v) seven.emplace_back(v);
  // One round of the outer group takes three values, two rounds take six; the seventh starts a new
  // record.
  EXPECT_EQ(write("(2(I1, 2(I1)))", seven), (Lines{"123456", "7"}));
  EXPECT_EQ(write("(3I2, 2X, I1)", {std::int32_t{1}, std::int32_t{2}, std::int32_t{3}, std::int32_t{4}}),
            Lines{" 1 2 3  4"});
}

TEST(WriteRecords, SlashesEndRecordsAndTwoInARowMakeAnEmptyOne) {
  EXPECT_EQ(write("(I1//I1)", {std::int32_t{1}, std::int32_t{2}}), (Lines{"1", "", "2"}));
  // The slash at the end opens another record, which is written although nothing goes into it.
  EXPECT_EQ(write("(I1/)", {std::int32_t{1}}), (Lines{"1", ""}));
}

TEST(WriteRecords, BackslashLeavesTheLastRecordOpen) {
  bool leftOpen = false;
  // The raw string lets the backslash reach the layout parser as a single character.
  EXPECT_EQ(write(R"L((' Enter input file name (CR to stop): '\))L", {}, &leftOpen),
            Lines{" Enter input file name (CR to stop): "});
  EXPECT_TRUE(leftOpen);

  EXPECT_EQ(write(R"L((' Enter CR to continue, N for new input file, X to stop, or file name to'/' write output files: '\))L",
                  {}, &leftOpen),
            (Lines{" Enter CR to continue, N for new input file, X to stop, or file name to", " write output files: "}));
  EXPECT_TRUE(leftOpen);

  // The flag is still true from the prompt above, so the false expected next must come from this
  // call.
  write("(I3)", {std::int32_t{1}}, &leftOpen);
  EXPECT_FALSE(leftOpen);
}

TEST(WriteRecords, SettingsPromptShowsTheDefaults) {
  std::ostringstream screen;
  ConsoleSink console(screen);
  // The nearest float to 0.01 lies slightly below it; widened to double it still rounds to .01000
  // at five decimals.
  const Values values{std::int32_t{1}, std::int32_t{10}, std::int32_t{4}, 10.0, static_cast<double>(0.01f),
                      std::int32_t{10}, 10.0f};
  writeRecords(console,
               parseLayout(kSettingsPromptLayout),
               values);
  EXPECT_EQ(screen.str(),
            "\nNLC =  1   NTOT =  10\n"
            "\n"
            "Enter fit order, period, scan increment, scan length, and plot scale below\n"
            "current values (No entry to leave unchanged, negative fit order for period\n"
            "scan, letter entry to display solution):\n"
            "    4  10.00000    .01000   10     10.00\n");
  EXPECT_FALSE(console.cursorBehindPrompt());
}

TEST(WriteRecords, ProgressLineWithScatterBar) {
  Values values{std::int32_t{4}, 8.5, 0.03125f};
  // Thirty one-character texts make the bar: five stars, then 25 blanks that hold the following
  // fields in their columns.
  for (int i = 0; i < 30; ++i) values.emplace_back(std::string(i < 5 ? "*" : " "));
  values.insert(values.end(), {0.0078125f, 0.015625f, std::int32_t{3}, std::int32_t{20}});
  EXPECT_EQ(write(kProgressLineLayout, values),
            Lines{"  4   8.50000  .03125*****" + std::string(25, ' ') + " .0078125 .0156250   3 of  20"});
  EXPECT_EQ(write(kInversionErrorLayout, {std::int32_t{-2}}), Lines{" INVERSION ERROR = -2"});
}

TEST(WriteRecords, PlotHeaderGivesFifteenLines) {
  const std::string_view layout = kPlotHeaderLayout;
  const Lines lines = write(layout, {std::int32_t{4}});
  const Lines expected{"//pos 0 0 1 1", "/ag",       "/st OFF",    "/sa m 1 2", "/sa n 1 2",
                       "/sm OFF",       "/sc ON",    "/sd ON",     "/sb OFF",   "/se x OFF",
                       "/se y OFF",     "/td \"xy\"", "//abs_err", "//half_err", "//lt \" 4th Order Fit\" 2"};
  EXPECT_EQ(lines, expected);
  // The order fills a field of two, so 4 is preceded by a blank and 12 is not.
  EXPECT_EQ(write(layout, {std::int32_t{12}}).back(), "//lt \"12th Order Fit\" 2");
}

TEST(WriteRecords, BlockHeaderGivesEightLines) {
  const std::string_view layout = kBlockHeaderLayout;
  const Lines expected{"//nc",    "/sa m  2 2", "/sa n 1 2",     "/sm ON",
                       "/sc OFF", "/se y ON",   "/td \"xye\"", "//lt \"V  LABEL    \" 2"};
  EXPECT_EQ(write(layout, {std::int32_t{2}, std::string("V  LABEL    ")}), expected);
  // A number too wide for its field is not an error: 100 in two columns becomes two asterisks.
  EXPECT_EQ(write(layout, {std::int32_t{100}, std::string("V  LABEL    ")})[1], "/sa m ** 2");
}

TEST(WriteRecords, PlotTrailerGivesFifteenLines) {
  const std::string_view layout = kPlotTrailerLayout;
  const Lines lines = write(layout, {52171.5, std::string("CEP-0002 "), 10.25});
  const Lines expected{"//nc",
                       "/et x \"U. T.  Hours, 2452171.5\"",
                       "/oa g",
                       "/oaam x ON",
                       "/oaamm x ON",
                       "/ogs x h",
                       "/et y \"Relative Magnitude\"",
                       "/orr y ON",
                       "/oa g",
                       "/oaam y ON",
                       "/oaamm y ON",
                       "/ogs y h",
                       "/et g \"CEP-0002    P = 10.25000 Hours\"",
                       "/oll 0 0",
                       "/og OFF"};
  EXPECT_EQ(lines, expected);
  // The 24 is fixed text before a field of seven, so a shorter number leaves a blank between them.
  EXPECT_EQ(write(layout, {9999.5, std::string("T"), 1.0})[1], "/et x \"U. T.  Hours, 24 9999.5\"");
  // Rounding to one decimal makes this 100000.0, eight characters for seven columns, hence the
  // asterisks.
  EXPECT_EQ(write(layout, {99999.96, std::string("T"), 1.0})[1], "/et x \"U. T.  Hours, 24*******\"");
}

TEST(WriteRecords, SummaryLineWithTextAndSkip) {
  // The first text keeps its own two trailing blanks in the record.
  EXPECT_EQ(write(kSummaryConsoleLayout,
                  {std::string("0.25  "), 15.5f, 1.0f, 0.0078125f, std::string("LABEL")}),
            Lines{" Phase =0.25    Mean Mag = 15.500  DSP = 1.00000  PE = .0078125         LABEL"});
}

TEST(WriteRecords, LayoutThatCanNeverTakeTheValuesIsRefused) {
  EXPECT_THROW(write("('text')", {std::int32_t{1}}), std::invalid_argument);
  // I3 takes the 1, but the group to which the layout returns has no value item, so the 2 could
  // never be written and the repetition would not end.
  EXPECT_THROW(write("(I3, ('a'))", {std::int32_t{1}, std::int32_t{2}}), std::invalid_argument);
}

TEST(WriteRecords, ValueOfTheWrongKindIsRefused) {
  EXPECT_THROW(write("(I3)", {1.0}), std::invalid_argument);
  EXPECT_THROW(write("(F5.2)", {std::int32_t{1}}), std::invalid_argument);
  EXPECT_THROW(write("(A3)", {1.0f}), std::invalid_argument);
  EXPECT_THROW(write("(I3)", {std::string("1")}), std::invalid_argument);
}

}  // namespace
}  // namespace lcfit
