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

// The observation file beside a scan of lcfit's dialogue: STAR.SCN -> STAR.V (the name up to its
// first "."), whether it is there or not.
std::string observationsBeside(const std::string& scanName);

// The observations a scan table records, named from the table's folder (or absolute) as lcscan
// writes them: EROS.raw.txt in data/EROS.scan.csv is data/EROS.raw.txt.
std::string observationsRecorded(const std::string& tableName, const std::string& recorded);

}  // namespace lcfit::lcplot
