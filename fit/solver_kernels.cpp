/*
 * Computes the sums of squares, dot products, column updates and quotients of a Householder least
 * squares solve. A plain reference path rounds to float after each step and so defines the result;
 * a fast path works in double or through the simd routines and counts the values it had to
 * recompute. The public functions at the end ask fastPathEnabled() on each call, run one path and
 * report the fast path's counts, while the interleaved kernels go straight to the fast path. A
 * reflector is applied in two calls: reflectorScales reads the columns to form one scale each,
 * then applyReflectorScales overwrites those columns using the scales. The one piece of shared
 * mutable state is the splitting flag, which lets a single large call at a time spread its columns
 * over the workers.
 */
#include "fit/solver_kernels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <vector>

#include "fit/fast_path.h"
#include "fit/fit_pipeline.h"
#include "fit/solver_kernels_simd.h"
#include "fit/split_pool.h"
#include "records/rounding.h"

namespace lcfit::solver_kernels {

// --- The reference path: the definition of every kernel. ---

namespace reference {

// The single steps below are also the fast path's fallback: when a double result cannot settle the
// float, that one step is repeated here and the running sum carries on from its result.
float plusProduct(float a, float b, float c) { return rounded::plusProduct(a, b, c); }
float minusProduct(float a, float b, float c) { return rounded::minusProduct(a, b, c); }
float quotient(float a, float b) { return rounded::quotient(a, b); }

// The running sum is rounded to float after each entry, so the order of the entries is part of the
// result. Squares of 4096, 1, 1 give 16777216, since adding 1 is a tie that rounds back to even
// each time; taken in reverse they give 16777218. Any faster form must keep first-to-last order
// within a column.
float sumOfSquares(const float* x, std::size_t n) {
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s = rounded::plusProduct(s, x[i], x[i]);
  return s;
}

// Keeps the same strict order as the sum of squares. The products are not rounded to float on
// their own; product and sum go into one plusProduct step.
float dotProduct(const float* u, const float* x, std::size_t n) {
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s = rounded::plusProduct(s, u[i], x[i]);
  return s;
}

float sumOfSquares(std::span<const float> x) { return sumOfSquares(x.data(), x.size()); }

// Column c starts at c * leadingDimension, but only its first rows entries are summed, so whatever
// lies between rows and leadingDimension is left out.
void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out) {
  for (std::size_t c = 0; c < count; ++c) {
    out[c] = sumOfSquares(columns.subspan(c * leadingDimension, rows));
  }
}

// The length comes from u alone, so x must hold at least as many entries.
float dotProduct(std::span<const float> u, std::span<const float> x) {
  return dotProduct(u.data(), x.data(), u.size());
}

void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out) {
  for (std::size_t c = 0; c < block.count; ++c) {
    out[c] = dotProduct(u, block.columns.subspan(c * block.leadingDimension, u.size()));
  }
}

// Each entry depends on its own old value only, so unlike the sums this loop gives the same bits
// in any order. The length is that of u; entries of x beyond it stay as they are.
void subtractMultiple(std::span<float> x, std::span<const float> u, float t) {
  for (std::size_t i = 0; i < u.size(); ++i) x[i] = rounded::minusProduct(x[i], u[i], t);
}

// Columns are numbered through all the blocks in order, and scales must have room for every one.
// With blocks of 3 and 2 columns, the second block fills scales[3] and scales[4].
// applyReflectorScales relies on the same numbering.
void reflectorScales(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks,
                     std::span<float> scales) {
  std::size_t n = 0;
  for (const ColumnBlock& block : blocks) {
    reference::dotProducts(u, block, scales.subspan(n, block.count));
    // The dot product is already a rounded float before beta multiplies it. Folding beta into the
    // sum would round differently.
    for (std::size_t c = 0; c < block.count; ++c, ++n) scales[n] = rounded::product(beta, scales[n]);
  }
}

void sumsOfSquaresTogether(std::span<const SquaredColumn> columns) {
  for (const SquaredColumn& c : columns) *c.out = reference::sumOfSquares(c.column);
}

// Subtracts scales[n] times u from column n and returns the sum of squares of column normColumn as
// it stands after its update. If normColumn matches no column, the result is 0.
float applyReflectorScales(std::span<const float> u, std::span<const ColumnBlock> blocks,
                           std::span<const float> scales, std::size_t normColumn) {
  std::size_t n = 0;
  float norm = 0.0f;
  for (const ColumnBlock& block : blocks) {
    for (std::size_t c = 0; c < block.count; ++c, ++n) {
      const std::span<float> column = block.columns.subspan(c * block.leadingDimension, u.size());
      reference::subtractMultiple(column, u, scales[n]);
      if (n == normColumn) norm = reference::sumOfSquares(column);
    }
  }
  return norm;
}

// Walks along a matrix row stored by columns: consecutive row entries are stride apart, while x is
// contiguous. An empty x returns start unchanged.
float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x) {
  float t = start;
  for (std::size_t j = 0; j < x.size(); ++j) t = rounded::minusProduct(t, row[j * stride], x[j]);
  return t;
}

// Divides in place, so a holds the quotients afterwards; b must be at least as long as a.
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
  // A double has 52 fraction bits and a float 23, so rounding to float drops the low 29 bits. A
  // value halfway between two floats has just the top one of those bits set, which is the midpoint
  // pattern below.
  constexpr std::uint64_t kLowBitsMask = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kMidpointBits = std::uint64_t{1} << 28;
  // The bounds are bit patterns of doubles: 2^-126, the smallest normal float, and the last double
  // below 2^128. With the sign cleared, bit patterns compared as integers order the same way as
  // the magnitudes.
  constexpr std::uint64_t kSmallestNormal = std::uint64_t{1023 - 126} << 52;
  constexpr std::uint64_t kLargestBelowOverflow = (std::uint64_t{1023 + 128} << 52) - 1;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  // For example, 1 + 2^-24 has exactly bit 28 set among its low bits. The exact value may lie just
  // above or below that midpoint, and the double no longer tells which.
  const bool suspect = (bits & kLowBitsMask) == kMidpointBits || magnitude < kSmallestNormal ||
                       magnitude > kLargestBelowOverflow;
  // A suspect value that is itself a float still passes, which covers zero and infinity. A NaN
  // fails the comparison with itself and so is left to the reference step.
  return !suspect || static_cast<double>(static_cast<float>(d)) == d;
}

// s + a b, with a b exact in double.
float plusProduct(float s, float a, float b, std::size_t& recomputed) {
  // Two 24-bit significands multiply to at most 48 bits, which fit in a double's 53, so the
  // addition is the only rounding here. decidedInDouble depends on that.
  const double d = static_cast<double>(s) + static_cast<double>(a) * static_cast<double>(b);
  if (decidedInDouble(d)) return static_cast<float>(d);
  ++recomputed;
  return reference::plusProduct(s, a, b);
}

// A kernel over this many entries or more splits its columns over the fit workers (the threads
// of fit/split_pool.h), unless its thread is already one of several workers.
constexpr std::size_t kSplitEntries = std::size_t{1} << 19;

// Only one kernel call at a time splits its work; the others take their own thread, so that
// the threads never multiply.
std::atomic<bool> splitting{false};

// Holds the right to split for the length of one kernel call. Callers need not check whether they
// got it: without it, parts() is 1 and the work stays on the calling thread.
class SplitLease {
 public:
  // The exchange must come last: it sets the flag, so it may run only once the other conditions
  // hold, or a call that does not split would leave the flag set for good. An old value of true
  // means another call holds it. With 5,000 rows, 105 columns (525,000 entries) reach the
  // threshold and 104 do not.
  explicit SplitLease(std::size_t entries)
      : owned_(entries >= kSplitEntries && splittingAllowed() && fitWorkerCount() > 1 &&
               !splitting.exchange(true)) {}
  ~SplitLease() {
    // Only the owner clears the flag; otherwise a call that was refused would release another
    // call's lease.
    if (owned_) splitting.store(false);
  }
  // A copy would clear the flag a second time on destruction, perhaps while a later call holds it.
  SplitLease(const SplitLease&) = delete;
  SplitLease& operator=(const SplitLease&) = delete;
  std::size_t parts() const { return owned_ ? static_cast<std::size_t>(fitWorkerCount()) : 1; }

 private:
  bool owned_;
};

// Columns a part of a split running sum takes: one vector of chains. Each chain waits on its
// own running sum, so a part of more columns would only take longer.
constexpr std::size_t kChainColumnsPerPart = 8;

// Runs body(first, last, recomputed) over up to `parts` contiguous ranges of [0, n) of at least
// `least` each (the pool's threads take all but the first); returns the sum of their counts.
// The columns of a kernel are independent, so the ranges may run in any order.
template <class Body>
std::size_t inParts(std::size_t n, std::size_t parts, const Body& body, std::size_t least = 1) {
  // The number of parts is capped at n / least rounded up, so it may be smaller than the lease
  // offers, and for n = 0 it is 0. The body then still runs once, with an empty range.
  parts = std::min(parts, (n + least - 1) / least);
  if (parts <= 1) {
    std::size_t recomputed = 0;
    body(std::size_t{0}, n, recomputed);
    return recomputed;
  }
  // Each part counts into its own element, so the threads need no lock; the elements are added up
  // after runInParts returns.
  std::vector<std::size_t> counts(parts, 0);
  // The integer bounds make neighbouring ranges meet with no gap or overlap: n = 10 in 4 parts
  // gives [0, 2), [2, 5), [5, 7) and [7, 10).
  runInParts(parts, [&](std::size_t p) { body(p * n / parts, (p + 1) * n / parts, counts[p]); });
  std::size_t recomputed = 0;
  for (const std::size_t c : counts) recomputed += c;
  return recomputed;
}

}  // namespace

float sumOfSquares(std::span<const float> x, std::size_t& recomputed) {
  float s = 0.0f;
  // A single column is passed as a group of one whose result pointer is the local s, so the
  // leading dimension is never needed to reach another column.
  const simd::ColumnGroup column{x.data(), x.size(), 1, &s};
  recomputed += simd::sumsOfSquares(x.size(), &column, 1);
  return s;
}

void sumsOfSquares(std::span<const float> columns, std::size_t rows, std::size_t leadingDimension,
                   std::size_t count, std::span<float> out, std::size_t& recomputed) {
  if (count == 0) return;
  const SplitLease lease(rows * count);
  recomputed += inParts(
      count, lease.parts(),
      [&](std::size_t first, std::size_t last, std::size_t& r) {
        // Both the column pointer and the output pointer are moved on by first, so each part reads
        // its own columns and writes its own stretch of out.
        const simd::ColumnGroup group{columns.data() + first * leadingDimension, leadingDimension,
                                      last - first, out.data() + first};
        r += simd::sumsOfSquares(rows, &group, 1);
      },
      kChainColumnsPerPart);
}

// The scalar form: each step needs the rounded sum of the one before it, so every step is checked,
// and repeated if undecided, before the next can start.
float dotProduct(std::span<const float> u, std::span<const float> x, std::size_t& recomputed) {
  float s = 0.0f;
  for (std::size_t i = 0; i < u.size(); ++i) s = plusProduct(s, u[i], x[i], recomputed);
  return s;
}

void dotProducts(std::span<const float> u, const ColumnBlock& block, std::span<float> out,
                 std::size_t& recomputed) {
  if (block.count == 0) return;
  const SplitLease lease(u.size() * block.count);
  recomputed += inParts(
      block.count, lease.parts(),
      [&](std::size_t first, std::size_t last, std::size_t& r) {
        const simd::ColumnGroup group{block.columns.data() + first * block.leadingDimension,
                                      block.leadingDimension, last - first, out.data() + first};
        r += simd::dotProducts(u.data(), u.size(), &group, 1);
      },
      kChainColumnsPerPart);
}

void subtractMultiple(std::span<float> x, std::span<const float> u, float t,
                      std::size_t& recomputed) {
  recomputed += simd::subtractMultiple(x.data(), u.data(), u.size(), t);
}

// Calls piece(block, from, count, index) for the columns first..last-1 counted through the blocks
// in order: `count` columns of `block` from its column `from`, the first of them number `index`.
template <class Piece>
void forEachPiece(std::span<const ColumnBlock> blocks, std::size_t first, std::size_t last, const Piece& piece) {
  // n is the number of columns in the blocks already passed. For blocks of 3 and 5 columns and the
  // range [2, 6), the calls are (first block, 2, 1, 2) and (second block, 0, 3, 3). A block the
  // range misses gets no call, and no block gets more than one.
  std::size_t n = 0;
  for (const ColumnBlock& block : blocks) {
    const std::size_t from = std::max(first, n);
    const std::size_t to = std::min(last, n + block.count);
    if (from < to) piece(block, from - n, to - from, from);
    n += block.count;
  }
}

// Kernels of at most this many blocks are made in one pass (or split over the workers as one).
constexpr std::size_t kMaxGroups = 8;

// Forms the dot product of u with each column, then multiplies by beta. If found is given, it
// receives magnitude bounds for u and the columns, or the default Magnitudes when some part could
// not supply them or there are more than kMaxGroups blocks.
void reflectorScales(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks,
                     std::span<float> scales, std::size_t& recomputed, Magnitudes* found) {
  if (found != nullptr) *found = Magnitudes{};
  std::size_t columns = 0;
  for (const ColumnBlock& block : blocks) columns += block.count;
  if (blocks.size() <= kMaxGroups) {
    // Every block's columns packed into the same vectors; large work split over the workers,
    // the blocks' columns taken as one run.
    const SplitLease lease(u.size() * columns);
    // What each part learns of its columns' magnitudes; together they bound all the columns.
    Magnitudes alone;
    // One slot for each part the lease allows. inParts may use fewer but not more, so the slots
    // suffice; unsplit work uses the local one and avoids the allocation.
    std::vector<Magnitudes> learnt(lease.parts() > 1 ? lease.parts() : 0);
    Magnitudes* const slots = lease.parts() > 1 ? learnt.data() : &alone;
    // The body is not told which part it is, so each run draws a slot number here. Which part gets
    // which slot does not matter, as the slots are merged by minimum and maximum. Afterwards the
    // counter tells how many slots were filled.
    std::atomic<std::size_t> parts{0};
    recomputed += inParts(
        columns, lease.parts(),
        [&](std::size_t first, std::size_t last, std::size_t& r) {
          // A range takes at most one piece from each block, and there are at most kMaxGroups
          // blocks here, so this array cannot overflow.
          std::array<simd::ColumnGroup, kMaxGroups> groups;
          std::size_t groupCount = 0;
          forEachPiece(blocks, first, last, [&](const ColumnBlock& block, std::size_t from, std::size_t count,
                                                std::size_t index) {
            groups[groupCount++] = {block.columns.data() + from * block.leadingDimension, block.leadingDimension,
                                    count, scales.data() + index};
          });
          r += simd::dotProducts(u.data(), u.size(), groups.data(), groupCount, &slots[parts.fetch_add(1)]);
        },
        kChainColumnsPerPart);
    if (found != nullptr) {
      Magnitudes all;
      all.known = parts.load() > 0;
      for (std::size_t p = 0; p < parts.load(); ++p) {
        const Magnitudes& m = slots[p];
        // One part without known bounds makes the whole result unknown, because the merged range
        // would not cover that part's columns.
        all.known = all.known && m.known;
        all.uLow = std::min(all.uLow, m.uLow);
        all.uHigh = std::max(all.uHigh, m.uHigh);
        all.xLow = std::min(all.xLow, m.xLow);
        all.xHigh = std::max(all.xHigh, m.xHigh);
      }
      *found = all.known ? all : Magnitudes{};
    }
  } else {
    std::size_t n = 0;
    for (const ColumnBlock& block : blocks) {
      // With too many blocks for one pass, each block is handled alone, and dotProducts takes its
      // own lease if the block is large enough.
      fast::dotProducts(u, block, scales.subspan(n, block.count), recomputed);
      n += block.count;
    }
  }
  // Runs on the calling thread after all dot products are finished, one rounded product per column
  // as in the reference path.
  for (std::size_t n = 0; n < columns; ++n) scales[n] = rounded::product(beta, scales[n]);
}

// The columns of one pass of sums of squares, at most.
constexpr std::size_t kMostGroupsTogether = 192;

// Only neighbouring columns of equal length share a pass: lengths 100, 100, 50, 100 take three
// passes. The first column of a pass always matches its own length, so each pass moves on by at
// least one and the loop ends.
void sumsOfSquaresTogether(std::span<const SquaredColumn> columns, std::size_t& recomputed) {
  std::array<simd::ColumnGroup, kMostGroupsTogether> groups;
  std::size_t done = 0;
  while (done < columns.size()) {
    // Each pass takes the columns of the first one's length, as many as the groups hold.
    const std::size_t rows = columns[done].column.size();
    std::size_t groupCount = 0;
    std::size_t next = done;
    for (; next < columns.size() && groupCount < groups.size() && columns[next].column.size() == rows; ++next) {
      groups[groupCount++] = {columns[next].column.data(), rows, 1, columns[next].out};
    }
    recomputed += simd::sumsOfSquares(rows, groups.data(), groupCount);
    done = next;
  }
}

// Updates the columns and, in the same pass, sums the squares of the updated column normColumn.
// The bounds in known are handed on unchanged to every simd call.
float applyReflectorScales(std::span<const float> u, std::span<const ColumnBlock> blocks,
                           std::span<const float> scales, std::size_t normColumn,
                           std::size_t& recomputed, const Magnitudes* known) {
  float norm = 0.0f;
  std::size_t columns = 0;
  for (const ColumnBlock& block : blocks) columns += block.count;
  if (blocks.size() <= kMaxGroups) {
    const SplitLease lease(u.size() * columns);
    // No minimum of columns per part is given, unlike for the dot products: the entries of an
    // update do not wait on a running sum, so one column is enough for a part.
    recomputed += inParts(columns, lease.parts(), [&](std::size_t first, std::size_t last, std::size_t& r) {
      std::array<simd::UpdateGroup, kMaxGroups> groups;
      std::size_t groupCount = 0;
      const float* normStart = nullptr;
      forEachPiece(blocks, first, last, [&](const ColumnBlock& block, std::size_t from, std::size_t count,
                                            std::size_t index) {
        float* start = block.columns.data() + from * block.leadingDimension;
        groups[groupCount++] = {start, block.leadingDimension, count, scales.data() + index};
        // The column lies in just one part's range. That part alone gets a pointer to norm, so no
        // two threads write it; the others pass null.
        if (normColumn != kNoColumn && normColumn >= index && normColumn < index + count) {
          normStart = start + (normColumn - index) * block.leadingDimension;
        }
      });
      r += simd::updateColumns(u.data(), u.size(), groups.data(), groupCount, normStart,
                               normStart != nullptr ? &norm : nullptr, known);
    });
    return norm;
  }
  // This must advance by each block's count to keep scales and normColumn in step with the
  // numbering through all blocks. Empty blocks add nothing and are skipped.
  std::size_t n = 0;  // columns of the blocks before this one
  for (const ColumnBlock& block : blocks) {
    if (block.count == 0) continue;
    const simd::UpdateGroup group{block.columns.data(), block.leadingDimension, block.count, scales.data() + n};
    const bool hasNorm = normColumn != kNoColumn && normColumn >= n && normColumn < n + block.count;
    const float* normStart = hasNorm ? block.columns.data() + (normColumn - n) * block.leadingDimension : nullptr;
    recomputed += simd::updateColumns(u.data(), u.size(), &group, 1, normStart, hasNorm ? &norm : nullptr, known);
    n += block.count;
  }
  return norm;
}

float minusRowProducts(float start, std::span<const float> row, std::size_t stride,
                       std::span<const float> x, std::size_t& recomputed) {
  float t = start;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const float a = row[j * stride];
    // The product is exact in double, as in plusProduct, so the subtraction rounds once and the
    // same test applies.
    const double d = static_cast<double>(t) - static_cast<double>(a) * static_cast<double>(x[j]);
    if (decidedInDouble(d)) {
      t = static_cast<float>(d);
    } else {
      ++recomputed;
      // t still holds the value from before this step, so the step is redone from the same
      // operands.
      t = reference::minusProduct(t, a, x[j]);
    }
  }
  return t;
}

void quotients(std::span<float> a, std::span<const float> b, std::size_t& recomputed) {
  recomputed += simd::quotients(a.data(), b.data(), a.size());
}

void interleavedSumsOfSquares(const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                              std::size_t& recomputed, Magnitudes* found) {
  recomputed += simd::interleavedSumsOfSquares(block.rows, block.first, block.stride, block.count, out.data(), systems,
                                               found);
}

void interleavedProducts(const float* u, const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                         std::size_t& recomputed, Magnitudes* found) {
  recomputed +=
      simd::interleavedProducts(u, block.rows, block.first, block.stride, block.count, out.data(), systems, found);
}

void interleavedUpdate(const float* u, const InterleavedBlock& block, std::span<const float> scales,
                       std::size_t systems, std::size_t& recomputed, const Magnitudes* known) {
  recomputed +=
      simd::interleavedUpdate(u, block.rows, block.first, block.stride, block.count, scales.data(), systems, known);
}

// The number of sources is not passed on, so the span must hold as many pointers as the simd
// routine reads. The same goes for the targets of deinterleave and for which in
// interleavedExchange.
void interleave(std::span<const float* const> sources, std::size_t rows, float* interleaved) {
  simd::interleave(sources.data(), rows, interleaved);
}

void deinterleave(const float* interleaved, std::size_t rows, std::span<float* const> targets) {
  simd::deinterleave(interleaved, rows, targets.data());
}

void interleavedExchange(float* a, float* b, std::size_t rows, std::span<const float> which) {
  simd::interleavedExchange(a, b, rows, which.data());
}

}  // namespace fast

// --- The path fastPathEnabled() chooses. ---

namespace {

// Adds to the fast path's arithmetic counters: how many values a kernel handled and how many of
// them were recomputed. Reference runs are not counted.
void count(std::size_t values, std::size_t recomputed) {
  addFastPathCounts(FastKernel::Arithmetic, values, recomputed);
}

}  // namespace

// The pattern of the public kernels: with the fast path off, the reference result is returned at
// once; otherwise the fast form runs with a fresh local counter, reported once at the end.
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
  // The parameter count hides the function of that name here, so the call has to be qualified.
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

void reflectorScales(std::span<const float> u, float beta, std::span<const ColumnBlock> blocks,
                     std::span<float> scales, Magnitudes* found) {
  // The reference path does not write found, so it keeps whatever the caller put there.
  if (!fastPathEnabled()) return reference::reflectorScales(u, beta, blocks, scales);
  std::size_t recomputed = 0;
  fast::reflectorScales(u, beta, blocks, scales, recomputed, found);
  std::size_t columns = 0;
  for (const ColumnBlock& block : blocks) columns += block.count;
  count(u.size() * columns, recomputed);
}

void sumsOfSquaresTogether(std::span<const SquaredColumn> columns) {
  if (!fastPathEnabled()) return reference::sumsOfSquaresTogether(columns);
  std::size_t recomputed = 0;
  fast::sumsOfSquaresTogether(columns, recomputed);
  // The columns may differ in length, so the values are added up column by column rather than
  // multiplied out.
  std::size_t values = 0;
  for (const SquaredColumn& c : columns) values += c.column.size();
  count(values, recomputed);
}

float applyReflectorScales(std::span<const float> u, std::span<const ColumnBlock> blocks,
                           std::span<const float> scales, std::size_t normColumn,
                           const Magnitudes* known) {
  if (!fastPathEnabled()) return reference::applyReflectorScales(u, blocks, scales, normColumn);
  std::size_t recomputed = 0;
  const float norm = fast::applyReflectorScales(u, blocks, scales, normColumn, recomputed, known);
  // A requested norm runs through one column a second time, so it counts as an extra column: 100
  // rows and 4 columns with a norm count 500 values.
  std::size_t columns = normColumn == kNoColumn ? 0 : 1;
  for (const ColumnBlock& block : blocks) columns += block.count;
  count(u.size() * columns, recomputed);
  return norm;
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

// The number of systems that stand side by side in the interleaved tables is the simd code's own
// lane count. It does not look at fastPathEnabled().
std::size_t interleavedLanes() { return simd::chainLanes(); }

// This and the two kernels after it have no reference branch, so choosing the fast path is up to
// the caller.
void interleavedSumsOfSquares(const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                              Magnitudes* found) {
  std::size_t recomputed = 0;
  fast::interleavedSumsOfSquares(block, systems, out, recomputed, found);
  // Only the lanes that hold systems are counted: with 3 systems in 8 lanes, each table row adds 3
  // values per column.
  count(block.rows * block.count * systems, recomputed);
}

void interleavedProducts(const float* u, const InterleavedBlock& block, std::size_t systems, std::span<float> out,
                         Magnitudes* found) {
  std::size_t recomputed = 0;
  fast::interleavedProducts(u, block, systems, out, recomputed, found);
  count(block.rows * block.count * systems, recomputed);
}

void interleavedUpdate(const float* u, const InterleavedBlock& block, std::span<const float> scales,
                       std::size_t systems, const Magnitudes* known) {
  std::size_t recomputed = 0;
  fast::interleavedUpdate(u, block, scales, systems, recomputed, known);
  count(block.rows * block.count * systems, recomputed);
}

}  // namespace lcfit::solver_kernels
