#include "import/import_error.h"

namespace lcfit::import {

std::string excerpt(std::string_view text) {
  if (text.size() <= kExcerptLength) return std::string(text);
  return std::string(text.substr(0, kExcerptLength)) + "... (" + std::to_string(text.size()) + " characters)";
}

std::string describeFault(const std::string& file, const LineFault& fault) {
  std::string text = file;
  if (fault.line > 0) text += ", line " + std::to_string(fault.line);
  if (fault.column > 0) {
    text += ", column " + std::to_string(fault.column);
    if (!fault.columnName.empty()) text += " (" + fault.columnName + ")";
  }
  return text + ": " + fault.reason;
}

}  // namespace lcfit::import
