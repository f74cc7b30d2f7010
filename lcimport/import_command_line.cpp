#include "lcimport/import_command_line.h"

#include <algorithm>
#include <string>

#include "import/import_error.h"
#include "import/observation_fields.h"
#include "import/observation_records.h"
#include "records/observation_layouts.h"

namespace lcfit::import {

namespace {

// The title goes into every header record: a line end there would start another record.
bool holdsControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

}  // namespace

ParsedOptions parseOptions(std::span<const std::string> arguments) {
  ImportOptions options;
  bool positional = false;  // after "--": every argument is a file name, "-odd.csv" too
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!positional && argument == "--") {
      positional = true;
      continue;
    }
    if (positional) {
      if (!options.input.empty())
        return "one input file only: '" + excerpt(options.input) + "' and '" + excerpt(argument) + "'";
      options.input = argument;
      continue;
    }
    OptionArgument option(arguments, i);
    const std::string name = option.name();
    auto value = [&option] { return option.value(); };
    auto needsValue = [&] { return name + " needs a value"; };

    if (name == "-h" || name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--force") {
      options.force = true;
    } else if (name == "-o" || name == "--output") {
      const auto text = value();
      if (!text || text->empty()) return needsValue();
      options.output = *text;
    } else if (name == "--title") {
      const auto text = value();
      if (!text) return needsValue();
      if (holdsControlCharacter(*text)) {
        return "--title must not hold a control character (a line end, tab or escape): the title is "
               "part of one header record";
      }
      // Cut to its field, "CSS J1234+5678" would become "CSS J1234" without a word.
      if (headerTitle(*text).size() > static_cast<std::size_t>(kTitleWidth)) {
        return "--title holds at most " + std::to_string(kTitleWidth) + " characters (8 when it starts with V, X or *), not '" +
               excerpt(*text) + "' (" + std::to_string(text->size()) + ")";
      }
      options.title = *text;
    } else if (const auto read = readImportOption(name, value, options)) {
      if (!read->empty()) return *read;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return "unknown option " + excerpt(argument);
    } else if (options.input.empty()) {
      options.input = argument;
    } else {
      return "one input file only: '" + excerpt(options.input) + "' and '" + excerpt(argument) + "'";
    }
  }
  if (!options.help && !options.version && options.input.empty()) return "no input file given";
  return options;
}

std::string_view helpText() {
  return R"(Usage: lcimport INPUT [-o NAME.V] [options]
       lcimport --help | --version

Writes an observation file for lcfit from an ALCDEF file or from delimited text: one
header record per light curve, then its observations (time, magnitude, uncertainty)
in time order, CR LF line ends, and a closing "*" record.

Input formats (recognised by the first line that is not blank or a # comment):
  ALCDEF          STARTMETADATA ... ENDMETADATA, DATA=JD|MAG|MAGERR ... ENDDATA blocks.
                  Every block is one light curve. DELIMITER (PIPE, TAB, COMMA,
                  SEMICOLON) is honoured. The title is OBJECTNAME (or OBJECTNUMBER),
                  the label SESSIONDATE and SESSIONTIME as YYMMDD HH:MM, the phase
                  text the PHASE value.
  delimited text  CSV, TSV or whitespace columns; a first row of names only is a
                  header row. Lines starting with # are comments.

Options:
  -o, --output NAME     output file (default: INPUT's name up to its first "." plus .V)
  --force               replace an existing output file, keeping the earlier one as NAME~
                        (a device or a pipe, /dev/stdout among them, is written into)
  --title TEXT          title (columns 1-9 of each header, no control characters);
                        default: from the ALCDEF metadata, or INPUT's name up to its
                        first "."
  --time-offset D       add D days to every time first (50000 for HJD - 2450000)
  --night-gap HOURS     start a new light curve wherever the times of one light curve
                        jump by more than HOURS (1440 for seasons split at 60 days);
                        each piece's label ends with the whole day of its first time
  --skip-bad            leave out lines that cannot be read or whose values do not fit
                        their fields, and list them in the summary
  --error-floor E       raise every positive uncertainty below E to E (E from 0.0005 to
                        9.999); without it an uncertainty above zero but below 0.0005
                        is a bad line
ALCDEF only:
  --group-by KEY        one light curve per value of metadata KEY (e.g. MPCCODE for one
                        per site, SESSIONDATE for one per night), labelled with the value
  --blocks N,N,...      keep only these blocks (numbered from 1 in file order)
Delimited text only:
  --columns T,M,E       time, magnitude and uncertainty columns by header name or number
                        from 1 (default: 1,2,3)
  --band COL            one light curve per value of column COL, in order of first
                        appearance, labelled with the value
  --band COL=a,b,...    the same in the order given; any other value is a bad line

Times are in days. A full Julian date (above 2400000) is reduced by 2400000 so that it
fits the 11-column time field. No light-time or barycentric correction is applied: the
times are written as given (plus --time-offset).
Magnitudes must lie within -9.999 to 99.999 and uncertainties within -0.999 to 9.999
(their fields' widths). An uncertainty of zero or below means none was given: it is
written as given (one below -0.999 as .000), and lcfit uses 0.010 for it. A positive uncertainty below 0.0005 would be written as .000 and so
read as 0.010 too: it is a bad line unless --error-floor raises it.
A title that starts with V, X or * is written one column to the right, because the first
column of a header must not read as an observation, skipped or end record.

A bad line (a missing column, text where a number goes, a value that does not fit its
field), an unknown column name, an empty file or a file in neither format stops the
import with a message naming the file, line and column; nothing is written.
"--" ends the options: a file name after it may start with "-".
Exit status: 0 written, 1 bad input or the output file exists, 2 bad command line or an
output that is the input (or with --force would keep its earlier file over it).
)";
}

}  // namespace lcfit::import
