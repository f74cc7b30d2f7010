// lcscan: the period search of lcfit's engine as one command.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "fit/environment.h"
#include "lcscan/run_scan.h"
#include "records/pending_removal.h"

namespace {

std::atomic<int> interrupts{0};

// The first Ctrl-C ends the scan, which then writes what it scanned; a second ends the program,
// leaving no temporary behind.
extern "C" void onInterrupt(int signal) {
  if (interrupts.fetch_add(1) == 0) {
    lcfit::lcscan::requestStop();
    return;
  }
  lcfit::removePendingFiles();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  // The first Ctrl-C ends the scan and reports what was scanned; a second one ends the program.
  lcfit::leaveInterruptToProgram();
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
  if (const auto fault = lcfit::environmentFault()) {
    std::cerr << "lcscan: " << *fault << "\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Memory that runs out past the grid's own check (the analysis of a huge scan) ends the run
  // with one line, never an abort.
  try {
    return lcfit::lcscan::runScan(arguments, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  } catch (const std::bad_alloc&) {
    std::cerr << "lcscan: not enough memory" << std::endl;
    return 1;
  }
}
