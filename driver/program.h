#pragma once
// The console dialogue from the file-name prompt to the stop message.

#include <iosfwd>

namespace lcfit {

// Returned when the console's reader has gone (a closed pipe): main ends as that signal would.
inline constexpr int kConsoleReaderGone = 141;

// Runs the whole program on the given console streams, in the current directory. Returns the
// exit status: 0 after the stop message, 1 after an error report (written to `errors`; a
// failed write to `screen` is one), kConsoleReaderGone when `screen` is a pipe whose reader has
// gone (no report). `screenDescriptor`, when given, is the file descriptor under `screen`: the
// progress lines of a fit run then go out in batches of one write each (ConsoleSink).
int runProgram(std::istream& keyboard, std::ostream& screen, std::ostream& errors,
               int screenDescriptor = -1);

}  // namespace lcfit
