#pragma once
// A file written as the run goes (the scan file) and held for this process alone: an exclusive
// lock (flock) on it keeps a second process from emptying or interleaving it, and an earlier
// entry under the name is put aside as NAME~ rather than emptied.

#include <memory>
#include <string>

#include "records/sink.h"

namespace lcfit {

// In this order, so that a refusal changes nothing: `name` or NAME~ a folder -> "Protected
// file"; an existing file under `name` locked by another process -> "File in use"; then the
// entry under `name` (a link itself) is renamed to NAME~, and the new file is created with
// O_EXCL | O_NOFOLLOW and locked. The lock lasts until the sink is closed. Failures end the run
// with the file error report for `name` (FatalError); a failed create gives the earlier entry
// its name back.
std::unique_ptr<FileSink> createHeldFile(const std::string& name);

// The lock createHeldFile takes on the regular file now under `name`, for a writer that
// replaces that file by a rename: the open descriptor holding it (the caller closes it), or -1
// when there is no such file. A file locked by another process ends the run with "File in use"
// for `name` (FatalError).
int lockFileUnder(const std::string& name);

}  // namespace lcfit
