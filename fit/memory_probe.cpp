#include "fit/memory_probe.h"

#include <new>

namespace lcfit {

bool roomToAllocate(std::size_t bytes) {
  void* probe = ::operator new(bytes, std::nothrow);
  // The compiler may drop an allocation whose memory is never used, and with it the answer:
  // the pointer is handed to an empty asm that it cannot see through.
  asm volatile("" : : "r"(probe) : "memory");
  if (probe == nullptr) return false;
  ::operator delete(probe);
  return true;
}

}  // namespace lcfit
