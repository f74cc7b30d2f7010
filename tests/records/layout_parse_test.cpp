// Parsing of layout strings: every layout the program uses, the item syntax, malformed strings.

#include <gtest/gtest.h>

#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "driver/driver_layouts.h"
#include "dialogue/fit_layouts.h"
#include "input/input_layouts.h"
#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {
namespace {

// Every layout string of the program, from the tables of its folders.
std::vector<NamedLayout> programLayouts() {
  // Holds copies of the table entries, so the caller gets one list whatever the lengths of the
  // four tables. A layout added to one of these tables is covered by the parsing test below
  // without a change here.
  std::vector<NamedLayout> all;
  // The tables may be arrays of different lengths and so of different types. Viewing each as a
  // span gives them one element type, which the braced list needs.
  for (const std::span<const NamedLayout> table :
       {std::span<const NamedLayout>(kDriverLayouts), std::span<const NamedLayout>(kInputLayouts),
        std::span<const NamedLayout>(kFitLayouts), std::span<const NamedLayout>(kOutputLayouts)}) {
    all.insert(all.end(), table.begin(), table.end());
  }
  return all;
}

TEST(ParseLayout, EveryProgramLayoutParses) {
  for (const NamedLayout& named : programLayouts()) {
    // EXPECT rather than ASSERT keeps the loop going after a failure, so one run names each layout
    // that does not parse.
    EXPECT_NO_THROW(parseLayout(named.layout)) << named.name;
  }
}

TEST(ParseLayout, ValueItemsCarryRepeatWidthAndDecimals) {
  // A repeat count does not multiply the items: 2F10.5 stays one item with repeat 2, which makes
  // four items here although five values pass through them.
  const RecordLayout layout = parseLayout("(I5, 2F10.5, I5, F10.2)");
  ASSERT_EQ(layout.items.size(), 4u);
  EXPECT_EQ(layout.items[0].kind, ItemKind::Integer);
  EXPECT_EQ(layout.items[0].width, 5);
  EXPECT_EQ(layout.items[1].kind, ItemKind::Real);
  EXPECT_EQ(layout.items[1].repeat, 2);
  EXPECT_EQ(layout.items[1].width, 10);
  EXPECT_EQ(layout.items[1].decimals, 5);
  EXPECT_EQ(layout.items[3].decimals, 2);
  // With no group in the layout the reversion point is the first item, so further values start the
  // whole layout again.
  EXPECT_EQ(layout.reversionIndex, 0u);

  const RecordLayout bar = parseLayout("(30A1)");
  ASSERT_EQ(bar.items.size(), 1u);
  EXPECT_EQ(bar.items[0].kind, ItemKind::Alpha);
  EXPECT_EQ(bar.items[0].repeat, 30);
  EXPECT_EQ(bar.items[0].width, 1);
}

TEST(ParseLayout, HollerithTextTakesExactlyItsCount) {
  // The 23 characters include a comma and a blank; F7.1 and the quote are items of their own.
  const RecordLayout layout = parseLayout(R"L((4H//nc/23H/et x "U. T.  Hours, 24, F7.1, 1H"/5H/oa g))L");
  // The slashes inside the counted texts are characters. Only the two that stand after a completed
  // count, behind "//nc" and behind the quote, become Slash items, giving seven items in all.
  ASSERT_EQ(layout.items.size(), 7u);
  EXPECT_EQ(layout.items[0].text, "//nc");
  EXPECT_EQ(layout.items[1].kind, ItemKind::Slash);
  EXPECT_EQ(layout.items[2].text, R"(/et x "U. T.  Hours, 24)");
  EXPECT_EQ(layout.items[3].kind, ItemKind::Real);
  EXPECT_EQ(layout.items[3].width, 7);
  EXPECT_EQ(layout.items[3].decimals, 1);
  EXPECT_EQ(layout.items[4].text, "\"");
  EXPECT_EQ(layout.items[6].text, "/oa g");

  // The count decides where a text ends, so delimiters can be text too. 1H takes the first of the
  // two commas and the second separates the items; 2H takes two of the three closing parentheses
  // and the last one closes the layout.
  const RecordLayout leadingBlank = parseLayout("(6H NLC =, 1H,, 2H)))");
  ASSERT_EQ(leadingBlank.items.size(), 3u);
  EXPECT_EQ(leadingBlank.items[0].text, " NLC =");
  EXPECT_EQ(leadingBlank.items[1].text, ",");
  EXPECT_EQ(leadingBlank.items[2].text, "))");
}

TEST(ParseLayout, ApostropheTextsDoubleTheirApostrophes) {
  // In '''' the outer two apostrophes delimit the text and the inner pair stands for one. Commas,
  // slashes and blanks between apostrophes are kept as they are.
  const RecordLayout layout = parseLayout("(' it''s', '''', 'a, b / c')");
  ASSERT_EQ(layout.items.size(), 3u);
  EXPECT_EQ(layout.items[0].text, " it's");
  EXPECT_EQ(layout.items[1].text, "'");
  EXPECT_EQ(layout.items[2].text, "a, b / c");
}

TEST(ParseLayout, SlashesNeedNoCommasAndMayFollowEachOther) {
  const RecordLayout layout = parseLayout("(I4//' Enter'/1X, I5)");
  ASSERT_EQ(layout.items.size(), 7u);
  EXPECT_EQ(layout.items[1].kind, ItemKind::Slash);
  EXPECT_EQ(layout.items[2].kind, ItemKind::Slash);
  EXPECT_EQ(layout.items[3].text, " Enter");
  EXPECT_EQ(layout.items[4].kind, ItemKind::Slash);
  EXPECT_EQ(layout.items[5].kind, ItemKind::Skip);
  // For an X item the number in front is the count of columns and is found in width.
  EXPECT_EQ(layout.items[5].width, 1);
}

TEST(ParseLayout, BlanksBetweenItemsMeanNothing) {
  const RecordLayout spaced = parseLayout("  ( I5 ,  2F10.5 ,10X , A6 )  ");
  const RecordLayout dense = parseLayout("(I5,2F10.5,10X,A6)");
  // This has to be an ASSERT: the loop indexes both lists by the size of the dense one.
  ASSERT_EQ(spaced.items.size(), dense.items.size());
  for (std::size_t i = 0; i < dense.items.size(); ++i) {
    EXPECT_EQ(spaced.items[i].kind, dense.items[i].kind);
    EXPECT_EQ(spaced.items[i].repeat, dense.items[i].repeat);
    EXPECT_EQ(spaced.items[i].width, dense.items[i].width);
    EXPECT_EQ(spaced.items[i].decimals, dense.items[i].decimals);
  }
}

TEST(ParseLayout, ReversionPointIsTheLastGroupOfTheOuterLevel) {
  const RecordLayout report = parseLayout(kSolutionReportLayout);
  ASSERT_FALSE(report.items.empty());
  // The report ends in the group (1X, 10F7.4). Coefficients beyond the first ten return to this
  // group and not to the heading lines, so 25 of them fill records of 10, 10 and 5.
  EXPECT_EQ(report.reversionIndex, report.items.size() - 1);
  const LayoutItem& coefficients = report.items.back();
  EXPECT_EQ(coefficients.kind, ItemKind::Group);
  EXPECT_EQ(coefficients.repeat, 1);
  ASSERT_EQ(coefficients.group.size(), 2u);  // (1X, 10F7.4)
  EXPECT_EQ(coefficients.group[0].kind, ItemKind::Skip);
  EXPECT_EQ(coefficients.group[1].repeat, 10);

  // Inner groups do not count; a later outer group does.
  const RecordLayout nested = parseLayout("(I1, 2(I2, 3(A2)), I3, 4(I4), 'z')");
  ASSERT_EQ(nested.items.size(), 5u);
  // The outer items are I1, 2(...), I3, 4(I4) and 'z'. The last group among them has index 3,
  // although a plain text still follows it.
  EXPECT_EQ(nested.reversionIndex, 3u);
  EXPECT_EQ(nested.items[1].repeat, 2);
  // Groups stay nested and are not expanded: the outer group holds I2 and the inner group, each
  // with its own repeat.
  ASSERT_EQ(nested.items[1].group.size(), 2u);
  EXPECT_EQ(nested.items[1].group[1].kind, ItemKind::Group);
  EXPECT_EQ(nested.items[1].group[1].repeat, 3);
  EXPECT_EQ(nested.items[3].repeat, 4);
}

TEST(ParseLayout, BackslashIsAnItem) {
  const RecordLayout layout = parseLayout(kFileNamePromptLayout);
  ASSERT_EQ(layout.items.size(), 2u);
  EXPECT_EQ(layout.items[0].text, " Enter input file name (CR to stop): ");
  EXPECT_EQ(layout.items[1].kind, ItemKind::Backslash);
}

TEST(ParseLayout, MalformedLayoutsAreRejected) {
  // The cases cover missing, surplus and unclosed parentheses, text after the end, an unknown
  // letter, missing widths or decimals, and zero counts. In (5Habc) only four characters follow
  // the H, so the count runs past the end. A double quote does not delimit text.
  for (const char* bad : {"", "I5", "(I5", "(I5))", "(I5) x", "(Q5)", "(5Habc)", "(F10)", "(F10.)", "(A)", "(I)",
                          "('abc)", "(0I5)", "(I0)", "(H)", "(2(I5)", "(\"xy\")"}) {
    EXPECT_THROW(parseLayout(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace lcfit
