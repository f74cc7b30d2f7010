#pragma once
// The whole lcimport command: options, reading, arranging, writing and the summary.

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "lcimport/import_options.h"
#include "lcimport/imported_set.h"

namespace lcfit::import {

// The observation file's default name: the input's name up to its first "." (in the input's
// folder), with ".V".
std::string defaultOutputName(const std::string& input);

// Reads the text of the file named by options.input into light curves arranged as they will be
// written. Throws ImportError for bad input.
ImportedSet importText(std::string_view text, const ImportOptions& options);

// Returns the exit status: 0 written, 1 bad input or refused output, 2 bad command line.
int runImport(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace lcfit::import
