#pragma once
// Whether two names designate one file, so that no open file is emptied by a later create.

#include <string>

namespace lcfit {

// True when both names are equal (trailing blanks aside), or both exist and are the same file
// on disk (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace lcfit
