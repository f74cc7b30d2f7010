#pragma once
// An observer's file (ALCDEF or delimited text) read into light curves arranged as lcfit groups
// them, ready to be written as observation records.

#include <string>
#include <string_view>

#include "import/import_options.h"
#include "import/imported_set.h"

namespace lcfit::import {

// Where the file name of a path starts (after its last "/").
std::size_t fileNameStart(const std::string& path);

// The file name up to its first "." (a leading "." belongs to the name).
std::string stemOf(const std::string& path);

// The whole file as bytes; ImportError naming the file when it cannot be opened or read.
std::string readInputFile(const std::string& name);

// The observation file's default name: the input's name up to its first "." (in the input's
// folder), with ".V".
std::string observationFileName(const std::string& input);

// Reads the text of the file named by options.input into light curves arranged as they will be
// written. Throws ImportError for bad input.
ImportedSet importText(std::string_view text, const ImportOptions& options);

}  // namespace lcfit::import
