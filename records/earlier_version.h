#pragma once
// An output name never destroys a file: whatever entry stands under that name (a file, a
// symbolic link, a dangling one) is kept as NAME~ (one generation, the usual backup convention
// of GNU tools) before the new file takes the name. A folder is never put aside.

#include <string>

namespace lcfit {

// NAME~
std::string earlierVersionName(const std::string& name);

// True when there is an entry of any kind under `name` (a link is not followed).
bool entryExists(const std::string& name);

// The checks that putting `name` aside and replacing it could fail, made before anything is
// renamed or created: `name` or NAME~ a folder, or an entry of another user in a folder that
// only lets owners rename (the sticky bit of /tmp). Throws the file error report for `name`,
// "Protected file".
void checkReplaceable(const std::string& name);

// Renames an existing entry `name` (a link itself, never its target) to NAME~, replacing an
// older NAME~; returns false when there is none. A rename that fails ends the run with the
// file error report naming `name` (FatalError).
bool putAside(const std::string& name);

}  // namespace lcfit
