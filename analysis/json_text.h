#pragma once
// JSON pieces as the search's documents write them: exact numbers, null for what is not finite
// or not there.

#include <optional>
#include <string>

namespace lcfit::analysis::json {

std::string number(double value);
std::string number(float value);
std::string number(std::optional<double> value);
std::string string(const std::string& text);
std::string boolean(bool value);

}  // namespace lcfit::analysis::json
