#pragma once
// Writes the observation file. An existing file is never replaced without --force; with it the
// earlier file is kept as NAME~. A failed write leaves things as they were.

#include <string>
#include <vector>

namespace lcfit::import {

// Throws ImportError when the file exists (and `force` is not set), is not a regular file, or
// cannot be written.
void writeObservationFile(const std::string& name, const std::vector<std::string>& records, bool force);

}  // namespace lcfit::import
