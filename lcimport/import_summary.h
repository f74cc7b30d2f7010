#pragma once
// The summary that lcimport prints after writing: what was read, the light curves, the time
// span, the magnitude range, every line left out and the observations whose uncertainty lcfit
// will replace.

#include <string>

#include "import/imported_set.h"

namespace lcfit::import {

std::string importSummary(const ImportedSet& set, const std::string& input, const std::string& output);

}  // namespace lcfit::import
