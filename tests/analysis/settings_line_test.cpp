// The settings line gives the dialogue the period that lcscan fitted, to the last bit.
#include "analysis/settings_line.h"

#include <gtest/gtest.h>

#include "dialogue/fit_layouts.h"
#include "dialogue/settings_dialogue.h"
#include "records/layout.h"
#include "records/source.h"

namespace lcfit::analysis {
namespace {

// What the dialogue's entry layout reads from the line.
SettingsEntry readEntry(const std::string& line, std::int32_t& order) {
  MemorySource source(line);
  SettingsEntry entry;
  // The pointers must stand in the order of the layout's fields, because values are stored by
  // position. The order number leaves through the reference parameter, the rest through the entry.
  const Target targets[] = {&order, &entry.period, &entry.increment, &entry.length, &entry.plotScale};
  readRecords(source, parseLayout(kSettingsEntryLayout), targets);
  return entry;
}

TEST(SettingsLine, AllTheDigitsTheFieldHoldsAndTheSamePeriodBack) {
  struct Case {
    double period;
    const char* text;
  };
  // Each text fills ten characters: 74.83488 is padded with zeros, and 0.0123456789 drops its
  // leading zero to gain a digit, giving .012345679.
  const Case cases[] = {{2.580142371, "2.58014237"}, {300.1234567, "300.123457"}, {0.0123456789, ".012345679"},
                        {74.83488, "74.8348800"}, {12345.678, "12345.6780"}};
  for (const Case& c : cases) {
    const auto text = periodFieldText(c.period);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.text);
    const std::string line = settingsLine(7, *text);
    EXPECT_EQ(line.size(), 30u);
    std::int32_t order = 0;
    const SettingsEntry entry = readEntry(line, order);
    EXPECT_EQ(order, 7);
    EXPECT_EQ(entry.period, periodFromField(*text));
    // Equality is exact, yet against the rounded period: 2.580142371 comes back as 2.58014237.
    EXPECT_EQ(entry.period, *typeablePeriod(c.period));
    EXPECT_GT(entry.increment, 0.0);
    EXPECT_EQ(entry.length, 1);
  }
  // No blank parts order 4 from the period, so only the widths 5, 10, 10 and 5 separate the
  // fields.
  EXPECT_EQ(settingsLine(4, "2.58014237"), "    42.58014237   0.00001    1");
  EXPECT_FALSE(periodFieldText(0.0));
  EXPECT_FALSE(periodFieldText(1e12));
}

}  // namespace
}  // namespace lcfit::analysis
