/*
 * Formats single JSON values as text, with null for numbers that are missing or not finite.
 */
#include "analysis/json_text.h"

#include <cmath>
#include <cstdio>

#include "analysis/numbers.h"

namespace lcfit::analysis::json {

std::string number(double value) { return std::isfinite(value) ? exactText(value) : "null"; }
std::string number(float value) { return std::isfinite(value) ? exactText(value) : "null"; }
std::string number(std::optional<double> value) { return value ? number(*value) : "null"; }

std::string string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string boolean(bool value) { return value ? "true" : "false"; }

}  // namespace lcfit::analysis::json
