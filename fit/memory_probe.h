#pragma once
// Asks the system whether `bytes` more could be allocated now, without touching them: under a
// limit on the address space (ulimit -v) that is where an allocation fails.

#include <cstddef>

namespace lcfit {

bool roomToAllocate(std::size_t bytes);

}  // namespace lcfit
