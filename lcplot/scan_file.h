#pragma once
// The scans lcplot draws: lcfit's scan records (one per successful fit, period and DSP to five
// decimals, in the order of the fits) and lcscan's scan tables (every trial at full precision,
// in grid order, each order of the table its own scan).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/grouping.h"
#include "import/import_options.h"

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

// What lcscan records of its scan in the comment line before the table's header:
// "# lcscan order=K zero-points=one|curves|nights night-gap-h=H [read=--OPTION[=VALUE]]...
// input=NAME", each reading option of an observer's file (--columns, --band, ...) a part of its
// own with its blanks and "%" written %20 and %25, the input named from the table's folder and
// running to the end of the line. Tables of earlier versions have none; each part may be
// missing.
struct TableRecord {
  bool present = false;  // the line is there
  import::ImportOptions reading;  // as lcscan read the input (the defaults where none is given)
  std::optional<std::int32_t> order;
  std::optional<analysis::Grouping> grouping;
  std::optional<double> nightGapHours;
  std::optional<std::string> input;  // as written: from the table's folder, or absolute
};

struct ScanTable {
  std::vector<TableScan> scans;  // each in period order
  TableRecord record;
};

// A scan table: comment lines ("#" first; lcscan's record among them), the header
// "period_h,frequency_per_day,dsp,pe,status" (lcscan's; older tables lack the status, and any
// may end with an "exact" column or be led by "order,"), then one row per trial ("nan" for a
// trial without a fit; the status, when there, one of "fitted", "not determined", "no fit"). The scans in the order their orders first
// appear, each sorted by period whatever the order of its rows (a table sorted by DSP in a
// spreadsheet is the same scan). Throws InputError naming the file and the line for anything
// else, for a table without two fitted trials and for one trial period given twice in a scan.
ScanTable readScanTable(const std::string& name);

// True for a name ending in ".csv" (any letter case): a scan table.
bool isScanTableName(const std::string& name);

}  // namespace lcfit::lcplot
