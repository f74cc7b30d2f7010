#pragma once
// The scans lcplot draws: lcfit's scan records (one per successful fit, period and DSP to five
// decimals, in the order of the fits) and lcscan's scan tables (every trial at full precision,
// in grid order, each order of the table its own scan).

#include <cstdint>
#include <string>
#include <vector>

namespace lcfit::lcplot {

struct ScanRecord {
  double period = 0.0;  // hours
  double dsp = 0.0;     // NaN: no fit at this trial (scan tables)
};

// Throws InputError for a file that cannot be read or holds anything but complete scan records,
// and for a file of fewer than two records (nothing to draw against).
std::vector<ScanRecord> readScanFile(const std::string& name);

// The periods a scan file holds are rounded to this.
inline constexpr double kScanRecordResolution = 1e-5;

struct TableScan {
  std::int32_t order = 0;  // 0: the table has no order column
  std::vector<ScanRecord> records;
};

// A scan table: the header "period_h,frequency_per_day,dsp,pe" or
// "order,period_h,frequency_per_day,dsp,pe", either with ",exact" at the end (lcscan's tables:
// 1 an exact fit, 0 a screened value), then one row per trial ("nan" for a trial without a fit). The scans in the order their orders first appear. Throws InputError naming the file
// and the line for anything else, and for a table without two fitted trials.
std::vector<TableScan> readScanTable(const std::string& name);

// True for a name ending in ".csv" (any letter case): a scan table.
bool isScanTableName(const std::string& name);

}  // namespace lcfit::lcplot
