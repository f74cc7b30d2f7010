// Imports arbitrary bytes under options taken from the input itself: its first line is the
// command line after the input file's name, arguments separated by single blanks (an argument
// of "~" stands for an empty one), and the rest is the file. Whatever the command line accepts
// must be sound, and whatever is imported must make a file that lcfit's loader reads back
// whole: every light curve and observation, none more, none fewer, with the uncertainties that
// were meant.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "import/import_error.h"
#include "import/import_text.h"
#include "import/light_curves.h"
#include "import/observation_records.h"
#include "input/load_observations.h"
#include "lcimport/import_command_line.h"
#include "lcimport/import_summary.h"
#include "records/source.h"

using namespace lcfit;
using namespace lcfit::import;

namespace {

std::vector<std::string> argumentsOf(std::string_view line) {
  std::vector<std::string> arguments = {"IN"};
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t blank = std::min(line.find(' ', start), line.size());
    const std::string_view argument = line.substr(start, blank - start);
    if (argument == "~") {
      arguments.emplace_back();
    } else if (!argument.empty()) {
      arguments.emplace_back(argument);
    }
    start = blank + 1;
  }
  return arguments;
}

bool holdsControlCharacter(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  if (end == std::string_view::npos) return 0;
  const std::vector<std::string> arguments = argumentsOf(input.substr(0, end));
  const ParsedOptions parsed = parseOptions(arguments);
  if (const auto* message = std::get_if<std::string>(&parsed)) {
    // A refusal is one readable line.
    if (message->empty() || message->size() > 400 || holdsControlCharacter(*message)) std::abort();
    return 0;
  }
  ImportOptions options = std::get<ImportOptions>(parsed);
  if (options.help) return 0;
  if (options.title && holdsControlCharacter(*options.title)) std::abort();
  options.input = "IN";

  const std::string text(input.substr(end + 1));
  ImportedSet set;
  try {
    set = importText(text, options);
  } catch (const ImportError& error) {
    const std::string message = error.what();
    if (message.size() > 600 || message.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  // The summary lcimport prints of what it wrote.
  const std::string summary = importSummary(set, "IN", "IN.V");
  if (summary.empty() || summary.back() != '\n') std::abort();

  std::string file;
  for (const std::string& record : observationFileRecords(set)) file += record + "\r\n";

  std::FILE* memory = ::fmemopen(file.data(), file.size(), "rb");
  if (memory == nullptr) std::abort();
  FileSource source(memory, "IN.V");
  std::ostringstream echo;
  ConsoleSink console(echo);
  ObservationSet loaded;
  if (!readObservations(source, console, loaded)) std::abort();
  if (static_cast<std::size_t>(loaded.NTOT()) != observationCount(set)) std::abort();
  if (static_cast<std::size_t>(loaded.NLC()) != set.curves.size()) std::abort();
  std::size_t at = 0;
  for (std::size_t k = 0; k < set.curves.size(); ++k) {
    if (static_cast<std::size_t>(loaded.lightCurves[k].count) != set.curves[k].observations.size()) std::abort();
    for (const ImportedObservation& observation : set.curves[k].observations) {
      const Observation& read = loaded.observations[at++];
      // The file holds the time rounded to 1e-5 days and the uncertainty to 1e-3.
      const double difference = read.time - observation.time;
      if (!(difference <= 0.5e-5 + 1e-9 && difference >= -0.5e-5 - 1e-9)) std::abort();
      if (observation.uncertainty > 0.0) {
        const double error = read.uncertainty - observation.uncertainty;
        if (!(error <= 0.5e-3 + 1e-6 && error >= -0.5e-3 - 1e-6)) std::abort();
      }
    }
  }
  return 0;
}
