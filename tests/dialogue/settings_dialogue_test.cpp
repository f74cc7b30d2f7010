#include "dialogue/settings_dialogue.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lcfit {
namespace {

struct Dialogue {
  FitSettings settings;
  ObservationSet set;
  std::string screen;

  SettingsOutcome enter(const std::string& line) {
    std::istringstream in(line + "\n");
    std::ostringstream out;
    ConsoleSink console(out);
    ConsoleSource keyboard(in, out);
    const SettingsOutcome outcome = runSettingsDialogue(console, keyboard, set, settings);
    screen = out.str();
    return outcome;
  }
};

TEST(SettingsDialogue, PromptShowsCountsAndDefaultsInTheirColumns) {
  Dialogue d;
  d.enter("");
  EXPECT_EQ(d.screen,
            "\nNLC =  0   NTOT =   0\n\n"
            "Enter fit order, period, scan increment, scan length, and plot scale below\n"
            "current values (No entry to leave unchanged, negative fit order for period\n"
            "scan, letter entry to display solution):\n"
            "    4  10.00000    .01000   10     10.00\n");
}

// One entry line on the default settings, and the settings it leaves.
struct EntryCase {
  const char* line;
  SettingsOutcome outcome;
  std::int32_t fitOrder, orderEntry;
  double period, increment;
  std::int32_t length;
  float plotScale;
};

TEST(SettingsDialogue, EntryLinesFollowTheKeepUnchangedRules) {
  const double defaultIncrement = 0.009999999776482582;  // the 32-bit 0.01, widened
  const EntryCase cases[] = {
      {"", SettingsOutcome::StartRun, 4, 4, 10.0, defaultIncrement, 10, 10.0f},
      {"    0         0         0    0         0", SettingsOutcome::StartRun, 4, 4, 10.0,
       defaultIncrement, 10, 10.0f},
      {"    4       8.5      .001   20", SettingsOutcome::StartRun, 4, 4, 8.5, 0.001, 20, 10.0f},
      {"6,12.5", SettingsOutcome::StartRun, 6, 6, 12.5, defaultIncrement, 10, 10.0f},
      {"    5   -3.0      -1.0     -2     -5.0", SettingsOutcome::StartRun, 5, 5, 10.0, 0.0, 10,
       10.0f},
      {"5         12.5", SettingsOutcome::StartRun, 50000, 50000, 12.5, defaultIncrement, 10,
       10.0f},
      {",,,3,2.5", SettingsOutcome::StartRun, 4, 4, 10.0, defaultIncrement, 3, 2.5f},
      // No decimal point: the last five digits of the period field are the fraction.
      {"    3    850000", SettingsOutcome::StartRun, 3, 3, 8.5, defaultIncrement, 10, 10.0f},
      {"                                        x", SettingsOutcome::StartRun, 4, 4, 10.0,
       defaultIncrement, 10, 10.0f},
      {"A", SettingsOutcome::ShowReport, 4, 4, 10.0, defaultIncrement, 10, 10.0f},
      {"   -4      x", SettingsOutcome::ShowReport, 4, -4, 10.0, defaultIncrement, 10, 10.0f},
  };
  for (const EntryCase& c : cases) {
    Dialogue d;
    EXPECT_EQ(d.enter(c.line), c.outcome) << c.line;
    EXPECT_EQ(d.settings.fitOrder, c.fitOrder) << c.line;
    EXPECT_EQ(d.settings.orderEntry, c.orderEntry) << c.line;
    EXPECT_EQ(d.settings.period, c.period) << c.line;
    EXPECT_EQ(d.settings.scanIncrement, c.increment) << c.line;
    EXPECT_EQ(d.settings.scanLength, c.length) << c.line;
    EXPECT_EQ(d.settings.plotScale, c.plotScale) << c.line;
  }
}

TEST(SettingsDialogue, NegativeOrderSetsUpARatioScan) {
  Dialogue d;
  EXPECT_EQ(d.enter("   -4      10.0       0.1"), SettingsOutcome::StartRun);
  EXPECT_EQ(d.settings.fitOrder, 4);
  EXPECT_EQ(d.settings.orderEntry, -4);
  EXPECT_EQ(d.settings.scanIncrement, 0.1);
  EXPECT_EQ(d.settings.scanRatio, 1.02);  // 1 + 2 x 0.1 / 10, rounded to 64 bits

  // A negative increment scans towards shorter periods; a zero one keeps the current increment.
  Dialogue down;
  down.enter("   -5              -0.2");
  EXPECT_EQ(down.settings.scanIncrement, -0.2);
  Dialogue keep;
  keep.enter("-5");
  EXPECT_EQ(keep.settings.fitOrder, 5);
  EXPECT_EQ(keep.settings.scanIncrement, 0.009999999776482582);
  // 1 + 2 x 0.009999999776482582 / 10 in extended precision, rounded to 64 bits.
  EXPECT_EQ(keep.settings.scanRatio, 1.0019999999552964);
}

TEST(SettingsDialogue, ShownOrderFollowsTheLastOrderEntry) {
  Dialogue d;
  d.enter("   -4      x");  // the negative order is stored before the letter fails
  d.enter("A");
  EXPECT_NE(d.screen.find("   -4  10.00000"), std::string::npos) << d.screen;
  // The empty order field now takes the shown negative order: a ratio scan of order 4.
  d.enter("");
  EXPECT_EQ(d.settings.orderEntry, -4);
  EXPECT_EQ(d.settings.fitOrder, 4);

  // With a positive entry the prompt shows the current fit order (lowered by a report, say).
  Dialogue p;
  p.settings.fitOrder = 3;
  p.enter("");
  EXPECT_NE(p.screen.find("\n    3  10.00000"), std::string::npos) << p.screen;
  EXPECT_EQ(p.settings.fitOrder, 3);
}

TEST(SettingsDialogue, EndOfInputIsItsOwnOutcome) {
  FitSettings settings;
  ObservationSet set;
  std::istringstream in("");
  std::ostringstream out;
  ConsoleSink console(out);
  ConsoleSource keyboard(in, out);
  EXPECT_EQ(runSettingsDialogue(console, keyboard, set, settings), SettingsOutcome::EndOfInput);
}

}  // namespace
}  // namespace lcfit
