#pragma once
// lcplot's command line.

#include <optional>
#include <stdexcept>
#include <string>

namespace lcfit::lcplot {

struct Options {
  bool help = false;
  bool terminal = false;  // --term: the periodogram as text on the console
  int order = 4;          // --order K: the fit order of the scan, for the settings lines and nu
  std::string input;      // STAR.SCN, STAR (for STAR.SCN) or a result file
  std::string output;     // -o NAME; empty: the default name
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Options parseCommandLine(int argc, const char* const* argv);

std::string helpText();

}  // namespace lcfit::lcplot
