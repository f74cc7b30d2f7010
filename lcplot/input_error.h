#pragma once
// The one kind of failure lcplot reports: a file it cannot use, named together with the record
// at fault, on one console line.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace lcfit::lcplot {

class InputError : public std::runtime_error {
 public:
  // A message that names its file itself (from the readers of observers' files).
  explicit InputError(const std::string& message) : std::runtime_error(oneLine(message)) {}
  // "<file>: <problem>"
  InputError(const std::string& file, const std::string& problem)
      : std::runtime_error(oneLine(file + ": " + problem)) {}
  // "<file>: record <n>: <problem>"
  InputError(const std::string& file, std::size_t record, const std::string& problem)
      : std::runtime_error(oneLine(file + ": record " + std::to_string(record) + ": " + problem)) {}

 private:
  // Names and records quoted from the user's files may hold control characters.
  static std::string oneLine(std::string text) {
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
  }
};

}  // namespace lcfit::lcplot
