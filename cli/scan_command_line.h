#pragma once
// lcscan's command line, which the Python survey and the explorer take too (each object of a
// survey is searched as lcscan searches one input).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "analysis/search.h"
#include "cli/option_table.h"
#include "import/import_options.h"

namespace lcfit::cli {

struct ScanOptions {
  std::vector<std::string> inputs;
  import::ImportOptions reading;  // how CSV and ALCDEF inputs are read
  analysis::SearchOptions search;
  std::optional<std::string> table;  // -o: the scan table of a single input
  std::optional<std::string> scanRecords;  // --scn: lcfit's scan records as well
  std::optional<std::string> summary;
  std::optional<std::string> objectColumn;  // one delimited input of many objects
  bool resume = false;
  std::optional<bool> tables;  // --table/--no-table; default: on, off under --summary with several objects
  bool force = false;
  bool json = false;
  bool help = false;
  bool version = false;
  std::optional<bool> compare;  // default: on for a single input
  bool zeroPointsGiven = false;
  std::int64_t maxTrials = 10'000'000;
};

// The options, or the message (one line) for a bad command line.
using ParsedScanOptions = std::variant<ScanOptions, std::string>;
ParsedScanOptions parseScanOptions(std::span<const std::string> arguments);

std::string scanHelpText();

// The options that decide a search's rows, as a command line (the summary records it, and a
// resume with other options is refused): grid, zero points, minima, refinement, bootstrap and
// how inputs are read. Not the outputs, threads, --force, nor the model comparison (which is
// in no column, and on by default for one input only, so that a resume of the last object
// left takes the same text).
std::string searchOptionsText(const ScanOptions& options);

}  // namespace lcfit::cli
