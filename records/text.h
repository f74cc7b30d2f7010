#pragma once
// Small text helpers shared by the record units.

#include <string>
#include <string_view>

namespace lcfit {

// Fixed-width fields carry trailing blanks that are not part of a name.
inline std::string withoutTrailingBlanks(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace lcfit
