/*
 * Turns a period in hours into text for a ten-column field, reads such text back with
 * edit::readDouble, and builds the settings line; typeablePeriod chains the first two, so its
 * result carries the field's rounding.
 */
#include "analysis/settings_line.h"

#include <cmath>
#include <cstdio>

#include "records/edit.h"

namespace lcfit::analysis {

namespace {
constexpr int kFieldWidth = 10;
constexpr int kPeriodDecimals = 5;  // the implied decimals of the field: never used, as the text has its point
}  // namespace

std::optional<std::string> periodFieldText(double hours) {
  if (!(hours > 0) || !std::isfinite(hours)) return std::nullopt;
  // Starts at nine decimals and drops one until the text fits: 300.1234567 is too long at seven
  // decimals and becomes "300.123457" at six.
  for (int decimals = kFieldWidth - 1; decimals >= 0; --decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, hours);
    std::string field = text;
    if (field.rfind("0.", 0) == 0) field.erase(0, 1);  // ".123456789": the point starts the field
    if (static_cast<int>(field.size()) <= kFieldWidth) {
      // A period such as 1e-12 fits as ".000000000" but reads back as zero, so it is refused.
      if (!(periodFromField(field) > 0)) return std::nullopt;
      return field;
    }
  }
  return std::nullopt;
}

double periodFromField(const std::string& text) {
  return edit::readDouble(text, kPeriodDecimals).value_or(0.0);
}

std::optional<double> typeablePeriod(double hours) {
  const auto text = periodFieldText(hours);
  if (!text) return std::nullopt;
  return periodFromField(*text);
}

std::string settingsLine(std::int32_t order, const std::string& periodText) {
  char line[80];
  std::snprintf(line, sizeof line, "%5d%10s%10s%5d", order, periodText.c_str(), "0.00001", 1);
  return line;
}

}  // namespace lcfit::analysis
