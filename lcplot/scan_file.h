#pragma once
// The scan file: one record per successful fit, period (hours) and DSP, in the order of the fits.

#include <string>
#include <vector>

namespace lcfit::lcplot {

struct ScanRecord {
  double period = 0.0;  // hours
  double dsp = 0.0;
};

// Throws InputError for a file that cannot be read or holds anything but complete scan records,
// and for a file of fewer than two records (nothing to draw against).
std::vector<ScanRecord> readScanFile(const std::string& name);

}  // namespace lcfit::lcplot
