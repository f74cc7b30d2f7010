#include "lcplot/command_line.h"

#include <charconv>
#include <string_view>

namespace lcfit::lcplot {

Options parseCommandLine(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw UsageError(std::string(argument) + " needs a value");
      return argv[++i];
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--term") {
      options.terminal = true;
    } else if (argument == "-o") {
      options.output = value();
      if (options.output.empty()) throw UsageError("-o needs a file name");
    } else if (argument == "--order") {
      const std::string_view text = value();
      int order = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), order);
      if (error != std::errc() || end != text.data() + text.size() || order < 1 || order > 49)
        throw UsageError("--order needs a whole number from 1 to 49, not \"" + std::string(text) +
                         "\"");
      options.order = order;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option " + std::string(argument));
    } else if (options.input.empty()) {
      options.input = argument;
    } else {
      throw UsageError("one input file only (" + options.input + " and " + std::string(argument) +
                       ")");
    }
  }
  if (!options.help && options.input.empty()) throw UsageError("no input file");
  return options;
}

std::string helpText() {
  return R"(Usage: lcplot [options] FILE

Draws pictures from the files that lcfit writes; the files themselves are never changed.

  lcplot STAR.SCN   (or lcplot STAR)
      The periodogram of a scan file: DSP against trial period in hours, lower is
      better. Every run of the scan file is a line of its own; fits repeated at one
      period with rising orders (order stepping) are points. The deepest minima (at
      most five, more than one step apart) are marked and listed on the console, best
      first: the period from a parabola through the lowest fit and its neighbours,
      its DSP, and the settings line that fits exactly that period once (type it at
      lcfit's settings prompt, then a letter, to see the solution). When STAR.V lies
      beside the scan file, the table also gives a 1-sigma period uncertainty from
      the curvature of the minimum, with the uncertainties scaled so that the best
      fit has DSP 1. Writes STAR-scan.png.

  lcplot FIT.CMP    (a result file; any extension but .SCN)
      The light curve folded on the fitted period: phase 0 to 1.1, magnitude
      increasing downwards, every light curve in its own colour and symbol with error
      bars, the model curve as a line, the title and period in the heading. Prints the
      model's peak-to-peak amplitude. When the summary file FIT.FAZ lies beside it, a
      second panel shows each light curve's residuals from the model. Writes
      FIT-phase.png.

Options:
  -o NAME     write the picture to NAME; its extension chooses the format:
              .png, .svg or .pdf
  --term      print the periodogram as text (72 columns of plain ASCII) instead of
              drawing it; with -o the picture is written too
  --order K   the fit order of the scan (default 4): used in the settings lines and
              in the degrees of freedom of the uncertainty
  --help      this text

Exit status: 0 when the picture is written, 1 when a file cannot be used (the
message names the file and the record; no picture is left behind), 2 for a wrong
command line.
)";
}

}  // namespace lcfit::lcplot
