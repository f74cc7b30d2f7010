#pragma once
// The whole lcscan command: options, each object's search, its files and its report.

#include <iosfwd>
#include <span>
#include <string>

namespace lcfit::lcscan {

// Progress goes to `err` only when `progressShown` (standard error is a terminal). Returns the
// exit status.
int runScan(std::span<const std::string> arguments, std::ostream& out, std::ostream& err, bool progressShown);

// Set by Ctrl-C: the scan in progress ends after the trial being written.
void requestStop();

}  // namespace lcfit::lcscan
