#pragma once
// How an observer's file is read (and, for lcimport, where it is written).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lcfit::import {

// The largest column number --columns and --band take: far beyond any observer's table, and
// small enough for every count and message that holds it.
inline constexpr std::size_t kLastColumnNumber = 1000000;

struct ImportOptions {
  std::string input;
  std::string output;  // empty: the input's base name with ".V"
  bool force = false;
  bool skipBad = false;
  bool help = false;
  bool version = false;
  std::optional<std::string> title;
  double timeOffset = 0.0;
  std::optional<double> nightGapHours;
  std::optional<double> errorFloor;  // positive uncertainties below it are raised to it
  // ALCDEF
  std::optional<std::string> groupBy;  // metadata key, upper case
  std::vector<int> blocks;             // 1-based block numbers to keep; empty: all
  // Delimited text
  std::vector<std::string> columns;  // time, magnitude, uncertainty: names or 1-based numbers
  std::optional<std::string> bandColumn;
  std::vector<std::string> bandOrder;  // empty: order of first appearance
  // The file's line of each line of the text read, when the text is a part of a file (one
  // object's rows, say); empty: line i of the text is line i of the file.
  std::vector<long> lineNumbers;
};

// Splits "a,b,c" at commas; empty items are kept (and refused by the callers).
std::vector<std::string> splitList(std::string_view list);

}  // namespace lcfit::import
