#include "lcplot/degrees_of_freedom.h"

#include <filesystem>
#include <sstream>

#include "input/load_observations.h"
#include "input/observation_set.h"
#include "lcplot/input_error.h"
#include "lcplot/record_reading.h"
#include "records/fatal_error.h"
#include "records/sink.h"
#include "records/source.h"

namespace lcfit::lcplot {

std::optional<ObservationCounts> countObservations(const std::string& name) {
  std::error_code ignored;
  if (!std::filesystem::exists(name, ignored)) return std::nullopt;
  try {
    const std::unique_ptr<FileSource> file = FileSource::open(name);
    std::ostringstream echo;  // lcfit echoes the file while it loads; nobody reads it here
    ConsoleSink console(echo);
    ObservationSet set;
    if (!readObservations(*file, console, set))
      throw InputError(name, "holds no observation record");
    return ObservationCounts{set.NTOT(), set.NLC()};
  } catch (const FatalError& error) {
    // The loader says where: "at record N of file NAME".
    std::string where = error.location();
    if (const auto cut = where.find(" of file "); cut != std::string::npos) where.resize(cut);
    if (where.rfind("at ", 0) == 0) where.erase(0, 3);
    throw InputError(name, (where.empty() ? "" : where + ": ") + error.what());
  }
}

}  // namespace lcfit::lcplot
