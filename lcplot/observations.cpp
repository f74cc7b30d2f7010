#include "lcplot/observations.h"

#include <filesystem>
#include <memory>
#include <sstream>

#include "import/import_error.h"
#include "import/import_text.h"
#include "import/observation_input.h"
#include "input/load_observations.h"
#include "lcplot/input_error.h"
#include "lcplot/record_reading.h"
#include "records/fatal_error.h"
#include "records/sink.h"
#include "records/source.h"

namespace lcfit::lcplot {

ObservationSet readObservations(const std::string& name, const import::ImportOptions& reading) {
  if (!import::isObservationFile(name)) {
    try {
      return import::readObservationInput(name, reading);
    } catch (const import::ImportError& error) {
      throw InputError(std::string(error.what()));
    }
  }
  try {
    const std::unique_ptr<FileSource> file = FileSource::open(name);
    std::ostringstream echo;  // lcfit echoes the file while it loads; nobody reads it here
    ConsoleSink console(echo);
    ObservationSet set;
    if (!lcfit::readObservations(*file, console, set)) throw InputError(name, "holds no observation record");
    return set;
  } catch (const FatalError& error) {
    // A file that cannot be opened or read: "NAME: file not found error", as for lcplot's other
    // files.
    if (error.cause() && error.location().empty())
      throw InputError(name, fileProblem(causeText(*error.cause())) + " error");
    // The loader says where: "at record N of file NAME".
    std::string where = error.location();
    if (const auto cut = where.find(" of file "); cut != std::string::npos) where.resize(cut);
    if (where.rfind("at ", 0) == 0) where.erase(0, 3);
    throw InputError(name, (where.empty() ? "" : where + ": ") + error.what());
  }
}

std::string observationsBeside(const std::string& scanName) {
  const std::string folder = scanName.substr(0, import::fileNameStart(scanName));
  return folder + import::stemOf(scanName) + ".V";
}

std::string observationsRecorded(const std::string& tableName, const std::string& recorded) {
  const std::filesystem::path path(recorded);
  if (path.is_absolute()) return recorded;
  return (std::filesystem::path(tableName).parent_path() / path).lexically_normal().string();
}

}  // namespace lcfit::lcplot
