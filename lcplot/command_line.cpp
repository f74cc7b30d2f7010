#include "lcplot/command_line.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "import/observation_fields.h"

namespace lcfit::lcplot {

namespace {

int wholeNumber(std::string_view option, std::string_view text, int lowest, int highest) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < lowest || number > highest)
    throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ", not \"" + std::string(text) + "\"");
  return number;
}

std::optional<double> decimal(const std::string& text) {
  const auto value = import::parseDecimal(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

AxisLimits rangeOf(const std::string& text) {
  const std::size_t colon = text.find(':');
  const auto fault = [&] {
    return UsageError("--range needs two numbers A:B with 0 <= A < B, not \"" + text + "\"");
  };
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) throw fault();
  const auto low = decimal(text.substr(0, colon));
  const auto high = decimal(text.substr(colon + 1));
  if (!low || !high || *low < 0 || !(*high > *low)) throw fault();
  return {*low, *high};
}

}  // namespace

Options parseCommandLine(int argc, const char* const* argv) {
  Options options;
  bool endOfOptions = false;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (endOfOptions || argument.size() < 2 || argument[0] != '-') {
      if (!options.input.empty())
        throw UsageError("one input file only (" + options.input + " and " + argument + ")");
      if (argument.empty()) throw UsageError("an empty input file name");
      options.input = argument;
      continue;
    }
    if (argument == "--") {
      endOfOptions = true;
      continue;
    }
    import::OptionArgument option(arguments, i);
    const std::string name = option.name();
    auto value = [&]() -> std::string {
      const std::optional<std::string> given = option.value();
      if (!given) throw UsageError(name + " needs a value");
      return *given;
    };
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--term") {
      options.terminal = true;
    } else if (name == "--frequency") {
      options.frequency = true;
    } else if (name == "--log") {
      options.logarithmic = true;
    } else if (name == "--linear") {
      options.linear = true;
    } else if (name == "--title") {
      options.title = value();
    } else if (name == "--epoch") {
      const std::string text = value();
      Epoch epoch;
      if (text == "min") {
        epoch.kind = Epoch::Kind::MinimumLight;
      } else if (text == "max") {
        epoch.kind = Epoch::Kind::MaximumLight;
      } else {
        const auto days = decimal(text);
        if (!days) throw UsageError("--epoch takes min, max or a Julian date, not \"" + text + "\"");
        epoch.days = import::reducedTime(*days, 0.0);
      }
      options.epoch = epoch;
    } else if (name == "-o" || name == "--output") {
      options.output = value();
      if (options.output.empty()) throw UsageError("-o needs a file name");
    } else if (name == "--order") {
      options.order = wholeNumber(name, value(), 1, 49);
      options.orderGiven = true;
    } else if (name == "--minima") {
      options.minima = static_cast<std::size_t>(wholeNumber(name, value(), 0, 100));
    } else if (name == "--range") {
      options.range = rangeOf(value());
    } else if (name == "--observations") {
      options.observations = value();
      if (options.observations->empty()) throw UsageError("--observations needs a file name");
    } else if (name == "--fold") {
      const std::string text = value();
      // Plain hours, as lcscan and the Python package take periods: "100" is 100 h. (The
      // dialogue's period field implies decimals in a number without a point; the settings
      // lines lcplot prints are for that field, not for this option.) A list is the periods of
      // several signals.
      std::vector<double> periods;
      for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto hours = decimal(item);
        if (!hours || !(*hours > 0))
          throw UsageError("--fold needs a period in hours above 0 (or a list P1,P2,...), not \"" + text + "\"");
        periods.push_back(*hours);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      options.fold = periods.front();
      options.signalPeriods.clear();
      if (periods.size() > 1) options.signalPeriods = periods;
    } else if (name == "--signals") {
      options.signals = true;
    } else if (name == "--window") {
      options.window = value();
      if (options.window->empty()) throw UsageError("--window needs a file name");
    } else if (name == "--zero-points") {
      const std::string text = value();
      if (text == "one") {
        options.grouping = analysis::Grouping::One;
      } else if (text == "curves") {
        options.grouping = analysis::Grouping::LightCurves;
      } else if (text == "nights") {
        options.grouping = analysis::Grouping::Nights;
      } else {
        throw UsageError("--zero-points takes one, curves or nights, not \"" + text + "\"");
      }
      options.groupingGiven = true;
    } else {
      const auto read = import::readImportOption(name, [&option] { return option.value(); }, options.reading);
      if (!read) throw UsageError("unknown option " + argument);
      if (!read->empty()) throw UsageError(*read);
      options.readingGiven = true;
      if (name == "--night-gap") options.nightGapHours = *options.reading.nightGapHours;
    }
  }
  if (options.help || options.version) return options;
  if (options.input.empty()) throw UsageError("no input file");
  if (options.reading.nightGapHours && !options.groupingGiven) options.grouping = analysis::Grouping::Nights;
  if (options.fold && options.terminal) throw UsageError("--term draws periodograms only, not --fold");
  if (options.signals && options.fold) throw UsageError("--signals folds a table's signals; --fold gives periods instead");
  if (options.signals && options.terminal) throw UsageError("--term draws periodograms only, not --signals");
  if (options.window && (options.fold || options.signals))
    throw UsageError("--window draws under a periodogram, not under phased light curves");
  if (options.logarithmic && options.linear) throw UsageError("--log and --linear: one axis or the other");
  if (options.logarithmic && options.range && !(options.range->low > 0))
    throw UsageError("--range of a logarithmic axis needs A above 0");
  return options;
}

std::string helpText() {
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

Options:
  -o NAME           the picture's name; its extension chooses the format:
                    .png, .svg or .pdf
  --term            the periodogram as text (72 columns of ASCII, against
                    period, within --range) instead; with -o, both
  --frequency       the periodogram against frequency in cycles per day
  --log             a logarithmic period (or frequency) axis (the default
                    where the periods drawn span more than a factor of 10)
  --linear          a linear axis, whatever the span
  --title TEXT      the picture's title (default: "Periodogram of FILE", or
                    the star, period and order of a phased light curve)
  --range A:B       only A to B (hours, or cycles per day with --frequency);
                    the minima are sought inside it
  --minima N        mark and list the N deepest minima (default 5, 0: none)
  --order K         the fit order of the scan (default 4: for the settings
                    lines and the degrees of freedom) or of the fold
  --observations F  the observations of the scan (default: those a table
                    records, read as lcscan read them unless reading options
                    are given; STAR.V beside scan records)
  --zero-points one|curves|nights
                    the zero points of the fits, as lcscan's: one, one per
                    light curve (default), or per night (light curves split
                    at --night-gap, default 8 h)
  --fold PERIOD     the phased light curve at PERIOD hours from observations
                    (P1,P2,...: each signal with the others taken out)
  --signals         a table's signals, each folded with the others taken out
  --window FILE     the spectral window drawn under the periodogram (default:
                    STAR.window.csv beside STAR.scan.csv, where there is one)
  --epoch min|max|JD
                    phase 0 of a phased light curve at the model's minimum
                    light (faintest), maximum light (brightest), or at a
                    Julian date (full, or less 2400000 as in the files)
  Reading CSV and ALCDEF (as lcimport): --columns T,M,E  --band COL[=a,b]
                    --group-by KEY  --blocks N,...  --time-offset D
                    --night-gap HOURS  --skip-bad
  --version         the version
  --help            this text

Exit status: 0 when the picture is written, 1 when a file cannot be used (the
message names the file and the record; no picture is left behind), 2 for a
wrong command line.
)";
}

}  // namespace lcfit::lcplot
