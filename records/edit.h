#pragma once
// The editing of single values: the text that one Aw, Iw or Fw.d item writes, and the value
// that one such item reads from its field. Every formatting and conversion rule of the record
// layouts lives here; the layout interpreters only cut records into fields.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lcfit::edit {

// Aw output: right-justified in w columns when shorter, otherwise its first w characters.
std::string formatAlpha(std::string_view value, int width);

// Iw output: the digits with a leading minus for negative values, right-justified; w asterisks
// when they do not fit.
std::string formatInteger(std::int32_t value, int width);

// Fw.d output of the exact binary value: rounded at d decimals with a first dropped digit of 5
// or more raising the magnitude, no digit before the point for a zero integer part (but "0."
// when d is 0), a minus sign only when the rounded value is not zero, right-justified; w
// asterisks when the text does not fit or the value is not finite.
std::string formatReal(double value, int width, int decimals);

// The digits of a finite magnitude rounded at `decimals` decimals as formatReal rounds it: at
// least `decimals` of them, the last `decimals` the fraction (an integer part of zero gives no
// digit, a carry one more). Worked out in 128-bit integers where they hold the value, from the
// exact decimal expansion otherwise.
std::string roundedDigits(double magnitude, int decimals);
// The same from the exact decimal expansion, always: the definition the other is held to.
std::string roundedDigitsOfExpansion(double magnitude, int decimals);

// Aw input into a text variable of `targetLength` characters. `columns` holds the w columns of
// the field, already padded with blanks past the end of the record.
std::string readAlpha(std::string_view columns, std::size_t targetLength);

// Iw and Fw.d input. `field` is the part of the field that lies inside the record (cut at the
// record end and before an ending comma). Blanks and tabs before the first other character are
// ignored; after it each one is the digit 0. Nothing returned means a conversion failure: a
// character that cannot stand there, or a value outside the destination's range.
std::optional<std::int32_t> readInteger(std::string_view field);
// Without a decimal point the last `decimals` digits are the fraction. The decimal value is
// rounded once, correctly, to the destination type; underflow gives zero or a subnormal.
std::optional<float> readFloat(std::string_view field, int decimals);
std::optional<double> readDouble(std::string_view field, int decimals);

}  // namespace lcfit::edit
