/*
 * Turns the arguments of a run into a ScanOptions, or into a message for the user at the first
 * thing it cannot accept. Arguments are read one by one, with each value checked for form and
 * range as it is met; rules that involve two options wait until the loop is over, so the order of
 * typing does not matter to them. The second half goes the other way and writes the settings of a
 * search back as option text in one fixed form. Periods are held in hours throughout, whichever
 * unit or option they came in.
 */
#include "lcscan/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "analysis/grouping.h"
#include "import/observation_fields.h"

namespace lcfit::lcscan {

namespace {

// The number must fill the whole text: "12x", "+5" and " 5" give nothing, and so does a number too
// large for 64 bits, which from_chars reports as an error rather than wrapping.
std::optional<std::int64_t> wholeNumber(const std::string& text, std::int64_t lowest) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest) return std::nullopt;
  return value;
}

// Splits at a single colon; "5" and "1:2:3" give nothing. Either half may come back empty, as in
// ":5", and is left for the number parsers to judge.
std::optional<std::pair<std::string, std::string>> range(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<double> positive(const std::string& text) {
  const auto value = import::parseDecimal(text);
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // along with zero and negative values; infinity needs the separate test.
  if (!value || !(*value > 0) || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

// Only the last character is looked at for a unit: "7.5" and "7.5h" give 7.5, "12d" gives 288. The
// unit is taken off before the number is parsed, and the sign and range are checked on what is
// left.
std::optional<double> parseHours(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double factor = 1.0;
  std::string number = text;
  if (number.back() == 'h' || number.back() == 'H') {
    number.pop_back();
  } else if (number.back() == 'd' || number.back() == 'D') {
    number.pop_back();
    factor = 24.0;
  }
  const auto value = positive(number);
  if (!value) return std::nullopt;
  return *value * factor;
}

// The result holds either the options or an error text. A later option overwrites an earlier one
// that sets the same field, so of --table and --no-table the last given counts.
ParsedOptions parseOptions(std::span<const std::string> arguments) {
  ScanOptions options;
  // Set before the loop so that --periods or --frequencies can replace them. The help text states
  // the same 1h:300h and has to be changed along with these two lines.
  options.search.grid.shortestPeriod = 1.0;
  options.search.grid.longestPeriod = 300.0;
  bool rangeGiven = false;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // An input is whatever does not look like an option: an empty argument, a lone "-", and
    // everything after "--", which lets a file name begin with a dash.
    if (endOfOptions || argument.empty() || argument[0] != '-' || argument == "-") {
      options.inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      endOfOptions = true;
      continue;
    }
    import::OptionArgument option(arguments, i);
    const std::string name = option.name();
    // A callable rather than a value, so that a value is asked for only in the branch of an option
    // that takes one; --force and the other switches never call it. The import options receive the
    // same callable.
    auto value = [&option] { return option.value(); };
    auto needsValue = [&] { return name + " needs a value"; };
    if (name == "-h" || name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--force") {
      options.force = true;
    } else if (name == "--json") {
      options.json = true;
    } else if (name == "--resume") {
      options.resume = true;
    } else if (name == "--table") {
      options.tables = true;
    } else if (name == "--no-table") {
      options.tables = false;
    } else if (name == "--compare") {
      options.compare = true;
    } else if (name == "--no-compare") {
      options.compare = false;
    } else if (name == "--double-peaked") {
      options.search.doublePeaked = true;
    } else if (name == "--window") {
      options.search.window = true;
    } else if (name == "--exact-scan") {
      options.search.exactScan = true;
    } else if (name == "--no-refine") {
      options.search.refine = false;
    } else if (name == "-o" || name == "--output") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      options.table = text;
    } else if (name == "--scn") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      options.scanRecords = text;
    } else if (name == "--summary") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      options.summary = text;
    } else if (name == "--order") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      const auto order = wholeNumber(text, 1);
      // The limit is tested on the 64-bit number, before the cast below narrows it: 4294967297
      // would otherwise turn into order 1. The options for minima, bootstrap and signals keep the
      // same sequence.
      if (!order || *order > 999) return "--order takes a whole number from 1 to 999, not '" + text + "'";
      options.search.grid.order = static_cast<std::int32_t>(*order);
    } else if (name == "--periods" || name == "--frequencies") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      const auto ends = range(text);
      // One branch serves both spellings of the range; only the period form goes through
      // parseHours and so knows the h and d suffixes.
      const bool periods = name == "--periods";
      std::optional<double> low, high;
      if (ends) {
        low = periods ? parseHours(ends->first) : positive(ends->first);
        high = periods ? parseHours(ends->second) : positive(ends->second);
      }
      // Reached with both ends empty when the colon is missing or doubled, and with one empty when
      // that end is not a positive number.
      if (!low || !high) {
        return periods ? "--periods takes PMIN:PMAX in hours above 0 (h or d after a number: 1h:12d), not '" + text + "'"
                       : "--frequencies takes FMIN:FMAX in cycles per day above 0, not '" + text + "'";
      }
      // Equal ends are refused as well, so the grid has a range of some width. The test is on the
      // values as typed, before frequencies are turned into periods.
      if (!(*low < *high)) return name + ": the first value must be below the second, not '" + text + "'";
      // Frequency and period run in opposite directions, so the ends swap: 2:4 cycles per day
      // gives a shortest period of 24/4 = 6 h and a longest of 24/2 = 12 h.
      options.search.grid.shortestPeriod = periods ? *low : 24.0 / *high;
      options.search.grid.longestPeriod = periods ? *high : 24.0 / *low;
      rangeGiven = true;
    } else if (name == "--oversample") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      const auto factor = positive(text);
      if (!factor) return "--oversample takes a number above 0, not '" + text + "'";
      options.search.grid.oversample = *factor;
    } else if (name == "--step") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      // Takes the same units as the periods: "0.5d" is a step of 12 h.
      const auto step = parseHours(text);
      if (!step) return "--step takes a period step in hours above 0, not '" + text + "'";
      options.search.grid.periodStep = *step;
    } else if (name == "--max-trials") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      // No upper limit beyond the 64 bits that wholeNumber can hold.
      const auto trials = wholeNumber(text, 1);
      if (!trials) return "--max-trials takes a whole number from 1 up, not '" + text + "'";
      options.maxTrials = *trials;
    } else if (name == "--minima") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      const auto count = wholeNumber(text, 1);
      if (!count || *count > 1000) return "--minima takes a whole number from 1 to 1000, not '" + text + "'";
      options.search.minima = static_cast<std::size_t>(*count);
    } else if (name == "--bootstrap") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      // Zero is accepted here, unlike for the other counts, and stands for no bootstrap;
      // searchOptionsText then leaves the option out.
      const auto count = wholeNumber(text, 0);
      if (!count || *count > 100000) return "--bootstrap takes a number of scans from 0 to 100000, not '" + text + "'";
      options.search.bootstrap = static_cast<std::int32_t>(*count);
    } else if (name == "--signals") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      const auto count = wholeNumber(text, 1);
      if (!count || *count > 20) return "--signals takes a number of signals from 1 to 20, not '" + text + "'";
      options.search.signals = static_cast<std::int32_t>(*count);
    } else if (name == "--seed") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      const auto seed = wholeNumber(text, 0);
      if (!seed) return "--seed takes a whole number from 0 up, not '" + text + "'";
      // The lower bound of 0 makes the cast to an unsigned type keep the value; the largest seed
      // is that of a signed 64-bit number.
      options.search.seed = static_cast<std::uint64_t>(*seed);
    } else if (name == "--object-column") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      options.objectColumn = *given;
    } else if (name == "--zero-points") {
      const auto given = value();
      if (!given || given->empty()) return needsValue();
      const std::string& text = *given;
      if (text == "one") {
        options.search.grouping = analysis::Grouping::One;
      } else if (text == "curves") {
        options.search.grouping = analysis::Grouping::LightCurves;
      } else if (text == "nights") {
        options.search.grouping = analysis::Grouping::Nights;
      } else {
        return "--zero-points takes one, curves or nights, not '" + text + "'";
      }
      // Remembered apart from the grouping itself, since the grouping alone cannot tell a default
      // from a choice. The check after the loop uses it to keep --night-gap from overriding what
      // was asked for.
      options.zeroPointsGiven = true;
    } else if (const auto read = import::readImportOption(name, value, options.reading)) {
      // Three outcomes meet here: no result means the name is not an import option and the chain
      // goes on to the unknown-option error, an empty string means it was accepted, and any other
      // string is the error message.
      if (!read->empty()) return *read;
      // The gap is kept twice: in the reading options and in the search options, which
      // searchOptionsText prints. The optional is read directly because this option has just been
      // accepted.
      if (name == "--night-gap") options.search.nightGapHours = *options.reading.nightGapHours;
    } else {
      return "unknown option " + argument;
    }
  }
  (void)rangeGiven;
  // Comes before the checks on inputs and combinations, so that --help works without a file. A
  // malformed option still wins, as the loop has returned by then.
  if (options.help || options.version) return options;
  if (options.inputs.empty()) return std::string("no input file given");
  // From here on the options are checked against each other, which is possible only now that the
  // last argument has been read.
  if (options.table && options.tables == false) return std::string("-o names a table that --no-table says not to write");
  if (options.table && options.inputs.size() > 1) return std::string("-o names the table of one input; give --summary for several");
  if (options.scanRecords && options.inputs.size() > 1) return std::string("--scn names the scan file of one input");
  if (options.resume && !options.summary) return std::string("--resume needs --summary FILE.csv");
  if (options.objectColumn) {
    // One delimited file supplies the many objects, so a second input is refused, and so are the
    // options below that name a single output for one object.
    if (options.inputs.size() > 1) return std::string("--object-column takes one input, a delimited file of many objects");
    if (options.table || options.scanRecords)
      return std::string("-o and --scn name the table of one object; --object-column writes none (give --summary)");
  }
  // A night gap alone is taken as a wish for one zero point per night. With --zero-points curves
  // the grouping stays as given, whichever of the two options came first.
  if (options.reading.nightGapHours && !options.zeroPointsGiven) options.search.grouping = analysis::Grouping::Nights;
  return options;
}

// The view refers to a string literal, which lives as long as the program. The raw literal ends at
// the first closing parenthesis followed directly by a double quote, so that pair cannot appear in
// the text.
std::string_view helpText() {
  return R"(Usage: lcscan INPUT... [options]

Searches the period of each input: the fit of zero points plus a Fourier series, as lcfit's
dialogue makes it, at every trial period of a grid, on all cores, then the deepest minima
refined with their uncertainty and relation to the best, the model comparison at the best
period, and the settings line that makes lcfit's dialogue fit that period. Every trial is
screened in double precision and fitted exactly wherever a reported minimum could lie: the
minima, DSP, PE, sigma and settings lines are those of exact fits at every trial, to the bit.

Inputs: an observation file (.V, read as lcfit reads it), or an ALCDEF or delimited-text
file read as lcimport reads it (the same values, the same bits as lcimport then lcscan).

Grid:
  --periods PMIN:PMAX   trial periods in hours (h or d after a number: 1h:12d); default 1h:300h
  --frequencies A:B     the same range given in cycles per day
  --order K             harmonics of the Fourier series (default 4)
  --oversample N        even in frequency, with the highest harmonic drifting 1/N cycle
                        across the baseline T from one trial to the next: df = 1/(N K T)
                        (default 10)
  --step HOURS          an even period grid with this step instead
  --max-trials N        refuse a grid of more trials (default 10000000)
  --exact-scan          an exact fit at every trial rather than the screen
Zero points:
  --zero-points one|curves|nights
                        one for all observations, one per light curve of the input
                        (default), or one per night (curves split at --night-gap, default 8 h)
Results:
  -o, --output FILE     the scan table (default: INPUT's name up to its first "." plus
                        .scan.csv); columns period_h,frequency_per_day,dsp,pe,status,exact
                        (exact 1: an exact fit; 0: the screen's DSP and PE) after a
                        "# lcscan ..." line recording the input, order and zero points,
                        the adopted period and the signals (the table is written once the
                        search is over)
  --no-table, --table   no scan table, or one for each input even under --summary (default:
                        a table for each input, none under --summary with several inputs)
  --scn FILE.SCN        lcfit's scan records as well (an exact fit at every trial; refused
                        while a dialogue holds the file)
  --force               replace existing output files, keeping the earlier ones as NAME~
  --minima N            deepest minima to report (default 10)
  --no-refine           no fine scans around the minima
  --compare, --no-compare
                        the model comparison at the best period (default: on for one input)
  --double-peaked       adopt the double-peaked period (rotating asteroids, contact binaries):
                        twice the best minimum's when its model has one maximum a cycle. By
                        default 2P is adopted when its odd harmonics are significant (F-test
                        below 0.001 and a lower BIC, with a zero point per night too), P/2
                        when P's are not, and otherwise the best minimum
  --signals N           up to N signals: each found in what the earlier ones leave (their fit
                        taken out, the zero points kept), kept while its signal-to-noise
                        ratio is 4 or more, then all fitted together with their periods
  --window              the spectral window on the same grid (the scan of a sinusoid at the
                        best period sampled at the observation times): its deepest dips in
                        the report, minima on them labelled "window", and its scan table
                        beside the scan table, .window.csv for .scan.csv (columns period_h,
                        frequency_per_day,dsp,power)
  --bootstrap N         false alarm probability of the best minimum from N scans with the
                        magnitudes resampled within each light curve (costs N scans)
  --seed S              seed of the resampling (default 1)
  --json                everything as one JSON document on standard output
Many objects:
  --object-column COL   the one input is a delimited file of many objects, each row's named
                        in column COL (a header name or a number); no scan tables are written
  --summary FILE.csv    one row per object, written as each object ends: the best minimum
                        and the adopted period; its last columns are the input's full path
                        and the search options
  --resume              skip the objects already in the summary (the same input and object);
                        refused when the summary was made with other search options or
                        another run holds it; a cut last row is dropped and its object run
                        again, and so is an object whose run was broken off (its table is
                        replaced)
Reading CSV and ALCDEF (as lcimport): --columns T,M,E  --band COL[=a,b]  --group-by KEY
  --blocks N,...  --time-offset D  --night-gap HOURS  --error-floor E  --skip-bad

A progress bar with rate and time left goes to standard error when it is a terminal.
Ctrl-C ends the scan at once, keeps the table of what was scanned, and reports its minima;
during --bootstrap it ends the bootstrap and reports the scans made.
No output may be an input, another output, or (with --force) keep its earlier file over
one; nor may two inputs have one table (obs.a.V and obs.b.V both make obs.scan.csv): such a
run is refused before it starts, naming both. Files the project writes (scan tables,
summaries, results, pictures) are not observations: such an input is skipped with a note,
and two inputs of one object name are refused.
Exit status: 0 done, 1 a bad or unreadable input or an output that exists, 2 a bad command
line or outputs that clash, 130 stopped by Ctrl-C.
)";
}

}  // namespace lcfit::lcscan

namespace lcfit::lcscan {

namespace {

// Seventeen significant digits are enough to read back the identical double, so two different
// settings never print alike. The price is that 0.1 appears as 0.10000000000000001. The longest
// result, about 24 characters, fits the buffer.
std::string numberText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Commas go between the items only; an empty list gives an empty text, which is why callers test
// for emptiness before writing the option name.
std::string listText(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
  return text;
}

}  // namespace

// Works from the parsed values and appends in a fixed order, so runs that differ only in spelling
// or order of options, such as 1d for 24h, give the same text. Changing the order or the number
// format changes the text for unchanged settings.
std::string searchOptionsText(const ScanOptions& options) {
  const analysis::SearchOptions& search = options.search;
  const import::ImportOptions& reading = options.reading;
  // The range is written as periods in hours even when it was given as frequencies: --frequencies
  // 2:4 comes out as --periods 6:12.
  std::string text = "--periods " + numberText(search.grid.shortestPeriod) + ":" +
                     numberText(search.grid.longestPeriod) + " --order " + std::to_string(search.grid.order);
  // A period step takes the place of the oversampling, so just one of the two is written even if
  // both were given.
  text += search.grid.periodStep ? " --step " + numberText(*search.grid.periodStep)
                                 : " --oversample " + numberText(search.grid.oversample);
  text += " --max-trials " + std::to_string(options.maxTrials);
  text += " --zero-points " + std::string(analysis::groupingName(search.grouping));
  // The gap is written only where it decides the zero points, so under the other groupings two
  // runs with different gaps have the same text here.
  if (search.grouping == analysis::Grouping::Nights) text += " --night-gap " + numberText(search.nightGapHours);
  text += " --minima " + std::to_string(search.minima);
  if (!search.refine) text += " --no-refine";
  // The seed goes with the resampling and is left out when there is none: without --bootstrap,
  // seeds 1 and 2 give one text.
  if (search.bootstrap > 0)
    text += " --bootstrap " + std::to_string(search.bootstrap) + " --seed " + std::to_string(search.seed);
  if (!reading.columns.empty()) text += " --columns " + listText(reading.columns);
  // The order of the bands has no option of its own: column F with bands a and b is written
  // "--band F=a,b", and without an order just "--band F".
  if (reading.bandColumn) {
    text += " --band " + *reading.bandColumn;
    if (!reading.bandOrder.empty()) text += "=" + listText(reading.bandOrder);
  }
  if (reading.groupBy) text += " --group-by " + *reading.groupBy;
  if (!reading.blocks.empty()) {
    // The block numbers are turned into text first because listText joins strings: 3 and 5 become
    // "--blocks 3,5".
    std::vector<std::string> blocks;
    for (const int block : reading.blocks) blocks.push_back(std::to_string(block));
    text += " --blocks " + listText(blocks);
  }
  // Compared exactly with zero, which stands for no offset; the smallest nonzero offset is
  // written.
  if (reading.timeOffset != 0.0) text += " --time-offset " + numberText(reading.timeOffset);
  // Here the presence of a value decides, not its size, so a floor of 0 would still be written.
  if (reading.errorFloor) text += " --error-floor " + numberText(*reading.errorFloor);
  if (reading.skipBad) text += " --skip-bad";
  return text;
}

}  // namespace lcfit::lcscan
