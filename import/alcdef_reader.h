#pragma once
// ALCDEF files: blocks of STARTMETADATA, KEY=VALUE lines, ENDMETADATA, DATA=JD|MAG|MAGERR
// lines and ENDDATA.

#include <string>
#include <vector>

#include "import/import_options.h"
#include "import/imported_set.h"
#include "import/input_text.h"

namespace lcfit::import {

// True when the first line that is neither blank nor a # comment opens an ALCDEF block.
bool looksLikeAlcdef(const std::vector<std::string>& lines);

// One light curve per block, or per value of --group-by, in order of first appearance; the
// observations in file order. Throws ImportError for a fault of the file's structure.
ImportedSet readAlcdef(const std::vector<std::string>& lines, const ImportOptions& options,
                       BadLines& badLines);

// "YYMMDD HH:MM" from SESSIONDATE (YYYY-MM-DD) and SESSIONTIME (HH:MM:SS); another date form
// is taken as it stands.
std::string sessionLabel(const std::string& sessionDate, const std::string& sessionTime);

}  // namespace lcfit::import
