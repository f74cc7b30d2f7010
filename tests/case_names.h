#pragma once
// Names of the cases of parameterised tests. gtest and CTest show them, so they must say which
// case failed and stay the same from build to build (no bytes of the parameter, no addresses).

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace lcfit::testing {

// A test name of letters, digits and underscores made from any text: letters, digits and
// underscores stay, a blank becomes "_", a point "p", a minus "m", a plus "P", a comma "c", a tab
// "t"; double quotes, "=" and parentheses are dropped; any other character becomes "x" and its
// two hex digits. An empty text is named "empty". Should two cases of a suite come out alike,
// gtest refuses to run it, so a clash cannot go unseen.
inline std::string testNameFrom(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '_') {
      name += c;
      continue;
    }
    switch (c) {
      case ' ': name += '_'; break;
      case '.': name += 'p'; break;
      case '-': name += 'm'; break;
      case '+': name += 'P'; break;
      case ',': name += 'c'; break;
      case '\t': name += 't'; break;
      case '"':
      case '=':
      case '(':
      case ')': break;
      default: {
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", byte);
        name += hex;
      }
    }
  }
  return name.empty() ? "empty" : name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P: a case's `name` member where it has one, a
// text parameter itself, and otherwise what the case's PrintTo writes.
struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    if constexpr (requires { info.param.name; }) {
      return testNameFrom(info.param.name);
    } else if constexpr (std::is_convertible_v<const Param&, std::string_view>) {
      return testNameFrom(info.param);
    } else {
      return testNameFrom(::testing::PrintToString(info.param));
    }
  }
};

}  // namespace lcfit::testing
