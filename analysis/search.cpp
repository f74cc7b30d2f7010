/*
 * Takes one object's observations to a finished search result: they are regrouped, a grid is built
 * from their baseline, the grid is scanned, and everything reported is derived from the scan. The
 * last stage can also be run alone on a scan made earlier, so it regroups the raw input itself;
 * that scan must have been fitted under the same grouping and order. Past the minima, each step
 * rests on the best minimum having a fit, and some also need the whole grid scanned. Their order
 * matters: the adopted period feeds the signals, and the window feeds the relation labels.
 */
#include "analysis/search.h"

#include <algorithm>
#include <functional>
#include <string>

#include "analysis/parameter_count.h"
#include "analysis/scan_minima.h"
#include "fit/fit_pipeline.h"

namespace lcfit::analysis {

// Zero or a negative count means the default from fitWorkerCount().
std::int32_t searchWorkers(const SearchOptions& options) {
  return options.workers > 0 ? options.workers : fitWorkerCount();
}

ObservationSet searchSet(const ObservationSet& set, const SearchOptions& options) {
  return regrouped(set, options.grouping, options.nightGapHours);
}

// A scan that was stopped still gets its minima, period choice, analytic false alarm and model
// comparison, all from the part scanned. The window, the signals and the bootstrap go over the
// whole grid again and are left out unless `complete`.
SearchResult analyseScan(const ObservationSet& input, const SearchOptions& options, std::span<const double> grid,
                         std::span<const ScanPoint> scan, bool complete) {
  const ObservationSet set = searchSet(input, options);
  SearchResult result;
  result.observations = set.NTOT();
  result.lightCurves = set.NLC();
  result.baselineDays = baselineDays(set);
  result.order = options.grid.order;
  result.degreesOfFreedom = static_cast<std::int32_t>(degreesOfFreedom(set, options.grid.order));
  result.grouping = options.grouping;
  result.grid = options.grid;
  result.shape = gridShape(options.grid, result.baselineDays);
  result.scanned = scan.size();
  // Counts every point without a fit, the undetermined ones included, so `undetermined` below is a
  // part of this number and not an addition to it.
  result.failed = static_cast<std::size_t>(
      std::count_if(scan.begin(), scan.end(), [](const ScanPoint& p) { return !p.fitted(); }));
  result.undetermined = static_cast<std::size_t>(std::count_if(
      scan.begin(), scan.end(), [](const ScanPoint& p) { return p.fitStatus() == FitStatus::notDetermined; }));
  result.complete = complete;
  const std::int32_t workers = searchWorkers(options);
  const double nu = result.degreesOfFreedom;
  result.variability = variabilityOf(set);
  // The counts, grid shape and variability are already filled in at this point; the minima stay
  // empty and the optional parts unset, which is how the report recognises this case.
  if (!result.variability.varies) return result;  // the deepest dip would be rounding noise

  MinimaRequest request;
  request.order = options.grid.order;
  request.degreesOfFreedom = nu;
  request.baselineDays = result.baselineDays;
  request.count = options.minima;
  // Points at the local regrouped copy, so the request must not be kept beyond this call.
  request.set = &set;
  request.fineScan = options.refine;
  request.workers = workers;
  // The finder takes several scans; with this single one, `curve` of a minimum can only be 0.
  const std::span<const ScanPoint> curves[] = {scan};
  result.minima = minimaOfScans(curves, request, &result.refinementFits);
  if (options.shapes) {
    for (FoundMinimum& minimum : result.minima)
      if (minimum.fitted) minimum.shape = modelShape(set, minimum.period, options.grid.order);
  }
  if (!result.minima.empty() && result.minima[0].fitted && options.choosePeriod) {
    PeriodChoiceRequest choice;
    const FoundMinimum& best = result.minima[0];
    choice.best = {best.period, best.periodText, best.sigma, options.grid.order, best.fitted, best.dsp};
    choice.grouping = options.grouping;
    choice.nightGapHours = options.nightGapHours;
    choice.baselineDays = result.baselineDays;
    choice.doublePeaked = options.doublePeaked;
    choice.workers = workers;
    // Given the observations as they came in, with the grouping and night gap in the request,
    // unlike the steps that take the regrouped `set`.
    result.periodChoice = choosePeriod(input, choice);
    const PeriodModel& adopted = result.periodChoice->adopted.model;
    // The adopted model may have another order than the scan, so its shape is taken at its own
    // order.
    if (options.shapes && adopted.fitted) result.adoptedShape = modelShape(set, adopted.period, adopted.order);
  }
  if (!result.minima.empty() && result.minima[0].fitted && options.window && complete) {
    result.window = spectralWindow(set, grid, result.minima[0].period, options.grid.order, result.baselineDays, workers,
                                   10, options.keepGoing);
  }
  // A window cut short by the user is no window: none is reported.
  if (result.window && !result.window->complete) result.window.reset();
  // Only minima still without a relation are labelled, so an alias given by the minimum finder is
  // kept. The best minimum is passed over by its rank.
  if (result.window) {
    for (FoundMinimum& minimum : result.minima)
      if (minimum.rank > 1 && minimum.alias.empty() &&
          onWindowPeak(*result.window, minimum.period, result.baselineDays, options.grid.order))
        minimum.alias = "window";
  }
  if (!result.minima.empty() && result.minima[0].fitted) {
    // Periods are in hours and the band is in cycles per day, so the longest period gives the
    // lower edge: a grid from 2 h to 24 h becomes 1 to 12 per day.
    result.analyticFalseAlarm = analyticFalseAlarm(set, options.grid.order, result.minima[0].dsp,
                                                   24.0 / options.grid.longestPeriod, 24.0 / options.grid.shortestPeriod);
  }
  if (!result.minima.empty() && result.minima[0].fitted && options.signals > 0 && complete) {
    // The first signal is the adopted period where one was chosen.
    double period = result.minima[0].period;
    std::int32_t order = options.grid.order;
    // Period and order are replaced together, as they belong to one model. The order of the scan
    // is still passed on separately.
    if (result.periodChoice && result.periodChoice->adopted.model.fitted) {
      period = result.periodChoice->adopted.model.period;
      order = result.periodChoice->adopted.model.order;
    }
    result.signals = findSignals(set, grid, period, order, options.grid.order, options.signals, result.baselineDays,
                                 workers);
  }
  if (!result.minima.empty() && result.minima[0].fitted) {
    if (options.compare) {
      result.comparison = compareModels(input, result.minima[0].period, options.grid.order, options.grouping,
                                        options.nightGapHours);
    }
    if (options.bootstrap > 0 && complete && result.minima[0].doublePrecision) {
      // The resampled scans are 32-bit, as lost as the best minimum's own 32-bit fit.
      result.bootstrapRefusal =
          "not made: the best minimum's DSP is double precision, the resampled scans' would be 32-bit sums that "
          "have lost the answer";
    } else if (options.bootstrap > 0 && complete) {
      // The resampled scans are held against the DSP of the refined best minimum, not against the
      // scan's lowest point, and are made in the manner `exactScan` asks for.
      result.bootstrap = bootstrapFalseAlarm(set, grid, options.grid.order, result.minima[0].dsp,
                                             options.bootstrap, options.seed, workers, options.keepGoing,
                                             options.exactScan);
      // Ended before its first scan: no probability to give.
      if (result.bootstrap->scans == 0) result.bootstrap.reset();
    }
  }
  return result;
}

std::vector<ScanPoint> searchScan(const ObservationSet& searched, const SearchOptions& options,
                                  std::span<const double> grid, ScreenSummary* summary,
                                  const std::function<bool(std::size_t)>& progress) {
  // An empty callback counts as consent. `progress` is asked first, and when it returns false
  // keepGoing is not called.
  const auto goOn = [&](std::size_t done) {
    return (!progress || progress(done)) && (!options.keepGoing || options.keepGoing());
  };
  if (!options.exactScan) {
    ScreenedScanRequest request;
    request.order = options.grid.order;
    request.workers = searchWorkers(options);
    request.degreesOfFreedom = static_cast<double>(degreesOfFreedom(searched, options.grid.order));
    request.minima = options.minima;
    request.progress = goOn;
    return screenedScan(searched, grid, request, summary);
  }
  std::vector<ScanPoint> scan;
  scan.reserve(grid.size());
  // The point is stored before the callbacks are asked, so the count they see includes it and it
  // is kept even when they end the scan there.
  scanTrials(searched, grid, options.grid.order, searchWorkers(options), [&](const ScanPoint& point) {
    scan.push_back(point);
    return goOn(scan.size());
  });
  if (summary) {
    *summary = ScreenSummary{};
    summary->reason = "every trial fitted exactly, as asked";
    summary->exactFits = scan.size();
  }
  return scan;
}

// Completeness is judged by size alone: a stop asked for at the very last trial still gives a
// complete search. analyseScan gets `input`, not `set`, because it does the regrouping itself.
SearchResult search(const ObservationSet& input, const SearchOptions& options) {
  const ObservationSet set = searchSet(input, options);
  const std::vector<double> grid = makeGrid(options.grid, baselineDays(set));
  ScreenSummary screen;
  const std::vector<ScanPoint> scan = searchScan(set, options, grid, &screen);
  SearchResult result = analyseScan(input, options, grid, scan, scan.size() == grid.size());
  result.screen = screen;
  return result;
}

}  // namespace lcfit::analysis
