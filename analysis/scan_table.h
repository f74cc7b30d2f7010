#pragma once
// lcscan's scan table, written by lcscan and by the explorer's export alike: a comment line
// recording what was scanned (for lcplot, which refines the minima with the same observations),
// the header (analysis/project_files.h), then a row per trial.

#include <string>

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

}  // namespace lcfit::analysis
