// Reads arbitrary bytes as a scan file and takes them through everything lcplot makes of a
// scan: the runs, the minima of the analysis library from the scan's own points, the text
// periodogram and the minima table.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "analysis/scan_minima.h"
#include "analysis/search_report.h"
#include "fuzz/lcplot_fuzz_file.h"
#include "lcplot/input_error.h"
#include "lcplot/periodogram.h"
#include "lcplot/scan_file.h"
#include "lcplot/text_periodogram.h"

using namespace lcfit;
using namespace lcfit::lcplot;

// Input that readScanFile rejects ends quietly; once it is accepted, a broken expectation aborts,
// so that the fuzzer reports it.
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
  // Lone points and run members must add up to the records read: 7 records may become 1 point and
  // runs of 4 and 2, but none may be lost or doubled.
  std::size_t drawn = periodogram.points.size();
  for (const Run& run : periodogram.runs) {
    if (run.records.size() < 2) std::abort();
    drawn += run.records.size();
  }
  if (drawn != records.size()) std::abort();  // every record is drawn once

  std::vector<std::vector<analysis::ScanPoint>> curves;
  for (const Run& run : periodogram.runs) {
    std::vector<analysis::ScanPoint> points;
    for (const ScanRecord& record : run.records) {
      analysis::ScanPoint point;
      point.period = record.period;
      point.dsp = static_cast<float>(record.dsp);
      points.push_back(point);
    }
    // Hands the run on from its longest period to its shortest. The runs were checked above to
    // hold two records or more, so front() and back() exist.
    if (points.front().period > points.back().period) std::reverse(points.begin(), points.end());
    curves.push_back(std::move(points));
  }
  // The spans only view the vectors in `curves`, so that vector must be complete before this line
  // and stay unchanged while the spans are in use.
  const std::vector<std::span<const analysis::ScanPoint>> spans(curves.begin(), curves.end());
  analysis::MinimaRequest request;
  request.count = 5;
  request.degreesOfFreedom = 10;
  const std::vector<analysis::FoundMinimum> minima = analysis::minimaOfScans(spans, request);
  if (minima.size() > 5) std::abort();
  // Ranks run 1, 2, 3 without a gap in the order returned, and the first minimum carries the alias
  // "best".
  for (std::size_t k = 0; k < minima.size(); ++k) {
    if (minima[k].rank != static_cast<std::int32_t>(k + 1)) std::abort();
    if (k == 0 && minima[k].alias != "best") std::abort();
  }
  textPeriodogram("STAR.SCN", periodogram, minima);
  analysis::SearchResult result;
  // Only the minima are filled in; the table is made from a result whose other members keep their
  // defaults.
  result.minima = minima;
  analysis::minimaTable(result);
  return 0;
}
