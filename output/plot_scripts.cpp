/*
 * Fills three fixed record layouts with a few values each and writes the records to the result
 * file. Each layout is parsed on first use and then kept, so later calls pay only for the writing.
 */
#include "output/plot_scripts.h"

#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {

namespace {

const RecordLayout& headerLayout() {
  static const RecordLayout layout = parseLayout(kPlotHeaderLayout);
  return layout;
}

const RecordLayout& blockLayout() {
  static const RecordLayout layout = parseLayout(kBlockHeaderLayout);
  return layout;
}

const RecordLayout& trailerLayout() {
  static const RecordLayout layout = parseLayout(kPlotTrailerLayout);
  return layout;
}

}  // namespace

void writePlotHeader(RecordSink& resultFile, std::int32_t fitOrder) {
  const Values values{fitOrder};
  writeRecords(resultFile, headerLayout(), values);
}

void writeBlockHeader(RecordSink& resultFile, std::int32_t blockNumber, const std::string& label) {
  // The values carry no names, so their order is what ties them to the fields of the layout.
  const Values values{blockNumber, label};
  writeRecords(resultFile, blockLayout(), values);
}

void writePlotTrailer(RecordSink& resultFile, double T0, const std::string& title,
                      float periodHours) {
  const Values values{T0, title, periodHours};
  writeRecords(resultFile, trailerLayout(), values);
}

}  // namespace lcfit
