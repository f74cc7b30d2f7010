#include "lcscan/run_scan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <variant>
#include <vector>

#include "analysis/grouping.h"
#include "analysis/numbers.h"
#include "analysis/object_search.h"
#include "analysis/project_files.h"
#include "analysis/screen.h"
#include "analysis/scan_table.h"
#include "analysis/search_report.h"
#include "output/scan_record.h"
#include "import/import_error.h"
#include "import/import_text.h"
#include "import/object_column.h"
#include "import/observation_input.h"
#include "cli/scan_command_line.h"
#include "lcscan/progress_bar.h"
#include "records/fatal_error.h"
#include "records/output_clash.h"
#include "records/replacement_file.h"
#include "records/sink.h"
#include "records/summary_file.h"

#ifndef LCFIT_VERSION
#define LCFIT_VERSION "unknown"
#endif

namespace lcfit::lcscan {

using cli::ScanOptions;

namespace {

// Set by requestStop, which main calls from a signal handler, and read after each trial. Nothing
// sets it back, so a later runScan in the same process would stop at its first trial.
std::atomic<bool> stopRequested{false};

// The shortest period that the scan record's F9.5 period field rounds to 1000.00000 and so
// cannot write.
constexpr double kLongestScanRecordPeriod = 999.999995;

// An object that cannot be searched: its one-line message and the exit status it gives.
// `recorded`: the object's own fault (its input, or the options for it), which the summary
// records as its row; an output that could not be written is this run's, and a resume tries
// the object again.
struct ObjectFailure : std::runtime_error {
  ObjectFailure(const std::string& message, int status, bool recorded = true)
      : std::runtime_error(message), status(status), recorded(recorded) {}
  int status;
  bool recorded;
};

// A table this program wrote (its header row), which a resume replaces: the table of an object
// whose run was broken off before its summary row.
bool isScanTable(const std::string& name) {
  return analysis::projectFileKindOf(name) == std::optional<std::string>("lcscan's scan table");
}

std::string sizeText(double bytes) {
  char text[40];
  if (bytes < 1e3) {
    std::snprintf(text, sizeof text, "%.0f bytes", bytes);
  } else if (bytes < 1e6) {
    std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
  } else if (bytes < 1e9) {
    std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  }
  return text;
}

std::string tableName(const ScanOptions& options, const std::string& input) {
  if (options.table) return *options.table;
  const std::string folder = input.substr(0, import::fileNameStart(input));
  return folder + import::stemOf(input) + ".scan.csv";
}


// The spectral window's table beside the scan table: its name with ".window.csv" for ".scan.csv"
// (or for ".csv", or added).
std::string windowName(const ScanOptions& options, const std::string& input) {
  std::string name = tableName(options, input);
  for (const std::string_view end : {".scan.csv", ".csv"}) {
    if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
      name.resize(name.size() - end.size());
      break;
    }
  }
  return name + ".window.csv";
}


std::string scanRecordText(const analysis::ScanPoint& point) {
  MemorySink records;
  writeScanRecord(records, point.period, point.dsp);
  std::string text;
  for (const std::string& record : records.records) text += record + "\r\n";
  return text;
}

struct Estimate {
  double seconds = 0.0;
  double tableBytes = 0.0;
};

// Seconds for the scan, from a sample of its own trials (spread over the grid) fitted as the run
// fits them, on its workers, once the workers have started, and, when it is screened, the screen
// of a few hundred trials of the grid: the screen of every trial and the exact fits of its
// sample and of the dips (the progress bar then gives the time left from the run's own rate);
// and the table's size from the rows of trial periods across the grid (their lengths vary with
// the digits each number takes).
Estimate estimated(const ObservationSet& set, const analysis::SearchOptions& options, std::span<const double> grid) {
  using Clock = std::chrono::steady_clock;
  Estimate estimate;
  if (grid.empty()) return estimate;
  const std::int32_t workers = analysis::searchWorkers(options);
  const auto trials = static_cast<double>(grid.size());
  analysis::ScreenedScanRequest screening;
  const bool screened = !options.exactScan && grid.size() >= screening.fewestTrials &&
                        analysis::screenable(set, options.grid.order);
  // Enough trials that the workers take blocks of some 64 trials, as in a long run; a screened
  // run fits a few hundred exactly, and a few fits a worker time them (more would be a tenth of
  // a small screened run).
  const std::size_t count =
      std::min(grid.size(), screened ? std::max<std::size_t>(32, static_cast<std::size_t>(workers) * 4)
                                     : std::max<std::size_t>(256, static_cast<std::size_t>(workers) * 1024));
  std::vector<double> sample(count);
  for (std::size_t i = 0; i < count; ++i) sample[i] = grid[i * grid.size() / count];
  const auto scanned = [&](std::span<const double> periods) {
    analysis::scanTrials(set, periods, options.grid.order, workers, [](const analysis::ScanPoint&) { return true; });
  };
  scanned(std::span<const double>(sample).first(std::min<std::size_t>(count, static_cast<std::size_t>(workers))));
  const auto start = Clock::now();
  scanned(sample);
  const double exactEach = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(count);
  if (!screened) {
    estimate.seconds = exactEach * trials;
  } else {
    const std::size_t timed = std::min<std::size_t>(grid.size(), 512);
    const auto screenStart = Clock::now();
    analysis::screenTrials(set, grid.subspan(grid.size() / 2 - timed / 2, timed), options.grid.order, 1);
    const double screenEach =
        std::chrono::duration<double>(Clock::now() - screenStart).count() / static_cast<double>(timed);
    // The sample and some tens of trials about each dip of the minima and their margin.
    const double exactFits = std::min(trials, 512.0 + 60.0 * 2 * static_cast<double>(options.minima));
    estimate.seconds = screenEach * trials / workers + exactEach * exactFits;
  }
  const std::size_t samples = std::min<std::size_t>(grid.size(), 64);
  double bytes = 0.0;
  for (std::size_t i = 0; i < samples; ++i) {
    analysis::ScanPoint point;
    point.period = grid[i * (grid.size() - 1) / std::max<std::size_t>(samples - 1, 1)];
    point.dsp = 1.2345678f;
    point.pe = 0.012345678f;
    bytes += static_cast<double>(analysis::scanTableRow(point).size());
  }
  estimate.tableBytes =
      static_cast<double>(analysis::kScanTableHeader.size()) + bytes / samples * static_cast<double>(grid.size());
  return estimate;
}

struct ObjectRun {
  analysis::SearchResult result;
  bool stopped = false;
};

ObjectRun searchObject(const ScanOptions& options, const analysis::ObjectSource& object, bool compare, bool tables,
                       std::ostream& err, bool progressShown) {
  const std::string& input = object.input;
  // The rows of one object of many are named by the object in messages.
  const std::string shown = object.shown();
  analysis::SearchOptions search = options.search;
  search.compare = compare;
  // lcfit's scan records have no place to say which values are screened: they are all exact.
  if (options.scanRecords) search.exactScan = true;
  std::variant<analysis::CheckedObject, analysis::ObjectRefusal> checked;
  try {
    checked = analysis::loadAndCheck(object, options.reading, search, options.maxTrials);
  } catch (const import::ImportError& error) {
    throw ObjectFailure(error.what(), 1);
  }
  if (const auto* refusal = std::get_if<analysis::ObjectRefusal>(&checked))
    throw ObjectFailure(refusal->message(), refusal->badOptions ? 2 : 1);
  const analysis::CheckedObject& checkedObject = std::get<analysis::CheckedObject>(checked);
  const ObservationSet& set = checkedObject.loaded;
  const ObservationSet& searched = checkedObject.searched;
  const std::vector<double>& grid = checkedObject.grid;
  // The objects of one file write no scan tables: their rows go to the summary.
  const std::optional<std::string> table =
      object.rows || !tables ? std::nullopt : std::optional<std::string>(tableName(options, input));
  const std::optional<std::string> window =
      object.rows || !search.window ? std::nullopt : std::optional<std::string>(windowName(options, input));
  // An object a resume runs has no row: a table of lcscan's under its name is what its broken-
  // off run left, and is replaced (kept as NAME~ as --force keeps it).
  const bool replaceOwn = options.resume && table && isScanTable(*table);
  for (const std::optional<std::string>& name : {table, options.scanRecords, window}) {
    if (!name) continue;
    const std::string refusal = refusalToWrite(*name, options.force || (replaceOwn && name == table));
    if (!refusal.empty()) throw ObjectFailure(refusal + "; nothing scanned", 1, false);
  }

  const auto noMemory = [&] { return ObjectFailure(analysis::noMemoryForGrid(shown, searched, search).message(), 1); };
  std::vector<analysis::ScanPoint> scan;
  try {
    scan.reserve(grid.size());
  } catch (const std::bad_alloc&) {
    throw noMemory();
  }
  // The scan record's period field (F9.5) holds periods below 1000 h: a longer one would be
  // written as asterisks.
  if (options.scanRecords && !grid.empty() && *std::max_element(grid.begin(), grid.end()) >= kLongestScanRecordPeriod) {
    char reach[64];
    std::snprintf(reach, sizeof reach, "%.10g", *std::max_element(grid.begin(), grid.end()));
    throw ObjectFailure(shown + ": --scn records hold periods up to 999.99999 h, and the grid reaches " + reach +
                            " h (keep --periods below 1000 h, or leave out --scn)",
                        2);
  }
  const Estimate estimate = estimated(searched, search, grid);
  const double seconds = estimate.seconds;
  err << shown << ": " << grid.size() << " trial periods on " << analysis::searchWorkers(search) << " cores, "
      << (seconds < 1 ? std::string("under a second") : "about " + std::to_string(std::lround(seconds)) + " s");
  if (table) err << "; a table of about " << sizeText(estimate.tableBytes) << " (" << *table << ")";
  err << "\n";
  if (search.bootstrap > 0) {
    const double more = seconds * search.bootstrap;
    err << input << ": then " << search.bootstrap << " bootstrap scans of the same grid, "
        << (more < 1 ? std::string("under a second") : "about " + std::to_string(std::lround(more)) + " s") << "\n";
  }
  err << std::flush;

  ObjectRun run;
  analysis::ScreenSummary screen;
  std::optional<ReplacementFile> tableFile;
  try {
    std::optional<ReplacementFile> scnFile;
    try {
      if (table) tableFile.emplace(*table);
      // Locked as the dialogue locks its scan file: replacing it under a running dialogue would
      // send that dialogue's later fits to NAME~.
      if (options.scanRecords) scnFile.emplace(*options.scanRecords, EarlierFile::KeptAsBackup, FileLock::LikeHeldFile);
    } catch (const FatalError& error) {
      throw ObjectFailure(outputFailureText(error) + "; nothing scanned", 1);
    }
    ProgressBar progress(err, progressShown, static_cast<std::int64_t>(grid.size()));
    scan = analysis::searchScan(searched, search, grid, &screen, [&](std::size_t done) {
      progress.advance(static_cast<std::int64_t>(done));
      return !stopRequested.load();
    });
    progress.finish();
    for (const analysis::ScanPoint& point : scan)
      if (scnFile && point.fitted()) scnFile->write(scanRecordText(point));
    run.stopped = scan.size() < grid.size();
    if (scnFile) scnFile->commit();
    if (run.stopped) search.bootstrap = 0;
    // Ctrl-C during the bootstrap ends it: the report gives the scans made.
    search.keepGoing = [] { return !stopRequested.load(); };
    if (screen.foundOut) err << shown << ": every trial fitted exactly: " << screen.reason << "\n" << std::flush;
  } catch (const FatalError& error) {
    throw ObjectFailure(outputFailureText(error), 1);
  } catch (const std::runtime_error& error) {
    if (dynamic_cast<const ObjectFailure*>(&error)) throw;
    throw ObjectFailure(error.what(), 1, false);
  } catch (const std::bad_alloc&) {
    throw noMemory();
  }
  run.result = analysis::analyseScan(set, search, grid, scan, !run.stopped);
  run.result.screen = screen;
  run.result.name = object.name;
  // The table is written once the search has judged the scan: its first line records the
  // adopted period and the signals as well as what was scanned. Its file was made before the
  // scan, so that an output that cannot be written costs no scan.
  if (tableFile) {
    try {
      tableFile->write(analysis::scanTableRecord(*table, input, search, options.reading, &run.result) +
                       std::string(analysis::kScanTableHeader));
      analysis::writeScanTableRows(scan, analysis::searchWorkers(search),
                                   [&](std::string_view rows) { tableFile->write(rows); });
      tableFile->commit();
    } catch (const FatalError& error) {
      throw ObjectFailure(outputFailureText(error), 1);
    }
  }
  if (window && run.result.window) {
    try {
      ReplacementFile file(*window);
      file.write("period_h,frequency_per_day,dsp,power\n");
      const analysis::SpectralWindow& w = *run.result.window;
      for (std::size_t i = 0; i < w.scan.size(); ++i) {
        const analysis::ScanPoint& point = w.scan[i];
        file.write(analysis::exactText(point.period) + "," + analysis::exactText(24.0 / point.period) + "," +
                   analysis::exactText(point.dsp) + "," + analysis::exactText(w.power[i]) + "\n");
      }
      file.commit();
    } catch (const FatalError& error) {
      throw ObjectFailure(outputFailureText(error), 1, false);
    }
  }
  // An object whose bootstrap was ended is reported, but not recorded as done (--resume makes it
  // again), and ends the run as a stopped scan does.
  if (stopRequested.load()) run.stopped = true;
  return run;
}

// Before any observation is read or anything written: no output over an input, nor over
// another output. The project's own files among the inputs are not inputs here (the table of an
// earlier run over the same files is this run's table), and tables count only where written.
std::optional<std::string> clashOfOutputs(const ScanOptions& options, const std::vector<std::string>& inputs,
                                          bool tables) {
  std::vector<NamedOutput> outputs;
  if (tables)
    for (const std::string& input : inputs)
      outputs.push_back({options.table ? "-o" : "the table of " + input, tableName(options, input), options.force});
  if (options.search.window && !options.objectColumn)
    for (const std::string& input : inputs)
      outputs.push_back({"the window table of " + input, windowName(options, input), options.force});
  if (options.scanRecords) outputs.push_back({"--scn", *options.scanRecords, options.force});
  if (options.summary) outputs.push_back({"--summary", *options.summary, options.force && !options.resume});
  return outputClash(inputs, outputs);
}

}  // namespace

void requestStop() { stopRequested.store(true); }

int runScan(std::span<const std::string> arguments, std::ostream& out, std::ostream& err, bool progressShown) {
  const cli::ParsedScanOptions parsed = cli::parseScanOptions(arguments);
  if (const auto* message = std::get_if<std::string>(&parsed)) return cli::refuseUsage(err, "lcscan", *message);
  const ScanOptions& options = std::get<ScanOptions>(parsed);
  if (options.help) {
    out << cli::scanHelpText() << std::flush;
    return out ? 0 : 1;
  }
  if (options.version) {
    out << "lcscan " << LCFIT_VERSION << "\n" << std::flush;
    return out ? 0 : 1;
  }
  // The one input of many objects is read whole to split it: the outputs are checked first.
  if (options.objectColumn) {
    if (const auto clash = clashOfOutputs(options, options.inputs, false)) {
      err << "lcscan: " << *clash << "; nothing read or written\n";
      return 2;
    }
  }
  // The objects: each input, or the objects of the one input split by --object-column.
  std::vector<import::ObjectText> split;
  std::vector<analysis::ObjectSource> objects;
  if (options.objectColumn) {
    const std::string& input = options.inputs[0];
    if (const auto kind = analysis::projectFileKindOf(input)) {
      err << "lcscan: " << input << ": " << *kind << ", not observations\n";
      return 1;
    }
    try {
      split = import::splitByObject(import::readInputFile(input), *options.objectColumn, input);
    } catch (const import::ImportError& error) {
      err << "lcscan: " << error.what() << "\n";
      return 1;
    }
    for (import::ObjectText& rows : split) objects.push_back({input, rows.name, std::move(rows)});
  } else {
    for (const std::string& input : options.inputs) {
      // A table or summary of a run over these files, taken up by a glob: not a star.
      if (const auto kind = analysis::projectFileKindOf(input)) {
        err << "lcscan: " << input << ": " << *kind << ", not observations; skipped\n";
        continue;
      }
      objects.push_back({input, import::stemOf(input), std::nullopt});
    }
    if (objects.empty()) {
      err << "lcscan: no observations among the inputs\n";
      return 1;
    }
    // One object name, one row and one table: two inputs under it would overwrite each other.
    for (std::size_t i = 0; i < objects.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (objects[j].name == objects[i].name) {
          return cli::refuseUsage(err, "lcscan", objects[j].input + " and " + objects[i].input + " are both the object " +
                                                     objects[i].name + "; give each object one input");
        }
      }
    }
  }
  const bool many = objects.size() > 1 || options.objectColumn;
  const bool compare = options.compare.value_or(!many);
  // A table for every star of a survey is gigabytes no one reads: under --summary only when asked.
  const bool tables = options.tables.value_or(!(options.summary && many));
  if (!options.objectColumn) {
    std::vector<std::string> inputs;
    for (const analysis::ObjectSource& object : objects) inputs.push_back(object.input);
    if (const auto clash = clashOfOutputs(options, inputs, tables)) {
      err << "lcscan: " << *clash << "; nothing read or written\n";
      return 2;
    }
  }
  int status = 0;
  std::optional<AppendOnlySummary> summary;
  try {
    if (options.summary) {
      const auto opening = options.resume ? AppendOnlySummary::Opening::Resume
                           : options.force ? AppendOnlySummary::Opening::Replace
                                           : AppendOnlySummary::Opening::Create;
      summary.emplace(*options.summary, analysis::summaryHeader(), cli::searchOptionsText(options), opening);
    }
  } catch (const SummaryRefusal& refusal) {
    err << "lcscan: " << refusal.what() << "\n";
    return 1;
  }
  std::vector<std::string> documents;
  for (const analysis::ObjectSource& object : objects) {
    const std::string& input = object.input;
    if (summary && summary->done(object.name, input)) continue;
    try {
      ObjectRun run = searchObject(options, object, compare, tables, err, progressShown);
      if (options.json) {
        documents.push_back(analysis::searchJson(run.result));
      } else {
        if (many) out << "\n";
        out << analysis::searchReport(run.result);
      }
      if (summary && !run.stopped) summary->append(analysis::summaryRow(object.name, input, &run.result, ""), object.name, input);
      if (run.stopped) {
        status = 130;
        break;
      }
    } catch (const SummaryRefusal& write) {
      err << "lcscan: " << write.what() << "\n";
      return 1;
    } catch (const ObjectFailure& failure) {
      err << "lcscan: " << failure.what() << "\n";
      status = std::max(status, failure.status);
      if (summary && failure.recorded) {
        try {
          summary->append(analysis::summaryRow(object.name, input, nullptr, failure.what()), object.name, input);
        } catch (const SummaryRefusal& write) {
          err << "lcscan: " << write.what() << "\n";
          return 1;
        }
      }
      // A bad command line is the same for every object.
      if (failure.status == 2 && !many) break;
    }
  }
  if (options.json) {
    if (!many && documents.size() == 1) {
      out << documents[0];
    } else {
      out << "[";
      for (std::size_t i = 0; i < documents.size(); ++i) {
        std::string document = documents[i];
        if (!document.empty() && document.back() == '\n') document.pop_back();
        out << (i ? ",\n" : "\n") << document;
      }
      out << "\n]\n";
    }
  }
  out << std::flush;
  if (!out) {
    err << "lcscan: cannot write the standard output: " << std::strerror(errno) << "\n";
    return 1;
  }
  return status;
}

}  // namespace lcfit::lcscan
