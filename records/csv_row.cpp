/*
 * Quotes one CSV field and splits a row back into fields, undoing the quoting but not the blanks
 * that replaced line ends.
 */
#include "records/csv_row.h"

namespace lcfit {

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return quoted + "\"";
}

std::vector<std::string> csvFieldsOf(std::string_view line) {
  // An empty line gives one empty field, and a trailing comma an empty last one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Must come before the lone quote's test, and only inside quotes: "a""b" reads as a"b, while
    // "" alone opens and closes an empty field.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace lcfit
