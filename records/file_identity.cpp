/*
 * Compares two file names as text first, and by device and inode only when the texts differ.
 */
#include "records/file_identity.h"

#include <sys/stat.h>

#include "records/text.h"

namespace lcfit {

bool sameFile(const std::string& a, const std::string& b) {
  const std::string left = withoutTrailingBlanks(a);
  const std::string right = withoutTrailingBlanks(b);
  if (left == right) return true;
  struct stat l {}, r {};
  // stat follows links, so a link and its target count as one file.
  if (::stat(left.c_str(), &l) != 0 || ::stat(right.c_str(), &r) != 0) return false;
  return l.st_dev == r.st_dev && l.st_ino == r.st_ino;
}
}  // namespace lcfit
