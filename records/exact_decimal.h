#pragma once
// The exact decimal digits of a binary floating-point magnitude. Every finite double is a
// dyadic fraction, so its decimal expansion ends: m * 2^-k has exactly k fractional digits.

#include <string>

namespace lcfit {

struct DecimalDigits {
  std::string integerPart;   // no leading zeros; empty when the integer part is zero
  std::string fractionPart;  // no trailing zeros; empty when the value is whole
};

// `magnitude` must be finite and not negative.
DecimalDigits exactDecimalDigits(double magnitude);

}  // namespace lcfit
