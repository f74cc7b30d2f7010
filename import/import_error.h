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

// What an input's fault is, for the caller that answers it: the data are wrong, or the file
// cannot be opened or read at all (the system's answer, which Python raises as OSError).
enum class InputFaultKind { BadData, CannotRead };

// The failure of an input as a value: the file, the line (or the record of an observation file)
// at fault when there is one, and what is wrong; what() is the one-line message made of them.
// Callers take the parts from here, never from the message.
class ImportError : public std::runtime_error {
 public:
  // A message that names no file of its own (a bad option, say).
  explicit ImportError(const std::string& message) : std::runtime_error(message), reason_(message) {}
  // "FILE: REASON"
  ImportError(const std::string& file, const std::string& reason, InputFaultKind kind = InputFaultKind::BadData)
      : std::runtime_error(file + ": " + reason), file_(file), reason_(reason), kind_(kind) {}
  // "FILE, line L, column C (NAME): REASON"
  ImportError(const std::string& file, const LineFault& fault)
      : std::runtime_error(describeFault(file, fault)), file_(file), line_(fault.line), reason_(fault.reason) {}
  // "FILE: record R: REASON", a record of an observation file (lcfit's loader counts records).
  static ImportError atRecord(const std::string& file, long record, const std::string& reason) {
    ImportError error(file + ": record " + std::to_string(record) + ": " + reason);
    error.file_ = file;
    error.line_ = record;
    error.reason_ = reason;
    return error;
  }
  // A message worded otherwise ("cannot open FILE: REASON") about `file`.
  static ImportError about(const std::string& file, const std::string& message, InputFaultKind kind) {
    ImportError error(message);
    error.file_ = file;
    error.kind_ = kind;
    return error;
  }

  const std::string& file() const { return file_; }  // empty where no file is at fault
  long line() const { return line_; }                 // 0: the file as a whole
  const std::string& reason() const { return reason_; }
  InputFaultKind kind() const { return kind_; }

 private:
  std::string file_;
  long line_ = 0;
  std::string reason_;
  InputFaultKind kind_ = InputFaultKind::BadData;
};

[[noreturn]] inline void failAt(const std::string& file, const LineFault& fault) {
  throw ImportError(file, fault);
}

}  // namespace lcfit::import
