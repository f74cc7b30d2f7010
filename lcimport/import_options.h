#pragma once
// The command line of lcimport.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lcfit::import {

struct ImportOptions {
  std::string input;
  std::string output;  // empty: the input's base name with ".V"
  bool force = false;
  bool skipBad = false;
  bool help = false;
  std::optional<std::string> title;
  double timeOffset = 0.0;
  std::optional<double> nightGapHours;
  // ALCDEF
  std::optional<std::string> groupBy;  // metadata key, upper case
  std::vector<int> blocks;             // 1-based block numbers to keep; empty: all
  // Delimited text
  std::vector<std::string> columns;  // time, magnitude, uncertainty: names or 1-based numbers
  std::optional<std::string> bandColumn;
  std::vector<std::string> bandOrder;  // empty: order of first appearance
};

// Nothing parsed but a message for a malformed command line.
using ParsedOptions = std::variant<ImportOptions, std::string>;
ParsedOptions parseOptions(std::span<const std::string> arguments);

// The text of --help.
std::string_view helpText();

// Splits "a,b,c" at commas; empty items are kept (and refused by the callers).
std::vector<std::string> splitList(std::string_view list);

}  // namespace lcfit::import
