#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string_view>
#include <vector>

#include "driver/command_line.h"
#include "driver/program.h"
#include "fit/environment.h"
#include "records/fatal_error.h"

namespace {

// The console is checked at its close too: a disk that fills or fails shows only there.
int closeConsole(int status) {
  errno = 0;
  std::cout.flush();
  const bool flushed = static_cast<bool>(std::cout);
  const int error = errno;
  errno = 0;
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF && status == 0) {
    lcfit::writeErrorReport(std::cerr, lcfit::fileErrorFromErrno(errno, "standard output"));
    return 1;
  }
  if (!flushed && status == 0) {
    lcfit::writeErrorReport(std::cerr, lcfit::fileErrorFromErrno(error, "standard output"));
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A file that reaches the size limit is a full disk (reported, whole records kept), and a
  // console pipe whose reader has gone is seen as a failed write: neither ends the program
  // half-way through a record.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (const auto status = lcfit::answerCommandLine(arguments, std::cout, std::cerr)) {
    return closeConsole(*status);
  }
  if (const auto fault = lcfit::environmentFault()) {
    std::cerr << "lcfit: " << *fault << "\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  const int status = lcfit::runProgram(std::cin, std::cout, std::cerr, STDOUT_FILENO);
  if (status == lcfit::kConsoleReaderGone) {
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    return status;
  }
  return closeConsole(status);
}
