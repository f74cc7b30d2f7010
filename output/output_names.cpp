#include "output/output_names.h"

#include <cstddef>

#include "input/file_names.h"
#include "records/text.h"

namespace lcfit {

namespace {

// The answer is read into 12 characters, so position 13 is always blank and ends the search.
constexpr std::size_t kLastExtensionPoint = 13;

// The answer is read into this many characters of the name field.
constexpr std::size_t kMenuAnswerLength = 12;

std::string filledField(std::string_view nameField) {
  std::string field(nameField.substr(0, kNameFieldLength));
  field.resize(kNameFieldLength, ' ');
  return field;
}

// A directory part, up to and including the last "/", is kept as typed: the name follows it.
std::size_t nameStart(const std::string& field) {
  const std::size_t slash = field.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The first dot or blank of the name (0-based), looked for before `lastPoint`.
std::size_t extensionPoint(const std::string& field, std::size_t lastPoint) {
  std::size_t point = nameStart(field);
  while (point + 1 < lastPoint && field[point] != '.' && field[point] != ' ') ++point;
  return point;
}

OutputNames namesFromField(std::string field, std::size_t lastPoint) {
  const std::size_t point = extensionPoint(field, lastPoint);
  if (field[point] != '.') field.replace(point, 4, ".CMP");
  std::string summary = field;
  summary.replace(point + 1, 3, "FAZ");
  return OutputNames{withoutTrailingBlanks(field), withoutTrailingBlanks(summary)};
}

// A name of any length in a field with room for ".CMP" after it, searched to its end.
std::string wideField(std::string_view name) {
  std::string field(name);
  field.resize(name.size() + 4, ' ');
  return field;
}

}  // namespace

std::optional<std::string_view> outputNameRefusal(std::string_view typedAnswer, std::string_view nameField) {
  const std::size_t blank = typedAnswer.find(' ');
  const std::size_t beforeBlank = blank == std::string_view::npos ? typedAnswer.size() : blank;
  if (typedAnswer.find('/') != std::string_view::npos && beforeBlank > kMenuAnswerLength) {
    return kNameTooLongMessage;
  }
  const std::string field = filledField(nameField);
  if (extensionPoint(field, kLastExtensionPoint) == nameStart(field)) return kNoFileNameMessage;
  return std::nullopt;
}

OutputNames makeOutputNames(std::string_view nameField) {
  return namesFromField(filledField(nameField), kLastExtensionPoint);
}

std::optional<std::string_view> wholeNameRefusal(std::string_view name) {
  const std::string field = wideField(name);
  if (extensionPoint(field, name.size() + 1) == nameStart(field)) return kNoFileNameMessage;
  return std::nullopt;
}

OutputNames outputNamesOf(std::string_view name) { return namesFromField(wideField(name), name.size() + 1); }
}  // namespace lcfit
