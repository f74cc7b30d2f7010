#pragma once
// The observations of any input the commands take, as lcfit itself would hold them: an
// observation file is read by lcfit's loader; an ALCDEF or delimited file is turned into the
// records lcimport would write and those are read by the same loader, so that the values go
// through exactly the same field roundings.

#include <string>
#include <vector>

#include "import/import_options.h"
#include "import/imported_set.h"
#include "input/observation_set.h"

namespace lcfit::import {

// An lcfit observation file: the name ends in ".V" or ".v".
bool isObservationFile(const std::string& name);

// The observation set that loading these records in lcfit gives (nothing is echoed).
ObservationSet observationSetFromRecords(const std::vector<std::string>& records);
ObservationSet observationSetFrom(const ImportedSet& set);

// Reads `name` (an observation file, or an observer's file read with `options`). Throws
// ImportError with a one-line message naming the file (and the line) for bad input.
ObservationSet readObservationInput(const std::string& name, const ImportOptions& options);

}  // namespace lcfit::import
