/*
 * Turns lcplot's arguments into an Options and prints its help from the same option table.
 * plotSections builds that table; its setters write straight into the Options it was given, as
 * cli::parseArguments meets each option. A fault in one value is thrown by its setter as
 * cli::BadValue, while a clash between options is a UsageError from parseCommandLine, which checks
 * after all arguments are in. The setters hold references, so the Options must stay in place for
 * as long as the sections are used.
 */
#include "lcplot/command_line.h"

#include <string_view>
#include <vector>

#include "cli/reading_options.h"
#include "cli/search_options.h"
#include "import/observation_fields.h"

namespace lcfit::lcplot {

namespace {

// Splits at the single colon and reads both sides as numbers: "5:12.5" gives low 5 and high 12.5.
// No colon, a second one ("3:5:7"), an unreadable side, a negative A or B not above A ("4:4") all
// end in the same message. A of 0 is accepted here; parseCommandLine refuses it later where --log
// was given.
AxisLimits rangeOf(const std::string& text) {
  const std::size_t colon = text.find(':');
  const auto fault = [&] { return cli::BadValue("takes two numbers A:B with 0 <= A < B, not " + cli::quoted(text)); };
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) throw fault();
  const auto low = cli::decimal(text.substr(0, colon));
  const auto high = cli::decimal(text.substr(colon + 1));
  // B is tested as !(high > low) rather than high <= low because a comparison with NaN is false:
  // in this form such a value is refused too.
  if (!low || !high || *low < 0 || !(*high > *low)) throw fault();
  return {*low, *high};
}

// An option without a value: its value name is empty and the setter ignores the text it is handed.
// It can just turn the target on, so repeating the switch changes nothing. The target is held by
// reference.
cli::Option switchOption(std::string names, std::string help, bool& target) {
  return {std::move(names), "", std::move(help), [&target](const std::string&) { target = true; }};
}

// The reading options, each of which also says that the observations are read as told, not as
// the table records.
cli::Section readingSection(Options& o) {
  cli::Section section = cli::readingSection(o.reading);
  for (cli::Option& option : section.options) {
    // The init-capture copies the original setter into the new lambda before the assignment
    // replaces it. Captured by reference, it would name the very function being assigned, and the
    // call would recurse without end.
    option.set = [set = option.set, &o](const std::string& value) {
      set(value);
      // Raised after the original setter returns, so a value it refuses by throwing does not count
      // as a reading option given.
      o.readingGiven = true;
    };
  }
  return section;
}

// Each setter keeps a reference to `o` or to one of its fields, so `o` may be neither moved nor
// destroyed while the sections are in use. An option added here reaches both the parser and the
// help, as parseCommandLine and helpText both call this.
std::vector<cli::Section> plotSections(Options& o) {
  return {
      {"Options:",
       {
           {"-o, --output", "NAME", "the picture's name; its extension chooses the format:\n.png, .svg or .pdf",
            [&o](const std::string& text) { o.output = text; }},
           switchOption("--term",
                        "the periodogram as text (72 columns of ASCII, against\n"
                        "period, within --range) instead; with -o, both",
                        o.terminal),
           switchOption("--frequency", "the periodogram against frequency in cycles per day", o.frequency),
           switchOption("--log",
                        "a logarithmic period (or frequency) axis (the default\n"
                        "where the periods drawn span more than a factor of 10)",
                        o.logarithmic),
           switchOption("--linear", "a linear axis, whatever the span", o.linear),
           {"--title", "TEXT",
            "the picture's title (default: \"Periodogram of FILE\", or\n"
            "the star, period and order of a phased light curve)",
            [&o](const std::string& text) { o.title = text; }, true},
           {"--range", "A:B",
            "only A to B (hours, or cycles per day with --frequency);\n"
            "the minima are sought inside it",
            [&o](const std::string& text) { o.range = rangeOf(text); }},
           cli::minimaOption(o.minima, "mark and list the N deepest minima"),
           cli::orderOption(o.order,
                            "the fit order of the scan (for the settings lines and the\n"
                            "degrees of freedom) or of the fold",
                            &o.orderGiven),
           {"--observations", "F",
            "the observations of the scan (default: those a table\n"
            "records, read as lcscan read them unless reading options\n"
            "are given; STAR.V beside scan records)",
            [&o](const std::string& text) { o.observations = text; }},
           {"--fold", "PERIOD",
            "the phased light curve at PERIOD hours from observations\n"
            "(P1,P2,...: each signal with the others taken out)",
            [&o](const std::string& text) {
              // Plain hours, as lcscan and the Python package take periods: "100" is 100 h. (The
              // dialogue's period field implies decimals in a number without a point; the settings
              // lines lcplot prints are for that field, not for this option.) A list is the periods
              // of several signals.
              std::vector<double> periods;
              // Takes one piece per turn: for "5.5,7.25" the first comma is at 3, so "5.5" is read
              // and start becomes 4; no comma follows, so the rest, "7.25", is read and the loop
              // ends. After a trailing comma start equals the length, where substr gives an empty
              // piece instead of throwing, and cli::positive judges that piece like the others.
              for (std::size_t start = 0;;) {
                const std::size_t comma = text.find(',', start);
                const auto hours =
                    cli::positive(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                // One bad piece refuses the whole list: nothing has been stored in the options
                // yet.
                if (!hours)
                  throw cli::BadValue("takes a period in hours above 0 (or a list P1,P2,...), not " + cli::quoted(text));
                periods.push_back(*hours);
                if (comma == std::string::npos) break;
                start = comma + 1;
              }
              // Set for a list as well, so a test of `fold` alone tells whether --fold was given.
              o.fold = periods.front();
              // Cleared first so that a later --fold replaces an earlier one entirely: "5,7"
              // followed by "6" must not leave two signals behind a fold of 6. The list stays
              // empty for a single period; when filled it holds every period, the first included.
              o.signalPeriods.clear();
              if (periods.size() > 1) o.signalPeriods = periods;
            }},
           switchOption("--signals", "a table's signals, each folded with the others taken out", o.signals),
           {"--window", "FILE",
            "the spectral window drawn under the periodogram (default:\n"
            "STAR.window.csv beside STAR.scan.csv, where there is one)",
            [&o](const std::string& text) { o.window = text; }},
           {"--epoch", "min|max|JD",
            "phase 0 of a phased light curve at the model's minimum\n"
            "light (faintest), maximum light (brightest), or at a\n"
            "Julian date (full, or less 2400000 as in the files)",
            [&o](const std::string& text) {
              // A new Epoch starts as Kind::Time, so the branch for a date sets the days and
              // leaves the kind alone.
              Epoch epoch;
              if (text == "min") {
                epoch.kind = Epoch::Kind::MinimumLight;
              } else if (text == "max") {
                epoch.kind = Epoch::Kind::MaximumLight;
              } else {
                const auto days = cli::decimal(text);
                if (!days) throw cli::BadValue("takes min, max or a Julian date, not " + cli::quoted(text));
                // Epoch::days is on the observations' scale, so the date as typed goes through
                // import::reducedTime before it is stored.
                epoch.days = import::reducedTime(*days, 0.0);
              }
              // Stored once the text has been understood; a refused value leaves the earlier
              // epoch, or none, in place.
              o.epoch = epoch;
            }},
       }},
      cli::zeroPointSection(o.grouping, o.groupingGiven),
      readingSection(o),
      cli::generalSection(o.help, o.version),
  };
}

}  // namespace

// Checks run in a fixed order: the options themselves, the number of input files, then help and
// version, then what needs a file or concerns several options. When several rules are broken, the
// first in this order gives the message.
Options parseCommandLine(int argc, const char* const* argv) {
  Options options;
  // Skips the program's name, so argc must be at least 1.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::vector<std::string> inputs;
  {
    // The block ends the life of the sections, and with them the setters that refer to `options`,
    // as soon as the arguments are read.
    const std::vector<cli::Section> sections = plotSections(options);
    inputs = cli::parseArguments(arguments, sections);
  }
  // Without a gap on the command line, nightGapHours keeps its default of 8.
  if (options.reading.nightGapHours) options.nightGapHours = *options.reading.nightGapHours;
  if (inputs.size() > 1) throw UsageError("one input file only (" + inputs[0] + " and " + inputs[1] + ")");
  if (!inputs.empty()) {
    // An empty argument is told apart from a missing one, which would otherwise both end as "no
    // input file".
    if (inputs[0].empty()) throw UsageError("an empty input file name");
    options.input = inputs[0];
  }
  // Help and version need no input file and skip the checks of combinations below, but two input
  // files have already been refused by now.
  if (options.help || options.version) return options;
  if (options.input.empty()) throw UsageError("no input file");
  // A night gap implies zero points by nights: a gap of 6 alone selects Nights, while an explicit
  // --zero-points keeps its grouping and just the gap changes. This is settled after parsing so
  // that the order of the two options does not matter.
  if (options.reading.nightGapHours && !options.groupingGiven) options.grouping = analysis::Grouping::Nights;
  if (options.fold && options.terminal) throw UsageError("--term draws periodograms only, not --fold");
  if (options.signals && options.fold) throw UsageError("--signals folds a table's signals; --fold gives periods instead");
  if (options.signals && options.terminal) throw UsageError("--term draws periodograms only, not --signals");
  // `window` is set by --window alone, so the default window file beside a table does not trigger
  // this.
  if (options.window && (options.fold || options.signals))
    throw UsageError("--window draws under a periodogram, not under phased light curves");
  if (options.logarithmic && options.linear) throw UsageError("--log and --linear: one axis or the other");
  // The axis takes the logarithm of A, which has no finite value at 0: "--log --range 0:5" is
  // refused, "--range 0:5" without --log passes.
  if (options.logarithmic && options.range && !(options.range->low > 0))
    throw UsageError("--range of a logarithmic axis needs A above 0");
  return options;
}

// The Options here is a throwaway: the setters need something to refer to, though none of them is
// run.
std::string helpText() {
  Options options;
  const std::vector<cli::Section> sections = plotSections(options);
  // The raw strings are printed as they stand, line breaks and indentation included, and a closing
  // parenthesis directly followed by a double quote would end them early. The option list between
  // them comes from plotSections, so an option's wording is changed there.
  return R"(Usage: lcplot [options] FILE

Pictures of period searches and light curves; the files read are never changed.

  lcplot STAR.SCN  (or lcplot STAR)     lcfit's scan records
  lcplot STAR.scan.csv                  lcscan's scan table
      The periodogram: DSP against trial period (or frequency), lower is
      better. Each run of scan records, and each order of a table, is a line
      of its own; fits repeated at one period (order stepping) are points.
      Any number of trials is drawn with every dip kept (the lowest and the
      highest DSP of each pixel column). The deepest minima are marked and
      listed, best first, in the table lcscan prints: period, 1-sigma
      uncertainty, DSP, PE, relation to the best (2P, P/2, 1-day +1,
      1-year -1, ...) and the settings line that makes lcfit's dialogue fit
      exactly that period once. With the observations at hand each minimum is
      refined by fits and fitted at its period: for a table, those its first
      line records (lcscan writes the input, how it was read, the order and
      the zero points there; an input in the table's folder or below is named
      from it), for scan records STAR.V beside them, or --observations for
      either. Without
      them (a table of an earlier lcscan, a file gone), minimum and DSP come
      from the scan's own points, with no uncertainty, PE or relation, and
      the console says which files were tried. A table's rows may stand in
      any order (they are sorted by period). Where the aliases of the best
      period would lie is marked on the picture; aliases too close to tell
      apart share a name (1-year +-1). In a table of several orders the
      minima are those of --order K (default: its first order); an order
      the table does not hold is refused. Scans over more than a decade of
      periods are drawn on a logarithmic axis (--linear: not).
      The spectral window (lcscan --window writes STAR.window.csv beside the
      table; --window FILE names another) is drawn in a panel under the
      periodogram, on the same axis; the adopted period and the signals of
      lcscan --signals, which the table's first line records, are lines
      across it named "adopted", "f1", "f2", ...
      Writes STAR-scan.png.

  lcplot STAR.scan.csv --signals
      The table's signals (lcscan --signals) fitted together to the
      observations it records, each folded with the others taken out: one
      phase panel per signal. Writes STAR-signals.png.

  lcplot FIT.CMP   (a result file of lcfit)
      The light curve folded on the fitted period: phase 0 to 1.1, magnitude
      increasing downwards, each light curve in its own colour and symbol
      with error bars, the model curve as a line. Phase 0 is lcfit's T0, or
      --epoch. Prints the model's peak-to-peak amplitude. With the summary
      file FIT.FAZ beside it, a second panel shows the residuals, each light
      curve named with its PE (its own DSP over the square root of its sum
      of weights 1/sigma^2: see docs/lcplot.md). A light curve
      without a name is named after the star (or the file).
      Writes FIT-phase.png.

  lcplot STAR.V --fold PERIOD [--order K] [--zero-points one|curves|nights]
  lcplot DATA.csv --fold PERIOD ...     (read as lcimport reads it)
      The same picture straight from the observations: fitted at PERIOD
      hours (plain hours, as lcscan takes them: 100 is 100 h) and order K by
      the fit of lcfit's dialogue, with residuals. With --zero-points nights
      each night is named "night N" (or "LABEL nN").
      Writes STAR-phase.png (DATA-phase.png).
      --fold P1,P2,... fits the signals at those periods together (each at
      order K, the zero points shared) and folds each with the others
      taken out, one phase panel per signal.

)" + cli::optionsHelp(sections) + R"(
"--" ends the options: a file name after it may start with "-".
Exit status: 0 when the picture is written, 1 when a file cannot be used (the
message names the file and the record; no picture is left behind), 2 for a
wrong command line.
)";
}

}  // namespace lcfit::lcplot
