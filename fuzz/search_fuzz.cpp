// Searches the observations of arbitrary bytes, read as an observation file or as an observer's
// file: whatever reads must be searched without a crash, and every minimum must lie on the grid's
// span with a finite sigma where it has one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/search.h"
#include "analysis/search_report.h"
#include "import/import_error.h"
#include "import/import_text.h"
#include "import/input_text.h"
#include "import/observation_input.h"

using namespace lcfit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool observationFile = data[0] & 1;
  const std::int32_t order = 1 + (data[0] >> 1) % 3;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  ObservationSet set;
  try {
    if (observationFile) {
      set = import::observationSetFromRecords(import::splitInputLines(text));
    } else {
      import::ImportOptions options;
      options.input = "IN.csv";
      options.skipBad = true;
      set = import::observationSetFrom(import::importText(text, options));
    }
  } catch (const import::ImportError&) {
    return 0;
  }
  if (set.NTOT() <= set.NLC() + 2 * order) return 0;
  analysis::SearchOptions options;
  options.grid.shortestPeriod = 1.0;
  options.grid.longestPeriod = 3.0;
  options.grid.order = order;
  options.grid.periodStep = 0.05;
  options.minima = 3;
  options.workers = 1;
  const analysis::SearchResult result = analysis::search(set, options);
  for (const analysis::FoundMinimum& minimum : result.minima) {
    if (!(minimum.period >= 0.9 && minimum.period <= 3.1)) std::abort();
    if (minimum.sigma && !std::isfinite(*minimum.sigma)) std::abort();
  }
  if (analysis::searchJson(result).empty() || analysis::searchReport(result).empty()) std::abort();
  return 0;
}
