#include "lcscan/run_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <vector>

#include "analysis/numbers.h"
#include "analysis/screen.h"
#include "analysis/search_report.h"
#include "fit/fit_text.h"
#include "import/import_error.h"
#include "import/import_text.h"
#include "import/object_column.h"
#include "import/observation_input.h"
#include "lcscan/command_line.h"
#include "lcscan/progress_bar.h"
#include "lcscan/replaced_file.h"
#include "records/sink.h"

#ifndef LCFIT_VERSION
#define LCFIT_VERSION "unknown"
#endif

namespace lcfit::lcscan {

namespace {

std::atomic<bool> stopRequested{false};

// An object that cannot be searched: its one-line message and the exit status it gives.
struct ObjectFailure : std::runtime_error {
  ObjectFailure(const std::string& message, int status) : std::runtime_error(message), status(status) {}
  int status;
};

std::string tableName(const ScanOptions& options, const std::string& input) {
  if (options.table) return *options.table;
  const std::string folder = input.substr(0, import::fileNameStart(input));
  return folder + import::stemOf(input) + ".scan.csv";
}

std::string tableRow(const analysis::ScanPoint& point) {
  using analysis::exactText;
  return exactText(point.period) + "," + exactText(24.0 / point.period) + "," + exactText(point.dsp) + "," +
         exactText(point.pe) + (point.exact ? ",1\n" : ",0\n");
}

std::string scanRecordText(const analysis::ScanPoint& point) {
  MemorySink records;
  writeScanRecord(records, point.period, point.dsp);
  std::string text;
  for (const std::string& record : records.records) text += record + "\r\n";
  return text;
}

// Seconds for the scan, from three fits timed on this thread and, when it is screened, the
// screen of a few hundred trials of the grid: the screen of every trial and the exact fits of
// its sample and of the dips.
double estimatedSeconds(const ObservationSet& set, const analysis::SearchOptions& options,
                        std::span<const double> grid) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const double period = (options.grid.shortestPeriod + options.grid.longestPeriod) / 2;
  for (int i = 0; i < 3; ++i) analysis::fitAt(set, period, options.grid.order);
  const double each = std::chrono::duration<double>(Clock::now() - start).count() / 3;
  const double workers = analysis::searchWorkers(options);
  const auto trials = static_cast<double>(grid.size());
  analysis::ScreenedScanRequest screening;
  if (options.exactScan || grid.size() < screening.fewestTrials || !analysis::screenable(set, options.grid.order))
    return each * trials / workers;
  const std::size_t timed = std::min<std::size_t>(grid.size(), 512);
  const auto screenStart = Clock::now();
  analysis::screenTrials(set, grid.subspan(grid.size() / 2 - timed / 2, timed), options.grid.order, 1);
  const double screenEach = std::chrono::duration<double>(Clock::now() - screenStart).count() / static_cast<double>(timed);
  // The sample and some tens of trials about each dip of the minima and their margin.
  const double exactFits = std::min(trials, 512.0 + 60.0 * 2 * static_cast<double>(options.minima));
  return (screenEach * trials + each * exactFits) / workers;
}

// One object to search: a whole input, or the rows of one object in a file of many.
struct SearchedObject {
  std::string name;
  std::string input;
  const import::ObjectText* rows = nullptr;
};

// The summary grows a whole row at a time (one write on a file opened for appending), so that
// an interrupted survey leaves only whole rows for --resume.
class SummaryFile {
 public:
  SummaryFile(const std::string& name, bool resume, bool force) : name_(name) {
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    if (isDeviceOrPipe(name)) {
      flags = O_WRONLY | O_APPEND | O_CLOEXEC;
    } else if (!resume) {
      const std::string refusal = refusalToWrite(name, force);
      if (!refusal.empty()) throw ObjectFailure(refusal, 1);
      // lstat: a link under the name, dangling or not, is put aside itself.
      struct stat existing {};
      if (force && ::lstat(name.c_str(), &existing) == 0 && ::rename(name.c_str(), (name + "~").c_str()) != 0)
        throw ObjectFailure("cannot keep the earlier " + name + " as " + name + "~: " + std::strerror(errno), 1);
      flags |= O_EXCL;
    } else {
      readDone();
    }
    descriptor_ = ::open(name.c_str(), flags, 0666);
    if (descriptor_ < 0) throw ObjectFailure("cannot write " + name + ": " + std::strerror(errno), 1);
    if (::lseek(descriptor_, 0, SEEK_END) == 0) append(analysis::summaryHeader());
  }
  ~SummaryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  SummaryFile(const SummaryFile&) = delete;
  SummaryFile& operator=(const SummaryFile&) = delete;

  bool done(const std::string& object, const std::string& input) const { return done_.count({object, input}) > 0; }
  void append(const std::string& row) {
    const ssize_t written = ::write(descriptor_, row.data(), row.size());
    if (written != static_cast<ssize_t>(row.size()))
      throw ObjectFailure("cannot write " + name_ + ": " + std::strerror(written < 0 ? errno : ENOSPC), 1);
  }

 private:
  // The object and input columns of every whole row already there.
  void readDone() {
    std::ifstream in(name_);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
      if (header) {
        header = false;
        continue;
      }
      const std::vector<std::string> fields = analysis::csvFieldsOf(line);
      if (fields.size() >= 2) done_.insert({fields[0], fields[1]});
    }
  }

  std::string name_;
  int descriptor_ = -1;
  std::set<std::pair<std::string, std::string>> done_;
};

struct ObjectRun {
  analysis::SearchResult result;
  bool stopped = false;
};

ObjectRun searchObject(const ScanOptions& options, const SearchedObject& object, bool compare, std::ostream& err,
                       bool progressShown) {
  const std::string& input = object.input;
  ObservationSet set;
  try {
    if (object.rows) {
      import::ImportOptions reading = options.reading;
      reading.input = input;
      if (!reading.title) reading.title = object.name;
      reading.lineNumbers = object.rows->lines;
      set = import::observationSetFrom(import::importText(object.rows->text, reading));
    } else {
      set = import::readObservationInput(input, options.reading);
    }
  } catch (const import::ImportError& error) {
    throw ObjectFailure(error.what(), 1);
  }
  // The rows of one object of many are named by the object in messages.
  const std::string shown = object.rows ? input + " (" + object.name + ")" : input;
  analysis::SearchOptions search = options.search;
  search.compare = compare;
  // lcfit's scan records have no place to say which values are screened: they are all exact.
  if (options.scanRecords) search.exactScan = true;
  const ObservationSet searched = analysis::searchSet(set, search);
  if (const auto refusal = analysis::searchRefusal(searched, search, options.maxTrials))
    throw ObjectFailure(shown + ": " + refusal->message, refusal->badOptions ? 2 : 1);
  const double baseline = analysis::baselineDays(searched);
  // The objects of one file write no scan tables: their rows go to the summary.
  const std::optional<std::string> table =
      object.rows ? std::nullopt : std::optional<std::string>(tableName(options, input));
  for (const std::optional<std::string>& name : {table, options.scanRecords}) {
    if (!name) continue;
    const std::string refusal = refusalToWrite(*name, options.force);
    if (!refusal.empty()) throw ObjectFailure(refusal + "; nothing scanned", 1);
  }

  const std::vector<double> grid = analysis::makeGrid(search.grid, baseline);
  const double seconds = estimatedSeconds(searched, search, grid);
  char estimate[200];
  std::snprintf(estimate, sizeof estimate, "%s: %zu trial periods on %d cores, %s\n", shown.c_str(), grid.size(),
                analysis::searchWorkers(search),
                seconds < 1 ? "under a second" : ("about " + std::to_string(std::lround(seconds)) + " s").c_str());
  err << estimate;
  if (search.bootstrap > 0) {
    const double more = seconds * search.bootstrap;
    err << input << ": then " << search.bootstrap << " bootstrap scans of the same grid, "
        << (more < 1 ? std::string("under a second") : "about " + std::to_string(std::lround(more)) + " s") << "\n";
  }
  err << std::flush;

  ObjectRun run;
  std::vector<analysis::ScanPoint> scan;
  analysis::ScreenSummary screen;
  try {
    std::optional<ReplacedFile> tableFile;
    if (table) tableFile.emplace(*table);
    std::optional<ReplacedFile> scnFile;
    if (options.scanRecords) scnFile.emplace(*options.scanRecords);
    if (tableFile) tableFile->write("period_h,frequency_per_day,dsp,pe,exact\n");
    ProgressBar progress(err, progressShown, static_cast<std::int64_t>(grid.size()));
    scan = analysis::searchScan(searched, search, grid, &screen, [&](std::size_t done) {
      progress.advance(static_cast<std::int64_t>(done));
      return !stopRequested.load();
    });
    progress.finish();
    for (const analysis::ScanPoint& point : scan) {
      if (tableFile) tableFile->write(tableRow(point));
      if (scnFile && point.fitted()) scnFile->write(scanRecordText(point));
    }
    run.stopped = scan.size() < grid.size();
    if (tableFile) tableFile->commit();
    if (scnFile) scnFile->commit();
  } catch (const std::runtime_error& error) {
    if (dynamic_cast<const ObjectFailure*>(&error)) throw;
    throw ObjectFailure(error.what(), 1);
  }
  if (run.stopped) search.bootstrap = 0;
  // Ctrl-C during the bootstrap ends it: the report gives the scans made.
  search.keepGoing = [] { return !stopRequested.load(); };
  if (screen.foundOut) err << shown << ": every trial fitted exactly: " << screen.reason << "\n" << std::flush;
  run.result = analysis::analyseScan(set, search, grid, scan, !run.stopped);
  run.result.screen = screen;
  run.result.name = object.name;
  // An object whose bootstrap was ended is reported, but not recorded as done (--resume makes it
  // again), and ends the run as a stopped scan does.
  if (stopRequested.load()) run.stopped = true;
  return run;
}

}  // namespace

void requestStop() { stopRequested.store(true); }

int runScan(std::span<const std::string> arguments, std::ostream& out, std::ostream& err, bool progressShown) {
  const ParsedOptions parsed = parseOptions(arguments);
  if (const auto* message = std::get_if<std::string>(&parsed)) {
    err << "lcscan: " << *message << "\n(lcscan --help shows the options)\n";
    return 2;
  }
  const ScanOptions& options = std::get<ScanOptions>(parsed);
  if (options.help) {
    out << helpText() << std::flush;
    return out ? 0 : 1;
  }
  if (options.version) {
    out << "lcscan " << LCFIT_VERSION << "\n" << std::flush;
    return out ? 0 : 1;
  }
  // The objects: each input, or the objects of the one input split by --object-column.
  std::vector<import::ObjectText> split;
  std::vector<SearchedObject> objects;
  if (options.objectColumn) {
    const std::string& input = options.inputs[0];
    try {
      split = import::splitByObject(import::readInputFile(input), *options.objectColumn, input);
    } catch (const import::ImportError& error) {
      err << "lcscan: " << error.what() << "\n";
      return 1;
    }
    for (const import::ObjectText& rows : split) objects.push_back({rows.name, input, &rows});
  } else {
    for (const std::string& input : options.inputs) objects.push_back({import::stemOf(input), input, nullptr});
  }
  const bool many = objects.size() > 1 || options.objectColumn;
  const bool compare = options.compare.value_or(!many);
  int status = 0;
  std::optional<SummaryFile> summary;
  try {
    if (options.summary) summary.emplace(*options.summary, options.resume, options.force);
  } catch (const ObjectFailure& failure) {
    err << "lcscan: " << failure.what() << "\n";
    return failure.status;
  }
  std::vector<std::string> documents;
  for (const SearchedObject& object : objects) {
    const std::string& input = object.input;
    if (summary && summary->done(object.name, input)) continue;
    try {
      ObjectRun run = searchObject(options, object, compare, err, progressShown);
      if (options.json) {
        documents.push_back(analysis::searchJson(run.result));
      } else {
        if (many) out << "\n";
        out << analysis::searchReport(run.result);
      }
      if (summary && !run.stopped) summary->append(analysis::summaryRow(object.name, input, &run.result, ""));
      if (run.stopped) {
        status = 130;
        break;
      }
    } catch (const ObjectFailure& failure) {
      err << "lcscan: " << failure.what() << "\n";
      status = std::max(status, failure.status);
      if (summary) {
        try {
          summary->append(analysis::summaryRow(object.name, input, nullptr, failure.what()));
        } catch (const ObjectFailure& write) {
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
