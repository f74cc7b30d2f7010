#pragma once
// The console dialogue from the file-name prompt to the stop message.

#include <iosfwd>

namespace lcfit {

// Runs the whole program on the given console streams, in the current directory. Returns the
// exit status: 0 after the stop message, 1 after an error report (written to `errors`).
int runProgram(std::istream& keyboard, std::ostream& screen, std::ostream& errors);

}  // namespace lcfit
