#pragma once
// The whole lcimport command: options, reading, arranging, writing and the summary.

#include <iosfwd>
#include <span>
#include <string>

namespace lcfit::import {

// Returns the exit status: 0 written, 1 bad input or refused output, 2 bad command line.
int runImport(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace lcfit::import
