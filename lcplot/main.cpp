// lcplot: pictures from lcfit's files. Reads them, never changes them.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "fit/environment.h"
#include "lcplot/command_line.h"
#include "lcplot/input_error.h"
#include "lcplot/run.h"

#ifndef LCFIT_VERSION
#define LCFIT_VERSION "unknown"
#endif

namespace {

// What lcplot prints (the table of minima, the text periodogram, the help) is its answer: a
// standard output that refuses it is a failure. A closed pipe ends the program quietly, by the
// signal's own action.
int standardOutputChecked(int status) {
  errno = 0;
  std::cout.flush();
  int error = std::cout ? 0 : (errno != 0 ? errno : EIO);
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF && error == 0) error = errno;
  if (error == 0 || status != 0) return status;
  std::cerr << "lcplot: standard output: cannot be written: " << std::strerror(error) << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lcfit::lcplot;
  // A picture that reaches the file size limit is found incomplete and reported, not left cut.
  ::signal(SIGXFSZ, SIG_IGN);
  std::optional<Options> options;
  try {
    options = parseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    return lcfit::cli::refuseUsage(std::cerr, "lcplot", error.what());
  }
  if (const auto fault = lcfit::environmentFault(); fault && !options->help && !options->version) {
    std::cerr << "lcplot: " << *fault << "\n";
    return 2;
  }
  if (options->help || options->version) {
    if (options->help)
      std::cout << helpText();
    else
      std::cout << "lcplot " << LCFIT_VERSION << "\n";
    return standardOutputChecked(0);
  }
  try {
    runLcplot(*options, std::cout);
  } catch (const UsageError& error) {
    std::cout.flush();
    return lcfit::cli::refuseUsage(std::cerr, "lcplot", error.what());
  } catch (const InputError& error) {
    std::cout.flush();
    std::cerr << "lcplot: " << error.what() << "\n";
    return 1;
  }
  return standardOutputChecked(0);
}
