// Parsing of layout strings: every layout the program uses, the item syntax, malformed strings.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "records/layout.h"

namespace lcfit {
namespace {

// Every layout string of the program, character for character.
const char* const kProgramLayouts[] = {
    R"L((' Enter CR to continue, N for new input file, X to stop, or file name to'/' write output files: '\))L",
    R"L((' Enter input file name (CR to stop): '\))L",
    R"L((' INVERSION ERROR =', I3))L",
    R"L((10X, F11.5, 7X, F6.3, F5.3))L",
    R"L((13H//pos 0 0 1 1/3H/ag/7H/st OFF/9H/sa m 1 2/9H/sa n 1 2/7H/sm OFF/6H/sc ON/6H/sd ON/7H/sb OFF/9H/se x OFF/9H/se y OFF/8H/td "xy"/9H//abs_err/10H//half_err/6H//lt ",I2,15Hth Order Fit" 2))L",
    R"L((1X, A80))L",
    R"L((1X, F11.5, F7.3, F5.3))L",
    R"L((1X,F10.4,F8.4,F6.3,F12.5,3F7.3,F7.4,F7.3))L",
    R"L((2F9.5))L",
    R"L((4H//nc/23H/et x "U. T.  Hours, 24, F7.1, 1H"/5H/oa g/10H/oaam x ON/11H/oaamm x ON/8H/ogs x h/26H/et y "Relative Magnitude"/9H/orr y ON/5H/oa g/10H/oaam y ON/11H/oaamm y ON/8H/ogs y h/7H/et g ",A9,6H   P =,F9.5,7H Hours"/8H/oll 0 0/7H/og OFF))L",
    R"L((4H//nc/6H/sa m ,I2,2H 2/9H/sa n 1 2/6H/sm ON/7H/sc OFF/ 8H/se y ON/9H/td "xye"/6H//lt ",A12,3H" 2))L",
    R"L((5HNLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,          7H   T0 =, F8.1/3HP =, F11.6, 8H   DSP =, F8.5, 7H   PE =, F9.7/  (1HF, 9F8.4)))L",
    R"L((6H NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/4H P =, F11.6, 8H   DSP =, F8.5, 7H   PE =, F9.7/ (2H F, 9F8.4)))L",
    R"L((6H0NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/4H P =, F10.5, 8H   DSP =, F8.5, 7H   PE =, F9.7/ (10F7.4)))L",
    R"L((6H0NLC =, I3, 9H   NTOT =, I4//' Enter fit order, period, scan increment, scan length, and plot scale below'/' current values (No entry to leave unchanged, negative fit order for period'/' scan, letter entry to display solution):'/1X, I5, 2F10.5,  I5, F10.2))L",
    R"L((8H Phase =, A6, 12H  Mean Mag =, F7.3, 7H  DSP =, F8.5, 6H  PE =, F9.7, 2X, A12))L",
    R"L((A12))L",
    R"L((A16))L",
    R"L((A6, 2F10.3, 4X, A12))L",
    R"L((A80))L",
    R"L((A9, A12, 14X, A6))L",
    R"L((F10.4, F8.4))L",
    R"L((F10.4,F8.4,F6.3))L",
    R"L((I3, F10.5, F8.5, 30A1, 2F9.7, I4, 3H of, I4))L",
    R"L((I5, 2F10.5, I5, F10.2))L",
};

TEST(ParseLayout, EveryProgramLayoutParses) {
  for (const char* layout : kProgramLayouts) {
    EXPECT_NO_THROW(parseLayout(layout)) << layout;
  }
}

TEST(ParseLayout, ValueItemsCarryRepeatWidthAndDecimals) {
  const RecordLayout layout = parseLayout("(I5, 2F10.5, I5, F10.2)");
  ASSERT_EQ(layout.items.size(), 4u);
  EXPECT_EQ(layout.items[0].kind, ItemKind::Integer);
  EXPECT_EQ(layout.items[0].width, 5);
  EXPECT_EQ(layout.items[1].kind, ItemKind::Real);
  EXPECT_EQ(layout.items[1].repeat, 2);
  EXPECT_EQ(layout.items[1].width, 10);
  EXPECT_EQ(layout.items[1].decimals, 5);
  EXPECT_EQ(layout.items[3].decimals, 2);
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
  ASSERT_EQ(layout.items.size(), 7u);
  EXPECT_EQ(layout.items[0].text, "//nc");
  EXPECT_EQ(layout.items[1].kind, ItemKind::Slash);
  EXPECT_EQ(layout.items[2].text, R"(/et x "U. T.  Hours, 24)");
  EXPECT_EQ(layout.items[3].kind, ItemKind::Real);
  EXPECT_EQ(layout.items[3].width, 7);
  EXPECT_EQ(layout.items[3].decimals, 1);
  EXPECT_EQ(layout.items[4].text, "\"");
  EXPECT_EQ(layout.items[6].text, "/oa g");

  const RecordLayout leadingBlank = parseLayout("(6H NLC =, 1H,, 2H)))");
  ASSERT_EQ(leadingBlank.items.size(), 3u);
  EXPECT_EQ(leadingBlank.items[0].text, " NLC =");
  EXPECT_EQ(leadingBlank.items[1].text, ",");
  EXPECT_EQ(leadingBlank.items[2].text, "))");
}

TEST(ParseLayout, ApostropheTextsDoubleTheirApostrophes) {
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
  EXPECT_EQ(layout.items[5].width, 1);
}

TEST(ParseLayout, BlanksBetweenItemsMeanNothing) {
  const RecordLayout spaced = parseLayout("  ( I5 ,  2F10.5 ,10X , A6 )  ");
  const RecordLayout dense = parseLayout("(I5,2F10.5,10X,A6)");
  ASSERT_EQ(spaced.items.size(), dense.items.size());
  for (std::size_t i = 0; i < dense.items.size(); ++i) {
    EXPECT_EQ(spaced.items[i].kind, dense.items[i].kind);
    EXPECT_EQ(spaced.items[i].repeat, dense.items[i].repeat);
    EXPECT_EQ(spaced.items[i].width, dense.items[i].width);
    EXPECT_EQ(spaced.items[i].decimals, dense.items[i].decimals);
  }
}

TEST(ParseLayout, ReversionPointIsTheLastGroupOfTheOuterLevel) {
  const RecordLayout report = parseLayout(kProgramLayouts[13]);
  ASSERT_FALSE(report.items.empty());
  EXPECT_EQ(report.reversionIndex, report.items.size() - 1);
  const LayoutItem& coefficients = report.items.back();
  EXPECT_EQ(coefficients.kind, ItemKind::Group);
  EXPECT_EQ(coefficients.repeat, 1);
  ASSERT_EQ(coefficients.group.size(), 1u);
  EXPECT_EQ(coefficients.group[0].repeat, 10);

  // Inner groups do not count; a later outer group does.
  const RecordLayout nested = parseLayout("(I1, 2(I2, 3(A2)), I3, 4(I4), 'z')");
  ASSERT_EQ(nested.items.size(), 5u);
  EXPECT_EQ(nested.reversionIndex, 3u);
  EXPECT_EQ(nested.items[1].repeat, 2);
  ASSERT_EQ(nested.items[1].group.size(), 2u);
  EXPECT_EQ(nested.items[1].group[1].kind, ItemKind::Group);
  EXPECT_EQ(nested.items[1].group[1].repeat, 3);
  EXPECT_EQ(nested.items[3].repeat, 4);
}

TEST(ParseLayout, BackslashIsAnItem) {
  const RecordLayout layout = parseLayout(kProgramLayouts[1]);
  ASSERT_EQ(layout.items.size(), 2u);
  EXPECT_EQ(layout.items[0].text, " Enter input file name (CR to stop): ");
  EXPECT_EQ(layout.items[1].kind, ItemKind::Backslash);
}

TEST(ParseLayout, MalformedLayoutsAreRejected) {
  for (const char* bad : {"", "I5", "(I5", "(I5))", "(I5) x", "(Q5)", "(5Habc)", "(F10)", "(F10.)", "(A)", "(I)",
                          "('abc)", "(0I5)", "(I0)", "(H)", "(2(I5)", "(\"xy\")"}) {
    EXPECT_THROW(parseLayout(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace lcfit
