#pragma once
// The lines of an input file, and the handling of bad lines that both readers share.

#include <string>
#include <string_view>
#include <vector>

#include "import/import_error.h"
#include "import/imported_set.h"

namespace lcfit::import {

// Line i (from 0) is line i + 1 of the file, without its line end (LF, CR LF or CR).
std::vector<std::string> splitInputLines(std::string_view text);

std::string_view trimBlanks(std::string_view text);  // blanks and tabs at both ends
bool isBlankLine(std::string_view line);

// Bad lines are left out and listed; the import then stops at the first one, or, under
// --skip-bad, goes on without them. Reading on past the first one tells a file with a bad line
// from a file in which no line can be read.
class BadLines {
 public:
  BadLines(std::string file, std::vector<SkippedLine>& skipped, const std::vector<long>* lineNumbers = nullptr)
      : file_(std::move(file)), skipped_(skipped), lineNumbers_(lineNumbers) {}
  // The fault's line is a line of the text read; it is reported as the file's line.
  void handle(const LineFault& fault);
  long fileLine(long line) const;
  const std::string& file() const { return file_; }
  bool any() const { return seen_; }
  const LineFault& first() const { return first_; }

 private:
  std::string file_;
  std::vector<SkippedLine>& skipped_;
  const std::vector<long>* lineNumbers_;
  bool seen_ = false;
  LineFault first_;
};

}  // namespace lcfit::import
