#pragma once
// The settings line that makes lcfit's dialogue fit once at a period: order, period, increment
// and length in their fixed columns, the period with all the digits its 10-column field holds.

#include <cstdint>
#include <optional>
#include <string>

namespace lcfit::analysis {

// The period as the dialogue's period field would hold it: the most decimals that fit ten
// columns (e.g. "2.58014237", "300.123457"); nothing for a period that cannot be typed there.
std::optional<std::string> periodFieldText(double hours);

// The period that the dialogue reads from that text (the same conversion).
double periodFromField(const std::string& text);

// The period as the dialogue will fit it: the nearest one its period field can hold.
std::optional<double> typeablePeriod(double hours);

// "    4  2.58014237   0.00001    1": order (columns 1-5), period (6-15), a positive increment
// that keeps the run a plain scan (16-25) and the length 1 (26-30).
std::string settingsLine(std::int32_t order, const std::string& periodText);

}  // namespace lcfit::analysis
