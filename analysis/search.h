#pragma once
// The whole period search of one object: the grid, the scan, its deepest minima refined with
// their uncertainties and relations to the best one, the settings line of each, the model
// comparison at the best period and, when asked, the bootstrap.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/adopted_period.h"
#include "analysis/bootstrap.h"
#include "analysis/grid.h"
#include "analysis/false_alarm.h"
#include "analysis/grouping.h"
#include "analysis/model_comparison.h"
#include "analysis/fit_status.h"
#include "analysis/model_shape.h"
#include "analysis/period_scan.h"
#include "analysis/signals.h"
#include "analysis/sampling_window.h"
#include "analysis/variability.h"
#include "analysis/screened_scan.h"
#include "input/observation_set.h"

namespace lcfit::analysis {

struct SearchOptions {
  GridRequest grid;  // its order is the order of the scan
  std::size_t minima = 10;
  bool refine = true;
  bool compare = true;
  // The full period or its half judged by nested F-tests, and a period adopted (adopted_period.h).
  bool choosePeriod = true;
  bool doublePeaked = false;  // the double-peaked convention (rotating asteroids, contact binaries)
  // The amplitude and epoch of minimum light of each minimum's model.
  bool shapes = true;
  // Up to this many signals by prewhitening, fitted together (signals.h); 0: none looked for.
  std::int32_t signals = 0;
  // The spectral window on the same grid (one more scan); minima on its peaks that have no other
  // relation are labelled "window".
  bool window = false;
  Grouping grouping = Grouping::LightCurves;  // of the observations scanned
  double nightGapHours = 8.0;                 // for the "nights" grouping
  std::int32_t bootstrap = 0;                 // resampled scans; 0: none
  std::uint64_t seed = 1;
  std::int32_t workers = 0;                   // 0: fitWorkerCount()
  // Every trial of the scan fitted exactly; otherwise screened, with exact fits wherever they
  // decide a reported figure (analysis/screened_scan.h): the same minima, to the bit.
  bool exactScan = false;
  // Ends the scan (the search is then not complete, and makes no bootstrap) or the bootstrap
  // (which then reports the scans it finished).
  KeepGoing keepGoing;
};

struct FoundMinimum {
  std::int32_t rank = 0;
  double scanPeriod = 0.0;  // the dip's lowest point in the scan
  float scanDsp = 0.0f;
  double period = 0.0;  // hours, refined and typeable in the dialogue
  std::string periodText;
  std::optional<double> sigma;
  bool fitted = false;
  FitStatus status = FitStatus::fitted;  // of the fit at `period`
  float dsp = 0.0f;
  float pe = 0.0f;
  // Period, sigma, DSP and PE from double-precision fits: the 32-bit fit lost the answer
  // (analysis/double_check.h says when), and the settings line does not reproduce them.
  bool doublePrecision = false;
  std::string precisionReason;
  std::string alias;  // to the best one: "best" for the first
  std::string settingsLine;
  // No fit made (a scan read back without its observations): dsp is the bottom parabola's,
  // pe is not known.
  bool scanOnly = false;
  std::size_t curve = 0;  // of the scans searched (minimaOfScans), 0 for a single scan
  std::optional<ModelShape> shape;  // of the fit at `period` (a search with its observations)
};

struct SearchResult {
  std::string name;  // the object
  std::int32_t observations = 0;
  std::int32_t lightCurves = 0;
  double baselineDays = 0.0;
  std::int32_t order = 0;
  std::int32_t degreesOfFreedom = 0;
  Grouping grouping = Grouping::LightCurves;
  GridRequest grid;
  GridShape shape;
  std::size_t scanned = 0;  // trials fitted before the scan ended
  std::size_t failed = 0;   // of those, fits that could not be made
  std::size_t undetermined = 0;  // of the failed, those "not determined" (analysis/fit_status.h)
  bool complete = true;     // false when the scan was stopped
  // Constant magnitudes (variability.varies false) give no minimum, comparison or bootstrap.
  Variability variability;
  std::vector<FoundMinimum> minima;
  std::optional<Comparison> comparison;
  std::optional<PeriodChoice> periodChoice;  // with the adopted period
  std::optional<ModelShape> adoptedShape;
  std::optional<SignalsResult> signals;
  std::optional<SpectralWindow> window;
  std::optional<AnalyticFalseAlarm> analyticFalseAlarm;  // of the best minimum, over the grid's band
  std::optional<BootstrapResult> bootstrap;
  std::string bootstrapRefusal;  // why a bootstrap asked for was not made; empty otherwise
  std::size_t refinementFits = 0;
  ScreenSummary screen;  // how the scan was made (not part of the answers)
};

std::int32_t searchWorkers(const SearchOptions& options);

// The observations as the search fits them (its grouping).
ObservationSet searchSet(const ObservationSet& set, const SearchOptions& options);

// Everything after the scan. `scan` holds the points of the grid scanned so far, in grid order
// (all of them when `complete`), fitted to searchSet(input, options).
SearchResult analyseScan(const ObservationSet& input, const SearchOptions& options, std::span<const double> grid,
                         std::span<const ScanPoint> scan, bool complete);

// The scan of `grid` as `options` asks for it (exactScan or screened), fitted to `searched`
// (searchSet of the input). Shorter than the grid when keepGoing ended it.
std::vector<ScanPoint> searchScan(const ObservationSet& searched, const SearchOptions& options,
                                  std::span<const double> grid, ScreenSummary* summary = nullptr,
                                  const std::function<bool(std::size_t)>& progress = {});

// Grid, scan and analysis in one call.
SearchResult search(const ObservationSet& set, const SearchOptions& options);

}  // namespace lcfit::analysis
