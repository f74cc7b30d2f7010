#pragma once
// An output name never destroys a file: an existing regular file of that name is kept as
// NAME~ (one generation, the usual backup convention of GNU tools) before it is replaced.

#include <string>

namespace lcfit {

// NAME~
std::string earlierVersionName(const std::string& name);

// True when `name` designates an existing regular file (following a symbolic link), the only
// kind of file that is kept before it is replaced.
bool isExistingRegularFile(const std::string& name);

// Renames an existing regular file `name` to NAME~, replacing an older NAME~; does nothing when
// there is no such file. A rename that fails ends the run with the file error report naming
// `name` (FatalError).
void keepEarlierVersion(const std::string& name);

}  // namespace lcfit
