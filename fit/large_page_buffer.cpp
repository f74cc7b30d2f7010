#include "fit/large_page_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace lcfit {

void LargePageBuffer::Free::operator()(float* data) const { std::free(data); }

std::span<float> LargePageBuffer::first(std::size_t count) {
  if (count > capacity_) {
    if (count > (std::numeric_limits<std::size_t>::max() - kPageBytes) / sizeof(float)) throw std::bad_alloc();
    const std::size_t bytes = (count * sizeof(float) + kPageBytes - 1) / kPageBytes * kPageBytes;
    data_.reset();
    capacity_ = 0;
    void* storage = nullptr;
    if (::posix_memalign(&storage, kPageBytes, bytes) != 0) throw std::bad_alloc();
    data_.reset(static_cast<float*>(storage));
    // Advice only: where the system has no large pages the table is as it would have been.
    (void)::madvise(storage, bytes, MADV_HUGEPAGE);
    // Made here, on the worker's own thread, which is where its pages should come from.
    std::memset(storage, 0, bytes);
    capacity_ = bytes / sizeof(float);
  }
  return {data_.get(), count};
}

}  // namespace lcfit
