// Imports arbitrary bytes under a choice of options. Whatever is accepted must make a file that
// lcfit's loader reads back whole: every light curve and observation, none more, none fewer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "input/load_observations.h"
#include "import/import_error.h"
#include "import/light_curves.h"
#include "import/observation_records.h"
#include "lcimport/run_import.h"
#include "lcimport/import_command_line.h"
#include "import/import_text.h"
#include "records/source.h"

using namespace lcfit;
using namespace lcfit::import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::vector<std::string>> choices = {
      {"IN"},
      {"IN", "--skip-bad"},
      {"IN", "--group-by", "MPCCODE", "--skip-bad"},
      {"IN", "--band", "4", "--night-gap", "2", "--skip-bad"},
      {"IN", "--band", "4=u,g", "--columns", "2,1,3", "--skip-bad"},
      {"IN", "--time-offset", "50000", "--title", "V"},
  };
  if (size == 0) return 0;
  const ImportOptions options = std::get<ImportOptions>(parseOptions(choices[data[0] % choices.size()]));
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  ImportedSet set;
  try {
    set = importText(text, options);
  } catch (const ImportError&) {
    return 0;
  }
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
      // The file holds the time rounded to 1e-5 days.
      const double difference = loaded.observations[at++].time - observation.time;
      if (!(difference <= 0.5e-5 + 1e-9 && difference >= -0.5e-5 - 1e-9)) std::abort();
    }
  }
  return 0;
}
