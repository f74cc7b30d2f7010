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

int main(int argc, char** argv) {
  using namespace lcfit::lcplot;
  std::optional<Options> options;
  try {
    options = parseCommandLine(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "lcplot: " << error.what() << " (lcplot --help explains the use)\n";
    return 2;
  }
  if (options->help) {
    std::cout << helpText();
    return 0;
  }
  try {
    runLcplot(*options, std::cout);
  } catch (const UsageError& error) {
    std::cout.flush();
    std::cerr << "lcplot: " << error.what() << " (lcplot --help explains the use)\n";
    return 2;
  } catch (const InputError& error) {
    std::cout.flush();
    std::cerr << "lcplot: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
