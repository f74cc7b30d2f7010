#include "lcimport/run_import.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "cli/option_table.h"
#include "import/import_error.h"
#include "lcimport/import_command_line.h"
#include "lcimport/import_summary.h"
#include "import/import_text.h"
#include "import/observation_records.h"
#include "lcimport/output_file.h"
#include "records/output_clash.h"
#include "records/replacement_file.h"

namespace lcfit::import {

namespace {

// lcfit's file-name prompt forms names in 16 characters: at most 12 before the point, no blank.
bool lcfitCanOpen(const std::string& output) {
  const std::string name = output.substr(fileNameStart(output));
  const std::size_t point = name.find('.');
  return name.find(' ') == std::string::npos && point != std::string::npos && point <= 12 && name.size() <= 16;
}

// The summary is the command's answer: a standard output that refuses it (a full disk) is a
// failure, told on standard error. The file itself is complete by then.
bool summaryWritten(std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (out) return true;
  err << "lcimport: cannot write to standard output";
  if (errno != 0) err << ": " << std::strerror(errno);
  err << "\n";
  return false;
}

}  // namespace

int runImport(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
  const ParsedOptions parsed = parseOptions(arguments);
  if (const auto* message = std::get_if<std::string>(&parsed)) return cli::refuseUsage(err, "lcimport", *message);
  const ImportOptions& options = std::get<ImportOptions>(parsed);
  if (options.help) {
    out << helpText();
    return summaryWritten(out, err) ? 0 : 1;
  }
  if (options.version) {
    out << "lcimport " << LCFIT_VERSION << "\n";
    return summaryWritten(out, err) ? 0 : 1;
  }
  const std::string output = options.output.empty() ? observationFileName(options.input) : options.output;
  // Before anything is read or written: an output over its own input would lose the input.
  const NamedOutput named{options.output.empty() ? "the output" : "-o", output, options.force};
  if (const auto clash = outputClash(std::span(&options.input, 1), std::span(&named, 1))) {
    err << "lcimport: " << *clash << "; nothing read or written\n";
    return 2;
  }
  try {
    const ImportedSet set = importText(readInputFile(options.input), options);
    writeObservationFile(output, observationFileRecords(set), options.force);
    out << importSummary(set, options.input, output);
    if (!lcfitCanOpen(output) && !isDeviceOrPipe(output)) {
      out << "note: lcfit's file-name prompt takes at most 12 characters before the extension and no blank; "
             "rename "
          << output << " before loading it\n";
    }
  } catch (const ImportError& error) {
    err << "lcimport: " << error.what() << "\n";
    return 1;
  }
  return summaryWritten(out, err) ? 0 : 1;
}

}  // namespace lcfit::import
