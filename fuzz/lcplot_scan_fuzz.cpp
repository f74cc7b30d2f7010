// Reads arbitrary bytes as a scan file and takes them through everything lcplot makes of a
// scan: the runs, the minima, their uncertainties and settings lines, the text periodogram and
// the minima table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/lcplot_fuzz_file.h"
#include "lcplot/input_error.h"
#include "lcplot/minima_table.h"
#include "lcplot/periodogram.h"
#include "lcplot/scan_file.h"
#include "lcplot/text_periodogram.h"

using namespace lcfit::lcplot;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = lcfit_fuzz::writeFuzzFile("STAR.SCN", data, size);
  std::vector<ScanRecord> records;
  try {
    records = readScanFile(path);
  } catch (const InputError&) {
    return 0;
  }
  if (records.size() < 2) std::abort();
  for (const ScanRecord& record : records)
    if (!std::isfinite(record.period) || !std::isfinite(record.dsp) || record.dsp < 0.0) std::abort();

  const Periodogram periodogram = splitRuns(records);
  std::size_t drawn = periodogram.points.size();
  for (const auto& run : periodogram.runs) {
    if (run.size() < 2) std::abort();
    drawn += run.size();
  }
  if (drawn != records.size()) std::abort();  // every record is drawn once

  const std::vector<Minimum> minima = deepestMinima(periodogram);
  if (minima.size() > 5) std::abort();
  for (std::size_t k = 0; k < minima.size(); ++k) {
    if (!(minima[k].curvature > 0.0)) std::abort();
    if (k > 0 && minima[k].lowest.dsp < minima[k - 1].lowest.dsp) std::abort();  // best first
    settingsLine(minima[k], 4);
    periodSigma(minima[k], 10);
  }
  textPeriodogram("STAR.SCN", periodogram, minima);
  minimaTable("STAR.SCN", minima, 4, ObservationCounts{20, 2});
  minimaTable("STAR.SCN", minima, 4, std::nullopt);
  return 0;
}
