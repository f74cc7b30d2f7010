#pragma once
// Storage for the large tables of a fit on the processor's large pages. A table of some hundred
// kilobytes or more on ordinary pages lands on pages scattered over physical memory; those that
// share cache sets evict each other while the solver sweeps the table column after column, and
// the pages a worker's tables happened to get made it fit up to a third slower than another. On
// large pages a table is contiguous, and the caches and the address translation hold it whole.

#include <cstddef>
#include <memory>
#include <span>

namespace lcfit {

// Bytes of one large page: large storage starts on one and is a whole number of them.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Whether a block of `bytes` goes onto large pages: from half a page up, so that rounding up to
// whole pages never doubles what a table takes, and small tables stay where malloc puts them.
constexpr bool goesOnLargePages(std::size_t bytes) { return bytes >= kLargePageBytes / 2; }

// `bytes` (rounded up to whole large pages) aligned to a large page and advised for them, left
// unwritten: the thread that first writes a page is where it comes from. Throws std::bad_alloc.
void* allocateLargePages(std::size_t bytes);
// Frees what allocateLargePages gave (or std::malloc and its kin).
void freeLargePages(void* data) noexcept;

// A worker's interleaved tables: grow-only, on large pages from kLargeTablesFrom up. Smaller
// tables stay on malloc's pages, where a run of threads started for a short scan need not each
// clear a large page for a table of some kilobytes.
class LargePageBuffer {
 public:
  static constexpr std::size_t kLargeTablesFrom = kLargePageBytes / 8;

  // The first `count` floats, all zero when the buffer had to grow for them (what was there
  // before is not kept); otherwise as the last user left them. Throws std::bad_alloc.
  std::span<float> first(std::size_t count);

 private:
  struct Free {
    void operator()(float* data) const noexcept;
  };
  std::unique_ptr<float, Free> data_;
  std::size_t capacity_ = 0;  // floats
};

}  // namespace lcfit
