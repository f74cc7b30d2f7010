#include "records/edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>

#include "records/exact_decimal.h"

namespace lcfit::edit {

namespace {

std::string rightJustified(const std::string& text, int width) {
  const auto columns = static_cast<std::size_t>(width < 0 ? 0 : width);
  if (text.size() > columns) return std::string(columns, '*');
  return std::string(columns - text.size(), ' ') + text;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Reads the characters of a numeric field one by one, with the blank rule applied: blanks and
// tabs before the first other character are gone, later ones read as '0'.
class FieldCursor {
 public:
  explicit FieldCursor(std::string_view field) : field_(field) {
    while (at_ < field_.size() && isBlank(field_[at_])) ++at_;
  }
  bool done() const { return at_ >= field_.size(); }
  char peek() const { return isBlank(field_[at_]) ? '0' : field_[at_]; }
  void advance() { ++at_; }

 private:
  std::string_view field_;
  std::size_t at_ = 0;
};

// Saturates far beyond any exponent a float or double can take, so that the overflow test is
// still right and the arithmetic cannot wrap.
constexpr long long kExponentLimit = 1'000'000'000;

// A real field taken apart: decimal digits, the power of ten to scale them by and the sign.
struct DecimalNumber {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  long long exponent = 0;
};

std::optional<DecimalNumber> scanReal(std::string_view field, int decimals) {
  FieldCursor cursor(field);
  DecimalNumber number;
  if (!cursor.done() && (cursor.peek() == '+' || cursor.peek() == '-')) {
    number.negative = cursor.peek() == '-';
    cursor.advance();
  }
  bool sawPoint = false;
  bool sawMantissa = false;  // a digit or the point
  long long fractionDigits = 0;
  for (; !cursor.done(); cursor.advance()) {
    const char c = cursor.peek();
    if (isDigit(c)) {
      if (!(number.digits.empty() && c == '0')) number.digits += c;
      if (sawPoint) ++fractionDigits;
      sawMantissa = true;
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
      sawMantissa = true;
    } else {
      break;
    }
  }

  long long exponent = 0;
  if (!cursor.done()) {
    // An exponent: a letter with an optional sign, or a sign straight after the digits. Without
    // digits it is 0.
    if (!sawMantissa) return std::nullopt;
    const char marker = cursor.peek();
    const bool letter = marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd';
    if (!letter && marker != '+' && marker != '-') return std::nullopt;
    cursor.advance();
    bool negativeExponent = marker == '-';
    if (letter && !cursor.done() && (cursor.peek() == '+' || cursor.peek() == '-')) {
      negativeExponent = cursor.peek() == '-';
      cursor.advance();
    }
    for (; !cursor.done(); cursor.advance()) {
      const char digit = cursor.peek();
      if (!isDigit(digit)) return std::nullopt;
      exponent = std::min(exponent * 10 + (digit - '0'), kExponentLimit);
    }
    if (negativeExponent) exponent = -exponent;
  }
  number.exponent = exponent - (sawPoint ? fractionDigits : decimals);
  return number;
}

template <typename Real>
std::optional<Real> readReal(std::string_view field, int decimals) {
  const auto number = scanReal(field, decimals);
  if (!number) return std::nullopt;
  if (number->digits.empty()) return Real{0};
  // Only digits and an exponent go to the library, so the locale's decimal point plays no part;
  // strtof and strtod round correctly straight to their own type.
  const std::string text = number->digits + "e" + std::to_string(number->exponent);
  Real value;
  if constexpr (std::is_same_v<Real, float>) {
    value = std::strtof(text.c_str(), nullptr);
  } else {
    value = std::strtod(text.c_str(), nullptr);
  }
  if (std::isinf(value)) return std::nullopt;  // outside the range; underflow is a value
  return number->negative ? -value : value;
}

}  // namespace

std::string formatAlpha(std::string_view value, int width) {
  const auto columns = static_cast<std::size_t>(width < 0 ? 0 : width);
  if (value.size() < columns) return std::string(columns - value.size(), ' ') + std::string(value);
  return std::string(value.substr(0, columns));
}

std::string formatInteger(std::int32_t value, int width) {
  return rightJustified(std::to_string(value), width);
}

std::string roundedDigitsOfExpansion(double magnitude, int decimals) {
  const auto kept = static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
  const DecimalDigits exact = exactDecimalDigits(magnitude);
  // All kept digits in one string, so that a carry runs from the fraction into the integer part.
  std::string digits = exact.integerPart + exact.fractionPart.substr(0, std::min(kept, exact.fractionPart.size()));
  if (exact.fractionPart.size() < kept) digits.append(kept - exact.fractionPart.size(), '0');
  if (exact.fractionPart.size() > kept && exact.fractionPart[kept] >= '5') incrementDigits(digits);
  return digits;
}

namespace {

using Wide = unsigned __int128;

int bitWidth(Wide v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  const auto low = static_cast<std::uint64_t>(v);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// The same digits from the binary value m 2^e itself, where 128-bit integers hold
// m 2^e 10^decimals (or m 10^decimals, for e < 0): the rounded value is that product shifted
// right by -e, raised by one where the bits shifted out are half or more. Nothing where they do
// not hold it.
std::optional<std::string> roundedDigitsInIntegers(double magnitude, int decimals) {
  constexpr int kMostDecimals = 22;  // 10^22 < 2^74: with m < 2^53 the product stays below 2^127
  if (decimals < 0 || decimals > kMostDecimals) return std::nullopt;
  const auto kept = static_cast<std::size_t>(decimals);
  Wide scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  Wide rounded = 0;
  if (magnitude != 0.0) {
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction 2^exponent
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53;
    const Wide product = static_cast<Wide>(m) * scale;
    if (e >= 0) {
      if (bitWidth(product) + e > 127) return std::nullopt;
      rounded = product << e;
    } else if (-e >= 128) {
      rounded = 0;  // below 2^-75 10^22 < 1/2 of the last kept place
    } else {
      const int shift = -e;
      rounded = product >> shift;
      const Wide dropped = product - (rounded << shift);
      if (dropped >= (static_cast<Wide>(1) << (shift - 1))) ++rounded;
    }
  }
  char text[40];  // 2^128 has 39 digits
  char* first = text;
  char* end = text;  // no digit for zero
  if (rounded >> 64 == 0) {
    // The usual case, in one machine word.
    if (rounded != 0) end = std::to_chars(text, text + sizeof text, static_cast<std::uint64_t>(rounded)).ptr;
  } else {
    first = end = text + sizeof text;
    for (Wide v = rounded; v != 0; v /= 10) *--first = static_cast<char>('0' + static_cast<int>(v % 10));
  }
  const auto count = static_cast<std::size_t>(end - first);
  std::string digits;
  if (count < kept) digits.assign(kept - count, '0');
  digits.append(first, end);
  return digits;
}

}  // namespace

std::string roundedDigits(double magnitude, int decimals) {
  if (std::optional<std::string> digits = roundedDigitsInIntegers(magnitude, decimals)) return *std::move(digits);
  return roundedDigitsOfExpansion(magnitude, decimals);
}

std::string formatReal(double value, int width, int decimals) {
  if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(width < 0 ? 0 : width), '*');
  const auto kept = static_cast<std::size_t>(decimals < 0 ? 0 : decimals);
  const std::string digits = roundedDigits(std::fabs(value), decimals);

  std::string integerPart = digits.substr(0, digits.size() - kept);
  const std::string fraction = digits.substr(digits.size() - kept);
  const bool roundedToZero = digits.find_first_not_of('0') == std::string::npos;
  integerPart.erase(0, std::min(integerPart.find_first_not_of('0'), integerPart.size()));
  if (integerPart.empty() && kept == 0) integerPart.push_back('0');

  std::string text;
  if (std::signbit(value) && !roundedToZero) text += '-';
  text += integerPart;
  text += '.';
  text += fraction;
  return rightJustified(text, width);
}

std::string readAlpha(std::string_view columns, std::size_t targetLength) {
  if (columns.size() >= targetLength) return std::string(columns.substr(columns.size() - targetLength));
  return std::string(columns) + std::string(targetLength - columns.size(), ' ');
}

std::optional<std::int32_t> readInteger(std::string_view field) {
  FieldCursor cursor(field);
  bool negative = false;
  if (!cursor.done() && (cursor.peek() == '+' || cursor.peek() == '-')) {
    negative = cursor.peek() == '-';
    cursor.advance();
  }
  // One beyond the largest magnitude keeps the sum bounded while the range test stays exact.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 2;
  long long magnitude = 0;
  for (; !cursor.done(); cursor.advance()) {
    const char c = cursor.peek();
    if (!isDigit(c)) return std::nullopt;
    magnitude = std::min(magnitude * 10 + (c - '0'), kLimit);
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<float> readFloat(std::string_view field, int decimals) { return readReal<float>(field, decimals); }

std::optional<double> readDouble(std::string_view field, int decimals) { return readReal<double>(field, decimals); }

}  // namespace lcfit::edit
