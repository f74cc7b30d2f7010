#include "import/import_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "import/alcdef_reader.h"
#include "import/delimited_reader.h"
#include "import/import_error.h"
#include "import/input_text.h"
#include "import/light_curves.h"

namespace lcfit::import {

namespace {

// A control character other than tab means a binary file, not text of either format.
void refuseBinary(const std::vector<std::string>& lines, const BadLines& badLines) {
  const std::string& file = badLines.file();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t c = 0; c < lines[i].size(); ++c) {
      // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
      // negative and count as control characters.
      const auto byte = static_cast<unsigned char>(lines[i][c]);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
        failAt(file, {badLines.fileLine(static_cast<long>(i) + 1), static_cast<int>(c) + 1, "",
                      "a control character: neither an ALCDEF file nor delimited text"});
      }
    }
  }
}

}  // namespace

std::size_t fileNameStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The file name up to its first "." (a leading "." belongs to the name).
std::string stemOf(const std::string& path) {
  const std::string name = path.substr(fileNameStart(path));
  // The search starts at 1 to pass over a leading point: ".night.csv" gives ".night", and
  // "night.2.csv" gives "night".
  const std::size_t point = name.find('.', 1);
  return point == std::string::npos ? name : name.substr(0, point);
}

// Read as a stream: the text ends at the first control character (the reading refuses the file
// there, at that line and column), so that a file of NUL bytes, or /dev/zero, is refused after
// its first block rather than read whole into memory.
std::string readInputFile(const std::string& name) {
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    throw ImportError::about(name, "cannot open " + name + ": " + std::strerror(errno), InputFaultKind::CannotRead);
  std::string text;
  char block[1 << 16];
  for (;;) {
    // What the system has (a pipe gives what was written so far), not a full block.
    const ssize_t got = ::read(descriptor, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(descriptor);
      throw ImportError::about(name, "cannot read " + name + ": " + std::strerror(error), InputFaultKind::CannotRead);
    }
    if (got == 0) break;
    const std::string_view part(block, static_cast<std::size_t>(got));
    const auto binary = std::find_if(part.begin(), part.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f;
    });
    if (binary != part.end()) {
      text.append(part.begin(), binary + 1);
      break;
    }
    text.append(part);
  }
  ::close(descriptor);
  return text;
}

ImportedSet importText(std::string_view text, const ImportOptions& options) {
  const std::string& file = options.input;
  // Spreadsheets start their CSV files with a byte order mark, which would stick to the first name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string> lines = splitInputLines(text);
  bool blank = true;
  for (const std::string& line : lines) blank = blank && isBlankLine(line);
  if (blank) throw ImportError(file, "the file is empty");
  std::vector<SkippedLine> skipped;
  BadLines badLines(file, skipped, options.lineNumbers.empty() ? nullptr : &options.lineNumbers);
  refuseBinary(lines, badLines);

  const bool alcdef = looksLikeAlcdef(lines);
  if (alcdef && (options.bandColumn || !options.columns.empty())) {
    throw ImportError(file, "--columns and --band are for delimited text; this is an ALCDEF file");
  }
  if (!alcdef && (options.groupBy || !options.blocks.empty())) {
    throw ImportError(file, "--group-by and --blocks are for ALCDEF files; this is delimited text");
  }
  ImportedSet set = alcdef ? readAlcdef(lines, options, badLines) : readDelimited(lines, options, badLines);
  set.skipped = std::move(skipped);
  arrangeCurves(set, options.nightGapHours);
  const bool empty = observationCount(set) == 0;
  if (badLines.any() && (empty || !options.skipBad)) {
    LineFault first = badLines.first();
    if (empty && !alcdef && !first.valueDoesNotFit) {
      first.reason += "; not one line could be read: neither an ALCDEF file nor delimited columns of numbers";
    } else if (empty && options.skipBad) {
      first.reason += "; no line is left after skipping";
    }
    throw ImportError(file, first);
  }
  if (observationCount(set) == 0)
    throw ImportError(file, std::string("no observations") + (alcdef ? " (no DATA lines)" : ""));
  if (set.title.empty()) set.title = stemOf(file);
  return set;
}

std::string observationFileName(const std::string& input) {
  return input.substr(0, fileNameStart(input)) + stemOf(input) + ".V";
}

}  // namespace lcfit::import
