#include "lcimport/run_import.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "lcimport/alcdef_reader.h"
#include "lcimport/delimited_reader.h"
#include "lcimport/import_error.h"
#include "lcimport/import_options.h"
#include "lcimport/import_summary.h"
#include "lcimport/input_text.h"
#include "lcimport/light_curves.h"
#include "lcimport/observation_records.h"
#include "lcimport/output_file.h"

namespace lcfit::import {

namespace {

std::size_t folderEnd(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The file name up to its first "." (a leading "." belongs to the name).
std::string stemOf(const std::string& path) {
  const std::string name = path.substr(folderEnd(path));
  const std::size_t point = name.find('.', 1);
  return point == std::string::npos ? name : name.substr(0, point);
}

std::string readWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw ImportError("cannot open " + name);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ImportError("cannot read " + name);
  return text.str();
}

// A control character other than tab means a binary file, not text of either format.
void refuseBinary(const std::vector<std::string>& lines, const std::string& file) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t c = 0; c < lines[i].size(); ++c) {
      const auto byte = static_cast<unsigned char>(lines[i][c]);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
        failAt(file, {static_cast<long>(i) + 1, static_cast<int>(c) + 1, "",
                      "a control character: neither an ALCDEF file nor delimited text"});
      }
    }
  }
}

// lcfit's file-name prompt forms names in 16 characters: at most 12 before the point, no blank.
bool lcfitCanOpen(const std::string& output) {
  const std::string name = output.substr(folderEnd(output));
  const std::size_t point = name.find('.');
  return name.find(' ') == std::string::npos && point != std::string::npos && point <= 12 && name.size() <= 16;
}

}  // namespace

ImportedSet importText(std::string_view text, const ImportOptions& options) {
  const std::string& file = options.input;
  // Spreadsheets start their CSV files with a byte order mark, which would stick to the first name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string> lines = splitInputLines(text);
  bool blank = true;
  for (const std::string& line : lines) blank = blank && isBlankLine(line);
  if (blank) throw ImportError(file + ": the file is empty");
  refuseBinary(lines, file);

  const bool alcdef = looksLikeAlcdef(lines);
  if (alcdef && (options.bandColumn || !options.columns.empty())) {
    throw ImportError(file + ": --columns and --band are for delimited text; this is an ALCDEF file");
  }
  if (!alcdef && (options.groupBy || !options.blocks.empty())) {
    throw ImportError(file + ": --group-by and --blocks are for ALCDEF files; this is delimited text");
  }
  std::vector<SkippedLine> skipped;
  BadLines badLines(file, skipped);
  ImportedSet set = alcdef ? readAlcdef(lines, options, badLines) : readDelimited(lines, options, badLines);
  set.skipped = std::move(skipped);
  arrangeCurves(set, options.nightGapHours);
  const bool empty = observationCount(set) == 0;
  if (badLines.any() && (empty || !options.skipBad)) {
    const LineFault& first = badLines.first();
    std::string message = describeFault(file, first);
    if (empty && !alcdef && !first.valueDoesNotFit) {
      message += "; not one line could be read: neither an ALCDEF file nor delimited columns of numbers";
    } else if (empty && options.skipBad) {
      message += "; no line is left after skipping";
    }
    throw ImportError(message);
  }
  if (observationCount(set) == 0) throw ImportError(file + ": no observations" + (alcdef ? " (no DATA lines)" : ""));
  if (set.title.empty()) set.title = stemOf(file);
  return set;
}

std::string defaultOutputName(const std::string& input) {
  return input.substr(0, folderEnd(input)) + stemOf(input) + ".V";
}

int runImport(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  const ParsedOptions parsed = parseOptions(arguments);
  if (const auto* message = std::get_if<std::string>(&parsed)) {
    err << "lcimport: " << *message << "\n(lcimport --help shows the options)\n";
    return 2;
  }
  const ImportOptions& options = std::get<ImportOptions>(parsed);
  if (options.help) {
    out << helpText();
    return 0;
  }
  const std::string output = options.output.empty() ? defaultOutputName(options.input) : options.output;
  try {
    const ImportedSet set = importText(readWholeFile(options.input), options);
    writeObservationFile(output, observationFileRecords(set), options.force);
    out << importSummary(set, options.input, output);
    if (!lcfitCanOpen(output)) {
      out << "note: lcfit's file-name prompt takes at most 12 characters before the extension and no blank; "
             "rename "
          << output << " before loading it\n";
    }
  } catch (const ImportError& error) {
    err << "lcimport: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace lcfit::import
