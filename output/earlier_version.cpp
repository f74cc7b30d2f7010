#include "output/earlier_version.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "records/fatal_error.h"

namespace lcfit {

std::string earlierVersionName(const std::string& name) { return name + "~"; }

bool isExistingRegularFile(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void keepEarlierVersion(const std::string& name) {
  // A symbolic link to a regular file is renamed itself: the file it points to stays untouched,
  // and the new output becomes a plain file under the old name.
  if (!isExistingRegularFile(name)) return;
  if (std::rename(name.c_str(), earlierVersionName(name).c_str()) != 0) {
    throw fileErrorFromErrno(errno, name);
  }
}

}  // namespace lcfit
