#pragma once
// lcplot's command line.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/grouping.h"
#include "cli/option_table.h"
#include "import/import_options.h"

namespace lcfit::lcplot {

struct AxisLimits {
  double low = 0.0;
  double high = 0.0;
};

// Where the phased light curve has its phase 0: lcfit's T0 (no --epoch), the model's minimum
// or maximum light, or a time.
struct Epoch {
  enum class Kind { MinimumLight, MaximumLight, Time } kind = Kind::Time;
  double days = 0.0;  // Time: on the observations' scale (a full Julian date reduced by 2,400,000)
};

struct Options {
  bool help = false;
  bool version = false;
  bool terminal = false;  // --term: the periodogram as text on the console
  int order = 4;          // --order K: the fit order of the scan or of the fold
  bool orderGiven = false;
  std::string input;      // STAR.SCN, STAR (for STAR.SCN), a scan table, a result file or observations
  std::string output;     // -o NAME; empty: the default name
  // The periodogram's axis.
  bool frequency = false;             // --frequency: cycles per day instead of hours
  bool logarithmic = false;           // --log
  bool linear = false;                // --linear: never logarithmic (by default, over a decade)
  std::optional<AxisLimits> range;    // --range A:B, in the axis's unit
  std::size_t minima = 5;             // --minima N
  std::optional<std::string> observations;  // --observations FILE: the data of the scan
  // The phased light curve straight from the observations.
  std::optional<double> fold;  // --fold PERIOD, hours (the first of a list)
  // --fold P1,P2,...: several signals fitted together, each folded with the others taken out.
  std::vector<double> signalPeriods;
  bool signals = false;  // --signals: a table's signals (lcscan --signals), each folded so
  std::optional<std::string> window;  // --window FILE: the spectral window under the periodogram
  std::optional<Epoch> epoch;  // --epoch min|max|JD
  std::optional<std::string> title;  // --title TEXT: the picture's title
  analysis::Grouping grouping = analysis::Grouping::LightCurves;  // --zero-points
  bool groupingGiven = false;
  double nightGapHours = 8.0;
  import::ImportOptions reading;  // how an observer's file is read (lcimport's options)
  bool readingGiven = false;      // any of them on the command line
};

using cli::UsageError;

Options parseCommandLine(int argc, const char* const* argv);

std::string helpText();

}  // namespace lcfit::lcplot
