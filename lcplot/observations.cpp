/*
 * Loads an observation set and derives, from the text of the names alone, which observation file
 * belongs to a scan or scan table.
 */
#include "lcplot/observations.h"

#include <filesystem>

#include "analysis/object_search.h"
#include "import/import_error.h"
#include "import/import_text.h"
#include "lcplot/input_error.h"

namespace lcfit::lcplot {

ObservationSet readObservations(const std::string& name, const import::ImportOptions& reading) {
  try {
    return analysis::loadObject({name, import::stemOf(name), std::nullopt}, reading);
  } catch (const import::ImportError& error) {
    // The one-argument form, because the import message already names its file.
    throw InputError(std::string(error.what()));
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
