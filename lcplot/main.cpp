// lcplot: pictures from lcfit's files. Reads them, never changes them.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "lcplot/command_line.h"
#include "lcplot/input_error.h"
#include "lcplot/run.h"

#ifndef LCFIT_VERSION
#define LCFIT_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace lcfit::lcplot;
  std::optional<Options> options;
  try {
    options = parseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "lcplot: " << error.what() << " (lcplot --help explains the use)\n";
    return 2;
  }
  if (options->help || options->version) {
    if (options->help)
      std::cout << helpText();
    else
      std::cout << "lcplot " << LCFIT_VERSION << "\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
  }
  try {
    runLcplot(*options, std::cout);
  } catch (const InputError& error) {
    std::cout.flush();
    std::cerr << "lcplot: " << error.what() << "\n";
    return 1;
  } catch (const UsageError& error) {
    std::cout.flush();
    std::cerr << "lcplot: " << error.what() << " (lcplot --help explains the use)\n";
    return 2;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "lcplot: cannot write the standard output\n";
    return 1;
  }
  return 0;
}
