#pragma once
// The observations behind a scan or a fold: an observation file read as lcfit reads it, or an
// observer's file (ALCDEF, delimited text) read as lcimport reads it.

#include <optional>
#include <string>

#include "import/import_options.h"
#include "input/observation_set.h"

namespace lcfit::lcplot {

// Throws InputError naming the file and the record (or line) for a file that cannot be used.
ObservationSet readObservations(const std::string& name, const import::ImportOptions& reading);

// The observation file beside a scan: STAR.SCN or STAR.scan.csv -> STAR.V (the name up to its
// first "."), when it is there.
std::optional<std::string> observationsBeside(const std::string& scanName);

}  // namespace lcfit::lcplot
