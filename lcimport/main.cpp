// lcimport: writes an observation file for lcfit from an ALCDEF file or delimited text.
#include <iostream>
#include <string>
#include <vector>

#include "lcimport/run_import.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return lcfit::import::runImport(arguments, std::cout, std::cerr);
}
