#include "import/import_error.h"

namespace lcfit::import {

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
