#include "import/import_error.h"

namespace lcfit::import {

std::string excerpt(std::string_view text) {
  std::string shown(text.substr(0, kExcerptLength));
  // A control character would act on the terminal that shows the message.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  if (text.size() > kExcerptLength) shown += "... (" + std::to_string(text.size()) + " characters)";
  return shown;
}

std::string describeFault(const std::string& file, const LineFault& fault) {
  std::string text = file;
  if (fault.line > 0) text += ", line " + std::to_string(fault.line);
  if (fault.column > 0) {
    text += ", column " + std::to_string(fault.column);
    // Column names come from the file's header row, of any length.
    if (!fault.columnName.empty()) text += " (" + excerpt(fault.columnName) + ")";
  }
  return text + ": " + fault.reason;
}

}  // namespace lcfit::import
