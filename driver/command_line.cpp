/*
 * Decides whether the program goes on to its dialogue or answers the command line and ends.
 * answerCommandLine returns no value for an empty argument list and an exit status otherwise,
 * writing help and version to one stream and the usage line for a wrong call to the other.
 */
#include "driver/command_line.h"

#include <ostream>

namespace lcfit {

namespace {

// Kept apart from the help text because the error answer prints this line alone.
constexpr std::string_view kUsage = "usage: lcfit [--help | --version]\n";

constexpr std::string_view kHelp =
    "\n"
    "lcfit finds the period of a periodic variable star from photometric observations\n"
    "grouped into light curves: it scans trial periods with one weighted\n"
    "least-squares Fourier fit per step and writes the solution, the model curve and\n"
    "the phased observations as text files.\n"
    "\n"
    "Started without arguments it asks for everything in a line-oriented dialogue on\n"
    "the console (the answers may also come from a file on standard input), and reads\n"
    "and writes its files in the current folder unless a name holds a path.\n"
    "\n"
    "Files:\n"
    "  NAME.V    observations, read (a name typed with an extension is read as typed)\n"
    "  NAME.SCN  scan file: period and scatter of every fit, emptied at every load\n"
    "  NAME.CMP  result file (or the extension typed at the menu): the solution,\n"
    "            the model curve, the phased observations and plotting commands\n"
    "  NAME.FAZ  summary file: one line per light curve\n"
    "An output file that replaces an existing file keeps the earlier one as NAME~.\n"
    "\n"
    "The full description is docs/dialogue.md in the source folder, also installed as\n"
    "share/doc/lcfit/docs/dialogue.md under the installation prefix (/usr/local by\n"
    "default).\n";

}  // namespace

std::optional<int> answerCommandLine(std::span<const std::string_view> arguments, std::ostream& out,
                                     std::ostream& errors) {
  // No value is different from status 0: main ends as soon as it gets a status, even a successful
  // one.
  if (arguments.empty()) return std::nullopt;
  // The size is part of the test, so --help followed by anything else falls through to the usage
  // error.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    out << kUsage << kHelp;
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    out << "lcfit " << LCFIT_VERSION << '\n';
    return 0;
  }
  // Goes to the error stream, so a caller that captures standard output does not take the usage
  // line for an answer.
  errors << kUsage;
  return kUsageErrorStatus;
}

}  // namespace lcfit
