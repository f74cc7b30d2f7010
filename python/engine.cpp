// lcfit._engine: the fit engine and the analysis library for Python. Every number comes from the
// same calls as lcscan's and the dialogue's; this file only converts between numpy and them.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <unistd.h>

#include <chrono>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "analysis/double_check.h"
#include "analysis/fit_status.h"
#include "analysis/grid.h"
#include "analysis/object_search.h"
#include "analysis/parameter_count.h"
#include "analysis/period_scan.h"
#include "analysis/search.h"
#include "analysis/json_document.h"
#include "analysis/search_report.h"
#include "analysis/variability.h"
#include "fit/fit_pipeline.h"
#include "fit/environment.h"
#include "fit/harmonic.h"
#include "import/import_error.h"
#include "import/import_options.h"
#include "import/import_text.h"
#include "import/light_curves.h"
#include "import/observation_fields.h"
#include "import/object_column.h"
#include "import/observation_input.h"
#include "input/float_capacity.h"
#include "cli/reading_options.h"
#include "cli/scan_command_line.h"
#include "cli/search_options.h"
#include "output/fitted_model.h"
#include "output/output_files.h"
#include "output/output_names.h"
#include "output/observation_lines.h"
#include "output/output_pass.h"
#include "output/solution_report.h"
#include "records/fatal_error.h"
#include "records/replacement_file.h"
#include "records/observation_layouts.h"
#include "records/rounding.h"
#include "records/sink.h"
#include "records/text.h"
#include "records/summary_file.h"
#include "analysis/project_files.h"
#include "python/without_gil.h"

namespace py = pybind11;
using namespace lcfit;
using python::withoutGil;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The shortest text that reads back as the value, as Python's repr gives it.
std::string numberText(double value) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // 40 hold each value and the error code of to_chars needs no look. A nan or an infinity comes
  // out as text too, which the "not a finite number" message of fromArrays relies on.
  char text[40];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general).ptr;
  // to_chars writes no closing NUL, so the string must be built from the two ends and not from the
  // buffer alone.
  return std::string(text, end);
}

// The options an observer's file is read with, from the keywords of read_observations (the
// commands' reading options, '-' as '_'), through the commands' own table.
import::ImportOptions importOptions(const std::vector<std::pair<std::string, std::string>>& given) {
  import::ImportOptions options;
  for (const auto& [option, value] : given) {
    std::string keyword = option;  // "error-floor": the keyword's name in the messages
    std::replace(keyword.begin(), keyword.end(), '-', '_');
    try {
      cli::setReadingKeyword(options, keyword, value);
    } catch (const cli::BadValue& bad) {
      // The module's exception translator handles ImportError and SummaryRefusal but not BadValue,
      // so this has to become a ValueError here.
      throw py::value_error(bad.what());
    }
  }
  return options;
}

// Reads one observer's file as one object. The keywords are turned into options before the file is
// touched, so a bad keyword is a ValueError even when the path does not exist.
ObservationSet readObservations(const std::string& path, const std::vector<std::pair<std::string, std::string>>& given) {
  const import::ImportOptions options = importOptions(given);
  try {
    // The stem of the path serves as the object's name. The third member, the rows of an object
    // that is only a part of a file, stays empty here; surveyRow is the place that fills it.
    return analysis::loadObject({path, import::stemOf(path), std::nullopt}, options);
  } catch (const import::ImportError& error) {
    // A file that cannot be opened is the system's fault (OSError), bad content the data's.
    if (error.kind() == import::InputFaultKind::CannotRead) {
      // pybind11 has no C++ class for OSError, so the Python error is set first and
      // error_already_set then picks it up. In the other order there would be no error to carry.
      PyErr_SetString(PyExc_OSError, error.what());
      throw py::error_already_set();
    }
    throw py::value_error(error.what());
  }
}

// The counterpart of readObservations for text already in memory. No file is opened here, so each
// ImportError is a fault of the data and becomes a ValueError, without the split by kind.
ObservationSet readObservationText(const std::string& text, const std::string& name,
                                   const std::vector<std::pair<std::string, std::string>>& given) {
  import::ImportOptions options = importOptions(given);
  options.input = name;
  try {
    return import::observationSetFrom(import::importText(text, options));
  } catch (const import::ImportError& error) {
    throw py::value_error(error.what());
  }
}

// Observations from arrays, written as the records lcimport would write and read by lcfit's
// loader: times to 5 decimals, magnitudes and uncertainties to 3, each light curve in time order.
ObservationSet fromArrays(const Doubles& t, const Doubles& mag, const Doubles& err,
                          const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& curve,
                          const std::vector<std::string>& labels, const std::string& title,
                          std::optional<double> errorFloor) {
  // The floor is tested once, before the arrays, so a bad floor is reported as such and not as a
  // fault of the first observation. isfinite comes first and keeps nan and infinities away from
  // the range test.
  if (errorFloor && !(std::isfinite(*errorFloor) && import::errorFloorFits(*errorFloor)))
    throw py::value_error("error_floor takes an uncertainty from 0.0005 to 9.999 magnitudes, not " + numberText(*errorFloor));
  // size() counts the elements of all dimensions, so the check of the dimensions has to pass
  // before n can stand for a number of observations.
  const auto n = t.size();
  if (t.ndim() != 1 || mag.ndim() != 1 || err.ndim() != 1 || curve.ndim() != 1)
    throw py::value_error("t, mag, err and curve must be one-dimensional");
  // After this check one index i is valid in all four arrays, which the raw pointers below depend
  // on.
  if (mag.size() != n || err.size() != n || curve.size() != n) {
    throw py::value_error("t, mag, err and curve differ in length (" + std::to_string(n) + ", " +
                          std::to_string(mag.size()) + ", " + std::to_string(err.size()) + ", " +
                          std::to_string(curve.size()) + ")");
  }
  // Tested after the lengths: an empty t beside a mag of three values is reported as a difference
  // in length, and only four empty arrays get this message.
  if (n == 0) throw py::value_error("no observations: the arrays are empty");
  import::ImportedSet set;
  set.format = "arrays";
  set.title = title;
  // The light curves are made in the order of the labels, so a number in curve is a position in
  // labels: with labels A and B, 0 means A and 1 means B.
  for (const std::string& label : labels) set.curves.push_back({label, "", {}});
  // Plain pointers can be used because the parameter types ask for contiguous C-order arrays of
  // exactly these element types; pybind11 converts other input before the call.
  const double* times = t.data();
  const double* magnitudes = mag.data();
  const double* uncertainties = err.data();
  const std::int64_t* curves = curve.data();
  for (py::ssize_t i = 0; i < n; ++i) {
    // The common middle of the messages: for index 3 of t it gives "t[3] = nan: not a finite
    // number".
    const std::string at = "[" + std::to_string(i) + "] = ";
    if (!std::isfinite(times[i]) || !std::isfinite(magnitudes[i]) || !std::isfinite(uncertainties[i])) {
      // When several values of one observation are not finite, the first in the order t, mag, err
      // is named. The next line must make the same choice, or the message would pair one array's
      // name with another's value.
      const char* which = !std::isfinite(times[i]) ? "t" : !std::isfinite(magnitudes[i]) ? "mag" : "err";
      const double value = !std::isfinite(times[i]) ? times[i] : !std::isfinite(magnitudes[i]) ? magnitudes[i] : uncertainties[i];
      throw py::value_error(std::string(which) + at + numberText(value) + ": not a finite number");
    }
    import::ImportedObservation observation;
    observation.time = import::reducedTime(times[i], 0.0);
    observation.magnitude = magnitudes[i];
    observation.uncertainty = uncertainties[i];
    observation.line = static_cast<long>(i) + 1;
    // lcimport's rules for the values of a line, the floor included.
    const std::string shown[3] = {numberText(times[i]), numberText(magnitudes[i]), numberText(uncertainties[i])};
    if (const auto fault = import::applyFieldRules(observation, shown, errorFloor, "error_floor=E")) {
      static constexpr const char* kArrays[3] = {"t", "mag", "err"};
      // The reason names the value after its field's name: here the array's name does.
      const std::string& value = shown[fault->field];
      // Everything up to and including the value is cut from the reason and replaced by the
      // array's name, index and value. A reason of the form "<field> 99.5<rest>" for index 4 of
      // mag becomes "mag[4] = 99.5<rest>". This depends on the reason quoting the value exactly as
      // shown holds it.
      throw py::value_error(kArrays[fault->field] + at + value + fault->reason.substr(fault->reason.find(value) + value.size()));
    }
    // Compared as signed numbers, before the cast to an unsigned index: a -1 would otherwise turn
    // into a huge position. With two labels 0 and 1 pass; with no labels every index is refused.
    if (curves[i] < 0 || curves[i] >= static_cast<std::int64_t>(set.curves.size()))
      throw py::value_error("curve" + at + std::to_string(curves[i]) + ": no such light curve");
    set.curves[static_cast<std::size_t>(curves[i])].observations.push_back(observation);
  }
  import::arrangeCurves(set, std::nullopt);
  try {
    return import::observationSetFrom(set);
  } catch (const import::ImportError& error) {
    throw py::value_error(error.what());
  }
}

// Shared by scan and fit, which accept order 0, while checkGridRequest asks for 1 or more. The
// range is tested first, so the count of observations is only compared for orders from 0 to 999.
void checkOrder(const ObservationSet& set, std::int32_t order) {
  if (order < 0) throw py::value_error("order " + std::to_string(order) + " is below 0");
  if (order > 999) throw py::value_error("order " + std::to_string(order) + " is above 999");
  if (const auto few = analysis::tooFewObservations(set, order)) throw py::value_error(*few);
}

// Gives the periods as a vector of their own, so the scan, which runs with the GIL released, does
// not read memory that another Python thread could change meanwhile. An empty array passes and
// gives an empty result.
std::vector<double> periodsOf(const Doubles& periods) {
  // Only more than one dimension is refused: a single number arrives as an array of no dimensions
  // and size 1 and counts as one period.
  if (periods.ndim() > 1) throw py::value_error("periods must be one-dimensional");
  std::vector<double> values(periods.data(), periods.data() + periods.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Written as "not above 0" because every comparison with nan is false: this form refuses nan
    // as well as zero and negative periods. Infinity passes it and is caught by isfinite.
    if (!(values[i] > 0.0) || !std::isfinite(values[i]))
      throw py::value_error("periods[" + std::to_string(i) + "] = " + numberText(values[i]) + ": a period must be above 0 and finite");
  }
  return values;
}

// More workers than the default (LCFIT_THREADS, else the CPUs) would only wait on each other,
// and the pool keeps every thread it starts for the rest of the process.
std::int32_t workersOf(std::int32_t workers) {
  if (workers < 0) throw py::value_error("workers must be 0 (all: LCFIT_THREADS or the CPUs) or more");
  // With a default of 8 workers, 0 gives 8, 3 gives 3 and 16 gives 8.
  return workers == 0 ? fitWorkerCount() : std::min(workers, fitWorkerCount());
}

// True when a signal (Ctrl-C) waits for Python: asked from the engine's work, with the GIL
// released.
bool signalsPending() {
  const py::gil_scoped_acquire locked;
  // PyErr_CheckSignals runs the waiting Python handlers. A nonzero result means that a handler
  // raised, and its exception stays set on this thread; the callers stop their work and throw
  // error_already_set to pass it on. On a thread other than Python's main one it returns 0 without
  // running handlers.
  return PyErr_CheckSignals() != 0;
}

// DSP, PE, the solver's status and the chi-square of every period, in their order (GIL released
// while fitting).
py::tuple scan(const ObservationSet& set, const Doubles& periodArray, std::int32_t order, std::int32_t workers) {
  checkOrder(set, order);
  const std::vector<double> periods = periodsOf(periodArray);
  const std::int32_t threads = workersOf(workers);
  const auto n = static_cast<py::ssize_t>(periods.size());
  // The arrays are created and their data pointers taken while the GIL is still held. The callback
  // below then writes plain memory and touches no Python object.
  py::array_t<float> dsp(n), pe(n), chiSquare(n);
  py::array_t<std::int32_t> status(n);
  float* dspOut = dsp.mutable_data();
  float* peOut = pe.mutable_data();
  float* chiSquareOut = chiSquare.mutable_data();
  std::int32_t* statusOut = status.mutable_data();
  bool interrupted = false;
  withoutGil([&] {
    // The position of the next result. It is a plain counter, so the callback must be called once
    // for each period, in the order of the periods and never by two threads at once.
    std::size_t at = 0;
    analysis::scanTrials(set, periods, order, threads, [&](const analysis::ScanPoint& point) {
      dspOut[at] = point.dsp;
      peOut[at] = point.pe;
      chiSquareOut[at] = point.chiSquare;
      // -1000 marks a trial whose tables were too large and replaces the solver's status. fit
      // reports the same number for the same case, so both must change together.
      statusOut[at] = point.tablesTooLarge ? -1000 : point.status;
      // Raised before the test below, so that it counts the periods already stored. A scan of 5000
      // periods asks for signals after 1024, 2048, 3072 and 4096 of them, and one of fewer than
      // 1024 does not ask at all, which keeps the cost of taking the GIL small.
      ++at;
      // Ctrl-C in a notebook or a script ends a long scan (the signal reaches Python only here).
      if (at % 1024 == 0 && signalsPending()) {
        interrupted = true;
        return false;
      }
      return true;
    });
  });
  // After a stop the arrays are filled only up to at and the rest is uninitialised memory, so they
  // must not be returned. The exception thrown is the one the signal handler raised,
  // KeyboardInterrupt for a plain Ctrl-C.
  if (interrupted) throw py::error_already_set();
  return py::make_tuple(dsp, pe, status, chiSquare);
}

analysis::GridRequest gridRequest(std::int32_t order, double shortest, double longest, double oversample,
                                  std::optional<double> step) {
  analysis::GridRequest request;
  request.order = order;
  request.shortestPeriod = shortest;
  request.longestPeriod = longest;
  request.oversample = oversample;
  request.periodStep = step;
  return request;
}

// Used by grid and search. The single values are tested first, each with a message that names its
// Python keyword; their combination and the baseline are then left to checkGrid, which returns a
// text when it refuses. The negated comparisons refuse nan too.
void checkGridRequest(const analysis::GridRequest& request, double baseline) {
  if (request.order < 1) throw py::value_error("the grid's order must be 1 or more, not " + std::to_string(request.order));
  if (!(request.shortestPeriod > 0.0) || !(request.longestPeriod > 0.0))
    throw py::value_error("pmin and pmax must be above 0 (hours)");
  if (!(request.oversample > 0.0)) throw py::value_error("oversample must be above 0");
  if (request.periodStep && !(*request.periodStep > 0.0)) throw py::value_error("step must be above 0 (hours)");
  if (const auto fault = analysis::checkGrid(request, baseline)) throw py::value_error(*fault);
}

// Builds the trial periods for the caller to see or to hand to scan. In contrast to search it
// takes the baseline of the given set for the check, the count and the grid alike.
py::array_t<double> grid(const ObservationSet& set, std::int32_t order, double shortest, double longest,
                         double oversample, std::optional<double> step, std::int64_t maxTrials) {
  const analysis::GridRequest request = gridRequest(order, shortest, longest, oversample, step);
  const double baseline = analysis::baselineDays(set);
  checkGridRequest(request, baseline);
  // The shape gives the number of trials without building them, so a request above max_trials is
  // refused before any memory is taken for the periods. A grid of exactly max_trials passes.
  const analysis::GridShape shape = analysis::gridShape(request, baseline);
  if (shape.trials > maxTrials) {
    throw py::value_error("the grid holds " + analysis::trialCountText(shape) + " trial periods, above max_trials " +
                          std::to_string(maxTrials) + " (narrow the periods, lower oversample or raise max_trials)");
  }
  const std::vector<double> periods = analysis::makeGrid(request, baseline);
  py::array_t<double> out(static_cast<py::ssize_t>(periods.size()));
  std::copy(periods.begin(), periods.end(), out.mutable_data());
  return out;
}

analysis::Grouping groupingOf(const std::string& name) {
  if (name == "one") return analysis::Grouping::One;
  if (name == "curves") return analysis::Grouping::LightCurves;
  if (name == "nights") return analysis::Grouping::Nights;
  throw py::value_error("zero_points takes 'one', 'curves' or 'nights', not '" + name + "'");
}

// lcscan's search of one object, with lcscan's checks before it.
analysis::SearchResult search(const ObservationSet& set, const std::string& name, std::int32_t order, double shortest,
                              double longest, double oversample, std::optional<double> step, std::int64_t minima,
                              bool refine, bool compare, const std::string& zeroPoints, double nightGapHours,
                              std::int32_t bootstrap, std::uint64_t seed, std::int32_t workers, std::int64_t maxTrials,
                              bool doublePeaked, std::int32_t signals, bool window, bool exactScan) {
  // The keywords are copied into the options and checked one by one, then the grid, then the
  // object itself; the search starts only after the last check. The first fault found is the one
  // reported.
  analysis::SearchOptions options;
  options.exactScan = exactScan;
  options.doublePeaked = doublePeaked;
  options.window = window;
  if (signals < 0 || signals > 20) throw py::value_error("signals takes a number of signals from 0 to 20");
  options.signals = signals;
  options.grid = gridRequest(order, shortest, longest, oversample, step);
  // The commands' ranges (cli/search_options.h).
  if (minima < cli::kMinimaRange.lowest || minima > cli::kMinimaRange.highest)
    throw py::value_error("minima takes a whole number " + cli::kMinimaRange.text());
  if (bootstrap < cli::kBootstrapRange.lowest || bootstrap > cli::kBootstrapRange.highest)
    throw py::value_error("bootstrap takes a number of scans " + cli::kBootstrapRange.text());
  if (!(nightGapHours > 0.0)) throw py::value_error("night_gap must be above 0 (hours)");
  // The cast to an unsigned type is sound only after the range check above, since a negative
  // number would wrap to a huge one.
  options.minima = static_cast<std::size_t>(minima);
  options.refine = refine;
  options.compare = compare;
  options.grouping = groupingOf(zeroPoints);
  options.nightGapHours = nightGapHours;
  options.bootstrap = bootstrap;
  options.seed = seed;
  options.workers = workersOf(workers);
  if (order < cli::kOrderRange.lowest || order > cli::kOrderRange.highest)
    throw py::value_error("order takes a whole number " + cli::kOrderRange.text() + ", not " + std::to_string(order));
  // A baseline of one day is enough to refuse bad grid keywords at this point. What depends on the
  // observations is left to checkObject below, which gets the set, the options and max_trials.
  checkGridRequest(options.grid, 1.0);
  // This derived set serves the check only; the search further down takes the caller's set with
  // the same options.
  const ObservationSet searched = analysis::searchSet(set, options);
  if (const auto refusal = analysis::checkObject("", searched, options, maxTrials)) throw py::value_error(refusal->message());
  // Ctrl-C in a notebook or a script ends a long search (the signal reaches Python only when
  // asked for it here).
  bool interrupted = false;
  // Every 20 ms at most: a screened scan asks after each round of blocks, an exact one after
  // every trial.
  auto asked = std::chrono::steady_clock::now();
  // The callback holds references to the locals asked and interrupted, so it must not be called
  // after this function returns. Called at 5, 19 and 25 ms after the start, it looks for a signal
  // only at 25 ms, and then not again before 45 ms.
  options.keepGoing = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - asked < std::chrono::milliseconds(20)) return true;
    asked = now;
    interrupted = signalsPending();
    return !interrupted;
  };
  analysis::SearchResult result = withoutGil([&] { return analysis::search(set, options); });
  // A search that was stopped still returns a result, but an incomplete one; throwing here drops
  // it and passes on the handler's exception.
  if (interrupted) throw py::error_already_set();
  result.name = name;
  return result;
}

// Copies the values into a new numpy array that owns its memory, so the vector may be a local of
// the caller.
template <typename T>
py::array_t<T> arrayOf(const std::vector<T>& values) {
  py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

std::vector<std::string> textOf(const MemorySink& sink) { return sink.records; }

// One fit as the dialogue reports it after fitting once at `period` and `order`: its numbers,
// each observation against the model, and the records of the solution report, the result file
// and the summary file.
py::dict fit(const ObservationSet& set, double period, std::int32_t order) {
  // The comparison is negated so that nan is refused along with zero and negative periods.
  if (!(period > 0.0) || !std::isfinite(period)) throw py::value_error("the period must be above 0 and finite (hours)");
  checkOrder(set, order);
  const TrialFit trial = withoutGil([&] { return analysis::fitAt(set, period, order); });
  py::dict out;
  out["period_h"] = period;
  out["order"] = order;
  out["T0"] = set.T0;
  out["status"] = trial.tablesTooLarge ? -1000 : trial.status;
  out["parameters"] = trial.parameterCount;
  out["degrees_of_freedom"] = trial.degreesOfFreedom;
  out["reason"] = analysis::statusReason(trial.status, trial.tablesTooLarge, trial.parameterCount);
  FitSolution solution;
  keepFit(trial, solution);
  // A failed fit returns here with only the seven entries set so far. Python code has to look at
  // status or reason before it reads dsp, coefficients or the records.
  if (!solution.valid) return out;
  out["dsp"] = solution.DSP;
  out["pe"] = solution.PE;
  // Only the first parameterCount entries belong to this fit, so the vector is cut to them and not
  // copied whole.
  std::vector<float> coefficients(solution.coefficients.begin(),
                                  solution.coefficients.begin() + solution.parameterCount);
  out["coefficients"] = arrayOf(coefficients);
  // The finished trial is passed along so that the 32-bit result can be set against a
  // double-precision one; usesDouble tells which of the two the rest of this function reports.
  const analysis::PrecisionCheck check = withoutGil([&] { return analysis::checkPrecision(set, period, order, trial); });
  out["precision"] = check.usesDouble ? "double" : "32-bit";
  out["precision_reason"] = check.reason;
  out["precision_difference"] = check.difference;
  out["precision_bound"] = check.bound;
  if (check.usesDouble) {
    // The 32-bit sums lost this fit: everything below (the model, the residuals, the records)
    // is made from the double-precision solution, rounded to the records' floats.
    out["dsp"] = check.reference.dsp;
    out["pe"] = check.reference.pe;
    out["coefficients"] = arrayOf(check.reference.coefficients);
    // The entries in out keep the full doubles, while solution gets them rounded to float.
    // Everything below reads solution, so this must come before the model is made. The vector must
    // already be at least as long as the reference coefficients, since copy does not enlarge it.
    std::copy(check.reference.coefficients.begin(), check.reference.coefficients.end(), solution.coefficients.begin());
    solution.DSP = static_cast<float>(check.reference.dsp);
    solution.PE = static_cast<float>(check.reference.pe);
  }

  // Here order and period are the ones just fitted, so no stepBackToLastFit is needed as for the
  // dialogue's settings, which a run leaves advanced.
  const ReportedFit reported{order, period};
  const FittedModel model = makeFittedModel(solution, set.NLC(), reported);
  std::vector<float> phase, modelMagnitude, residual, normalised;
  // The observations of all light curves lie one after another in a single list, so this index is
  // not reset between curves. With counts of 3 and 2, the first curve covers 0 to 2 and the second
  // 3 and 4.
  std::size_t at = 0;
  for (std::int32_t curve = 0; curve < set.NLC(); ++curve) {
    // Coefficients are counted from 1 and begin with one zero point for each light curve, so curve
    // 0 takes c(1).
    const float zeroPoint = coefficientAt(model, curve + 1);
    for (std::int32_t i = 0; i < set.lightCurves[curve].count; ++i, ++at) {
      const PhasedObservation phased = phaseObservation(model, set.observations[at], zeroPoint);
      phase.push_back(phased.phase.phase);
      modelMagnitude.push_back(phased.modelMagnitude);
      residual.push_back(phased.residual);
      normalised.push_back(phased.normalisedResidual);
    }
  }
  out["phase"] = arrayOf(phase);
  out["model_mag"] = arrayOf(modelMagnitude);
  out["residual"] = arrayOf(residual);
  out["normalised_residual"] = arrayOf(normalised);

  // The same writers fill memory here in place of the console and the files, so the records can be
  // kept by Python and handed to writeSolution later without a new fit.
  MemorySink report, console, resultFile, summaryFile;
  writeSolutionReport(report, set, order, period, solution);
  writeOutputPass(console, resultFile, summaryFile, set, solution, reported);
  out["report_records"] = textOf(report);
  out["console_records"] = textOf(console);
  out["result_records"] = textOf(resultFile);
  out["summary_records"] = textOf(summaryFile);
  return out;
}

// Solution.write: the files named by the dialogue's menu rules (for the name whole), its
// refusals, and the one writer every command uses. Returns the two names written.
py::tuple writeSolution(const std::string& typed, const std::vector<std::string>& resultRecords,
                        const std::vector<std::string>& summaryRecords, const std::vector<std::string>& filesInUse) {
  // Done first, so that the refusals and their messages deal with the name that will be used.
  const std::string name = withoutTrailingBlanks(typed);
  // The system's file calls end a name at the first NUL, so "a", NUL, "b" would write to a file
  // named "a".
  if (name.find('\0') != std::string::npos) throw py::value_error("a file name holds no NUL character");
  if (const auto refusal = wholeNameRefusal(name)) throw py::value_error(std::string(*refusal) + " (" + name + ")");
  // "fit1" gives fit1.CMP and fit1.FAZ; "fit1.out" gives fit1.out and fit1.FAZ. wholeNameRefusal
  // has to come before, because it rejects names with nothing in front of the extension.
  const OutputNames names = outputNamesOf(name);
  // Both names are compared with the files in use before anything is written, so a refusal leaves
  // the disk as it was.
  if (const auto refusal = outputFilesRefusal(names, filesInUse))
    throw py::value_error(std::string(refusal->text) + refusal->name);
  try {
    writeOutputRecords(names, resultRecords, summaryRecords);
  } catch (const FatalError& error) {
    const std::string message = outputFailureText(error);
    // Without a system error number there is only a message. With one, the tuple of number,
    // message and file name lets Python choose the matching subclass, such as FileNotFoundError
    // for ENOENT, and fill errno and filename.
    if (error.systemError() == 0) {
      PyErr_SetString(PyExc_OSError, message.c_str());
    } else {
      PyErr_SetObject(PyExc_OSError,
                      py::make_tuple(error.systemError(), message, error.fileName()).ptr());
    }
    throw py::error_already_set();
  }
  return py::make_tuple(names.resultFile, names.summaryFile);
}

// The model at phases (cycles from T0): the zero point of `curve` plus the Fourier series, as the
// output pass evaluates it (phase angle and every harmonic rounded to 32 bits).
py::array_t<float> modelAt(const std::vector<float>& coefficients, std::int32_t lightCurves, std::int32_t order,
                           double period, const Doubles& phases, std::int32_t curve) {
  // No fit is run: the numbers of an earlier one are put back into a solution so that the model
  // code can read them. coefficients, light_curves and order must belong to the same fit, as the
  // model is built from all three.
  FitSolution solution;
  solution.coefficients = coefficients;
  solution.parameterCount = static_cast<std::int32_t>(coefficients.size());
  solution.valid = true;
  const FittedModel model = makeFittedModel(solution, lightCurves, ReportedFit{order, period});
  // A negative curve means no light curve: the zero point is then 0 and the result is the Fourier
  // series alone.
  const float zeroPoint = curve < 0 ? 0.0f : coefficientAt(model, curve + 1);
  py::array_t<float> out(phases.size());
  float* values = out.mutable_data();
  const double* given = phases.data();
  for (py::ssize_t i = 0; i < phases.size(); ++i) {
    // Taking off the floor brings each phase into one cycle, also below zero: 1.25 gives 0.25 and
    // -0.25 gives 0.75.
    const double cycles = given[i] - std::floor(given[i]);
    // Rounding to 32 bits can lift a fraction just below 1 to exactly 1, as for 0.99999999; the
    // angle is then a full turn.
    const float fraction = static_cast<float>(cycles);
    const float angle = rounded::product(fraction, kTwoPi);
    values[i] = rounded::sum(zeroPoint, fourierSum(model, angle));
  }
  return out;
}

// The search's document as Python values: the same members and values as the text of lcscan
// --json, without going through its text. Texts that are not UTF-8 keep U+FFFD for the bytes,
// as the text does.
py::object pythonOf(const analysis::json::Document& value) {
  using Type = analysis::json::Document::value_t;
  switch (value.type()) {
    case Type::object: {
      py::dict out;
      // The key is wrapped in a document of its own so that it is decoded by the string case
      // below, with the same replacement of bytes that are not UTF-8.
      for (const auto& [key, member] : value.items()) out[pythonOf(analysis::json::Document(key))] = pythonOf(member);
      return out;
    }
    case Type::array: {
      py::list out;
      for (const auto& member : value) out.append(pythonOf(member));
      return out;
    }
    case Type::string: {
      const auto& text = value.get_ref<const std::string&>();
      PyObject* decoded = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
      if (!decoded) throw py::error_already_set();
      // PyUnicode_DecodeUTF8 returns a new reference, which steal takes over. Borrowing it instead
      // would leave one count too many and leak the string.
      return py::reinterpret_steal<py::object>(decoded);
    }
    case Type::boolean:
      return py::bool_(value.get<bool>());
    case Type::number_integer:
      return py::int_(value.get<std::int64_t>());
    // Kept apart from the signed case so that values above 9223372036854775807 stay positive.
    case Type::number_unsigned:
      return py::int_(value.get<std::uint64_t>());
    case Type::number_float:
      return py::float_(value.get<double>());
    default:
      return py::none();
  }
}

// --- surveys -----------------------------------------------------------------------------------

// lcscan's options for every object of a survey, with `input` as the one input.
cli::ScanOptions surveyOptions(const std::vector<std::string>& arguments, const std::string& input) {
  // The survey's arguments go through lcscan's own parser, with the input put last. The "--"
  // before it makes the parser take a name such as "-x.dat" as an input and not as an option.
  std::vector<std::string> line = arguments;
  line.push_back("--");
  line.push_back(input);
  const cli::ParsedScanOptions parsed = cli::parseScanOptions(line);
  if (const auto* message = std::get_if<std::string>(&parsed)) throw py::value_error(*message);
  cli::ScanOptions options = std::get<cli::ScanOptions>(parsed);
  // The survey's own input is the last one, so a stray word among the arguments stands in front of
  // it: with "extra.dat" there, inputs holds two names and inputs[0] is the one to report.
  if (options.inputs.size() != 1) throw py::value_error("unexpected argument '" + options.inputs[0] + "'");
  // Each pair holds whether the option was given and how the message names it. The first one given
  // is reported, and an option added to lcscan that makes no sense for a survey needs an entry
  // here.
  for (const auto& [given, name] : {std::pair{options.table.has_value(), "-o (the survey's -o names its result)"},
                                    std::pair{options.scanRecords.has_value(), "--scn"},
                                    std::pair{options.tables.has_value(), "--table or --no-table (a survey writes no tables)"},
                                    std::pair{options.summary.has_value(), "--summary (the survey's -o is its summary)"},
                                    std::pair{options.json, "--json"}, std::pair{options.help, "--help"},
                                    std::pair{options.objectColumn.has_value(), "--object-column here (the survey's own: object_column=)"},
                                    std::pair{options.version, "--version"}}) {
    if (given) throw py::value_error(std::string(name) + " is not an option of a survey");
  }
  return options;
}

// Nothing when lcscan takes these options, else its message.
std::optional<std::string> checkSurveyOptions(const std::vector<std::string>& arguments) {
  try {
    // The input name is only a filler for the parser; no file is opened. The options are dropped,
    // since only the message of a refusal counts.
    surveyOptions(arguments, "object");
  } catch (const py::value_error& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

// The search of one survey object, as lcscan makes it for each of many inputs (no model
// comparison, no scan table): its summary row, or the row with its error. `text` holds the
// object's rows when the object is a part of `input` (and `lines` their lines in it), or
// `indexed` says where they lie in it, to be read here (on the worker). An object whose search
// runs past `timeoutSeconds` (0: no limit) ends there with an error row.
struct IndexedRows {
  // The file's header line, which the rows of each object need in order to be read on their own.
  std::string header;
  long headerLine = 0;
  // The stretches of the file that hold the object's rows, more than one when other objects' rows
  // lie between them.
  std::vector<import::ObjectRun> runs;
};

// The common path of surveyObject and surveyIndexedObject. Faults of the object come back as a row
// with a message, so one bad object does not end a survey; only bad arguments raise an exception.
std::string surveyRow(const std::string& object, const std::string& input, const std::optional<std::string>& text,
                      const std::vector<long>& lines, const std::optional<IndexedRows>& indexed,
                      const std::vector<std::string>& arguments, std::int32_t threads, double timeoutSeconds) {
  // Parsed outside the try block and while the GIL is held: a wrong argument concerns the whole
  // survey and must raise, not become the error row of one object.
  const cli::ScanOptions options = surveyOptions(arguments, input);
  // lcscan's way of naming one object of many in a file.
  const std::string shown = text || indexed ? input + " (" + object + ")" : input;
  return withoutGil([&]() -> std::string {
  try {
    analysis::ObjectSource source{input, object, std::nullopt};
    if (indexed) {
      // The runs win over text if both are given. Reading happens here, with the GIL released, so
      // several workers can read their objects at the same time.
      source.rows = import::readIndexedObject(input, indexed->header, indexed->headerLine, object, indexed->runs);
    } else if (text) {
      source.rows = import::ObjectText{object, *text, lines};
    }
    analysis::SearchOptions search = options.search;
    // An unset compare means no here; the comparison is made only when the arguments ask for it.
    search.compare = options.compare.value_or(false);
    // The summary row holds the best minimum and the adopted period: no shapes.
    search.shapes = false;
    // A thread count of 0 keeps the number of workers from the survey's arguments.
    if (threads > 0) search.workers = threads;
    auto checked = analysis::loadAndCheck(source, options.reading, search, options.maxTrials);
    if (const auto* refusal = std::get_if<analysis::ObjectRefusal>(&checked))
      return analysis::summaryRow(object, input, nullptr, refusal->message());
    bool overTime = false;
    if (timeoutSeconds > 0) {
      // The clock starts after loading and checking, so a slow read does not use up the search's
      // time. Fractions of a second count too, since the limit is a duration in double.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
      // Once true, overTime stays true, so every later question gets the same answer. It is held
      // by reference and read after the search, while the deadline is copied.
      search.keepGoing = [deadline, &overTime] {
        overTime = overTime || std::chrono::steady_clock::now() >= deadline;
        return !overTime;
      };
    }
    analysis::SearchResult result = analysis::searchChecked(std::get<analysis::CheckedObject>(checked), object, search);
    // This asks whether the search was told to stop, not how long it took: one that ends by itself
    // without another question after the deadline keeps its normal row.
    if (overTime) {
      std::ostringstream limit;
      // The stream prints 30 as "30" and 0.5 as "0.5", where std::to_string would give
      // "30.000000".
      limit << timeoutSeconds;
      return analysis::summaryRow(object, input, nullptr,
                                  shown + ": stopped at the object timeout of " + limit.str() + " s (--object-timeout)");
    }
    return analysis::summaryRow(object, input, &result, "");
  } catch (const import::ImportError& error) {
    return analysis::summaryRow(object, input, nullptr, error.what());
  } catch (const std::exception& error) {
    // An ImportError's text is used unchanged above; any other exception gets the object's name
    // put in front, as its text may not say which object failed.
    return analysis::summaryRow(object, input, nullptr, shown + ": " + error.what());
  }
  });
}

std::string surveyObject(const std::string& object, const std::string& input, const std::optional<std::string>& text,
                         const std::vector<long>& lines, const std::vector<std::string>& arguments, std::int32_t threads,
                         double timeoutSeconds) {
  return surveyRow(object, input, text, lines, std::nullopt, arguments, threads, timeoutSeconds);
}

std::string surveyIndexedObject(const std::string& object, const std::string& input, const std::string& header,
                                long headerLine, const std::vector<std::tuple<std::uint64_t, std::uint64_t, long, long>>& runs,
                                const std::vector<std::string>& arguments, std::int32_t threads, double timeoutSeconds) {
  IndexedRows indexed{header, headerLine, {}};
  // The four numbers come in the order in which the runs method of ObjectIndex gives them: offset,
  // length, first line, line count. A change in one place has to be made in the other.
  for (const auto& [offset, length, firstLine, lineCount] : runs) indexed.runs.push_back({offset, length, firstLine, lineCount});
  return surveyRow(object, input, std::nullopt, {}, indexed, arguments, threads, timeoutSeconds);
}

// A one-file survey's index, held here rather than as Python objects (some 200 bytes an
// object); the client hands each task the runs of its own objects.
import::ObjectIndex indexObjects(const std::string& path, const std::string& column) {
  try {
    return withoutGil([&] { return import::indexByObject(path, column); });
  } catch (const import::ImportError& error) {
    // Asked only after a failure, to sort it: a file that cannot be read is an OSError, while
    // anything else is thrown on and becomes a ValueError in the module's translator.
    if (::access(path.c_str(), R_OK) != 0) {
      PyErr_SetString(PyExc_OSError, error.what());
      throw py::error_already_set();
    }
    throw;
  }
}

// Reads the whole file and cuts it into one text for each object. The tuples of name, text and
// lines match the object, text and lines arguments of survey_object.
py::list splitObjects(const std::string& path, const std::string& column) {
  std::vector<import::ObjectText> objects;
  try {
    objects = import::splitByObject(import::readInputFile(path), column, path);
  } catch (const import::ImportError& error) {
    if (!std::ifstream(path)) {
      PyErr_SetString(PyExc_OSError, error.what());
      throw py::error_already_set();
    }
    throw py::value_error(error.what());
  }
  py::list out;
  for (import::ObjectText& object : objects)
    out.append(py::make_tuple(object.name, std::move(object.text), std::move(object.lines)));
  return out;
}

// The survey's summary: lcscan's, with the options text of the survey's arguments.
std::unique_ptr<AppendOnlySummary> openSummary(const std::string& name, const std::vector<std::string>& arguments,
                                               const std::string& opening) {
  // Checked before the summary is opened, so wrong arguments or a wrong opening word leave an
  // existing file alone.
  const cli::ScanOptions options = surveyOptions(arguments, "object");
  AppendOnlySummary::Opening how = AppendOnlySummary::Opening::Create;
  if (opening == "resume") {
    how = AppendOnlySummary::Opening::Resume;
  } else if (opening == "replace") {
    how = AppendOnlySummary::Opening::Replace;
  } else if (opening != "create") {
    throw py::value_error("opening takes create, replace or resume, not '" + opening + "'");
  }
  // pybind11 takes over the unique_ptr, so the summary lives as long as its Python object and is
  // not copied.
  return std::make_unique<AppendOnlySummary>(name, analysis::summaryHeader(), cli::searchOptionsText(options), how);
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
  m.doc() = "The lcfit fit engine and period-search library (use the lcfit package, not this module).";
  // Tested before anything is registered: with a fault in the environment the import itself fails
  // with this text, and no fit can run.
  if (const auto fault = environmentFault()) throw py::import_error(*fault);
  // An exception that neither handler catches leaves this function again, and pybind11 then tries
  // its other translators, which cover the standard exceptions.
  py::register_exception_translator([](std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const import::ImportError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const SummaryRefusal& e) {
      // The file's or the system's: the survey reports it as it reports a file it cannot open.
      PyErr_SetString(PyExc_OSError, e.what());
    }
  });

  py::class_<AppendOnlySummary>(m, "Summary",
                                "lcscan's summary of many objects (records/summary_file.h): locked for this "
                                "process, checked and cut back to its whole rows on resume.")
      .def(py::init(&openSummary), py::arg("name"), py::arg("arguments"), py::arg("opening"))
      .def("done", &AppendOnlySummary::done, py::arg("object"), py::arg("input"))
      .def("append", &AppendOnlySummary::append, py::arg("row"), py::arg("object"), py::arg("input"))
      .def("close", &AppendOnlySummary::close)
      .def_property_readonly("name", &AppendOnlySummary::name)
      .def_property_readonly("header", &AppendOnlySummary::header)
      .def_property_readonly("options", &AppendOnlySummary::options);
  m.def("project_file_kind", &analysis::projectFileKindOf, py::arg("path"));

  // There is no constructor, so Python gets a set only from read_observations,
  // read_observation_text or from_arrays, and the properties are read-only.
  py::class_<ObservationSet>(m, "ObservationSet")
      .def_property_readonly("ntot", &ObservationSet::NTOT)
      .def_property_readonly("nlc", &ObservationSet::NLC)
      .def_property_readonly("T0", [](const ObservationSet& s) { return s.T0; })
      .def_property_readonly("title", [](const ObservationSet& s) { return s.title; })
      .def_property_readonly("weighted_mean_error", [](const ObservationSet& s) { return s.weightedMeanError; })
      .def_property_readonly("baseline_days", [](const ObservationSet& s) { return analysis::baselineDays(s); })
      .def_property_readonly("labels",
                             [](const ObservationSet& s) {
                               std::vector<std::string> labels;
                               for (const LightCurve& curve : s.lightCurves) labels.push_back(curve.label);
                               return labels;
                             })
      .def("arrays", [](const ObservationSet& s) {
        // Times stay double: five decimals on a day number in the thousands need more than the
        // seven or so digits of a 32-bit float. The values are the stored ones, so after
        // from_arrays they may differ from the input by the rounding of the records.
        std::vector<double> t;
        std::vector<float> mag, err;
        std::vector<std::int32_t> curve;
        std::size_t at = 0;
        for (std::int32_t c = 0; c < s.NLC(); ++c) {
          for (std::int32_t i = 0; i < s.lightCurves[c].count; ++i, ++at) {
            t.push_back(s.observations[at].time);
            mag.push_back(s.observations[at].magnitude);
            err.push_back(s.observations[at].uncertainty);
            curve.push_back(c);
          }
        }
        return py::make_tuple(arrayOf(t), arrayOf(mag), arrayOf(err), arrayOf(curve));
      });

  py::class_<analysis::SearchResult>(m, "SearchResult")
      .def("json", [](const analysis::SearchResult& r) { return analysis::searchJson(r); })
      .def("document", [](const analysis::SearchResult& r) { return pythonOf(analysis::searchDocument(r)); })
      .def("report", [](const analysis::SearchResult& r) { return analysis::searchReport(r); })
      .def("summary_row", [](const analysis::SearchResult& r, const std::string& input) {
        // A result with an empty message makes a normal row; surveyRow passes a null result with a
        // message for an error row.
        return analysis::summaryRow(input, &r, "");
      });

  m.def("read_observations", &readObservations, py::arg("path"), py::arg("options"));
  m.def("read_observation_text", &readObservationText, py::arg("text"), py::arg("name"), py::arg("options"));
  m.def("from_arrays", &fromArrays, py::arg("t"), py::arg("mag"), py::arg("err"), py::arg("curve"), py::arg("labels"),
        py::arg("title"), py::arg("error_floor") = std::nullopt);
  m.attr("label_width") = kLabelWidth;
  m.attr("title_width") = kTitleWidth;
  m.def("scan", &scan, py::arg("set"), py::arg("periods"), py::arg("order"), py::arg("workers") = 0);
  m.def("grid", &grid, py::arg("set"), py::arg("order"), py::arg("pmin"), py::arg("pmax"), py::arg("oversample"),
        py::arg("step"), py::arg("max_trials"));
  m.def("search", &search, py::arg("set"), py::arg("name"), py::arg("order"), py::arg("pmin"), py::arg("pmax"),
        py::arg("oversample"), py::arg("step"), py::arg("minima"), py::arg("refine"), py::arg("compare"),
        py::arg("zero_points"), py::arg("night_gap"), py::arg("bootstrap"), py::arg("seed"), py::arg("workers"),
        py::arg("max_trials"), py::arg("double_peaked") = false, py::arg("signals") = 0, py::arg("window") = false,
        py::arg("exact_scan") = false);
  m.def("write_solution", &writeSolution, py::arg("name"), py::arg("result_records"), py::arg("summary_records"),
        py::arg("files_in_use"));
  m.def("variability", [](const ObservationSet& set) {
    const analysis::Variability v = analysis::variabilityOf(set);
    py::dict out;
    out["chi_square"] = v.chiSquare;
    out["degrees_of_freedom"] = v.degreesOfFreedom;
    out["probability"] = v.probability;
    out["varies"] = v.varies;
    // Empty when the object varies, so the text is present just where there is something to
    // explain.
    out["reason"] = v.varies ? std::string() : analysis::constantReason(v);
    return out;
  });
  m.def("fit", &fit, py::arg("set"), py::arg("period"), py::arg("order"));
  m.def("model", &modelAt, py::arg("coefficients"), py::arg("light_curves"), py::arg("order"), py::arg("period"),
        py::arg("phases"), py::arg("curve"));
  m.def("summary_header", &analysis::summaryHeader);
  m.def("worker_count", &fitWorkerCount);
  m.attr("most_observations_fit_well") = kMostObservationsFitWell;
  m.def("check_survey_options", &checkSurveyOptions, py::arg("arguments"));
  m.def("survey_object", &surveyObject, py::arg("object"), py::arg("input"), py::arg("text"), py::arg("lines"),
        py::arg("arguments"), py::arg("threads"), py::arg("timeout") = 0.0);
  m.def("survey_indexed_object", &surveyIndexedObject, py::arg("object"), py::arg("input"), py::arg("header"),
        py::arg("header_line"), py::arg("runs"), py::arg("arguments"), py::arg("threads"), py::arg("timeout") = 0.0);
  // Python holds the index as one object and asks for single entries by position. A position past
  // the end makes at() throw out_of_range, which pybind11 turns into an IndexError.
  py::class_<import::ObjectIndex>(m, "ObjectIndex")
      .def("__len__", [](const import::ObjectIndex& index) { return index.objects.size(); })
      .def_readonly("header", &import::ObjectIndex::header)
      .def_readonly("header_line", &import::ObjectIndex::headerLine)
      .def("name", [](const import::ObjectIndex& index, std::size_t i) { return index.objects.at(i).name; })
      .def("bytes", [](const import::ObjectIndex& index, std::size_t i) { return index.objects.at(i).bytes; })
      .def("rows", [](const import::ObjectIndex& index, std::size_t i) { return index.objects.at(i).rows; })
      .def("runs", [](const import::ObjectIndex& index, std::size_t i) {
        py::list runs;
        for (const import::ObjectRun& run : index.objects.at(i).runs)
          runs.append(py::make_tuple(run.offset, run.length, run.firstLine, run.lineCount));
        return runs;
      });
  m.def("index_objects", &indexObjects, py::arg("path"), py::arg("column"));
  m.def("split_objects", &splitObjects, py::arg("path"), py::arg("column"));
  m.def("stem", &import::stemOf);
  m.attr("reading_keywords") = cli::readingKeywords();
}
