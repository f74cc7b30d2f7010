/*
 * Turns floating-point values into text through std::to_chars, with the non-finite ones spelled
 * out beforehand.
 */
#include "analysis/numbers.h"

#include <charconv>
#include <cmath>

namespace lcfit::analysis {

namespace {
// Kept generic so that a float is never widened: 0.1f gives "0.1", not the longer digits of its
// double.
template <typename Real>
std::string shortest(Real value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}
}  // namespace

std::string exactText(double value) { return shortest(value); }
std::string exactText(float value) { return shortest(value); }

}  // namespace lcfit::analysis
