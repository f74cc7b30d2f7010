#include "output/scan_record.h"

#include "output/output_layouts.h"
#include "records/layout.h"

namespace lcfit {

namespace {

// Parsed once, on first use from whichever thread (the run's workers render records); read-only
// afterwards.
const RecordLayout& scanRecordLayout() {
  static const RecordLayout layout = parseLayout(kScanRecordLayout);
  return layout;
}

}  // namespace

void writeScanRecord(RecordSink& scanFile, double period, float dsp) {
  const Value record[] = {period, dsp};
  writeRecords(scanFile, scanRecordLayout(), record);
}

}  // namespace lcfit
