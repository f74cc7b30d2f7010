#pragma once
// The tables that one fit works in: the weighted design matrix, its right-hand side and the
// solver's pivot and work tables. They only grow, so a run of fits allocates nothing per fit.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "fit/large_pages.h"

namespace lcfit {

// Leaves the elements a vector grows by uninitialized: every fit writes its tables before it
// reads them, and zeroing them where they are made would touch every page on the thread that
// makes them (the one starting a run's workers, one after another) instead of on the worker
// that uses them. A table of half a large page or more goes onto large pages (fit/large_pages.h).
template <typename T>
struct TableAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TableAllocator<U>;
  };
  TableAllocator() = default;
  template <typename U>
  explicit TableAllocator(const TableAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    if (goesOnLargePages(n * sizeof(T))) return static_cast<T*>(allocateLargePages(n * sizeof(T)));
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (goesOnLargePages(n * sizeof(T))) {
      freeLargePages(p);
    } else {
      std::allocator<T>::deallocate(p, n);
    }
  }
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using Table = std::vector<T, TableAllocator<T>>;

struct FitTables {
  Table<float> designMatrix;   // by columns, leading dimension NTOT
  Table<float> rightHandSide;  // one per observation
  Table<std::int32_t> pivots;
  Table<float> work;           // 2 x parameterCount; element 0 the residual sum of squares
  Table<float> phaseAngles;    // one per observation, while the matrix is built
  Table<float> harmonicAngles; // one per observation, while the matrix is built
  Table<float> uncertainties;  // one per observation, while the matrix is built
  Table<double> centredTimes;  // one per observation, while the matrix is built
};

// Makes the tables large enough for `rows` observations and `columns` design columns. Returns
// false, leaving the tables as they were, when that would not fit in the machine's memory.
bool reserveFitTables(FitTables& tables, std::int64_t rows, std::int64_t columns);

}  // namespace lcfit
