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
// A period the search reported, with the order it was fitted at.
struct MarkedPeriod {
  double period = 0.0;  // hours
  std::int32_t order = 0;
};

// Since the search judges the scan before the table is written, the record also holds the
// adopted period ("adopted-h=P adopted-order=K") and the signals of --signals
// ("signals-h=P1,P2,... signals-order=K1,K2,...") before the input; older records have neither.
struct TableRecord {
  bool present = false;  // the line is there
  std::optional<MarkedPeriod> adopted;
  std::vector<MarkedPeriod> signals;  // in the order found, the first the adopted period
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

// lcscan's spectral window (--window): the scan of a pure sinusoid at the best period sampled at
// the observation times, "period_h,frequency_per_day,dsp,power", one row per trial of the scan's
// grid ("nan" where not fitted). Sorted by period; throws InputError naming the file and line.
struct WindowPoint {
  double period = 0.0;  // hours
  double power = 0.0;   // 1 - chi^2 / chi^2 of the zero points alone; NaN where not fitted
};
std::vector<WindowPoint> readWindowTable(const std::string& name);

// Where lcscan writes the window of a table: ".window.csv" for its ".scan.csv" (or for ".csv").
std::string windowBeside(const std::string& tableName);

// True for a name ending in ".csv" (any letter case): a scan table.
bool isScanTableName(const std::string& name);

}  // namespace lcfit::lcplot
