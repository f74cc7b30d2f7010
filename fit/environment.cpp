/*
 * Checks the LCFIT_* variables before any work starts and words a message for the first one with a
 * value it does not take. environmentFault goes through them in a fixed order and returns at the
 * first fault, so a second wrong value shows up only once the first is corrected.
 */
#include "fit/environment.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "fit/fast_path.h"

namespace lcfit {

namespace {

bool oneOf(std::string_view value, std::initializer_list<std::string_view> values) {
  for (const std::string_view v : values) {
    if (value == v) return true;
  }
  return false;
}

// The whole text must be the number: "8" passes, while "8x", "+8", " 8", "0", "-3" and a count too
// large for long long are refused.
bool wholeNumberFromOne(std::string_view value) {
  long long count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  return error == std::errc{} && end == value.data() + value.size() && count >= 1;
}

}  // namespace

std::optional<std::string> environmentFault() {
  // Tells an unset variable (no value) from one set to empty (an empty view).
  const auto given = [](const char* name) -> std::optional<std::string_view> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string_view(value);
  };
  if (const auto value = given("LCFIT_THREADS"); value && !value->empty() && !wholeNumberFromOne(*value)) {
    return "LCFIT_THREADS=" + std::string(*value) +
           ": takes a number of fit workers from 1 up (more than 1024 count as 1024), or empty for the CPUs";
  }
  if (const auto value = given("LCFIT_VECTOR_TARGET")) {
    if (!oneOf(*value, {"", "avx2", "avx512"})) {
      return "LCFIT_VECTOR_TARGET=" + std::string(*value) +
             ": takes avx2 or avx512, or empty for the widest this processor runs";
    }
    // Only a known name gets this far; what remains to check is whether this processor and system
    // can run it.
    if (*value == "avx512" && !vectorTargetSupported(VectorTarget::Avx512))
      return std::string("LCFIT_VECTOR_TARGET=avx512: this processor does not run AVX-512 (avx2 or empty)");
    if (*value == "avx2" && !vectorTargetSupported(VectorTarget::Avx2))
      return std::string("LCFIT_VECTOR_TARGET=avx2: this processor does not run AVX2 (leave it empty)");
  }
  for (const char* name : {"LCFIT_REFERENCE_PATH", "LCFIT_FAST_PATH_STATS"}) {
    if (const auto value = given(name); value && !oneOf(*value, {"", "0", "1"}))
      return std::string(name) + "=" + std::string(*value) + ": takes 1 (on), 0 or empty (off)";
  }
  return std::nullopt;
}

}  // namespace lcfit
