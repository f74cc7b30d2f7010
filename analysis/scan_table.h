#pragma once
// lcscan's scan table, written by lcscan and by the explorer's export alike: a comment line
// recording what was scanned (for lcplot, which refines the minima with the same observations),
// the header (analysis/project_files.h), then a row per trial.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/period_scan.h"
#include "analysis/search.h"
#include "import/import_options.h"

namespace lcfit::analysis {

// "# lcscan order=K zero-points=Z night-gap-h=H [read=--OPTION[=VALUE]]... [adopted-h=P
// adopted-order=K] [signals-h=P1,P2,... signals-order=K1,K2,...] input=NAME\n", the input named
// from the folder of `table` where it lies there or below, else by its whole name. With `result`,
// its adopted period and its signals (hours, with the digits that give them back), so that a
// picture of the table marks them and folds the signals as the search fitted them.
std::string scanTableRecord(const std::string& table, const std::string& input, const SearchOptions& search,
                            const import::ImportOptions& reading, const SearchResult* result = nullptr);

// One trial: period, frequency, DSP and PE with the digits that give them back exactly, the
// fit's status, and 1 for an exact fit or 0 for a screened value.
std::string scanTableRow(const ScanPoint& point);
// The same bytes appended to `out`.
void appendScanTableRow(std::string& out, const ScanPoint& point);

// The rows of every point, in order, handed to `write` on the caller's thread a piece of some
// thousands of rows at a time: formatted on up to `workers` threads of the pool while the caller
// writes the pieces before (a table of a million rows is most of a screened run's time on one
// thread). An exception from `write` ends the formatting and is rethrown.
void writeScanTableRows(std::span<const ScanPoint> points, std::int32_t workers,
                        const std::function<void(std::string_view)>& write);

}  // namespace lcfit::analysis
