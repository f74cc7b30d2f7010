// lcimport: writes an observation file for lcfit from an ALCDEF file or delimited text.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "lcimport/run_import.h"

int main(int argc, char** argv) {
  // A file that reaches the size limit fails like a full disk, reported, with nothing written.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = lcfit::import::runImport(arguments, std::cout, std::cerr);
  // A failure that shows only when standard output is closed (a disk full at the last block).
  std::cout.flush();
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF && status == 0) {
    std::cerr << "lcimport: cannot write to standard output: " << std::strerror(errno) << "\n";
    status = 1;
  }
  return status;
}
