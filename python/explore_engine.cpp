// lcfit._explore: what the browser explorer needs beyond lcfit._engine. The search is lcscan's
// (its option parser, its reader, the analysis library's scan and analysis), split only so that
// the page can follow the scan, stop it, and draw the scan's own points; the periodogram is
// thinned for the screen by the decimation lcplot draws with, so the page shows what lcplot draws.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/aliases.h"
#include "analysis/grid.h"
#include "analysis/grouping.h"
#include "analysis/numbers.h"
#include "analysis/object_search.h"
#include "analysis/period_scan.h"
#include "analysis/project_files.h"
#include "analysis/scan_table.h"
#include "analysis/search.h"
#include "analysis/settings_line.h"
#include "import/import_error.h"
#include "import/import_text.h"
#include "import/observation_input.h"
#include "analysis/decimate.h"
#include "cli/scan_command_line.h"
#include "python/without_gil.h"

namespace py = pybind11;
using namespace lcfit;
using python::withoutGil;

namespace {

// Shared between the thread that searches and the server's threads that report and stop it.
struct SearchControl {
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> total{0};
  std::atomic<bool> stop{false};
};

cli::ScanOptions parsed(const std::vector<std::string>& arguments) {
  const cli::ParsedScanOptions parsed = cli::parseScanOptions(arguments);
  if (const auto* message = std::get_if<std::string>(&parsed)) throw py::value_error(*message);
  return std::get<cli::ScanOptions>(parsed);
}

// lcscan's options with one input: nothing when the explorer takes them, else why not.
std::optional<std::string> checkOptions(const std::vector<std::string>& arguments) {
  cli::ScanOptions options;
  try {
    options = parsed(arguments);
  } catch (const py::value_error& error) {
    return std::string(error.what());
  }
  if (options.inputs.size() != 1) return std::string("one input file, not ") + std::to_string(options.inputs.size());
  for (const auto& [given, name] : {std::pair{options.table.has_value(), "-o (the page exports the scan table)"},
                                    std::pair{options.scanRecords.has_value(), "--scn"},
                                    std::pair{options.summary.has_value(), "--summary"},
                                    std::pair{options.objectColumn.has_value(), "--object-column"},
                                    std::pair{options.resume, "--resume"}, std::pair{options.json, "--json"}}) {
    if (given) return std::string(name) + " is not an option of lcexplore";
  }
  return std::nullopt;
}

ObservationSet readInput(const std::vector<std::string>& arguments) {
  const cli::ScanOptions options = parsed(arguments);
  const std::string& input = options.inputs.at(0);
  try {
    return import::readObservationInput(input, options.reading);
  } catch (const import::ImportError& error) {
    if (!std::ifstream(input)) {
      PyErr_SetString(PyExc_OSError, error.what());
      throw py::error_already_set();
    }
    throw py::value_error(error.what());
  }
}

template <typename T>
py::array_t<T> arrayOf(const std::vector<T>& values) {
  py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// lcscan's search of `set` with lcscan's `arguments` (whose input names the object), as
// lcscan's run makes it: the same grid, scan, and analysis of the scan, with its points kept.
py::dict search(const std::vector<std::string>& arguments, const ObservationSet& set, SearchControl& control) {
  const cli::ScanOptions options = parsed(arguments);
  analysis::SearchOptions search = options.search;
  search.compare = options.compare.value_or(true);
  const ObservationSet searched = analysis::searchSet(set, search);
  if (const auto refusal = analysis::checkObject(options.inputs.at(0), searched, search, options.maxTrials))
    throw py::value_error(refusal->message());
  const std::vector<double> grid = analysis::makeGrid(search.grid, analysis::baselineDays(searched));
  control.done = 0;
  control.total = grid.size();
  std::vector<analysis::ScanPoint> scan;
  scan.reserve(grid.size());
  // The server searches on a daemon thread: the interpreter may exit under it (without_gil.h).
  bool cancelled = false;
  analysis::SearchResult result = withoutGil([&] {
    analysis::scanTrials(searched, grid, search.grid.order, analysis::searchWorkers(search),
                         [&](const analysis::ScanPoint& point) {
                           scan.push_back(point);
                           control.done.store(scan.size(), std::memory_order_relaxed);
                           return !control.stop.load(std::memory_order_relaxed);
                         });
    const bool complete = scan.size() == grid.size();
    if (!complete) search.bootstrap = 0;
    search.keepGoing = [&] { return !control.stop.load(std::memory_order_relaxed); };
    analysis::SearchResult analysed = analysis::analyseScan(set, search, grid, scan, complete);
    // Cancelled after the scan: the bootstrap or the spectral window was cut short, and is left out.
    cancelled = control.stop.load();
    return analysed;
  });
  result.name = import::stemOf(options.inputs.at(0));
  std::vector<double> periods;
  std::vector<float> dsp, pe;
  std::vector<std::int32_t> status;
  for (const analysis::ScanPoint& point : scan) {
    periods.push_back(point.period);
    dsp.push_back(point.dsp);
    pe.push_back(point.pe);
    status.push_back(point.tablesTooLarge ? -1000 : point.status);
  }
  py::dict out;
  out["complete"] = result.complete;
  out["cancelled"] = cancelled;
  out["searched"] = searched;
  out["periods"] = arrayOf(periods);
  out["dsp"] = arrayOf(dsp);
  out["pe"] = arrayOf(pe);
  out["status"] = arrayOf(status);
  out["order"] = search.grid.order;
  out["zero_points"] = std::string(analysis::groupingName(search.grouping));
  out["oversample"] = search.grid.oversample;
  // The spectral window's own scan, on the search's grid, for the panel beneath the periodogram.
  if (result.window) {
    std::vector<double> windowPeriods;
    std::vector<float> windowDsp;
    for (const analysis::ScanPoint& point : result.window->scan) {
      windowPeriods.push_back(point.period);
      windowDsp.push_back(point.dsp);
    }
    out["window_periods"] = arrayOf(windowPeriods);
    out["window_dsp"] = arrayOf(windowDsp);
  }
  out["result"] = std::move(result);
  return out;
}

// The table lcscan writes with -o for these arguments, under the name `table`: its record line
// (with the adopted period and the signals of `result`, the search of the scan), the header and a
// row per trial of the scan kept (every one an exact fit).
std::string scanTable(const std::vector<std::string>& arguments, const std::string& table,
                      const std::vector<double>& periods, const std::vector<float>& dsp, const std::vector<float>& pe,
                      const std::vector<std::int32_t>& status, const analysis::SearchResult* result) {
  const cli::ScanOptions options = parsed(arguments);
  analysis::SearchOptions search = options.search;
  std::string text = analysis::scanTableRecord(table, options.inputs.at(0), search, options.reading, result) +
                     std::string(analysis::kScanTableHeader);
  for (std::size_t i = 0; i < periods.size() && i < dsp.size() && i < pe.size() && i < status.size(); ++i) {
    analysis::ScanPoint point;
    point.period = periods[i];
    point.dsp = dsp[i];
    point.pe = pe[i];
    point.status = status[i] == -1000 ? 0 : status[i];
    point.tablesTooLarge = status[i] == -1000;
    text += analysis::scanTableRow(point);
  }
  return text;
}

py::tuple decimate(const py::array_t<double, py::array::c_style | py::array::forcecast>& x,
                   const py::array_t<double, py::array::c_style | py::array::forcecast>& y, double low, double high,
                   int columns) {
  if (columns < 1) throw py::value_error("columns must be 1 or more");
  const analysis::LinePoints points = withoutGil([&] {
    return analysis::decimateLine({x.data(), static_cast<std::size_t>(x.size())},
                                {y.data(), static_cast<std::size_t>(y.size())}, low, high, columns);
  });
  return py::make_tuple(arrayOf(points.x), arrayOf(points.y));
}

// The settings line of the dialogue for one fit at `hours`, or nothing where its period field
// cannot hold the period.
std::optional<std::string> settingsLineAt(std::int32_t order, double hours) {
  const auto text = analysis::periodFieldText(hours);
  if (!text) return std::nullopt;
  return analysis::settingsLine(order, *text);
}

}  // namespace

PYBIND11_MODULE(_explore, m) {
  m.doc() = "The search and the periodogram of lcexplore (use lcfit.explore, not this module).";
  py::module_::import("lcfit._engine");  // the types of the observations and the search result
  py::class_<SearchControl>(m, "SearchControl")
      .def(py::init<>())
      .def_property_readonly("done", [](const SearchControl& c) { return c.done.load(); })
      .def_property_readonly("total", [](const SearchControl& c) { return c.total.load(); })
      .def_property_readonly("stopped", [](const SearchControl& c) { return c.stop.load(); })
      .def("stop", [](SearchControl& c) { c.stop = true; });
  m.def("check_options", &checkOptions, py::arg("arguments"));
  m.def("input_of", [](const std::vector<std::string>& arguments) { return parsed(arguments).inputs.at(0); },
        py::arg("arguments"));
  m.def("read_input", &readInput, py::arg("arguments"));
  m.def("search", &search, py::arg("arguments"), py::arg("set"), py::arg("control"));
  m.def("scan_table", &scanTable, py::arg("arguments"), py::arg("table"), py::arg("periods"), py::arg("dsp"),
        py::arg("pe"), py::arg("status"), py::arg("result") = py::none());
  m.def("decimate", &decimate, py::arg("x"), py::arg("y"), py::arg("low"), py::arg("high"), py::arg("columns"));
  m.def("settings_line", &settingsLineAt, py::arg("order"), py::arg("hours"));
  m.def("typeable_period", &analysis::typeablePeriod, py::arg("hours"));
  m.def("alias_positions", [](double best, double baselineDays) {
    py::list out;
    for (const analysis::AliasPosition& alias : analysis::aliasPositions(best, baselineDays))
      out.append(py::make_tuple(alias.periodHours, alias.relation));
    return out;
  }, py::arg("best_h"), py::arg("baseline_days"));
  m.def("lcscan_help", [] { return cli::scanHelpText(); });
}
