#pragma once
// Bit patterns of a double that say where it stands beside the floats, for the fast kernels'
// tests: the low 29 fraction bits of a double exactly on a float midpoint, and the edges of the
// normal float range.

#include <cstdint>

namespace lcfit::float_boundaries {

inline constexpr std::int64_t kLowBitsMask = (std::int64_t{1} << 29) - 1;
inline constexpr std::int64_t kMidpointBits = std::int64_t{1} << 28;
inline constexpr std::int64_t kMagnitudeMask = 0x7FFFFFFFFFFFFFFF;
inline constexpr std::int64_t kSmallestNormalFloatExponent = 1023 - 126;  // biased, of 2^-126
inline constexpr std::int64_t kSmallestNormalFloatBits = kSmallestNormalFloatExponent << 52;
// The largest double below 2^128: above it a float rounding gives infinity.
inline constexpr std::int64_t kLargestNormalFloatBits = (std::int64_t{1023 + 128} << 52) - 1;

}  // namespace lcfit::float_boundaries
