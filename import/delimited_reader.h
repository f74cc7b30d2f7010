#pragma once
// Delimited text: CSV, TSV or whitespace columns, with or without a header row.

#include <optional>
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

// Where the rows of a delimited text start: the first line that is not a comment decides the
// separator, and it is the header row when it holds names only (not one of its fields reads as a
// number). Nothing for a text of comments only.
struct DelimitedStart {
  Separator separator = Separator::Comma;
  std::vector<std::string> header;  // empty without a header row
  long headerLine = 0;              // 1-based; 0 without a header row
  std::size_t firstRow = 0;         // index of the first line below the header (or the first line)
};
std::optional<DelimitedStart> delimitedStart(const std::vector<std::string>& lines);

// Blank, or a "#" comment.
bool isCommentLine(std::string_view line);

// A column chosen by the options: its index from 0 and the name shown in messages.
struct Column {
  std::size_t index = 0;
  std::string name;
};

// `wanted` is a header name (any case) or a number from 1 up to the command line's limit; `role`
// names the column in messages ("time", "band", "object"). Throws ImportError naming the file
// (and the header's line) for a column that cannot be found.
Column resolveColumn(const std::string& wanted, const std::vector<std::string>& header, long headerLine,
                     const BadLines& lines, const char* role);

// One light curve, or one per value of --band, in the order of first appearance or the order
// given; the observations in file order. Throws ImportError for an unknown column name.
ImportedSet readDelimited(const std::vector<std::string>& lines, const ImportOptions& options,
                          BadLines& badLines);

}  // namespace lcfit::import
