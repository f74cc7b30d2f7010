#pragma once
// The command line of lcimport.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "import/import_options.h"

namespace lcfit::import {

// Nothing parsed but a message for a malformed command line.
using ParsedOptions = std::variant<ImportOptions, std::string>;
ParsedOptions parseOptions(std::span<const std::string> arguments);

// The text of --help.
std::string helpText();

}  // namespace lcfit::import
