#pragma once
// The LCFIT_* variables that the engine reads, and the values each takes. A value that is none
// of them is refused by the programs before they start (a typing slip such as
// LCFIT_VECTOR_TARGET=avx-512 once ran the default target without a word).

#include <optional>
#include <string>

namespace lcfit {

// The first variable set to a value it does not take, as a message naming the values it takes;
// nothing when every one is unset or takes its value.
std::optional<std::string> environmentFault();

}  // namespace lcfit
