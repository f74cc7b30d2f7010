#pragma once
// The scan file as the end-to-end tests read it back: one record per successful fit, the period
// and the DSP in F9.5 each (columns 1-9 and 10-18), then CR LF.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.h"

namespace lcfit::e2e {

struct ScanRecord {
  std::string periodText;  // the two fields as written
  std::string dspText;
  double period = 0.0;
  double dsp = 0.0;
};

// A file whose length is not a whole number of records, or a record not ended by CR LF, fails
// the calling test; the whole records are returned all the same.
inline std::vector<ScanRecord> readScanRecords(const std::filesystem::path& file) {
  const std::string text = readFile(file);
  EXPECT_EQ(text.size() % 20, 0u) << file;
  std::vector<ScanRecord> records;
  for (std::size_t at = 0; at + 20 <= text.size(); at += 20) {
    EXPECT_EQ(text.substr(at + 18, 2), "\r\n") << file << " record " << at / 20 + 1;
    ScanRecord record;
    record.periodText = text.substr(at, 9);
    record.dspText = text.substr(at + 9, 9);
    record.period = std::stod(record.periodText);
    record.dsp = std::stod(record.dspText);
    records.push_back(record);
  }
  return records;
}

}  // namespace lcfit::e2e
