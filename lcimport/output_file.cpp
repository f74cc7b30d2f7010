#include "lcimport/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "import/import_error.h"
#include "records/earlier_version.h"
#include "records/fatal_error.h"
#include "records/replacement_file.h"

namespace lcfit::import {

namespace {

std::string systemError(int code) { return std::strerror(code); }

bool isFolder(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void writeObservationFile(const std::string& name, const std::vector<std::string>& records, bool force) {
  const std::string backup = earlierVersionName(name);
  // Every refusal comes before anything is renamed or created. A device or a pipe (or a link to
  // one, as /dev/stdout) is written into: it holds no earlier file to keep.
  if (entryExists(name) && !isDeviceOrPipe(name)) {
    if (!force) {
      throw ImportError(name + " exists; nothing written (--force replaces it and keeps the earlier file as " +
                        backup + ")");
    }
    if (isFolder(name)) throw ImportError(name + " exists and is not a regular file; nothing written");
    if (isFolder(backup)) {
      throw ImportError("cannot keep the earlier " + name + " as " + backup + ": " + systemError(EISDIR) +
                        "; nothing written");
    }
  }
  if (force && entryExists(name) && !isDeviceOrPipe(name)) {
    try {
      checkReplaceable(name);
    } catch (const FatalError&) {
      // Only the sticky folder is left among its causes: the entries are another user's.
      throw ImportError("cannot keep the earlier " + name + " as " + backup + ": " + systemError(EPERM) +
                        "; nothing written");
    }
  }

  // Written under a temporary name and renamed into place when complete: a failure or Ctrl-C
  // leaves the name (and an earlier file under it) as it was, never a file cut short.
  std::unique_ptr<ReplacementFile> file;
  try {
    file = std::make_unique<ReplacementFile>(name);
  } catch (const FatalError& error) {
    throw ImportError(outputFailureText(error));
  }
  try {
    for (const std::string& record : records) file->sink().putRecord(record, false);
    file->finish();
    file->commit();
  } catch (const FatalError& error) {
    // The dialogue's words for a full device cover a limit on the file's size too: said here.
    if (error.systemError() == EFBIG) {
      throw ImportError("cannot write " + name + ": " + systemError(EFBIG) +
                        " (a limit on the size of files, ulimit -f); nothing written");
    }
    throw ImportError(std::string(error.what()) + "; nothing written");
  }
}

}  // namespace lcfit::import
