#pragma once
// Text from the user's files made fit for PLplot, whose strings are UTF-8 with "#" as escape.

#include <string>
#include <string_view>

namespace lcfit::lcplot {

// Valid UTF-8 stays as it is; any other text is taken as Latin-1 (the older observation files)
// and converted. Control characters become blanks.
std::string toUtf8(std::string_view text);

// toUtf8, then every "#" doubled so PLplot draws it instead of reading an escape.
std::string plotText(std::string_view text);

}  // namespace lcfit::lcplot
