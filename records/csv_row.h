#pragma once
// The fields of one CSV row as the project's summaries write them: a field is quoted when it
// holds a comma, a quote or a line end, and a quote inside is doubled.

#include <string>
#include <string_view>
#include <vector>

namespace lcfit {

// A CSV field: quoted when it holds a comma, a quote or a line end (line ends become blanks, so
// that a row is always one line).
std::string csvField(std::string_view text);

// The fields of a row whose fields csvField wrote.
std::vector<std::string> csvFieldsOf(std::string_view line);

}  // namespace lcfit
