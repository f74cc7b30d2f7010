/*
 * Moves whatever stands under an output name to a backup name, with the checks split from the
 * rename. checkReplaceable has to run first, because putAside does not repeat its folder and
 * sticky tests. Entries are examined with lstat, so a link counts as itself.
 */
#include "records/earlier_version.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "records/fatal_error.h"

namespace lcfit {

namespace {

bool isFolder(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "out.dat" gives ".", "/out.dat" gives "/" and "runs/out.dat" gives "runs".
std::string folderOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// In a sticky folder only the owner of an entry (or of the folder) may rename it.
bool renameForbiddenBySticky(const std::string& name) {
  struct stat entry {}, folder {};
  if (::lstat(name.c_str(), &entry) != 0) return false;
  // stat, not lstat: the folder may be reached through a link, and its target's mode and owner
  // decide.
  if (::stat(folderOf(name).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && entry.st_uid != me && folder.st_uid != me;
}

}  // namespace

std::string earlierVersionName(const std::string& name) { return name + "~"; }

bool entryExists(const std::string& name) {
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0;
}

void checkReplaceable(const std::string& name) {
  const std::string earlier = earlierVersionName(name);
  // NAME~ is tested too, since the rename replaces it.
  if (isFolder(name) || isFolder(earlier) || renameForbiddenBySticky(name) ||
      renameForbiddenBySticky(earlier)) {
    throw fileError(FileErrorCause::ProtectedFile, name);
  }
}

bool putAside(const std::string& name) {
  if (!entryExists(name)) return false;
  if (std::rename(name.c_str(), earlierVersionName(name).c_str()) != 0) {
    throw fileErrorFromErrno(errno, name);
  }
  return true;
}

}  // namespace lcfit
