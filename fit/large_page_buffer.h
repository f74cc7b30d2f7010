#pragma once
// The interleaved tables a worker solves its trials in, in storage aligned to the processor's
// large pages and advised for them. A table of a few hundred kilobytes on ordinary pages lands on
// pages scattered over physical memory; those that share cache sets evict each other from the
// core's own cache while the solver sweeps the table column after column, and a worker whose
// pages happened to fall badly fitted a third slower than one whose pages did not. On one large
// page the table is contiguous and the cache holds all of it.

#include <cstddef>
#include <memory>
#include <span>

namespace lcfit {

class LargePageBuffer {
 public:
  // The first `count` floats, all zero when the buffer had to grow for them (what was there
  // before is not kept); otherwise as the last user left them. Throws std::bad_alloc.
  std::span<float> first(std::size_t count);

  // Bytes of one large page: storage starts on one and is a whole number of them.
  static constexpr std::size_t kPageBytes = std::size_t{2} << 20;

 private:
  struct Free {
    void operator()(float* data) const;
  };
  std::unique_ptr<float, Free> data_;
  std::size_t capacity_ = 0;  // floats
};

}  // namespace lcfit
