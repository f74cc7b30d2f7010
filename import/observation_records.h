#pragma once
// The records of the observation file that lcfit reads: a header record per light curve, its
// observation records, and the "*" record that ends the data.

#include <string>
#include <vector>

#include "import/imported_set.h"

namespace lcfit::import {

// Column 1 of a header must not be "V", "X" or "*", or lcfit would read an observation, a
// skipped record or the end of the data: such a title is moved one column to the right.
std::string headerTitle(const std::string& title);

// The records without their line ends, in the order of the set's light curves. Every value must
// fit its field (the readers refuse those that do not).
std::vector<std::string> observationFileRecords(const ImportedSet& set);

}  // namespace lcfit::import
