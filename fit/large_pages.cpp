#include "fit/large_pages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace lcfit {

void* allocateLargePages(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max() - kLargePageBytes) throw std::bad_alloc();
  const std::size_t whole = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  void* storage = nullptr;
  if (::posix_memalign(&storage, kLargePageBytes, whole) != 0) throw std::bad_alloc();
  // Advice only: where the system has no large pages the storage is as malloc's would be.
  (void)::madvise(storage, whole, MADV_HUGEPAGE);
  return storage;
}

void freeLargePages(void* data) noexcept { std::free(data); }

void LargePageBuffer::Free::operator()(float* data) const noexcept { freeLargePages(data); }

std::span<float> LargePageBuffer::first(std::size_t count) {
  if (count > capacity_) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(float) - kLargePageBytes) throw std::bad_alloc();
    data_.reset();
    capacity_ = 0;
    std::size_t bytes = count * sizeof(float);
    if (bytes < kLargeTablesFrom) {
      data_.reset(static_cast<float*>(std::calloc(count, sizeof(float))));
      if (!data_) throw std::bad_alloc();
    } else {
      bytes = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
      data_.reset(static_cast<float*>(allocateLargePages(bytes)));
      // Zeroed here, on the worker's own thread, which is where its pages should come from.
      std::memset(data_.get(), 0, bytes);
    }
    capacity_ = bytes / sizeof(float);
  }
  return {data_.get(), count};
}

}  // namespace lcfit
