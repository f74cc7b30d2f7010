#pragma once
// A scan whose answers are those of the exact scan, made from a screen of every trial and exact
// fits only where a reported minimum could be.
//
// Every trial is screened (analysis/screen.h). A sample spread over the grid is fitted exactly:
// half of it measures how far the screen lies from the exact fits (the bound: that deviation,
// relative, times a safety factor), the other half and every later exact fit must keep within
// it, or the whole grid is fitted exactly. Then every trial whose exact DSP could lie at or
// below the deepest few dips is fitted exactly, and so is every trial that could decide how
// findDips and fitBottom treat those dips (a ridge between two of them, a point near a bottom),
// until none is left in doubt: the dips, their bottoms and everything made from them are then
// those of the exact scan, to the bit. Trials the screen cannot vouch for are fitted exactly.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/period_scan.h"
#include "analysis/screen.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct ScreenedScanRequest {
  std::int32_t order = 4;
  std::int32_t workers = 1;
  double degreesOfFreedom = 0.0;  // as the minimum finder is given it
  std::size_t minima = 10;        // the dips reported
  // Grids of fewer trials are fitted exactly throughout: the sample would be most of them.
  std::size_t fewestTrials = 2048;
  // Called on the caller's thread with the trials screened so far; false ends the scan, which
  // then returns the screened points of the trials before (exact fits where the screen could
  // not vouch for one), unchecked, as an interrupted exact scan returns the fits it made.
  std::function<bool(std::size_t)> progress;
  // Called with the screen before anything rests on it: where a test puts a fault into it.
  std::function<void(std::span<ScreenedTrial>)> alterScreen;
};

struct ScreenSummary {
  bool screened = false;  // false: every trial was fitted exactly (`reason` says why)
  std::string reason;
  bool foundOut = false;  // the screen failed its checks: the grid was fitted exactly for that
  double bound = 0.0;              // bound on |screened - exact| DSP
  double largestDeviation = 0.0;   // the largest |screened - exact| DSP over the exact fits made
  std::size_t exactFits = 0;
  std::size_t untrusted = 0;       // trials the screen could not vouch for
};

// The scan of `periods` (the grid, in order), a point per trial: exact fits (`exact` true) where
// they decide anything reported, screened values elsewhere. Shorter when `progress` ended it.
std::vector<ScanPoint> screenedScan(const ObservationSet& set, std::span<const double> periods,
                                    const ScreenedScanRequest& request, ScreenSummary* summary = nullptr);

// Whether the exact fit of any trial has a DSP at or below `dsp` (a bootstrap's question), from
// the screen, checked as screenedScan checks it, and the exact fits of the trials whose range
// reaches it. Nothing where the screen cannot answer (a small grid, an order or data not
// screened, a screen found out: then scan exactly) or `progress` ended it (`stopped` then true).
std::optional<bool> screenedReaches(const ObservationSet& set, std::span<const double> periods,
                                    const ScreenedScanRequest& request, float dsp, bool& stopped);

// The bound's floor and ceiling relative to the deepest screened DSP (above the ceiling the screen
// is given up), and its safety factor over the largest deviation measured.
inline constexpr double kLeastScreenBound = 1e-6;
inline constexpr double kScreenSafety = 8.0;
inline constexpr double kMostScreenBound = 1e-2;

}  // namespace lcfit::analysis
