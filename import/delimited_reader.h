#pragma once
// Delimited text: CSV, TSV or whitespace columns, with or without a header row.

#include <string>
#include <string_view>
#include <vector>

#include "import/import_options.h"
#include "import/imported_set.h"
#include "import/input_text.h"

namespace lcfit::import {

enum class Separator { Comma, Semicolon, Tab, Whitespace };

// Decided by the first line that is not a comment: a tab, else a comma, else a semicolon,
// else runs of blanks.
Separator separatorOf(std::string_view firstLine);

// The fields of a line, trimmed of blanks; a CSV field in double quotes loses its quotes.
std::vector<std::string> splitFields(std::string_view line, Separator separator);

// One light curve, or one per value of --band, in the order of first appearance or the order
// given; the observations in file order. Throws ImportError for an unknown column name.
ImportedSet readDelimited(const std::vector<std::string>& lines, const ImportOptions& options,
                          BadLines& badLines);

}  // namespace lcfit::import
