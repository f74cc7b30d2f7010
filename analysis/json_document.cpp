/*
 * Makes JSON values in which a number that is missing or not finite is null, and writes a finished
 * tree as one line by recursion. The number overloads decide what a value is when the tree is
 * built; text then walks it and appends to a single string.
 */
#include "analysis/json_document.h"

#include <charconv>
#include <cmath>

#include "analysis/numbers.h"

namespace lcfit::analysis::json {

Document number(double value) { return std::isfinite(value) ? Document(value) : Document(nullptr); }

Document number(float value) {
  if (!std::isfinite(value)) return nullptr;
  // Widening the float directly would expose its binary error: 0.1f would be written as
  // 0.10000000149011612. Reading its shortest digits back as a double holds 0.1 instead.
  const std::string digits = exactText(value);
  double named = 0.0;
  std::from_chars(digits.data(), digits.data() + digits.size(), named);
  return named;
}

Document number(std::optional<double> value) { return value ? number(*value) : Document(nullptr); }

Document textOrNull(const std::string& text) { return text.empty() ? Document(nullptr) : Document(text); }

namespace {

void write(const Document& value, std::string& out) {
  switch (value.type()) {
    case Document::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ", ";
        first = false;
        // The key goes through the string case below, so it gets the same quoting and escaping as
        // a text value.
        write(Document(key), out);
        out += ": ";
        write(member, out);
      }
      out += '}';
      return;
    }
    case Document::value_t::array: {
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i) out += ", ";
        write(value[i], out);
      }
      out += ']';
      return;
    }
    case Document::value_t::number_float: {
      const double number = value.get<double>();
      // Catches a double that was put into the tree without number().
      out += std::isfinite(number) ? exactText(number) : "null";
      return;
    }
    case Document::value_t::string:
      // The library's escaping; a byte that is not UTF-8 (a file name's, say) becomes U+FFFD
      // rather than text no JSON reader takes.
      out += value.dump(-1, ' ', false, Document::error_handler_t::replace);
      return;
    default:  // null, booleans and whole numbers as the library writes them
      out += value.dump();
      return;
  }
}

}  // namespace

std::string text(const Document& document) {
  std::string out;
  write(document, out);
  return out;
}

}  // namespace lcfit::analysis::json
