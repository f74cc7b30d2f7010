#pragma once
// Names of the result file and the summary file, made from the answer typed at the post-fit menu.

#include <optional>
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

// Why an answer of the post-fit menu that is not a letter cannot name the output files, or
// nothing when it can. typedAnswer is the line as typed, nameField as for makeOutputNames.
// - The answer holds a "/" and more than 12 characters before its first blank: the cut to 12
//   characters would change the directory, not only the name.
// - Nothing stands between the directory part and the extension point (" FIT", "./", "..",
//   "sub/.x"): the files would be hidden files named by the extension alone, or a folder.
std::optional<std::string_view> outputNameRefusal(std::string_view typedAnswer, std::string_view nameField);

// The same rules for a name given whole, as Python's Solution.write takes it: no cut to the
// menu's 12 characters, the extension point looked for up to the name's end. For a name the
// menu takes whole (12 characters or fewer) the names are those of makeOutputNames.
OutputNames outputNamesOf(std::string_view name);
// outputNameRefusal's second rule for such a name.
std::optional<std::string_view> wholeNameRefusal(std::string_view name);

inline constexpr std::string_view kNameTooLongMessage =
    "File name too long: at most 12 characters, directory included";
inline constexpr std::string_view kNoFileNameMessage = "No file name before the extension - not written.";

}  // namespace lcfit
