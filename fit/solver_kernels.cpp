#include "fit/solver_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "fit/fast_path.h"
#include "fit/solver_kernels_simd.h"
#include "records/rounding.h"

namespace lcfit::solver_kernels {

// --- The reference path: the definition of every kernel. ---

namespace reference {

float plusProduct(float a, float b, float c) { return rounded::plusProduct(a, b, c); }
float minusProduct(float a, float b, float c) { return rounded::minusProduct(a, b, c); }
float quotient(float a, float b) { return rounded::quotient(a, b); }

float sumOfSquares(const float* x, std::size_t n) {
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s = rounded::plusProduct(s, x[i], x[i]);
  return s;
}

float dotProduct(const float* u, const float* x, std::size_t n) {
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s = rounded::plusProduct(s, u[i], x[i]);
  return s;
}

float sumOfSquares(std::span<const float> x) { return sumOfSquares(x.data(), x.size()); }

void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out) {
  for (std::size_t c = 0; c < count; ++c) {
    out[c] = sumOfSquares(columns.subspan(c * leadingDimension, rows));
  }
}

float dotProduct(std::span<const float> u, std::span<const float> x) {
  return dotProduct(u.data(), x.data(), u.size());
}

void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out) {
  for (std::size_t c = 0; c < block.count; ++c) {
    out[c] = dotProduct(u, block.columns.subspan(c * block.leadingDimension, u.size()));
  }
}

void subtractMultiple(std::span<float> x, std::span<const float> u, float t) {
  for (std::size_t i = 0; i < u.size(); ++i) x[i] = rounded::minusProduct(x[i], u[i], t);
}

void applyReflector(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks) {
  for (const ColumnBlock& block : blocks) {
    for (std::size_t c = 0; c < block.count; ++c) {
      const std::span<float> column = block.columns.subspan(c * block.leadingDimension, u.size());
      const float t = rounded::product(beta, dotProduct(u, column));
      subtractMultiple(column, u, t);
    }
  }
}

float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x) {
  float t = start;
  for (std::size_t j = 0; j < x.size(); ++j) t = rounded::minusProduct(t, row[j * stride], x[j]);
  return t;
}

void quotients(std::span<float> a, std::span<const float> b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = rounded::quotient(a[i], b[i]);
}

}  // namespace reference

// --- The fast path. ---

namespace fast {
namespace {

// Whether the double d, one rounding of an exact value formed from floats, rounds to the same
// float as the extended evaluation would: it does unless d is exactly a float rounding boundary
// or lies outside the normal float range (see fit/solver_kernels_simd.cpp), and always when d is
// itself a float.
bool decidedInDouble(double d) {
  constexpr std::uint64_t kLowBitsMask = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kMidpointBits = std::uint64_t{1} << 28;
  constexpr std::uint64_t kSmallestNormal = std::uint64_t{1023 - 126} << 52;
  constexpr std::uint64_t kLargestBelowOverflow = (std::uint64_t{1023 + 128} << 52) - 1;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  const bool suspect = (bits & kLowBitsMask) == kMidpointBits || magnitude < kSmallestNormal ||
                       magnitude > kLargestBelowOverflow;
  return !suspect || static_cast<double>(static_cast<float>(d)) == d;
}

// s + a b, with a b exact in double.
float plusProduct(float s, float a, float b, std::size_t& recomputed) {
  const double d = static_cast<double>(s) + static_cast<double>(a) * static_cast<double>(b);
  if (decidedInDouble(d)) return static_cast<float>(d);
  ++recomputed;
  return reference::plusProduct(s, a, b);
}

// The vector kernels index a column group with 32-bit offsets.
bool fitsGatherOffsets(std::size_t leadingDimension) {
  return leadingDimension <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 16);
}

}  // namespace

float sumOfSquares(std::span<const float> x, std::size_t& recomputed) {
  float s = 0.0f;
  const simd::ColumnGroup column{x.data(), x.size(), 1, &s};
  recomputed += simd::sumsOfSquares(x.size(), &column, 1);
  return s;
}

void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out, std::size_t& recomputed) {
  if (count == 0) return;
  if (!fitsGatherOffsets(leadingDimension)) {
    for (std::size_t c = 0; c < count; ++c) {
      out[c] = sumOfSquares(columns.subspan(c * leadingDimension, rows), recomputed);
    }
    return;
  }
  const simd::ColumnGroup group{columns.data(), leadingDimension, count, out.data()};
  recomputed += simd::sumsOfSquares(rows, &group, 1);
}

float dotProduct(std::span<const float> u, std::span<const float> x, std::size_t& recomputed) {
  float s = 0.0f;
  for (std::size_t i = 0; i < u.size(); ++i) s = plusProduct(s, u[i], x[i], recomputed);
  return s;
}

void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out,
                 std::size_t& recomputed) {
  if (block.count == 0) return;
  if (!fitsGatherOffsets(block.leadingDimension)) {
    for (std::size_t c = 0; c < block.count; ++c) {
      out[c] = dotProduct(u, block.columns.subspan(c * block.leadingDimension, u.size()), recomputed);
    }
    return;
  }
  const simd::ColumnGroup group{block.columns.data(), block.leadingDimension, block.count, out.data()};
  recomputed += simd::dotProducts(u.data(), u.size(), &group, 1);
}

void subtractMultiple(std::span<float> x, std::span<const float> u, float t,
                      std::size_t& recomputed) {
  recomputed += simd::subtractMultiple(x.data(), u.data(), u.size(), t);
}

void applyReflector(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks,
                    std::size_t& recomputed) {
  // The products of up to kBatch columns run together; their scales live on the stack.
  constexpr std::size_t kBatch = 64;
  constexpr std::size_t kMaxGroups = 8;
  std::array<float, kBatch> scales;
  std::array<simd::ColumnGroup, kMaxGroups> groups;
  std::size_t groupCount = 0;
  std::size_t batched = 0;
  const auto flush = [&] {
    recomputed += simd::dotProducts(u.data(), u.size(), groups.data(), groupCount);
    for (std::size_t g = 0; g < groupCount; ++g) {
      for (std::size_t c = 0; c < groups[g].count; ++c) {
        float* column = const_cast<float*>(groups[g].first) + c * groups[g].leadingDimension;
        const float t = rounded::product(beta, groups[g].out[c]);
        recomputed += simd::subtractMultiple(column, u.data(), u.size(), t);
      }
    }
    groupCount = 0;
    batched = 0;
  };
  for (const ColumnBlock& block : blocks) {
    if (!fitsGatherOffsets(block.leadingDimension)) {
      for (std::size_t c = 0; c < block.count; ++c) {
        const std::span<float> column = block.columns.subspan(c * block.leadingDimension, u.size());
        const float t = rounded::product(beta, dotProduct(u, column, recomputed));
        subtractMultiple(column, u, t, recomputed);
      }
      continue;
    }
    for (std::size_t first = 0; first < block.count;) {
      const std::size_t n = std::min(kBatch - batched, block.count - first);
      // The whole group lies inside the block's span.
      const std::span<float> columns =
          block.columns.subspan(first * block.leadingDimension, (n - 1) * block.leadingDimension + u.size());
      groups[groupCount++] = {columns.data(), block.leadingDimension, n, scales.data() + batched};
      batched += n;
      first += n;
      if (batched == kBatch || groupCount == kMaxGroups) flush();
    }
  }
  if (groupCount > 0) flush();
}

float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x, std::size_t& recomputed) {
  float t = start;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const float a = row[j * stride];
    const double d = static_cast<double>(t) - static_cast<double>(a) * static_cast<double>(x[j]);
    if (decidedInDouble(d)) {
      t = static_cast<float>(d);
    } else {
      ++recomputed;
      t = reference::minusProduct(t, a, x[j]);
    }
  }
  return t;
}

void quotients(std::span<float> a, std::span<const float> b, std::size_t& recomputed) {
  recomputed += simd::quotients(a.data(), b.data(), a.size());
}

}  // namespace fast

// --- The path fastPathEnabled() chooses. ---

namespace {

void count(std::size_t values, std::size_t recomputed) {
  addFastPathCounts(FastKernel::Arithmetic, values, recomputed);
}

}  // namespace

float sumOfSquares(std::span<const float> x) {
  if (!fastPathEnabled()) return reference::sumOfSquares(x);
  std::size_t recomputed = 0;
  const float s = fast::sumOfSquares(x, recomputed);
  count(x.size(), recomputed);
  return s;
}

void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out) {
  if (!fastPathEnabled()) return reference::sumsOfSquares(columns, rows, leadingDimension, count, out);
  std::size_t recomputed = 0;
  fast::sumsOfSquares(columns, rows, leadingDimension, count, out, recomputed);
  solver_kernels::count(rows * count, recomputed);
}

float dotProduct(std::span<const float> u, std::span<const float> x) {
  if (!fastPathEnabled()) return reference::dotProduct(u, x);
  std::size_t recomputed = 0;
  const float s = fast::dotProduct(u, x, recomputed);
  count(u.size(), recomputed);
  return s;
}

void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out) {
  if (!fastPathEnabled()) return reference::dotProducts(u, block, out);
  std::size_t recomputed = 0;
  fast::dotProducts(u, block, out, recomputed);
  count(u.size() * block.count, recomputed);
}

void subtractMultiple(std::span<float> x, std::span<const float> u, float t) {
  if (!fastPathEnabled()) return reference::subtractMultiple(x, u, t);
  std::size_t recomputed = 0;
  fast::subtractMultiple(x, u, t, recomputed);
  count(u.size(), recomputed);
}

void applyReflector(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks) {
  if (!fastPathEnabled()) return reference::applyReflector(u, beta, blocks);
  std::size_t recomputed = 0;
  fast::applyReflector(u, beta, blocks, recomputed);
  std::size_t columns = 0;
  for (const ColumnBlock& block : blocks) columns += block.count;
  count(2 * u.size() * columns, recomputed);
}

float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x) {
  if (!fastPathEnabled()) return reference::minusRowProducts(start, row, stride, x);
  std::size_t recomputed = 0;
  const float t = fast::minusRowProducts(start, row, stride, x, recomputed);
  count(x.size(), recomputed);
  return t;
}

void quotients(std::span<float> a, std::span<const float> b) {
  if (!fastPathEnabled()) return reference::quotients(a, b);
  std::size_t recomputed = 0;
  fast::quotients(a, b, recomputed);
  count(a.size(), recomputed);
}

}  // namespace lcfit::solver_kernels
