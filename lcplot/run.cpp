/*
 * Turns one parsed command into a picture, console text or both. runLcplot picks one of four paths
 * from the options and the file name: a fold of observations, the signals a scan table records, a
 * periodogram, or the phased solution of a result file. A path that draws settles the output name
 * first and compares it with its input names before drawing starts. Command-line choices come
 * before what a scan table records, and the record before the defaults. Faults leave as
 * exceptions, but the periodogram path merely notes an unreadable window or observation file that
 * it found by itself.
 */
#include "lcplot/run.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>

#include "analysis/parameter_count.h"
#include "analysis/aliases.h"
#include "analysis/grid.h"
#include "analysis/scan_minima.h"
#include "analysis/search_report.h"
#include "analysis/variability.h"
#include "fit/fit_pipeline.h"
#include "import/import_text.h"
#include "import/observation_input.h"
#include "lcplot/curve_names.h"
#include "lcplot/draw_periodogram.h"
#include "lcplot/draw_phase.h"
#include "lcplot/fold.h"
#include "lcplot/input_error.h"
#include "lcplot/observations.h"
#include "lcplot/periodogram.h"
#include "lcplot/picture.h"
#include "lcplot/result_file.h"
#include "lcplot/scan_file.h"
#include "lcplot/signal_folds.h"
#include "lcplot/text_periodogram.h"
#include "records/output_clash.h"
#include "records/file_identity.h"
#include "records/text.h"

namespace lcfit::lcplot {

namespace {

namespace fs = std::filesystem;

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a plain char above 0x7F can be.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

PictureFormat outputFormat(const std::string& output) {
  const std::optional<PictureFormat> format = formatFromName(output);
  if (!format) throw InputError(output, "unknown picture format: name it .png, .svg or .pdf");
  return *format;
}

// The picture replaces the file under its name: never one that this command reads.
void refuseToReplace(const std::string& output, std::initializer_list<std::string> inputs) {
  for (const std::string& input : inputs) {
    if (oneFile(output, input))
      throw UsageError("-o " + output + " would replace " + input + ", which lcplot reads");
  }
}

std::string rangeText(const AxisLimits& range) {
  // A number in %.10g takes at most 17 characters, so two of them, the colon and the terminator
  // fit easily. Limits 2.5 and 12 give "2.5:12".
  char text[96];
  std::snprintf(text, sizeof text, "%.10g:%.10g", range.low, range.high);
  return text;
}

// The runs of the scan's order, each as scan points ordered by period.
std::vector<std::vector<analysis::ScanPoint>> curvesOfOrder(const Periodogram& periodogram, int order) {
  std::vector<std::vector<analysis::ScanPoint>> curves;
  for (const Run& run : periodogram.runs) {
    // A run of order 0 has no order of its own and passes for whichever is asked for. With order
    // 2, runs of orders 0, 2 and 4 leave the first two.
    if (run.order != 0 && run.order != order) continue;
    std::vector<analysis::ScanPoint> points;
    points.reserve(run.records.size());
    for (const ScanRecord& record : run.records) {
      analysis::ScanPoint point;
      point.period = record.period;
      point.order = order;
      point.dsp = static_cast<float>(record.dsp);
      points.push_back(point);
    }
    // Comparing the two ends is enough for a run that goes steadily one way: 5, 4, 3 h becomes 3,
    // 4, 5 h. The size test also keeps front() and back() off an empty run.
    if (points.size() >= 2 && points.front().period > points.back().period)
      std::reverse(points.begin(), points.end());
    curves.push_back(std::move(points));
  }
  return curves;
}

// The orders of a table's scans, each from its order column or else from lcscan's record.
std::string ordersText(const std::vector<TableScan>& scans) {
  std::string text;
  for (const TableScan& scan : scans) {
    // Scans without a known order add nothing, so an empty text tells the caller that no order is
    // known. Orders 2, 0 and 4 give "2, 4".
    if (scan.order <= 0) continue;
    text += (text.empty() ? "" : ", ") + std::to_string(scan.order);
  }
  return text;
}

// With `table` set the input is lcscan's csv, which may record its order, grouping, observations
// and reading options; otherwise it is lcfit's scan records, which hold none of these. Both become
// one Periodogram, and from there the steps are shared: window, observations, range, minima,
// aliases, picture, text. The input files are read before the Picture is opened, so a fault in
// them leaves no picture.
void runPeriodogram(const Options& options, const std::string& scanName, bool table, std::ostream& console) {
  if (options.epoch) throw UsageError("--epoch sets the phase of a phased light curve (FIT.CMP, or --fold), not of a scan");
  // The terminal option alone prints text; together with an output name it prints and draws. The
  // defaultOutputName below is harmless when nothing is drawn, since the name is then unused.
  const bool drawing = !options.terminal || !options.output.empty();
  const std::string output = options.output.empty() ? defaultOutputName(scanName, false) : options.output;
  if (drawing) refuseToReplace(output, {scanName});
  Periodogram periodogram;
  int order = options.order;
  analysis::Grouping grouping = options.grouping;
  double nightGapHours = options.nightGapHours;
  // A night gap on the command line counts as a choice of grouping, so the table's record then
  // replaces neither the grouping nor the gap.
  const bool groupingGiven = options.groupingGiven || options.reading.nightGapHours.has_value();
  // The observations that refine the minima: those named, else those the table records (a
  // table records nothing else: STAR.V beside it may be any other data), else, for the scan
  // records of lcfit's dialogue, STAR.V beside them as the dialogue names them.
  std::optional<std::string> observationName = options.observations;
  std::string whyNone;  // without observations: why, naming the files tried
  bool orderAssumed = false;
  import::ImportOptions reading = options.reading;
  TableRecord record;  // what lcscan recorded; nothing for scan records
  std::vector<double> trials;  // the trial periods of a table's first scan, in period order
  if (table) {
    ScanTable read = readScanTable(scanName);
    record = read.record;
    // Order 0 means that the rows gave none. The recorded order is filled in here, before the
    // check of --order, the choice of a default and fromTable, which all look at scan.order.
    std::vector<TableScan>& scans = read.scans;
    if (read.record.order)
      for (TableScan& scan : scans)
        if (scan.order == 0) scan.order = *read.record.order;
    const std::string orders = ordersText(scans);
    // The check applies when at least one order is known: a table of scans at orders 2 and 4
    // refuses --order 3, while a table without orders accepts any.
    if (options.orderGiven && !orders.empty() &&
        std::none_of(scans.begin(), scans.end(), [&](const TableScan& scan) { return scan.order == options.order; }))
      throw UsageError("--order " + std::to_string(options.order) + ": " + scanName + " holds " +
                       (scans.size() > 1 ? "scans at orders " : "a scan at order ") + orders +
                       ", whose minima are those of its own fits");
    if (!options.orderGiven) {
      // front() exists because readScanTable throws on a table with fewer than two fitted rows. An
      // unknown order leaves options.order in force, and a note says so further down.
      if (scans.front().order > 0)
        order = scans.front().order;
      else
        orderAssumed = true;
    }
    if (!groupingGiven) {
      if (read.record.grouping) grouping = *read.record.grouping;
      if (read.record.nightGapHours) nightGapHours = *read.record.nightGapHours;
    }
    // The observations the table records are read as lcscan read them, unless told otherwise.
    if (!options.readingGiven && !options.observations && read.record.present) reading = read.record.reading;
    if (!observationName) {
      if (read.record.input)
        observationName = observationsRecorded(scanName, *read.record.input);
      else
        whyNone = scanName + " records no observations (a table of an earlier lcscan): --observations FILE gives them";
    }
    // The first scan alone stands for the table's grid. Its rows are already sorted by period,
    // which the comparison with the window relies on.
    for (const ScanRecord& row : scans.front().records) trials.push_back(row.period);
    periodogram = fromTable(scans);
  } else {
    periodogram = splitRuns(readScanFile(scanName));
    if (!observationName) {
      const std::string beside = observationsBeside(scanName);
      std::error_code ignored;
      if (fs::exists(beside, ignored))
        observationName = beside;
      else
        whyNone = "no " + beside + " beside the scan, and no --observations";
    }
  }
  // The observations' name may have come from the table's record or from the scan's name, so it
  // could not be compared with the output any earlier.
  if (drawing && observationName) refuseToReplace(output, {*observationName});
  // The spectral window: the one named, else the one lcscan writes beside a table. lcscan writes
  // it on the table's own grid; a window of other trials (left by an earlier run with other
  // options) is not this scan's, and is not drawn under it.
  std::vector<WindowPoint> window;
  // Periods are compared for exact equality, place by place. That works because readScanTable and
  // readWindowTable both return rows sorted by period; one missing trial or one differing digit
  // makes it another grid.
  const auto sameTrials = [&](const std::vector<WindowPoint>& points) {
    if (trials.empty()) return true;  // scan records: no grid to compare
    if (points.size() != trials.size()) return false;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (points[i].period != trials[i]) return false;
    return true;
  };
  const std::string windowName = options.window ? *options.window : table ? windowBeside(scanName) : "";
  std::error_code ignored;
  // A window named on the command line is opened without a look whether it exists, so that a
  // missing one is reported as an error; the one beside a table is optional and is passed over
  // silently when absent.
  if (options.window || (table && fs::exists(windowName, ignored))) {
    if (drawing) refuseToReplace(output, {windowName});
    try {
      window = readWindowTable(windowName);
      // Another grid is merely noted, even for a window asked for by name; the rethrow below
      // concerns a file that cannot be read as a window.
      if (!sameTrials(window)) {
        console << "note: " << windowName << " is the window of other trial periods than " << scanName
                << "'s; the periodogram is drawn without it\n";
        window.clear();
      }
    } catch (const InputError& error) {
      if (options.window) throw;
      console << "note: " << error.what() << "; the periodogram is drawn without its window\n";
    }
  }
  if (orderAssumed)
    console << "note: " << scanName << " does not record the order of its scan: order " << order
            << " is taken (--order K for another)\n";
  std::optional<ObservationSet> set;
  if (observationName) {
    try {
      // The reading options decide how the file is parsed, the grouping how its zero points are
      // shared out afterwards. If this throws and the error is noted, `set` stays empty and the
      // minima come from the scan's own points.
      set = analysis::regrouped(readObservations(*observationName, reading), grouping, nightGapHours);
    } catch (const InputError& error) {
      // Observations asked for by name must be readable; those found by the scan's name or its
      // record only refine the minima: a file that cannot be read is noted, not fatal.
      if (options.observations) throw;
      console << "note: " << error.what() << "; the table has no 1-sigma column\n";
      whyNone = *observationName + " cannot be read";
    }
  }

  // A range of periods over a decade is drawn on a logarithmic axis unless told otherwise: on a
  // linear one every dip of the short periods is squeezed into the left edge.
  PeriodogramView view{options.frequency, options.logarithmic, options.range};
  // Only the ratio of the ends counts: 2 to 24 h is a factor of 12 and becomes logarithmic, 3 to
  // 24 h is a factor of 8 and stays linear. A given range replaces the extent of the data, and low
  // > 0 guards the division.
  if (!options.logarithmic && !options.linear) {
    const PeriodogramExtent extent = extentOf(periodogram);
    double low = extent.periods.low, high = extent.periods.high;
    if (view.range) {
      low = view.range->low;
      high = view.range->high;
    }
    view.logarithmic = low > 0 && high / low > 10.0;
  }
  if (view.range) {
    // The periodogram is cut before the minima are sought, so a deeper minimum outside the range
    // is neither listed nor marked.
    const AxisLimits periods = periodLimits(view);
    periodogram = within(periodogram, periods.low, periods.high);
    if (periodogram.runs.empty() && periodogram.points.empty())
      throw InputError(scanName, "no trial period inside --range " + rangeText(*view.range));
  }

  const std::vector<std::vector<analysis::ScanPoint>> curves = curvesOfOrder(periodogram, order);
  // The spans point into the vectors of `curves`, which must stay alive and unchanged until
  // minimaOfScans has returned.
  std::vector<std::span<const analysis::ScanPoint>> spans(curves.begin(), curves.end());
  analysis::MinimaRequest request;
  request.order = order;
  request.count = options.minima;
  request.workers = fitWorkerCount();
  // The request borrows a pointer to the set held in the optional, so `set` must not be reset
  // while the request is in use. Without observations these fields keep their defaults.
  if (set) {
    request.degreesOfFreedom = static_cast<double>(analysis::degreesOfFreedom(*set, order));
    request.baselineDays = analysis::baselineDays(*set);
    request.set = &*set;
  }
  std::vector<analysis::FoundMinimum> minima;
  // With the observations at hand, magnitudes that do not vary give no period, as in lcscan.
  const std::optional<analysis::Variability> variability =
      set ? std::optional(analysis::variabilityOf(*set)) : std::nullopt;
  const bool constant = variability && !variability->varies;
  // The search is skipped for a count of 0 and for constant magnitudes. Both leave `minima` empty,
  // so the report below tests `constant` before it tests for an empty list.
  if (options.minima > 0 && !constant) minima = analysis::minimaOfScans(spans, request);
  std::vector<analysis::AliasPosition> aliases;
  if (!minima.empty()) aliases = analysis::aliasPositions(minima[0].period, request.baselineDays);

  const std::string shownName = fs::path(scanName).filename().string();
  if (drawing) {
    Picture picture(output, outputFormat(output));
    PeriodogramMarks marks;
    marks.window = window;
    marks.adopted = record.adopted;
    marks.signals = record.signals;
    drawPeriodogram(picture, options.title.value_or("Periodogram of " + shownName), periodogram, minima, view,
                    aliases, marks);
    picture.finish();
  }
  if (options.terminal) {
    std::optional<std::pair<double, double>> periods;
    if (view.range) periods = std::pair{periodLimits(view).low, periodLimits(view).high};
    console << textPeriodogram(shownName, periodogram, minima, 20, periods);
  }
  if (options.minima > 0) {
    if (constant) {
      console << "No period: " << analysis::constantReason(*variability) << ".\n";
    } else if (minima.empty()) {
      console << "No minimum inside a run of " << scanName
              << ": the lowest DSP lies at the end of a scan; scan further.\n";
    } else {
      console << "Deepest minima of " << scanName << " at order " << order << ", best first,\n";
      if (set) {
        // Dereferencing observationName needs no test here: `set` is filled from that name and
        // nowhere else.
        console << "refined by fits to " << *observationName << ": " << set->NTOT() << " observations, "
                << set->NLC() << " zero points (" << analysis::groupingName(grouping) << "),\n"
                << request.degreesOfFreedom << " degrees of freedom.\n";
      } else {
        // Each path that leaves `set` empty has given whyNone a text: no file recorded, none
        // beside the scan, or one that cannot be read.
        console << "from the scan's own points: no fit, no uncertainty, no PE and no relations;\n"
                << whyNone << ".\n";
      }
      analysis::SearchResult result;
      result.minima = minima;
      console << analysis::minimaTable(result);
      console << "To see a solution, type its settings line at lcfit's prompt, then a letter.\n";
    }
  }
  if (drawing) console << "Periodogram written to " << output << "\n";
}

// Shared by result files and single folds. It does not compare the output with the inputs itself;
// a caller must have passed the same name through refuseToReplace, because the Picture is opened
// before anything else happens.
void drawResult(const Options& options, const std::string& defaultName, const std::string& sourceName,
                const ResultFile& result, const std::optional<std::vector<CurveSummary>>& summaries,
                std::ostream& console) {
  const std::string output = options.output.empty() ? defaultName : options.output;
  Picture picture(output, outputFormat(output));
  PhaseStyle style;
  style.title = options.title;
  style.epoch = options.epoch;
  // A light curve without a label is named after the star's title, else the file.
  const std::string title = withoutTrailingBlanks(result.title);
  style.sourceName = title.empty() ? sourceName : title;
  drawPhasedLightCurve(picture, result, summaries, style);
  picture.finish();
  char amplitude[96];
  std::snprintf(amplitude, sizeof amplitude, "Model peak-to-peak amplitude: %.4f mag\n", peakToPeak(result));
  console << amplitude;
  console << "Phased light curve written to " << output << "\n";
}

void runPhasedLightCurve(const Options& options, const std::string& resultName, std::ostream& console) {
  if (options.terminal)
    throw InputError(resultName, "--term draws periodograms only; give a scan file (.SCN) or table (.csv)");
  const std::string summaryName = summaryFileName(resultName);
  const std::string output = options.output.empty() ? defaultOutputName(resultName, true) : options.output;
  // The summary's name is compared whether or not that file exists. A missing summary is allowed
  // and leaves `summaries` empty, but one that is present must belong to the result or
  // readSummaryFile throws.
  refuseToReplace(output, {resultName, summaryName});

  const ResultFile result = readResultFile(resultName);
  std::optional<std::vector<CurveSummary>> summaries;
  std::error_code ignored;
  if (fs::exists(summaryName, ignored)) summaries = readSummaryFile(summaryName, result);
  drawResult(options, defaultOutputName(resultName, true), import::stemOf(resultName), result, summaries, console);
}

// Each signal folded with the others taken out, one panel each; the console gives each model's
// amplitude.
void drawSignals(const std::string& output, const std::string& name, const ObservationSet& set,
                 std::span<const MarkedPeriod> signals, const std::string& sourceName, std::ostream& console) {
  const std::vector<SignalFold> folds = foldSignals(name, set, signals);
  drawSignalFolds(output, outputFormat(output), folds, sourceName);
  for (std::size_t s = 0; s < folds.size(); ++s) {
    char line[160];
    // The wording follows the number of signals: nothing for one, "the other" for two, "the
    // others" for more. The first of two signals at 5.25 h and order 2 is thus reported as "f1:
    // 5.25 h, order 2, the other taken out: ...".
    const char* others = folds.size() == 1 ? "" : folds.size() == 2 ? ", the other taken out" : ", the others taken out";
    std::snprintf(line, sizeof line, "f%zu: %.10g h, order %d%s: model peak-to-peak amplitude %.4f mag\n", s + 1,
                  folds[s].signal.period, static_cast<int>(folds[s].signal.order), others,
                  peakToPeak(folds[s].fold.result));
    console << line;
  }
  console << (folds.size() == 1 ? "Phased light curve of 1 signal" : "Phased light curves of " + std::to_string(folds.size()) + " signals")
          << " written to " << output << "\n";
}

// `lcplot STAR.scan.csv --signals`: the signals the table records, with the observations it
// records (read as lcscan read them) or those named.
void runTableSignals(const Options& options, const std::string& scanName, std::ostream& console) {
  const std::string folder = scanName.substr(0, import::fileNameStart(scanName));
  const std::string output = options.output.empty() ? folder + import::stemOf(scanName) + "-signals.png" : options.output;
  refuseToReplace(output, {scanName});
  const ScanTable read = readScanTable(scanName);
  if (read.record.signals.empty())
    throw InputError(scanName, read.record.present
                                   ? "records no signals (lcscan --signals N writes them)"
                                   : "records no signals (a table of an earlier lcscan; lcscan --signals N writes them)");
  std::string observationName;
  if (options.observations)
    observationName = *options.observations;
  else if (read.record.input)
    observationName = observationsRecorded(scanName, *read.record.input);
  else
    throw InputError(scanName, "records no observations: --observations FILE gives them");
  refuseToReplace(output, {observationName});
  // The same precedence as in runPeriodogram: a grouping or night gap on the command line switches
  // off both recorded values, otherwise each recorded value falls back to the option's own when it
  // is absent.
  const bool groupingGiven = options.groupingGiven || options.reading.nightGapHours.has_value();
  const analysis::Grouping grouping = groupingGiven ? options.grouping : read.record.grouping.value_or(options.grouping);
  const double nightGapHours = groupingGiven ? options.nightGapHours : read.record.nightGapHours.value_or(options.nightGapHours);
  // No test of record.present is needed as in runPeriodogram: signals were found above, and
  // readRecord fills them after setting that flag.
  const import::ImportOptions reading =
      !options.readingGiven && !options.observations ? read.record.reading : options.reading;
  ObservationSet set = analysis::regrouped(readObservations(observationName, reading), grouping, nightGapHours);
  nameLightCurves(set, import::stemOf(observationName), grouping);
  drawSignals(output, observationName, set, read.record.signals, import::stemOf(observationName), console);
}

// Grouping, reading options and order come from the command line alone, since an observation file
// carries no record of a scan. Several signals go to one picture of panels, a single period to the
// same drawing as a result file.
void runFold(const Options& options, const std::string& name, std::ostream& console) {
  // Observations are named up to their first "." (EROS.raw.txt -> EROS-phase.png).
  const std::string defaultName = name.substr(0, import::fileNameStart(name)) + import::stemOf(name) + "-phase.png";
  refuseToReplace(options.output.empty() ? defaultName : options.output, {name});
  ObservationSet set =
      analysis::regrouped(readObservations(name, options.reading), options.grouping, options.nightGapHours);
  nameLightCurves(set, import::stemOf(name), options.grouping);
  if (!options.signalPeriods.empty()) {
    std::vector<MarkedPeriod> signals;
    // The one order of the command line serves each signal: periods 5.2 and 7.1 at order 2 become
    // two signals of order 2.
    for (const double period : options.signalPeriods) signals.push_back({period, options.order});
    drawSignals(options.output.empty() ? defaultName : options.output, name, set, signals, import::stemOf(name),
                console);
    return;
  }
  const Fold fold = foldObservations(name, set, *options.fold, options.order);
  if (fold.note) console << *fold.note << "\n";
  drawResult(options, defaultName, import::stemOf(name), fold.result, fold.summaries, console);
}

}  // namespace

// Only the last path component is looked at, so data.d/STAR still becomes data.d/STAR.SCN.
std::string inputName(const std::string& typed) {
  if (fs::path(typed).has_extension()) return typed;
  return typed + ".SCN";
}

bool isScanFile(const std::string& name) {
  return upper(fs::path(name).extension().string()) == ".SCN";
}

// Expects a name with its extension: a bare STAR is neither a scan file nor a table and would be
// named as a phased light curve. Pass a typed name through inputName first.
std::string defaultOutputName(const std::string& input) {
  return defaultOutputName(input, !isScanFile(input) && !isScanTableName(input));
}

std::string defaultOutputName(const std::string& input, bool phased) {
  const std::string folder = input.substr(0, import::fileNameStart(input));
  // lcfit's files keep all of their name but the extension (MY.FIT.CMP -> MY.FIT-phase.png); a
  // scan table is named up to its first "." (STAR.scan.csv -> STAR).
  const std::string stem = isScanTableName(input) ? import::stemOf(input) : fs::path(input).stem().string();
  return folder + stem + (phased ? "-phase.png" : "-scan.png");
}

std::string summaryFileName(const std::string& resultName) {
  const fs::path path(resultName);
  std::string file = path.filename().string();
  // The first dot of the file name counts, not the last, and up to three characters after it are
  // replaced: A.B gives A.FAZ, and MY.FIT.CMP gives MY.FAZ.CMP. Dots in the folder do not matter.
  const auto dot = file.find('.');
  if (dot == std::string::npos) return resultName + ".FAZ";
  file.replace(dot + 1, std::min<std::size_t>(3, file.size() - dot - 1), "FAZ");
  return (path.parent_path() / file).string();
}

// The order of the tests matters. --fold comes first because it takes its input as observations
// whatever the name; scan tables are recognised before inputName is applied; and what is neither
// scan nor observations is read as a result file.
void runLcplot(const Options& options, std::ostream& console) {
  if (options.fold) {
    runFold(options, options.input, console);
    return;
  }
  if (options.signals) {
    if (!isScanTableName(options.input))
      throw UsageError("--signals folds the signals of lcscan's scan table (STAR.scan.csv), not " + options.input);
    runTableSignals(options, options.input, console);
    return;
  }
  if (isScanTableName(options.input)) {
    runPeriodogram(options, options.input, true, console);
    return;
  }
  const std::string input = inputName(options.input);
  if (isScanFile(input)) {
    runPeriodogram(options, input, false, console);
    return;
  }
  if (import::isObservationFile(input))
    throw UsageError(input + " holds observations: give --fold PERIOD to draw them phased");
  runPhasedLightCurve(options, input, console);
}

}  // namespace lcfit::lcplot
