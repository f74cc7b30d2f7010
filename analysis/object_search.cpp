/*
 * An object is loaded, checked against the search options, given its grid and then searched.
 * loadAndCheck does everything up to the grid and returns either a CheckedObject or a refusal with
 * its reason; searchChecked takes the former. The options must be the same in both calls, because
 * the searched set and the grid are made from them.
 */
#include "analysis/object_search.h"

#include <new>

#include "analysis/grid.h"
#include "import/import_text.h"
#include "import/observation_input.h"

namespace lcfit::analysis {

std::string ObjectSource::shown() const { return rows ? input + " (" + name + ")" : input; }

std::string ObjectRefusal::message() const { return object.empty() ? reason : object + ": " + reason; }

ObservationSet loadObject(const ObjectSource& object, const import::ImportOptions& reading) {
  // An object without rows of its own is read straight from its input; the rest handles one whose
  // text is already held in rows.
  if (!object.rows) return import::readObservationInput(object.input, reading);
  import::ImportOptions rows = reading;
  rows.input = object.input;
  // A title given in the reading options wins over the object's name.
  if (!rows.title) rows.title = object.name;
  // The stored line numbers go along with the text, which is passed separately from the input it
  // is named after.
  rows.lineNumbers = object.rows->lines;
  return import::observationSetFrom(import::importText(object.rows->text, rows));
}

std::optional<ObjectRefusal> checkObject(const std::string& shown, const ObservationSet& searched,
                                         const SearchOptions& options, std::int64_t maxTrials) {
  if (const auto few = tooFewObservations(searched, options.grid.order))
    return ObjectRefusal{shown, *few + " (--order, --zero-points)", false};
  // A grid fault is tested again with a baseline of one day. The refusal's last field is false
  // when the options pass that test and the real baseline is not above zero, and true otherwise.
  const double baseline = baselineDays(searched);
  // Observations that span no time are a fault of the data (the options would do for others).
  if (const auto fault = checkGrid(options.grid, baseline))
    return ObjectRefusal{shown, *fault, !(checkGrid(options.grid, 1.0) == std::nullopt && !(baseline > 0.0))};
  const GridShape shape = gridShape(options.grid, baseline);
  // The trials are counted from the grid's shape, before loadAndCheck builds the grid itself.
  // Exactly maxTrials is still accepted.
  if (shape.trials > maxTrials) {
    return ObjectRefusal{shown,
                         "the grid holds " + trialCountText(shape) + " trial periods, above --max-trials " +
                             std::to_string(maxTrials) + " (narrow --periods, lower --oversample or raise --max-trials)",
                         true};
  }
  return std::nullopt;
}

ObjectRefusal noMemoryForGrid(const std::string& shown, const ObservationSet& searched, const SearchOptions& options) {
  return ObjectRefusal{shown,
                       "not enough memory for a grid of " +
                           trialCountText(gridShape(options.grid, baselineDays(searched))) +
                           " trial periods (narrow --periods, lower --oversample or --max-trials)",
                       false};
}

std::variant<CheckedObject, ObjectRefusal> loadAndCheck(const ObjectSource& object, const import::ImportOptions& reading,
                                                       const SearchOptions& options, std::int64_t maxTrials) {
  CheckedObject checked;
  checked.loaded = loadObject(object, reading);
  checked.searched = searchSet(checked.loaded, options);
  // The checks come before makeGrid, so a faulty or oversized grid is refused before it is built.
  if (auto refusal = checkObject(object.shown(), checked.searched, options, maxTrials)) return *refusal;
  // A grid within the trial limit can still exceed memory, which becomes a refusal; other
  // exceptions pass to the caller, as do those from loading.
  try {
    checked.grid = makeGrid(options.grid, baselineDays(checked.searched));
  } catch (const std::bad_alloc&) {
    return noMemoryForGrid(object.shown(), checked.searched, options);
  }
  return checked;
}

SearchResult searchChecked(const CheckedObject& object, const std::string& name, const SearchOptions& options,
                           ScreenSummary* screen, const std::function<bool(std::size_t)>& progress) {
  // A local summary is used because screen may be null, while the result needs the figures either
  // way.
  ScreenSummary summary;
  const std::vector<ScanPoint> scan = searchScan(object.searched, options, object.grid, &summary, progress);
  // The scan ran on the searched set, but the analysis is given the loaded one. The last argument
  // tells it whether the scan has a point for each grid period.
  SearchResult result = analyseScan(object.loaded, options, object.grid, scan, scan.size() == object.grid.size());
  result.screen = summary;
  result.name = name;
  if (screen) *screen = summary;
  return result;
}

}  // namespace lcfit::analysis
