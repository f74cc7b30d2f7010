#include "input/file_names.h"

#include "records/text.h"

namespace lcfit {

namespace {
constexpr std::size_t kLastPointPosition = 13;  // room for "SCN" after the point
}  // namespace

std::optional<InputNames> makeInputNames(std::string_view nameField) {
  std::string field(nameField.substr(0, kNameFieldLength));
  field.resize(kNameFieldLength, ' ');

  // A directory part, up to and including the last "/", is kept as typed: the extension point is
  // looked for in the name that follows it.
  const std::size_t slash = field.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t point = field.find_first_of(". ", nameStart);
  if (point == std::string::npos || point + 1 > kLastPointPosition) return std::nullopt;

  if (field[point] == ' ') {
    field[point] = '.';
    field[point + 1] = 'V';
  }
  InputNames names;
  names.observationFile = withoutTrailingBlanks(field);
  field.replace(point + 1, 3, "SCN");
  names.scanFile = withoutTrailingBlanks(field);
  return names;
}
}  // namespace lcfit
