#pragma once
// Names of the result file and the summary file, made from the answer typed at the post-fit menu.

#include <string>
#include <string_view>

namespace lcfit {

struct OutputNames {
  std::string resultFile;   // without trailing blanks
  std::string summaryFile;  // without trailing blanks
};

// nameField: the 16-character answer field (the typed answer in its first 12 characters, blanks
// after). The first dot or blank in positions 1..13 after the last "/" (a directory part before
// it stays as typed) is the extension point: at a dot the field is
// the result name as typed, at a blank ".CMP" is put there. The summary name is the result name
// with the three characters after the extension point replaced by "FAZ"; anything after them stays.
OutputNames makeOutputNames(std::string_view nameField);

}  // namespace lcfit
