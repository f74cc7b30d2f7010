#pragma once
// The records of the driver's prompts and answers.

#include <string_view>

#include "records/layout.h"

namespace lcfit {

inline constexpr std::string_view kFileNamePromptLayout =
    "(' Enter input file name (CR to stop): '\\)";
inline constexpr std::string_view kPostFitPromptLayout =
    "(' Enter CR to continue, N for new input file, X to stop, or file name to'/' write output "
    "files: '\\)";
// Both answers go into the 16-character name field; the menu answer fills only its first 12.
inline constexpr std::string_view kFileNameAnswerLayout = "(A16)";
inline constexpr std::string_view kMenuAnswerLayout = "(A12)";

inline constexpr NamedLayout kDriverLayouts[] = {
    {"FileNamePrompt", kFileNamePromptLayout},
    {"PostFitPrompt", kPostFitPromptLayout},
    {"FileNameAnswer", kFileNameAnswerLayout},
    {"MenuAnswer", kMenuAnswerLayout},
};

}  // namespace lcfit
