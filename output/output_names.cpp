#include "output/output_names.h"

#include <cstddef>

#include "input/file_names.h"
#include "records/text.h"

namespace lcfit {

namespace {

// The answer is read into 12 characters, so position 13 is always blank and ends the search.
constexpr std::size_t kLastExtensionPoint = 13;

}  // namespace

OutputNames makeOutputNames(std::string_view nameField) {
  std::string field(nameField.substr(0, kNameFieldLength));
  field.resize(kNameFieldLength, ' ');

  // A directory part, up to and including the last "/", is kept as typed: the extension point is
  // looked for in the name that follows it.
  const std::size_t slash = field.rfind('/');
  std::size_t point = slash == std::string::npos ? 0 : slash + 1;  // 0-based
  while (point + 1 < kLastExtensionPoint && field[point] != '.' && field[point] != ' ') ++point;

  if (field[point] != '.') field.replace(point, 4, ".CMP");
  std::string summary = field;
  summary.replace(point + 1, 3, "FAZ");

  return OutputNames{withoutTrailingBlanks(field), withoutTrailingBlanks(summary)};
}
}  // namespace lcfit
