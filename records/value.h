#pragma once
// The values that a record layout writes, and the variables it reads into.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace lcfit {

// A value for a value item: I items take int32, F items float or double (written from their
// exact binary value), A items text.
using Value = std::variant<std::int32_t, float, double, std::string>;
using Values = std::vector<Value>;

// A variable for a value item on input. A text variable has the length of the string it
// points to (the caller sizes it, e.g. std::string(16, ' ')); the A input rules use that length.
using Target = std::variant<std::int32_t*, float*, double*, std::string*>;
using Targets = std::vector<Target>;

}  // namespace lcfit
