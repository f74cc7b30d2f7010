// lcscan: the period search of lcfit's engine as one command.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "lcscan/run_scan.h"

namespace {

extern "C" void onInterrupt(int) { lcfit::lcscan::requestStop(); }

}  // namespace

int main(int argc, char** argv) {
  // The first Ctrl-C ends the scan and reports what was scanned; a second one ends the program.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return lcfit::lcscan::runScan(arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
