#pragma once
// The lines of an input file, and the handling of bad lines that both readers share.

#include <string>
#include <string_view>
#include <vector>

#include "lcimport/import_error.h"
#include "lcimport/imported_set.h"

namespace lcfit::import {

// Line i (from 0) is line i + 1 of the file, without its line end (LF, CR LF or CR).
std::vector<std::string> splitInputLines(std::string_view text);

std::string_view trimBlanks(std::string_view text);  // blanks and tabs at both ends
bool isBlankLine(std::string_view line);

// A bad line either stops the import or, under --skip-bad, is listed and left out.
class BadLines {
 public:
  BadLines(std::string file, bool skip, std::vector<SkippedLine>& skipped)
      : file_(std::move(file)), skip_(skip), skipped_(skipped) {}
  void handle(const LineFault& fault);
  const std::string& file() const { return file_; }
  // The first fault met, skipped or not (a file where no line can be read is in neither format).
  bool any() const { return seen_; }
  const LineFault& first() const { return first_; }

 private:
  std::string file_;
  bool skip_;
  std::vector<SkippedLine>& skipped_;
  bool seen_ = false;
  LineFault first_;
};

}  // namespace lcfit::import
