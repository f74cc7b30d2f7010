/*
 * Expands a double into its full decimal digits with integer arithmetic, so nothing is rounded.
 * exactDecimalDigits splits the value into an integer mantissa and a power of two, lets BigDecimal
 * multiply the mantissa by powers of 2 or 5, then cuts the resulting digit string at the decimal
 * point.
 */
#include "records/exact_decimal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace lcfit {

namespace {

// An unsigned integer in base 10^9 limbs, least significant first: just enough arithmetic for
// m * 2^n and m * 5^n.
class BigDecimal {
 public:
  // The loop body runs at least once, so zero still gets a limb and digits() can rely on back().
  explicit BigDecimal(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
      value /= kBase;
    } while (value != 0);
  }

  // factor < 2^31 keeps limb * factor + carry below 2^64.
  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    // The carry stays below the factor, which may exceed 10^9, so up to two new limbs can be
    // needed.
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }

  // largestPowerFactor must equal base to the largestPowerExponent and stay below 2^31. For 2^31
  // the call multiplies by 2^29 once, then by the remaining 4.
  void multiplyByPowerOf(std::uint32_t base, std::uint32_t largestPowerFactor, int largestPowerExponent,
                         int exponent) {
    for (; exponent >= largestPowerExponent; exponent -= largestPowerExponent) multiplyBy(largestPowerFactor);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= base;
    if (rest != 1) multiplyBy(rest);
  }

  std::string digits() const {
    std::string text = std::to_string(limbs_.back());
    for (auto it = limbs_.rbegin() + 1; it != limbs_.rend(); ++it) {
      const std::string limb = std::to_string(*it);
      // Lower limbs need their inner zeros: limbs 5 and 1 stand for 1000000005, not 15.
      text.append(9 - limb.size(), '0');
      text += limb;
    }
    return text;
  }

 private:
  static constexpr std::uint32_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

}  // namespace

DecimalDigits exactDecimalDigits(double magnitude) {
  if (magnitude == 0.0) return {};
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  // magnitude = mantissa * 2^scale with an integer mantissa of at most 53 bits.
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  int scale = exponent - 53;
  // Dropping factors of two keeps the power of 5 small. 0.5 starts as 2^52 with scale -53 and ends
  // as 1 with scale -1.
  while (scale < 0 && mantissa % 2 == 0) {
    mantissa /= 2;
    ++scale;
  }

  BigDecimal value(mantissa);
  if (scale >= 0) {
    value.multiplyByPowerOf(2, 1u << 29, 29, scale);
    return {value.digits(), {}};
  }
  // mantissa / 2^k = mantissa * 5^k / 10^k: the digits of mantissa * 5^k with the point k
  // places from the right.
  const int fractionDigits = -scale;
  value.multiplyByPowerOf(5, 1'220'703'125u, 13, fractionDigits);
  std::string digits = value.digits();
  // 0.0625 is 1 / 2^4, giving 625 with four fractional digits, so it is padded to "0625" before
  // the cut.
  if (digits.size() < static_cast<std::size_t>(fractionDigits))
    digits.insert(0, static_cast<std::size_t>(fractionDigits) - digits.size(), '0');
  const std::size_t pointAt = digits.size() - static_cast<std::size_t>(fractionDigits);
  DecimalDigits result{digits.substr(0, pointAt), digits.substr(pointAt)};
  const auto firstNonZero = result.integerPart.find_first_not_of('0');
  result.integerPart.erase(0, firstNonZero == std::string::npos ? result.integerPart.size() : firstNonZero);
  const auto lastNonZero = result.fractionPart.find_last_not_of('0');
  result.fractionPart.erase(lastNonZero == std::string::npos ? 0 : lastNonZero + 1);
  return result;
}

}  // namespace lcfit
