#pragma once
// Scans without a console: the fit of every trial period, exactly the dialogue's fit at that
// period and order, on all the fit workers, handed on in trial order. Unlike the dialogue, the
// fits are solved with the rank tolerance kScanRankTolerance (analysis/fit_status.h): a fit that
// 32-bit arithmetic cannot determine has a rank for its status and NaN for its DSP and PE.

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "analysis/fit_status.h"
#include "fit/fit_once.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct ScanPoint {
  double period = 0.0;  // hours
  std::int32_t order = 0;
  std::int32_t status = 0;     // 0, or the solver's status
  bool tablesTooLarge = false;  // no fit made: the tables would not fit in memory
  float dsp = std::numeric_limits<float>::quiet_NaN();
  float pe = std::numeric_limits<float>::quiet_NaN();
  float chiSquare = std::numeric_limits<float>::quiet_NaN();  // the residual sum of squares
  // False for a screened value (analysis/screened_scan.h): DSP and PE of the screen, rounded to
  // 32 bits, and a fit taken to succeed.
  bool exact = true;
  bool fitted() const { return status == 0 && !tablesTooLarge; }
  FitStatus fitStatus() const { return statusOf(status, tablesTooLarge); }
};

// Called in trial order on the caller's thread; false stops the scan after that trial.
using ScanSink = std::function<bool(const ScanPoint&)>;

// Asked on the caller's thread after every trial of a long piece of work (a search's scan, its
// bootstrap's scans): false ends it where it stands (a user's interrupt). Empty: never.
using KeepGoing = std::function<bool()>;

// Fits every period (hours, each above 0) at `order` on at most `workers` workers. Returns the
// number of trials handed to `sink`.
std::size_t scanTrials(const ObservationSet& set, std::span<const double> periods, std::int32_t order,
                       std::int32_t workers, const ScanSink& sink);

// The whole scan, one point per period.
std::vector<ScanPoint> scanPeriods(const ObservationSet& set, std::span<const double> periods,
                                   std::int32_t order, std::int32_t workers);

// One fit, with its coefficients.
TrialFit fitAt(const ObservationSet& set, double period, std::int32_t order);
ScanPoint pointOf(double period, std::int32_t order, const TrialFit& fit);

}  // namespace lcfit::analysis
