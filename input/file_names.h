#pragma once
// The observation file and scan file names formed from the answer to the file-name prompt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lcfit {

// The answer field of the file-name prompt and the post-fit menu, in which the input and the
// output file names are formed (16 characters: the longest name the file system takes, drive
// and directory included).
inline constexpr std::size_t kNameFieldLength = 16;

struct InputNames {
  std::string observationFile;  // without trailing blanks
  std::string scanFile;
};

// nameField: the 16-character answer field. The extension point is the first "." or blank in
// positions 1 to 15 that follows the last "/" (the directory part before it stays as typed). A blank there takes the default extension ".V"; the scan file gets "SCN"
// in the three positions after the point, whatever follows them stays. Nothing when the derived
// names would not fit in 16 characters (no point or blank in positions 1 to 15, or the point
// at position 14 or later).
std::optional<InputNames> makeInputNames(std::string_view nameField);

}  // namespace lcfit
