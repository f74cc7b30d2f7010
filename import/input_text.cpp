/*
 * Splits a text into numbered lines and records the faults found in them. The readers pass faults
 * by line of the text; BadLines turns these into lines of the file, keeps the first whole for the
 * error message and lists each as a skipped line.
 */
#include "import/input_text.h"

namespace lcfit::import {

std::vector<std::string> splitInputLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    // Without this step a CR LF would yield an extra empty line and shift the later line numbers.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

std::string_view trimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isBlankLine(std::string_view line) { return trimBlanks(line).empty(); }

long BadLines::fileLine(long line) const {
  if (!lineNumbers_ || line < 1 || static_cast<std::size_t>(line) > lineNumbers_->size()) return line;
  return (*lineNumbers_)[static_cast<std::size_t>(line) - 1];
}

void BadLines::handle(const LineFault& textFault) {
  LineFault fault = textFault;
  fault.line = fileLine(textFault.line);
  if (!seen_) {
    seen_ = true;
    first_ = fault;
  }
  std::string reason;
  if (fault.column > 0) {
    reason = "column " + std::to_string(fault.column);
    if (!fault.columnName.empty()) reason += " (" + fault.columnName + ")";
    reason += ": ";
  }
  skipped_.push_back({fault.line, reason + fault.reason});
}

}  // namespace lcfit::import
