#pragma once
// Failures of an import. Every one names the input file, and where it can the line and column,
// because the observer has to find and mend the spot; nothing is written after one.

#include <stdexcept>
#include <string>
#include <string_view>

namespace lcfit::import {

// A fault of one line of the input: the line number, the column (1-based field number, or the
// character position for lines that are not split into fields) and what is wrong.
struct LineFault {
  long line = 0;
  int column = 0;
  std::string columnName;  // e.g. "mag"; may be empty
  std::string reason;
  bool valueDoesNotFit = false;  // a number that was read but does not fit its field
};

// A value quoted from an input file or a command line, cut so that a message stays one readable
// line: at most kExcerptLength characters, then "..." for the rest; control characters show
// as "?".
inline constexpr std::size_t kExcerptLength = 40;
std::string excerpt(std::string_view text);

// "FILE, line L, column C (NAME): REASON"
std::string describeFault(const std::string& file, const LineFault& fault);

class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void failAt(const std::string& file, const LineFault& fault) {
  throw ImportError(describeFault(file, fault));
}

}  // namespace lcfit::import
