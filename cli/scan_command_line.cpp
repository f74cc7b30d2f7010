/*
 * Turns lcscan's arguments into a checked ScanOptions or a one-line message, builds the help text,
 * and writes a search's options back out as a command line. One option table serves both parsing
 * and help; its setters write through references into a ScanOptions, so that object must stay in
 * place while the table is used. Rules that span several options are checked after all arguments
 * are parsed, so the order in which they were typed does not matter. The text of searchOptionsText
 * is made from the final values, not from what was typed.
 */
#include "cli/scan_command_line.h"

#include <cstdio>

#include "analysis/grouping.h"
#include "cli/reading_options.h"
#include "cli/search_options.h"

namespace lcfit::cli {

namespace {

// The setter keeps a reference to `target`, which must outlive the option. Storing any text
// engages the optional, even an empty one, so "given" and "not given" stay distinct; a later use
// overwrites an earlier one.
Option textOption(std::string names, std::string value, std::string help, std::optional<std::string>& target) {
  return {std::move(names), std::move(value), std::move(help), [&target](const std::string& text) { target = text; }};
}

// An empty value name marks an option that takes no value. Setters in the table all receive a
// string, so this one accepts it, ignores it and runs `set`.
Option switchOption(std::string names, std::string help, std::function<void()> set) {
  return {std::move(names), "", std::move(help), [set = std::move(set)](const std::string&) { set(); }};
}

// The starting point for both parsing and help. gridSection's help spells out "default 1h:300h" as
// fixed text, so a change of these two periods has to be made there as well.
ScanOptions defaults() {
  ScanOptions options;
  options.search.grid.shortestPeriod = 1.0;
  options.search.grid.longestPeriod = 300.0;
  return options;
}

std::vector<Section> scanSections(ScanOptions& o) {
  // `search` is itself a reference, so the lambdas that capture it by reference refer to o.search
  // and remain valid after this function returns, as long as `o` lives.
  analysis::SearchOptions& search = o.search;
  return {
      gridSection(search, o.maxTrials),
      zeroPointSection(search.grouping, o.zeroPointsGiven),
      {"Results:",
       {
           textOption("-o, --output", "FILE",
                      "the scan table (default: INPUT's name up to its first \".\" plus\n"
                      ".scan.csv); columns period_h,frequency_per_day,dsp,pe,status,exact\n"
                      "(exact 1: an exact fit; 0: the screen's DSP and PE) after a\n"
                      "\"# lcscan ...\" line recording the input, order and zero points,\n"
                      "the adopted period and the signals (the table is written once the\n"
                      "search is over)",
                      o.table),
           switchOption("--no-table", "no scan table (default: a table for each input,\nnone under --summary with several inputs)",
                        [&o] { o.tables = false; }),
           switchOption("--table", "a scan table for each input even under --summary", [&o] { o.tables = true; }),
           textOption("--scn", "FILE.SCN",
                      "lcfit's scan records as well (an exact fit at every trial; refused\n"
                      "while a dialogue holds the file)",
                      o.scanRecords),
           switchOption("--force", "replace existing output files, keeping the earlier ones as NAME~",
                        [&o] { o.force = true; }),
           minimaOption(search.minima, "deepest minima to report"),
           switchOption("--no-refine", "no fine scans around the minima", [&search] { search.refine = false; }),
           switchOption("--compare", "the model comparison at the best period (default: on for one input)",
                        [&o] { o.compare = true; }),
           switchOption("--no-compare", "no model comparison", [&o] { o.compare = false; }),
           switchOption("--double-peaked",
                        "adopt the double-peaked period (rotating asteroids, contact binaries):\n"
                        "twice the best minimum's when its model has one maximum a cycle. By\n"
                        "default 2P is adopted when its odd harmonics are significant (F-test\n"
                        "below 0.001 and a lower BIC, with a zero point per night too), P/2\n"
                        "when P's are not, and otherwise the best minimum",
                        [&search] { search.doublePeaked = true; }),
           {"--signals", "N",
            "up to N signals (" + kSignalsRange.shortText() + "): each found in what the earlier ones\n"
            "leave (their fit taken out, the zero points kept), kept while its\n"
            "signal-to-noise ratio is 4 or more, then all fitted together with\n"
            "their periods",
            [&search](const std::string& text) {
              // The narrowing cast loses nothing because kSignalsRange ends at 20. A new limit
              // must still fit 32 bits.
              search.signals = static_cast<std::int32_t>(wholeNumber(text, kSignalsRange, "a number of signals"));
            }},
           switchOption("--window",
                        "the spectral window on the same grid (the scan of a sinusoid at the\n"
                        "best period sampled at the observation times): its deepest dips in\n"
                        "the report, minima on them labelled \"window\", and its scan table\n"
                        "beside the scan table, .window.csv for .scan.csv (columns period_h,\n"
                        "frequency_per_day,dsp,power)",
                        [&search] { search.window = true; }),
           {"--bootstrap", "N",
            "false alarm probability of the best minimum from N scans (" + kBootstrapRange.shortText() + ")\n"
            "with the magnitudes resampled within each light curve (costs N scans)",
            [&search](const std::string& text) {
              // The range starts at 0, so "--bootstrap 0" is accepted; searchOptionsText then
              // writes neither the bootstrap nor its seed, as if the option had not been given.
              search.bootstrap = static_cast<std::int32_t>(wholeNumber(text, kBootstrapRange, "a number of scans"));
            }},
           {"--seed", "S", "seed of the resampling (default 1)",
            [&search](const std::string& text) { search.seed = static_cast<std::uint64_t>(wholeNumber(text, kSeedRange)); }},
           switchOption("--json", "everything as one JSON document on standard output", [&o] { o.json = true; }),
       }},
      {"Many objects:",
       {
           textOption("--object-column", "COL",
                      "the one input is a delimited file of many objects, each row's named\n"
                      "in column COL (a header name or a number); no scan tables are written",
                      o.objectColumn),
           textOption("--summary", "FILE.csv",
                      "one row per object, written as each object ends: the best minimum\n"
                      "and the adopted period; its last columns are the input's full path\n"
                      "and the search options",
                      o.summary),
           switchOption("--resume",
                        "skip the objects already in the summary (the same input and object);\n"
                        "refused when the summary was made with other search options or\n"
                        "another run holds it; a cut last row is dropped and its object run\n"
                        "again, and so is an object whose run was broken off (its table is\n"
                        "replaced)",
                        [&o] { o.resume = true; }),
       }},
      readingSection(o.reading),
      generalSection(o.help, o.version),
  };
}

}  // namespace

// Returns either the options or a message, never both. The checks after parsing run in order and
// the first that fails supplies the message, so a command line with two conflicts reports one.
ParsedScanOptions parseScanOptions(std::span<const std::string> arguments) {
  ScanOptions options = defaults();
  try {
    // The table refers into `options`, so it lives only inside the try block and is gone before
    // `options` is returned.
    const std::vector<Section> sections = scanSections(options);
    options.inputs = parseArguments(arguments, sections);
  } catch (const UsageError& error) {
    return std::string(error.what());
  }
  // Copied only when --night-gap was given; otherwise the search keeps its own default gap.
  if (options.reading.nightGapHours) options.search.nightGapHours = *options.reading.nightGapHours;
  // Comes before the input checks so that --help or --version works with no input file. A
  // UsageError from parsing has already been returned by then, even when --help is present.
  if (options.help || options.version) return options;
  if (options.inputs.empty()) return std::string("no input file given");
  // `tables` has three states. An unset optional does not compare equal to false, so -o alone
  // passes and only an explicit --no-table conflicts with it.
  if (options.table && options.tables == false) return std::string("-o names a table that --no-table says not to write");
  if (options.table && options.inputs.size() > 1) return std::string("-o names the table of one input; give --summary for several");
  if (options.scanRecords && options.inputs.size() > 1) return std::string("--scn names the scan file of one input");
  if (options.resume && !options.summary) return std::string("--resume needs --summary FILE.csv");
  if (options.objectColumn) {
    if (options.inputs.size() > 1) return std::string("--object-column takes one input, a delimited file of many objects");
    // Needed although -o and --scn were checked above: those checks refuse several inputs, and
    // here there is exactly one, holding many objects that would share the one named file.
    if (options.table || options.scanRecords)
      return std::string("-o and --scn name the table of one object; --object-column writes none (give --summary)");
  }
  // A gap given alone implies one zero point per night: "--night-gap 6" gives Nights, while
  // "--zero-points one --night-gap 6" stays at One. The flag is needed because a typed
  // "--zero-points curves" sets the same value as the default and could not be told from it
  // otherwise.
  if (options.reading.nightGapHours && !options.zeroPointsGiven) options.search.grouping = analysis::Grouping::Nights;
  return options;
}

// Builds the same table as parsing does, over a fresh set of defaults, because the help of
// --order, --minima and --max-trials prints the values the options hold when the table is built.
// Building it from already parsed options would show those as the defaults.
std::string scanHelpText() {
  ScanOptions options = defaults();
  const std::vector<Section> sections = scanSections(options);
  return R"(Usage: lcscan INPUT... [options]

Searches the period of each input: the fit of zero points plus a Fourier series, as lcfit's
dialogue makes it, at every trial period of a grid, on all cores, then the deepest minima
refined with their uncertainty and relation to the best, the model comparison at the best
period, and the settings line that makes lcfit's dialogue fit that period. Every trial is
screened in double precision and fitted exactly wherever a reported minimum could lie: the
minima, DSP, PE, sigma and settings lines are those of exact fits at every trial, to the bit.

Inputs: an observation file (.V, read as lcfit reads it), or an ALCDEF or delimited-text
file read as lcimport reads it (the same values, the same bits as lcimport then lcscan).

)" + optionsHelp(sections) +
         R"(
A progress bar with rate and time left goes to standard error when it is a terminal.
Ctrl-C ends the scan at once, keeps the table of what was scanned, and reports its minima;
during --bootstrap it ends the bootstrap and reports the scans made.
No output may be an input, another output, or (with --force) keep its earlier file over
one; nor may two inputs have one table (obs.a.V and obs.b.V both make obs.scan.csv): such a
run is refused before it starts, naming both. Files the project writes (scan tables,
summaries, results, pictures) are not observations: such an input is skipped with a note,
and two inputs of one object name are refused.
"--" ends the options: a file name after it may start with "-".
Exit status: 0 done, 1 a bad or unreadable input or an output that exists, 2 a bad command
line or outputs that clash, 130 stopped by Ctrl-C.
)";
}

namespace {

// 17 significant digits are enough to read back the same double, so two different values never
// share a text. 300 gives "300", while 0.1 gives "0.10000000000000001".
std::string numberText(double value) {
  // The longest result has 24 characters, such as "-1.7976931348623157e+308", so 40 leaves room
  // for the terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Joins with commas and no spaces: {"V", "R"} gives "V,R". An empty list gives an empty text, so
// the callers test for that first rather than write an option without its value.
std::string listText(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
  return text;
}

}  // namespace

// Options come out in a fixed order with their values in one form, so equal settings give equal
// texts however they were typed. "--frequencies 2:4" is stored as periods of 6 to 12 hours and
// appears as "--periods 6:12". Changing the order, the spelling or the number format here changes
// the text for the same search, and it would no longer match one recorded earlier.
std::string searchOptionsText(const ScanOptions& options) {
  const analysis::SearchOptions& search = options.search;
  const import::ImportOptions& reading = options.reading;
  std::string text = "--periods " + numberText(search.grid.shortestPeriod) + ":" +
                     numberText(search.grid.longestPeriod) + " --order " + std::to_string(search.grid.order);
  // Only one of the two is written: once a step is set, the oversampling is left out, even if it
  // was typed too.
  text += search.grid.periodStep ? " --step " + numberText(*search.grid.periodStep)
                                 : " --oversample " + numberText(search.grid.oversample);
  text += " --max-trials " + std::to_string(options.maxTrials);
  text += " --zero-points " + std::string(analysis::groupingName(search.grouping));
  // The gap is written for Nights alone, and then also when it is the default.
  if (search.grouping == analysis::Grouping::Nights) text += " --night-gap " + numberText(search.nightGapHours);
  text += " --minima " + std::to_string(search.minima);
  if (!search.refine) text += " --no-refine";
  // The seed goes with the bootstrap; a seed typed without one leaves the text unchanged.
  if (search.bootstrap > 0)
    text += " --bootstrap " + std::to_string(search.bootstrap) + " --seed " + std::to_string(search.seed);
  if (!reading.columns.empty()) text += " --columns " + listText(reading.columns);
  // The order of bands is attached to the column: column "FILT" with bands V and R gives "--band
  // FILT=V,R", and without bands just "--band FILT".
  if (reading.bandColumn) {
    text += " --band " + *reading.bandColumn;
    if (!reading.bandOrder.empty()) text += "=" + listText(reading.bandOrder);
  }
  if (reading.groupBy) text += " --group-by " + *reading.groupBy;
  if (!reading.blocks.empty()) {
    std::vector<std::string> blocks;
    for (const int block : reading.blocks) blocks.push_back(std::to_string(block));
    text += " --blocks " + listText(blocks);
  }
  // An offset of 0 is the same as none, so typing it leaves no trace. The error floor is an
  // optional instead, and is written whenever it was given, whatever its value.
  if (reading.timeOffset != 0.0) text += " --time-offset " + numberText(reading.timeOffset);
  if (reading.errorFloor) text += " --error-floor " + numberText(*reading.errorFloor);
  if (reading.skipBad) text += " --skip-bad";
  return text;
}

}  // namespace lcfit::cli
