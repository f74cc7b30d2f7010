/*
 * Turns lcimport's arguments into ImportOptions or a message, and builds the help text.
 * importSections ties options to handlers that write into one ImportOptions object; parseOptions
 * and helpText both start from that table, so an option added there reaches the parser and the
 * help alike. The title is checked inside its handler, the number of inputs after parsing.
 */
#include "lcimport/import_command_line.h"

#include <algorithm>
#include <string>

#include "cli/option_table.h"
#include "cli/reading_options.h"
#include "import/import_error.h"
#include "import/observation_fields.h"
#include "import/observation_records.h"
#include "records/observation_layouts.h"

namespace lcfit::import {

namespace {

// The title goes into every header record: a line end there would start another record.
bool holdsControlCharacter(const std::string& text) {
  // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters, 0x80 and up,
  // would be negative there and count as below 0x20.
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

// The handlers hold a reference to o, so the options must outlive the sections returned here.
std::vector<cli::Section> importSections(ImportOptions& o) {
  return {
      {"Options:",
       {
           {"-o, --output", "NAME", "output file (default: INPUT's name up to its first \".\" plus .V)",
            [&o](const std::string& text) { o.output = text; }},
           {"--force", "",
            "replace an existing output file, keeping the earlier one as NAME~\n"
            "(a device or a pipe, /dev/stdout among them, is written into)",
            [&o](const std::string&) { o.force = true; }},
           {"--title", "TEXT",
            "title (columns 1-9 of each header, no control characters);\n"
            "default: from the ALCDEF metadata, or INPUT's name up to its\n"
            "first \".\"",
            [&o](const std::string& text) {
              if (holdsControlCharacter(text)) {
                throw cli::BadValue(
                    "must not hold a control character (a line end, tab or escape): the title is part of one "
                    "header record");
              }
              // Cut to its field, "CSS J1234+5678" would become "CSS J1234" without a word.
              if (headerTitle(text).size() > static_cast<std::size_t>(kTitleWidth)) {
                // The size tested includes headerTitle's leading blank: "Vega 1234" has 9
                // characters but takes 10 and is refused, while "Lyra 1234" fits. The 8 in the
                // message is kTitleWidth less one and must follow it. Sizes are in bytes, so a
                // non-ASCII letter in UTF-8 counts more than once.
                throw cli::BadValue("holds at most " + std::to_string(kTitleWidth) +
                                    " characters (8 when it starts with V, X or *), not " + cli::quoted(text) + " (" +
                                    std::to_string(text.size()) + ")");
              }
              // Kept as typed; observationFileRecords applies headerTitle when it writes the
              // headers.
              o.title = text;
            },
            true},
       }},
      cli::readingSection(o),
      cli::generalSection(o.help, o.version),
  };
}

}  // namespace

ParsedOptions parseOptions(std::span<const std::string> arguments) {
  ImportOptions options;
  std::vector<std::string> inputs;
  try {
    const std::vector<cli::Section> sections = importSections(options);
    inputs = cli::parseArguments(arguments, sections);
  } catch (const cli::UsageError& error) {
    // Copied, since the text behind what() ends with the exception.
    return std::string(error.what());
  }
  // Comes before the look at help and version, so two inputs are refused even with --help.
  if (inputs.size() > 1) return "one input file only: " + cli::quoted(inputs[0]) + " and " + cli::quoted(inputs[1]);
  if (!inputs.empty()) options.input = inputs[0];
  // An empty argument given as the input counts as no input.
  if (!options.help && !options.version && options.input.empty()) return "no input file given";
  return options;
}

// The options stay at their defaults here and only give the handlers something to refer to.
std::string helpText() {
  ImportOptions options;
  const std::vector<cli::Section> sections = importSections(options);
  // The raw string ends at the first closing parenthesis followed by a double quote, so the text
  // must not hold that pair. Its limits are typed in, not taken from the layouts, and must change
  // with them. The 0.0005 limit comes from three decimals: 0.0004 is written as .000, read back as
  // 0 and replaced by 0.01 in readObservation.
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

)" + cli::optionsHelp(sections) + R"(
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
