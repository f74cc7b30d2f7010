#pragma once
// The command line: the program is driven by its dialogue and takes no arguments; --help and
// --version answer on standard output, anything else is a usage error.

#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

namespace lcfit {

inline constexpr int kUsageErrorStatus = 2;

// `arguments` without the program name. Nothing when there are none: the dialogue runs.
// Otherwise writes the answer (help or version to `out`, the usage line to `errors`) and gives
// the exit status.
std::optional<int> answerCommandLine(std::span<const std::string_view> arguments, std::ostream& out,
                                     std::ostream& errors);

}  // namespace lcfit
