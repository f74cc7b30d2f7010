#include "lcplot/scan_file.h"

#include "fit/fit_layouts.h"
#include "lcplot/input_error.h"
#include "lcplot/record_reading.h"
#include "records/layout.h"

namespace lcfit::lcplot {

namespace {

// lcfit writes each fit as period F9.5 and DSP F9.5, nothing else on the line.
constexpr std::size_t kScanRecordLength = 18;

const RecordLayout& scanLayout() {
  static const RecordLayout layout = parseLayout(kScanRecordLayout);
  return layout;
}

}  // namespace

std::vector<ScanRecord> readScanFile(const std::string& name) {
  const std::vector<std::string> lines = readAllRecords(name);
  if (lines.empty()) throw InputError(name, "empty: no fit has been made on this observation file");
  std::vector<ScanRecord> records;
  records.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() != kScanRecordLength)
      throw InputError(
          name, i + 1,
          line.size() < kScanRecordLength
              ? "truncated: a scan record holds 18 characters, this one " +
                    std::to_string(line.size())
              : "not a scan record (" + std::to_string(line.size()) + " characters, 18 expected)");
    ScanRecord record;
    const Targets targets{&record.period, &record.dsp};
    readFields(name, i + 1, line, scanLayout(), targets);
    if (record.dsp < 0.0) throw InputError(name, i + 1, "a negative DSP");
    records.push_back(record);
  }
  if (records.size() < 2)
    throw InputError(name, 1,
                     "a scan of one record has no periodogram; scan a range of periods first");
  return records;
}

}  // namespace lcfit::lcplot
