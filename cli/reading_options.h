#pragma once
// How an observer's file (ALCDEF, delimited text) is read: the options every command that reads
// observations takes, and Python's read_observations(**kw) with the same names ('-' as '_').

#include <string>
#include <utility>
#include <vector>

#include "cli/option_table.h"
#include "import/import_options.h"

namespace lcfit::cli {

// --columns, --band, --group-by, --blocks, --time-offset, --night-gap, --error-floor, --skip-bad.
Section readingSection(import::ImportOptions& reading);

// The names of the reading options as keywords: "columns", ..., "error_floor", "skip_bad".
std::vector<std::string> readingKeywords();

// Sets the reading option of keyword `keyword` ("error_floor") from its text ("" for a switch
// that is on); throws BadValue naming the keyword for a bad value, or for a keyword that is none
// of them ("... is not a reading option").
void setReadingKeyword(import::ImportOptions& reading, const std::string& keyword, const std::string& value);

// The reading options as one option at a time: `name` as on a command line ("--error-floor"),
// its value (nothing for a switch). Nothing when `name` is none of them; else "" or the message.
// (lcscan's table records them this way, and lcplot reads them back.)
std::optional<std::string> setReadingOption(import::ImportOptions& reading, const std::string& name,
                                            const std::optional<std::string>& value);

}  // namespace lcfit::cli
