#pragma once
// The whole lcimport command: options, reading, arranging, writing and the summary.

#include <iosfwd>
#include <span>
#include <string>

namespace lcfit::import {

// The observation file's default name: the input's name up to its first "." (in the input's
// folder), with ".V".
std::string defaultOutputName(const std::string& input);

// Returns the exit status: 0 written, 1 bad input or refused output, 2 bad command line.
int runImport(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace lcfit::import
